/*
 * Decodes the adaptation field of one transport packet into a record held by the object. Parse
 * resets the record, checks the length byte against the packet, then lets a bounded reader walk
 * the optional fields in the order they are stored, each announced by a flag bit. ParseExtension
 * continues with the same reader for the nested extension. The result points at the object's own
 * record, so the next Parse overwrites it, and the record's pointers lead into the caller's packet
 * bytes.
 */
#include "tsadaptationfield.h"

#include <cstddef>
#include <cstring>

#include "tsbytereader.h"

namespace {
// program_clock_reference_base (33) '111111' extension (9), in 27 MHz units.
UInt64 ClockFrom48Bits(UInt64 i_u64Bytes)
{
    // The shift by 15 drops the 9 extension bits and the 6 filler bits. The base counts at 90 kHz,
    // hence the factor 300: base 90000 with extension 0 gives 27000000, one second.
    return (i_u64Bytes >> 15) * 300 + (i_u64Bytes & 0x1FF);
}
} // namespace

UInt32 CTSAdaptationField::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    // A fresh record, but the private data area is cleared only as far as
    // the last packet filled it.
    const size_t uArray = offsetof(T_TSRawAdaptation, au8PrivateData);
    const size_t uAfter = uArray + sizeof(m_tField.au8PrivateData);
    memset(&m_tField, 0, uArray);
    memset(m_tField.au8PrivateData, 0, m_u32PrivateHeld);
    memset(reinterpret_cast<UInt8*>(&m_tField) + uAfter, 0, sizeof(m_tField) - uAfter);
    m_u32PrivateHeld = 0;
    if (i_pData == nullptr || o_pResult == nullptr || i_u32Length == 0)
        return ETS_ERR_INVALID_PARAM;
    m_tField.pField = i_pData;
    m_tField.u8Length = i_pData[0];
    // The sum is formed in 32 bits, so a length byte of 255 gives 256 and does not wrap to 0.
    m_tField.u32Size = m_tField.u8Length + 1U;
    // A length that reaches past the packet cannot be an adaptation field.
    if (m_tField.u32Size > i_u32Length)
        return ETS_ERR_DATA;
    // Filled in before the optional fields are read, so the caller has the record even when a
    // later field returns an error.
    o_pResult->u32DataType = ETS_DT_ADAPTATION;
    o_pResult->u32Size = sizeof(m_tField);
    o_pResult->pData = &m_tField;
    // A zero length means the field is just its length byte, with no flags byte to read.
    if (m_tField.u8Length == 0)
        return ETS_OK;

    CTSByteReader objReader(i_pData + 1, m_tField.u8Length);
    m_tField.u8Flags = objReader.Read8();
    if (m_tField.u8Flags & 0x10) {
        m_tField.u64PCRBytes = objReader.ReadN(6);
        m_tField.u64PCR = ClockFrom48Bits(m_tField.u64PCRBytes);
    }
    if (m_tField.u8Flags & 0x08) {
        m_tField.u64OPCRBytes = objReader.ReadN(6);
        m_tField.u64OPCR = ClockFrom48Bits(m_tField.u64OPCRBytes);
    }
    if (m_tField.u8Flags & 0x04)
        m_tField.u8SpliceCountdown = objReader.Read8();
    if (m_tField.u8Flags & 0x02) {
        m_tField.u8PrivateDataLength = objReader.Read8();
        if (m_tField.u8PrivateDataLength > ETS_PRIVATE_DATA_MAX)
            return ETS_ERR_FAILED;
        // Taken before Copy moves the reader on, so the same bytes can be decoded a second time
        // below.
        const UInt8* pPrivate = objReader.Cur();
        if (!objReader.Copy(m_tField.au8PrivateData, m_tField.u8PrivateDataLength))
            return ETS_ERR_DATA;
        m_u32PrivateHeld = m_tField.u8PrivateDataLength;
        // The muxer's key-frame marks: 0x00, flags, position code and, when
        // flags bit 6 is set, a 32-bit value.
        if (m_tField.u8PrivateDataLength == 3 || m_tField.u8PrivateDataLength == 7) {
            CTSByteReader objPrivate(pPrivate, m_tField.u8PrivateDataLength);
            m_tField.u32MuxPrivate = 1;
            m_tField.u8MuxFirstByte = objPrivate.Read8();
            m_tField.u8MuxFlags = objPrivate.Read8();
            m_tField.u8MuxPosition = objPrivate.Read8();
            if (m_tField.u8PrivateDataLength == 7)
                m_tField.u32MuxValue = objPrivate.Read32();
        }
    }
    if (m_tField.u8Flags & 0x01) {
        UInt32 u32Result = ParseExtension(objReader);
        if (u32Result != ETS_OK)
            return u32Result;
    }
    // The single reads above are not checked one by one; the reader remembers an overrun, and this
    // one test reports it.
    return objReader.Overrun() ? static_cast<UInt32>(ETS_ERR_DATA) : static_cast<UInt32>(ETS_OK);
}

UInt32 CTSAdaptationField::ParseExtension(CTSByteReader& io_objReader)
{
    m_tField.pExtension = io_objReader.Cur();
    m_tField.u8ExtensionLength = io_objReader.Read8();
    m_tField.u32ExtensionSize = m_tField.u8ExtensionLength + 1U;
    if (io_objReader.Overrun())
        return ETS_ERR_DATA;
    if (m_tField.u8ExtensionLength == 0)
        return ETS_OK;
    // The extension's fields stay inside its own length.
    CTSByteReader objExt = io_objReader.Sub(m_tField.u8ExtensionLength);
    m_tField.u8ExtensionFlags = objExt.Read8();
    if (m_tField.u8ExtensionFlags & 0x80)
        m_tField.u16LtwWord = objExt.Read16();
    if (m_tField.u8ExtensionFlags & 0x40)
        m_tField.u32PiecewiseBytes = objExt.Read24();
    if (m_tField.u8ExtensionFlags & 0x20) {
        // splice_type (4) DTS_next_AU[32..30] (3) marker, [29..15] marker,
        // [14..0] marker.
        UInt64 u64 = objExt.ReadN(5);
        m_tField.u64SpliceBytes = u64;
        // Skips the marker bits between the three parts of the 33-bit value. For 90000 the parts
        // are 0, 2 and 24464: 2 * 32768 + 24464 = 90000.
        m_tField.u64DTSNextAU = (((u64 >> 33) & 0x7) << 30) | (((u64 >> 17) & 0x7FFF) << 15) | ((u64 >> 1) & 0x7FFF);
    }
    return objExt.Overrun() ? static_cast<UInt32>(ETS_ERR_DATA) : static_cast<UInt32>(ETS_OK);
}
