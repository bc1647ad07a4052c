/*
 * Parses the payload of one elementary-stream packet into a raw PES record. SetContext must run
 * before Parse, because it decides whether a PES header is expected and which of the object's two
 * records is filled. With a PES start, ParseHeader reads the fixed part and then the optional
 * fields, and its header length tells Parse where the payload begins. The result points into the
 * object and into the caller's buffer, so the next Parse with the same filter type overwrites it.
 */
#include "tspes.h"

#include "tsbytereader.h"

namespace {
enum {
    PES_MIN_HEADER = 6,      // start code prefix, stream_id, PES_packet_length
    PES_OPTIONAL_HEADER = 9, // plus the two flag bytes and PES_header_data_length
    PES_PADDING_STREAM = 0xBE
};

// Streams whose PES packets carry no optional header after PES_packet_length.
bool HasNoOptionalHeader(UInt8 i_u8StreamId)
{
    switch (i_u8StreamId) {
    case 0xBC: // program_stream_map
    case 0xBF: // private_stream_2
    case 0xF0: // ECM
    case 0xF1: // EMM
    case 0xFF: // program_stream_directory
    case 0xF2: // DSMCC_stream
    case 0xF8: // ITU-T H.222.1 type E
        return true;
    default: return false;
    }
}
} // namespace

// The prefix and marker bits are dropped unchecked. Bytes 21 00 05 BF 21 give 0, 2 and 24464 for
// the three parts, so 2 * 32768 + 24464 = 90000, one second at 90 kHz.
UInt64 TSDecodeTimeStamp(UInt64 i_u64Bytes)
{
    // '001x' [32..30] marker, [29..15] marker, [14..0] marker
    return (((i_u64Bytes >> 33) & 0x7) << 30) | (((i_u64Bytes >> 17) & 0x7FFF) << 15) | ((i_u64Bytes >> 1) & 0x7FFF);
}

UInt32 CTSPES::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    if (i_pData == nullptr || o_pResult == nullptr)
        return ETS_ERR_INVALID_PARAM;
    bool bPayloadOnly = (m_u32FilterType == ETS_FT_PES_PAYLOAD);
    T_TSRawPES& tRecord = bPayloadOnly ? m_tPayload : m_tPes;
    bool& bBare = bPayloadOnly ? m_bPayloadBare : m_bPesBare;
    // A bare record is already zero apart from the kind and the payload fields, and the latter are
    // rewritten below, so the full clear can be skipped.
    if (bBare && !m_bPesStart)
        tRecord.u32StreamKind = 0;
    else
        tRecord = T_TSRawPES();
    // Set before ParseHeader can fail, so that a half-filled record counts as not bare and is
    // cleared next time.
    bBare = !m_bPesStart;
    if (m_bPesStart) {
        UInt32 u32Result = ParseHeader(i_pData, i_u32Length, tRecord);
        if (u32Result != ETS_OK)
            return u32Result;
    }
    if (bPayloadOnly) {
        // Without a PES start the header length is 0 and all the data is payload. After
        // ParseHeader succeeds it is at most i_u32Length, so the subtraction below cannot wrap.
        tRecord.pPayload = i_pData + tRecord.u32HeaderLen;
        tRecord.u32PayloadLen = i_u32Length - tRecord.u32HeaderLen;
        o_pResult->u32DataType = ETS_DT_PAYLOAD;
    } else {
        tRecord.pPayload = i_pData;
        tRecord.u32PayloadLen = i_u32Length;
        o_pResult->u32DataType = ETS_DT_PES;
    }
    o_pResult->u32Size = sizeof(tRecord);
    o_pResult->pData = &tRecord;
    return ETS_OK;
}

UInt32 CTSPES::ParseHeader(const UInt8* i_pData, UInt32 i_u32Length, T_TSRawPES& o_tPes)
{
    // The header must lie whole in this one buffer; nothing is carried over between calls.
    if (i_u32Length < PES_MIN_HEADER)
        return ETS_ERR_NEED_NEXT;
    CTSByteReader objReader(i_pData, i_u32Length);
    o_tPes.u8PesStart = 1;
    o_tPes.pPes = i_pData;
    o_tPes.u32StartCode = objReader.Read32();
    o_tPes.u16PesPacketLength = objReader.Read16();
    // A unit start without the start code prefix is not a PES packet.
    if ((o_tPes.u32StartCode >> 8) != 0x000001)
        return ETS_ERR_DATA;
    UInt8 u8StreamId = o_tPes.u32StartCode & 0xFF;
    if (u8StreamId == PES_PADDING_STREAM)
        return ETS_ERR_PADDING_PES;
    if (HasNoOptionalHeader(u8StreamId)) {
        o_tPes.u32HeaderLen = PES_MIN_HEADER;
        return ETS_OK;
    }
    if (i_u32Length < PES_OPTIONAL_HEADER)
        return ETS_ERR_NEED_NEXT;
    o_tPes.u8Flags1 = objReader.Read8();
    o_tPes.u8Flags2 = objReader.Read8();
    o_tPes.u8HeaderDataLength = objReader.Read8();
    // A PTS alone takes 5 bytes, giving 9 + 5 = 14.
    UInt32 u32HeaderLen = PES_OPTIONAL_HEADER + o_tPes.u8HeaderDataLength;
    if (u32HeaderLen > i_u32Length)
        return ETS_ERR_NEED_NEXT;
    // Optional fields are read only inside PES_header_data_length; what is
    // left after them is stuffing.
    CTSByteReader objHeader = objReader.Sub(o_tPes.u8HeaderDataLength);
    UInt8 u8Flags2 = o_tPes.u8Flags2;
    UInt8 u8PtsDts = u8Flags2 >> 6;
    // The value 1 reads neither time stamp.
    if (u8PtsDts == 2 || u8PtsDts == 3) {
        o_tPes.u64PTSBytes = objHeader.ReadN(5);
        o_tPes.u64PTS = TSDecodeTimeStamp(o_tPes.u64PTSBytes);
    }
    if (u8PtsDts == 3) {
        o_tPes.u64DTSBytes = objHeader.ReadN(5);
        o_tPes.u64DTS = TSDecodeTimeStamp(o_tPes.u64DTSBytes);
    }
    if (u8Flags2 & 0x20) {
        // '00' base[32..30] marker base[29..15] marker base[14..0] marker ext(9) marker
        UInt64 u64 = objHeader.ReadN(6);
        o_tPes.u64ESCRBytes = u64;
        o_tPes.u64ESCRBase = (((u64 >> 43) & 0x7) << 30) | (((u64 >> 27) & 0x7FFF) << 15) | ((u64 >> 11) & 0x7FFF);
        // The base counts at 90 kHz and the extension at 27 MHz: base 90000 with extension 150
        // gives 27000150.
        o_tPes.u64ESCR = o_tPes.u64ESCRBase * 300 + ((u64 >> 1) & 0x1FF);
    }
    if (u8Flags2 & 0x10)
        o_tPes.u32ESRateBytes = objHeader.Read24();
    if (u8Flags2 & 0x08)
        o_tPes.u8TrickMode = objHeader.Read8();
    if (u8Flags2 & 0x04)
        o_tPes.u8AdditionalCopy = objHeader.Read8();
    if (u8Flags2 & 0x02)
        o_tPes.u16PreviousCRC = objHeader.Read16();
    if (u8Flags2 & 0x01)
        ParseExtension(objHeader, o_tPes);
    // This one check also covers ParseExtension, which advances the same reader.
    if (objHeader.Overrun())
        return ETS_ERR_DATA;
    o_tPes.u32HeaderLen = u32HeaderLen;
    return ETS_OK;
}

void CTSPES::ParseExtension(CTSByteReader& io_objReader, T_TSRawPES& o_tPes)
{
    o_tPes.u8ExtFlags = io_objReader.Read8();
    UInt8 u8Flags = o_tPes.u8ExtFlags;
    if (u8Flags & 0x80)
        io_objReader.Copy(o_tPes.au8PrivateData, ETS_PES_PRIVATE_DATA_SIZE);
    // The length is one byte, at most 255, so the copy fits the 256-byte array.
    if (u8Flags & 0x40) {
        o_tPes.u8PackFieldLength = io_objReader.Read8();
        io_objReader.Copy(o_tPes.au8PackHeader, o_tPes.u8PackFieldLength);
    }
    if (u8Flags & 0x20)
        o_tPes.u16SequenceCounterWord = io_objReader.Read16();
    if (u8Flags & 0x10)
        o_tPes.u16PSTDWord = io_objReader.Read16();
    if (u8Flags & 0x01) {
        o_tPes.u8ExtensionFieldLength = io_objReader.Read8();
        // Only the low 7 bits are the length: 0x81 skips one byte. The skipped content is not
        // stored.
        io_objReader.Skip(o_tPes.u8ExtensionFieldLength & 0x7F);
    }
}
