/*
 * Turns the engine's raw records into the public ones, with each packed field split out, and
 * returns them as an array of pointers. ParseTSPacket has two ways: a packet that merely continues
 * a PES is converted straight from its bytes, while others pass through m_objPacket.Parse and then
 * a Convert method for each record. Both ways fill the same members, so the next packet may
 * overwrite what a result points to. They also share m_u32HeaderKey, m_bPESBare,
 * m_bAdaptationShort and m_u32PrivateHeld, which say what the records still hold and so which
 * writes can be skipped. A PAT must be converted before a PMT, since it creates the holder the PMT
 * is stored in.
 */
#include "tsparser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {
enum { PTR_UNIT = 4 }; // T_TSParseResult::u32PtrArrayLen counts 4 per record

// The fields every section header has, split out of the packed words.
template <typename T> void FillSectionHeader(T& o_tInfo, const T_TSRawSection& i_tSection)
{
    const T_TSSectionHeader& i_tHeader = i_tSection.tHeader;
    o_tInfo.pSection = i_tSection.pSection;
    o_tInfo.u32SectionSize = i_tSection.u32SectionSize;
    o_tInfo.u32CRC32 = i_tSection.u32CRC32;
    o_tInfo.u8TableId = i_tHeader.u8TableId;
    // The word packs the syntax bit on top and the length in the low 12 bits: 0xB00D gives
    // indicator 1 and length 13.
    o_tInfo.u8SectionSyntaxIndicator = i_tHeader.u16Word12 >> 15;
    o_tInfo.u16SectionLength = i_tHeader.u16Word12 & 0x0FFF;
    // Below the 16-bit table id extension come two reserved bits, five version bits, the
    // current/next bit and the section number. 0x0001C300 gives version 1, current 1, section 0.
    o_tInfo.u8VersionNumber = (i_tHeader.u32Extension >> 9) & 0x1F;
    o_tInfo.u8CurrentNextIndicator = (i_tHeader.u32Extension >> 8) & 0x1;
    o_tInfo.u8SectionNumber = i_tHeader.u32Extension & 0xFF;
    o_tInfo.u8LastSectionNumber = i_tHeader.u8LastSectionNumber;
}

// PID and data type go out in one 64-bit store: a caller that reads both in
// one wider load (compilers do) is then not stalled by two narrower stores.
static_assert(offsetof(T_TSParseResult, u32DataType) == 4 && offsetof(T_TSParseResult, u32PtrArrayLen) == 8,
              "result record layout");
// Leaves ppData alone; callers set it themselves.
inline void StoreResult(T_TSParseResult* o_pResult, UInt16 i_u16PID, UInt32 i_u32DataType, UInt32 i_u32PtrArrayLen)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // In little-endian order the low half lands at offset 0, as the PID followed by two zero
    // bytes, and the high half at offset 4, where the assertion above requires u32DataType to be.
    const UInt64 u64Head = i_u16PID | static_cast<UInt64>(i_u32DataType) << 32;
    memcpy(o_pResult, &u64Head, sizeof(u64Head));
#else
    o_pResult->u16PID = i_u16PID;
    o_pResult->u32DataType = i_u32DataType;
#endif
    o_pResult->u32PtrArrayLen = i_u32PtrArrayLen;
}

// The upper 16 bits hold the transport stream id in a PAT and the program number in a PMT.
UInt16 TableIdExtension(const T_TSSectionHeader& i_tHeader)
{
    return static_cast<UInt16>(i_tHeader.u32Extension >> 16);
}

// A descriptor of a PMT loop in the layout the muxer takes descriptors in.
T_TSDescriptor ConvertDescriptor(const T_TSRawDescInfo& i_tRaw)
{
    T_TSDescriptor tDesc = {};
    // The record type is shared with the muxer, whose input is writable; the
    // parser never writes through it.
    tDesc.pData = const_cast<UInt8*>(i_tRaw.pDescriptor);
    tDesc.u32Size = i_tRaw.u32Size;
    tDesc.u32Tag = i_tRaw.u32Tag;
    // A descriptor that was not decoded goes out with its pointer, size and tag only; the other
    // fields stay 0.
    if (!i_tRaw.u8Decoded)
        return tDesc;
    const T_TSDescRecord& tRec = i_tRaw.tRecord;
    const UInt8* pBody = tRec.au8Body;
    // The descriptor's first four bytes in stream order: 0x28, 0x04, 0x64, 0x00 give 0x28046400.
    // The casts come before the shifts so that a tag of 0x80 or more does not run into a sign bit.
    tDesc.u32HeadWord = (UInt32(tRec.u8Tag) << 24) | (UInt32(tRec.u8Length) << 16) | (UInt32(pBody[0]) << 8) | pBody[1];
    tDesc.u8Length = tRec.u8Length;
    switch (i_tRaw.u32Tag) {
    case TS_DESC_TAG_AVC:
        tDesc.u8ProfileIdc = pBody[0];
        tDesc.u8ConstraintSet0 = (pBody[1] >> 7) & 1;
        tDesc.u8ConstraintSet1 = (pBody[1] >> 6) & 1;
        tDesc.u8ConstraintSet2 = (pBody[1] >> 5) & 1;
        tDesc.u8AVCCompatibleFlags = pBody[1] & 0x1F;
        tDesc.u8LevelIdc = pBody[2];
        tDesc.u8AVCStillPresent = (pBody[3] >> 7) & 1;
        tDesc.u8AVC24HourPicture = (pBody[3] >> 6) & 1;
        break;
    case TS_DESC_TAG_PRIVATE:
        tDesc.u16VbrValue = static_cast<UInt16>((pBody[0] << 8) | pBody[1]);
        tDesc.u8VbrByte1 = pBody[2];
        tDesc.u8VbrByte2 = pBody[3];
        break;
    case TS_DESC_TAG_CA:
        tDesc.u16CASystemId = static_cast<UInt16>((pBody[0] << 8) | pBody[1]);
        // The top three bits are not part of the PID: bytes 0xE1, 0x23 give 0x0123.
        tDesc.u16CAPid = static_cast<UInt16>(((pBody[2] << 8) | pBody[3]) & 0x1FFF);
        break;
    default: break;
    }
    return tDesc;
}

// Into a vector that keeps its capacity from the last PMT, so a repeated
// PMT allocates nothing.
void ConvertDescriptors(const std::vector<T_TSRawDescInfo>& i_vecRaw, std::vector<T_TSDescriptor>& o_vecOut)
{
    o_vecOut.clear();
    for (const T_TSRawDescInfo& tRaw : i_vecRaw)
        o_vecOut.push_back(ConvertDescriptor(tRaw));
}
} // namespace

CTSParser::CTSParser() : m_apResult{} {}

CTSParser::~CTSParser() = default;

// Takes a single filter, which is accepted without any table having been learnt, unlike the array
// that SetFilter takes.
UInt32 CTSParser::Init(const T_TSFilter* i_pFilter)
{
    TSPARSER_LOG(TSPARSER_LOG_NOTICE, " Init TS Parser!");
    return m_objPacket.SetFilter(i_pFilter);
}

UInt32 CTSParser::SetFilter(const T_TSFilter* i_pFilters, UInt32 i_u32Count)
{
    return m_objPacket.SetFilters(i_pFilters, i_u32Count);
}

// Searches the PAT converted last. m_mapPMT also keeps holders of programs that a later PAT no
// longer lists, and this test is what hides them. Program number 0 is the network entry and has no
// PMT.
bool CTSParser::IsAnnouncedPMT(UInt16 i_u16PID) const
{
    for (const T_TSProgramEntry& tProgram : m_vecPrograms) {
        if (tProgram.u16ProgramNumber != 0 && tProgram.u16PID == i_u16PID)
            return true;
    }
    return false;
}

inline void CTSParser::ConvertHeader(const UInt8* i_pPacket, UInt16 i_u16Word12, UInt8 i_u8Byte3)
{
    // The pointer and the counter are written for each packet, as they are not part of the key
    // below.
    m_tHeader.pPacket = i_pPacket;
    m_tHeader.u8ContinuityCounter = i_u8Byte3 & 0xF;
    // Packets of one PID mostly repeat the other fields.
    const UInt32 u32Key = 0x1000000u | static_cast<UInt32>(i_u16Word12) << 8 | (i_u8Byte3 & 0xF0u);
    // The key holds the word in bits 23-8 and the scrambling and adaptation bits in 7-4: word
    // 0x0100 with byte 3 of 0x17 gives 0x1010010. Bit 24 is set in every key, so a stored key of 0
    // matches no packet. Skipping is right only as long as no other code changes these header
    // fields.
    if (u32Key == m_u32HeaderKey)
        return;
    m_u32HeaderKey = u32Key;
    m_tHeader.u32Length = 4;
    m_tHeader.u8TransportErrorIndicator = (i_u16Word12 >> 15) & 1;
    m_tHeader.u8PayloadUnitStartIndicator = (i_u16Word12 >> 14) & 1;
    m_tHeader.u8TransportPriority = (i_u16Word12 >> 13) & 1;
    m_tHeader.u16PID = i_u16Word12 & 0x1FFF;
    m_tHeader.u8TransportScramblingControl = (i_u8Byte3 >> 6) & 0x3;
    m_tHeader.u8AdaptationFieldControl = (i_u8Byte3 >> 4) & 0x3;
}

void CTSParser::ConvertAdaptation(const T_TSRawAdaptation& i_tRaw)
{
    // Every field is written below, so the record is not cleared first.
    T_TSAdaptationInfo& t = m_tAdaptation;
    // Tells the next ShortAdaptation that the rarer fields may be filled and must be zeroed again.
    m_bAdaptationShort = false;
    t.pField = i_tRaw.pField;
    t.u32Size = i_tRaw.u32Size;
    t.u8AdaptationFieldLength = i_tRaw.u8Length;
    UInt8 u8Flags = i_tRaw.u8Flags;
    t.u8DiscontinuityIndicator = (u8Flags >> 7) & 1;
    t.u8RandomAccessIndicator = (u8Flags >> 6) & 1;
    t.u8ESPriorityIndicator = (u8Flags >> 5) & 1;
    t.u8PCRFlag = (u8Flags >> 4) & 1;
    t.u8OPCRFlag = (u8Flags >> 3) & 1;
    t.u8SplicingPointFlag = (u8Flags >> 2) & 1;
    t.u8TransportPrivateDataFlag = (u8Flags >> 1) & 1;
    t.u8AdaptationFieldExtensionFlag = u8Flags & 1;
    // The PCR bytes form 48 bits: a 33-bit base, 6 reserved bits and a 9-bit extension, so the
    // base begins at bit 15.
    t.u64PCRBase = i_tRaw.u64PCRBytes >> 15;
    t.u16PCRExtension = i_tRaw.u64PCRBytes & 0x1FF;
    t.u64PCR = i_tRaw.u64PCR;
    t.u64OPCR = i_tRaw.u64OPCR;
    t.u8SpliceCountdown = i_tRaw.u8SpliceCountdown;
    t.u8TransportPrivateDataLength = i_tRaw.u8PrivateDataLength;
    // The raw area is zero behind its length: copying as far as either
    // record was filled makes the whole array equal.
    const UInt32 u32Private = i_tRaw.u8PrivateDataLength <= ETS_PRIVATE_DATA_MAX ? i_tRaw.u8PrivateDataLength : 0;
    // If the last record held 7 bytes and this one has 3, 7 are copied: 3 of data and 4 zeros that
    // wipe the old tail. A length above ETS_PRIVATE_DATA_MAX counts as 0 here.
    memcpy(t.au8TransportPrivateData, i_tRaw.au8PrivateData, std::max(u32Private, m_u32PrivateHeld));
    m_u32PrivateHeld = u32Private;
    t.u32MuxPrivate = i_tRaw.u32MuxPrivate;
    t.u8MuxFirstByte = i_tRaw.u8MuxFirstByte;
    t.u8MuxScrambled = (i_tRaw.u8MuxFlags >> 7) & 1;
    t.u8MuxValuePresent = (i_tRaw.u8MuxFlags >> 6) & 1;
    t.u8MuxPosition = i_tRaw.u8MuxPosition;
    t.u32MuxValue = i_tRaw.u32MuxValue;
    t.pExtension = i_tRaw.pExtension;
    t.u32ExtensionSize = i_tRaw.u32ExtensionSize;
    t.u8ExtensionLength = i_tRaw.u8ExtensionLength;
    t.u8LtwFlag = (i_tRaw.u8ExtensionFlags >> 7) & 1;
    t.u8PiecewiseRateFlag = (i_tRaw.u8ExtensionFlags >> 6) & 1;
    t.u8SeamlessSpliceFlag = (i_tRaw.u8ExtensionFlags >> 5) & 1;
    t.u8LtwValidFlag = (i_tRaw.u16LtwWord >> 15) & 1;
    t.u16LtwOffset = i_tRaw.u16LtwWord & 0x7FFF;
    t.u32PiecewiseRate = i_tRaw.u32PiecewiseBytes & 0x3FFFFF;
    // Type in bits 39-36, then the three DTS parts, each followed by a marker bit; shifting by 33,
    // 17 and 1 steps over the markers.
    t.u8SpliceType = (i_tRaw.u64SpliceBytes >> 36) & 0xF;
    t.u8DTSNextAU32to30 = (i_tRaw.u64SpliceBytes >> 33) & 0x7;
    t.u16DTSNextAU29to15 = (i_tRaw.u64SpliceBytes >> 17) & 0x7FFF;
    t.u16DTSNextAU14to0 = (i_tRaw.u64SpliceBytes >> 1) & 0x7FFF;
    t.u64DTSNextAU = i_tRaw.u64DTSNextAU;
}

void CTSParser::ConvertPAT(const T_TSRawPAT& i_tRaw)
{
    m_vecPrograms.clear();
    for (const T_TSRawProgram& tProgram : i_tRaw.vecPrograms)
        m_vecPrograms.push_back({tProgram.u16ProgramNumber, static_cast<UInt16>(tProgram.u16PIDWord & 0x1FFF)});
    m_tPAT = T_TSPATInfo();
    FillSectionHeader(m_tPAT, i_tRaw.tSection);
    m_tPAT.u16TransportStreamId = TableIdExtension(i_tRaw.tSection.tHeader);
    m_tPAT.u16ProgramCount = static_cast<UInt16>(m_vecPrograms.size());
    // Taken after the last push_back, which could have moved the array.
    m_tPAT.pPrograms = m_vecPrograms.empty() ? nullptr : m_vecPrograms.data();
    m_bPATSeen = true;
    for (const T_TSProgramEntry& tProgram : m_vecPrograms) {
        // Makes an empty holder for each PMT PID not seen before. Existing holders keep their
        // contents, so a repeated PAT does not lose the PMTs already converted.
        if (tProgram.u16ProgramNumber != 0 && m_mapPMT.find(tProgram.u16PID) == m_mapPMT.end())
            m_mapPMT[tProgram.u16PID] = std::make_unique<T_PMTHolder>(T_PMTHolder{});
    }
}

// Stores the PMT in the holder of its PID, so each program keeps its own record. A PMT whose PID
// the last converted PAT does not list is refused before anything is changed.
UInt32 CTSParser::ConvertPMT(const T_TSRawPMT& i_tRaw, UInt16 i_u16PID)
{
    if (!IsAnnouncedPMT(i_u16PID))
        return ETS_ERR_UNKNOWN_PACKET;
    auto it = m_mapPMT.find(i_u16PID);
    if (it == m_mapPMT.end() || !it->second) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "PMT Ptr is NULL !");
        return ETS_ERR_UNEXPECTED;
    }
    // Rebuilt in place: the arrays keep their capacity.
    T_PMTHolder& tHolder = *it->second;
    tHolder.tInfo = T_TSPMTInfo();
    tHolder.vecStreams.clear();
    T_TSPMTInfo& t = tHolder.tInfo;
    FillSectionHeader(t, i_tRaw.tSection);
    t.u16ProgramNumber = TableIdExtension(i_tRaw.tSection.tHeader);
    t.u16PCRPID = i_tRaw.u16PCRPIDWord & 0x1FFF;
    t.u16ProgramInfoLength = i_tRaw.u16ProgramInfoLengthWord & 0x0FFF;
    ConvertDescriptors(i_tRaw.vecProgramDescriptors, tHolder.vecProgramDescriptors);
    t.u16ProgramDescriptorCount = static_cast<UInt16>(tHolder.vecProgramDescriptors.size());
    t.pProgramDescriptors = tHolder.vecProgramDescriptors.empty() ? nullptr : tHolder.vecProgramDescriptors.data();
    // Sized once, before any descriptor pointer is taken. Vectors that remain keep their capacity
    // for the next PMT.
    tHolder.vecStreamDescriptors.resize(i_tRaw.vecStreams.size());
    for (size_t i = 0; i < i_tRaw.vecStreams.size(); ++i)
        ConvertDescriptors(i_tRaw.vecStreams[i].vecDescriptors, tHolder.vecStreamDescriptors[i]);
    // A second pass, run when all descriptor vectors are complete, so the pointers stored in the
    // entries stay good until this PMT is rebuilt.
    for (size_t i = 0; i < i_tRaw.vecStreams.size(); ++i) {
        const T_TSRawStream& tRaw = i_tRaw.vecStreams[i];
        std::vector<T_TSDescriptor>& vecDesc = tHolder.vecStreamDescriptors[i];
        T_TSESEntry tEntry = {};
        tEntry.u8StreamType = tRaw.u8StreamType;
        tEntry.u32StreamKind = tRaw.u32StreamKind;
        tEntry.u16ElementaryPID = tRaw.u16PIDWord & 0x1FFF;
        tEntry.u16ESInfoLength = tRaw.u16ESInfoLengthWord & 0x0FFF;
        tEntry.u16DescriptorCount = static_cast<UInt16>(vecDesc.size());
        tEntry.pDescriptors = vecDesc.empty() ? nullptr : vecDesc.data();
        tHolder.vecStreams.push_back(tEntry);
    }
    t.u16StreamCount = static_cast<UInt16>(tHolder.vecStreams.size());
    // The same rule as for the descriptors: the address is taken only when the array has stopped
    // growing.
    t.pStreams = tHolder.vecStreams.empty() ? nullptr : tHolder.vecStreams.data();
    m_bPMTSeen = true;
    return ETS_OK;
}

// Entries first and the pointer to them last, as for the PAT. The PIDs lose the three bits above
// their 13.
void CTSParser::ConvertCAT(const T_TSRawCAT& i_tRaw)
{
    m_vecCA.clear();
    for (const T_TSRawCAEntry& tRaw : i_tRaw.vecCA) {
        m_vecCA.push_back({tRaw.u8DescriptorTag, tRaw.u8DescriptorLength, tRaw.u16CASystemId,
                           static_cast<UInt16>(tRaw.u16CAPIDWord & 0x1FFF)});
    }
    m_tCAT = T_TSCATInfo();
    FillSectionHeader(m_tCAT, i_tRaw.tSection);
    m_tCAT.u16CACount = static_cast<UInt16>(m_vecCA.size());
    m_tCAT.pCAEntries = m_vecCA.empty() ? nullptr : m_vecCA.data();
}

inline void CTSParser::BarePES(UInt32 i_u32StreamKind, const UInt8* i_pPayload, UInt32 i_u32PayloadLen)
{
    // Every PES header field is 0; a record that already is bare keeps them.
    if (!m_bPESBare)
        m_tPES = T_TSPESInfo();
    m_bPESBare = true;
    // Only these three fields differ between bare records; u8PesStart stays 0 and marks the packet
    // as a continuation.
    m_tPES.u32StreamKind = i_u32StreamKind;
    m_tPES.u32PayloadLen = i_u32PayloadLen;
    m_tPES.pPayload = i_pPayload;
}

// Fills the whole record for a packet that starts a PES; a continuation has no header and takes
// the shorter BarePES.
void CTSParser::ConvertPES(const T_TSRawPES& i_tRaw)
{
    if (!i_tRaw.u8PesStart) {
        BarePES(i_tRaw.u32StreamKind, i_tRaw.pPayload, i_tRaw.u32PayloadLen);
        return;
    }
    T_TSPESInfo& t = m_tPES;
    t = T_TSPESInfo();
    // The header fields set below must be wiped before the record can serve as a bare one again.
    m_bPESBare = false;
    t.u32StreamKind = i_tRaw.u32StreamKind;
    t.u32PayloadLen = i_tRaw.u32PayloadLen;
    t.pPayload = i_tRaw.pPayload;
    t.u8PesStart = 1;
    t.pPes = i_tRaw.pPes;
    t.u32PesHeaderLen = i_tRaw.u32HeaderLen;
    // The stream id is the last byte of the start code: 0x000001E0 gives 0xE0.
    t.u8StreamId = i_tRaw.u32StartCode & 0xFF;
    t.u16PesPacketLength = i_tRaw.u16PesPacketLength;
    UInt8 u8F1 = i_tRaw.u8Flags1;
    // The top two bits of this byte are skipped. A value of 0x84 sets only the data alignment
    // indicator.
    t.u8PesScramblingControl = (u8F1 >> 4) & 0x3;
    t.u8PesPriority = (u8F1 >> 3) & 1;
    t.u8DataAlignmentIndicator = (u8F1 >> 2) & 1;
    t.u8Copyright = (u8F1 >> 1) & 1;
    t.u8OriginalOrCopy = u8F1 & 1;
    UInt8 u8F2 = i_tRaw.u8Flags2;
    // 0x80 gives 2, a PTS alone; 0xC0 gives 3, PTS and DTS.
    t.u8PtsDtsFlags = (u8F2 >> 6) & 0x3;
    t.u8ESCRFlag = (u8F2 >> 5) & 1;
    t.u8ESRateFlag = (u8F2 >> 4) & 1;
    t.u8DSMTrickModeFlag = (u8F2 >> 3) & 1;
    t.u8AdditionalCopyInfoFlag = (u8F2 >> 2) & 1;
    t.u8PesCRCFlag = (u8F2 >> 1) & 1;
    t.u8PesExtensionFlag = u8F2 & 1;
    t.u8PesHeaderDataLength = i_tRaw.u8HeaderDataLength;
    t.u64PTS = i_tRaw.u64PTS;
    t.u64DTS = i_tRaw.u64DTS;
    t.u64ESCRBase = i_tRaw.u64ESCRBase;
    t.u64ESCR = i_tRaw.u64ESCR;
    // The 22-bit rate sits between two marker bits: the shift drops the lower one, the mask the
    // upper.
    t.u32ESRate = (i_tRaw.u32ESRateBytes >> 1) & 0x3FFFFF;
    UInt8 u8Trick = i_tRaw.u8TrickMode;
    t.u8TrickModeControl = u8Trick >> 5;
    // The top three bits choose how the other five are read. In the slow modes u8FieldId carries
    // the repeat count: 0x23 gives control 1 and a count of 3. Fields a mode does not use stay 0
    // from the reset above.
    switch (t.u8TrickModeControl) {
    case 0: // fast forward
    case 3: // fast reverse
        t.u8FieldId = (u8Trick >> 3) & 0x3;
        t.u8IntraSliceRefresh = (u8Trick >> 2) & 1;
        t.u8FrequencyTruncation = u8Trick & 0x3;
        break;
    case 1: // slow motion
    case 4: // slow reverse: rep_cntrl
        t.u8FieldId = u8Trick & 0x1F;
        break;
    case 2: // freeze frame
        t.u8FieldId = (u8Trick >> 3) & 0x3;
        break;
    default: break;
    }
    t.u8AdditionalCopyInfo = i_tRaw.u8AdditionalCopy & 0x7F;
    t.u16PreviousPesPacketCRC = i_tRaw.u16PreviousCRC;
    UInt8 u8Ext = i_tRaw.u8ExtFlags;
    t.u8PesPrivateDataFlag = (u8Ext >> 7) & 1;
    t.u8PackHeaderFieldFlag = (u8Ext >> 6) & 1;
    t.u8ProgramPacketSequenceCounterFlag = (u8Ext >> 5) & 1;
    t.u8PSTDBufferFlag = (u8Ext >> 4) & 1;
    t.u8PesExtensionFlag2 = u8Ext & 1;
    memcpy(t.au8PesPrivateData, i_tRaw.au8PrivateData, sizeof(t.au8PesPrivateData));
    t.u8PackFieldLength = i_tRaw.u8PackFieldLength;
    memcpy(t.au8PackHeader, i_tRaw.au8PackHeader, sizeof(t.au8PackHeader));
    UInt16 u16Seq = i_tRaw.u16SequenceCounterWord;
    // For example, 0x8580 gives marker 1, counter 5, second marker 1, identifier 0 and stuffing
    // length 0.
    t.u8SequenceCounterMarker = (u16Seq >> 15) & 1;
    t.u8ProgramPacketSequenceCounter = (u16Seq >> 8) & 0x7F;
    t.u8MPEG1MPEG2Marker = (u16Seq >> 7) & 1;
    t.u8MPEG1MPEG2Identifier = (u16Seq >> 6) & 1;
    t.u8OriginalStuffLength = u16Seq & 0x3F;
    UInt16 u16PSTD = i_tRaw.u16PSTDWord;
    // For example, 0x6020 gives the fixed bits 01, scale 1 and size 32.
    t.u8PSTD01Bits = (u16PSTD >> 14) & 0x3;
    t.u8PSTDBufferScale = (u16PSTD >> 13) & 1;
    t.u16PSTDBufferSize = u16PSTD & 0x1FFF;
    t.u8ExtensionField2Marker = (i_tRaw.u8ExtensionFieldLength >> 7) & 1;
    t.u8PesExtensionFieldLength = i_tRaw.u8ExtensionFieldLength & 0x7F;
}

// Passes on just the kind, length and address; the payload bytes are not copied, so they must
// outlive the use of this record.
void CTSParser::ConvertPayload(const T_TSRawPES& i_tRaw)
{
    m_tPayload.u32StreamKind = i_tRaw.u32StreamKind;
    m_tPayload.u32Length = i_tRaw.u32PayloadLen;
    m_tPayload.pData = i_tRaw.pPayload;
}

// Reads a common adaptation field without the engine. All checks come before the first write to
// m_tAdaptation, so on false the record is unchanged and the caller can still use the full parser.
// i_pField must have the rest of a whole packet behind it.
bool CTSParser::ShortAdaptation(const UInt8* i_pField)
{
    // The fields the muxer writes (PCR and private data); anything else, and
    // every malformed field, is left to the full parser.
    const UInt32 u32Length = i_pField[0];
    // A length of 0 is a lone length byte with no flags byte after it; what follows is payload and
    // must not be read as flags.
    const UInt8 u8Flags = u32Length != 0 ? i_pField[1] : 0;
    // 183 is the most that fits behind the 4 header bytes and the length byte. The mask 0x0D picks
    // out the OPCR, splicing point and extension flags.
    if (u32Length > ETS_PACKET_SIZE - 5 || (u8Flags & 0x0D) != 0)
        return false;
    const UInt8* p = i_pField + 2;
    // The length counts from the flags byte, so this is one past the last byte of the field.
    const UInt8* pEnd = i_pField + 1 + u32Length;
    UInt64 u64PCRBytes = 0;
    if (u8Flags & 0x10) {
        if (pEnd - p < 6)
            return false;
        u64PCRBytes = static_cast<UInt64>(p[0]) << 40 | static_cast<UInt64>(p[1]) << 32 |
                      static_cast<UInt64>(p[2]) << 24 | static_cast<UInt64>(p[3]) << 16 |
                      static_cast<UInt64>(p[4]) << 8 | p[5];
        p += 6;
    }
    UInt32 u32Private = 0;
    const UInt8* pPrivate = p;
    if (u8Flags & 0x02) {
        if (p >= pEnd)
            return false;
        u32Private = *p++;
        // p has not passed pEnd here, so the difference is not negative and the cast cannot wrap.
        if (u32Private > ETS_PRIVATE_DATA_MAX || static_cast<UInt32>(pEnd - p) < u32Private)
            return false;
        pPrivate = p;
    }
    T_TSAdaptationInfo& t = m_tAdaptation;
    t.pField = i_pField;
    // The length byte does not count itself: flags and PCR give a length of 7 and a size of 8.
    t.u32Size = u32Length + 1;
    t.u8AdaptationFieldLength = static_cast<UInt8>(u32Length);
    t.u8DiscontinuityIndicator = (u8Flags >> 7) & 1;
    t.u8RandomAccessIndicator = (u8Flags >> 6) & 1;
    t.u8ESPriorityIndicator = (u8Flags >> 5) & 1;
    t.u8PCRFlag = (u8Flags >> 4) & 1;
    t.u8OPCRFlag = 0;
    t.u8SplicingPointFlag = 0;
    t.u8TransportPrivateDataFlag = (u8Flags >> 1) & 1;
    t.u8AdaptationFieldExtensionFlag = 0;
    t.u64PCRBase = u64PCRBytes >> 15;
    t.u16PCRExtension = u64PCRBytes & 0x1FF;
    // The base counts at 90 kHz and the extension at 27 MHz: base 90000 with extension 0 gives
    // 27000000, one second.
    t.u64PCR = (u64PCRBytes >> 15) * 300 + (u64PCRBytes & 0x1FF);
    t.u8TransportPrivateDataLength = static_cast<UInt8>(u32Private);
    memcpy(t.au8TransportPrivateData, pPrivate, u32Private);
    if (m_u32PrivateHeld > u32Private)
        memset(t.au8TransportPrivateData + u32Private, 0, m_u32PrivateHeld - u32Private);
    // Must be updated after the tail is cleared, as the old value says how far that tail reaches.
    // Going from 7 bytes to 3 clears bytes 3 to 6.
    m_u32PrivateHeld = u32Private;
    // Private data of 3 or 7 bytes is read as the muxer's: first byte, flags and position, and
    // with 7 also a big-endian 32-bit value. Other lengths leave these fields 0.
    const bool bMux = u32Private == 3 || u32Private == 7;
    t.u32MuxPrivate = bMux ? 1 : 0;
    t.u8MuxFirstByte = bMux ? pPrivate[0] : 0;
    t.u8MuxScrambled = bMux ? (pPrivate[1] >> 7) & 1 : 0;
    t.u8MuxValuePresent = bMux ? (pPrivate[1] >> 6) & 1 : 0;
    t.u8MuxPosition = bMux ? pPrivate[2] : 0;
    t.u32MuxValue = u32Private == 7
                        ? static_cast<UInt32>(pPrivate[3]) << 24 | pPrivate[4] << 16 | pPrivate[5] << 8 | pPrivate[6]
                        : 0;
    // OPCR, splice countdown and extension stay 0; they need writing only
    // when the full parser filled them last.
    if (!m_bAdaptationShort) {
        t.u64OPCR = 0;
        t.u8SpliceCountdown = 0;
        t.pExtension = nullptr;
        t.u32ExtensionSize = 0;
        t.u8ExtensionLength = 0;
        t.u8LtwFlag = 0;
        t.u8PiecewiseRateFlag = 0;
        t.u8SeamlessSpliceFlag = 0;
        t.u8LtwValidFlag = 0;
        t.u16LtwOffset = 0;
        t.u32PiecewiseRate = 0;
        t.u8SpliceType = 0;
        t.u8DTSNextAU32to30 = 0;
        t.u16DTSNextAU29to15 = 0;
        t.u16DTSNextAU14to0 = 0;
        t.u64DTSNextAU = 0;
        m_bAdaptationShort = true;
    }
    return true;
}

// Handles a continuing packet that has both an adaptation field and a payload. The caller has
// already checked the length, sync byte, unit start and PID. On false neither o_pResult nor the
// header and PES records have been touched, so the engine can take over.
bool CTSParser::ParseContinuation(const UInt8* i_pPacket, UInt16 i_u16Word12, UInt32 i_u32StreamKind,
                                  T_TSParseResult* o_pResult)
{
    // A field the full parser would refuse goes the engine's way, for its answer.
    if (!ShortAdaptation(i_pPacket + 4)) {
        T_TSBaseResult tField = {};
        if (m_objPacket.ParseAdaptation(i_pPacket + 4, &tField) != ETS_OK)
            return false;
        ConvertAdaptation(*static_cast<const T_TSRawAdaptation*>(tField.pData));
    }
    // Valid for both branches, since each sets u32Size. A size of 8 puts the payload at offset 12
    // with 176 bytes.
    const UInt32 u32Offset = 4 + m_tAdaptation.u32Size;
    ConvertHeader(i_pPacket, i_u16Word12, i_pPacket[3]);
    BarePES(i_u32StreamKind, i_pPacket + u32Offset, ETS_PACKET_SIZE - u32Offset);
    // Readers find records by counting the data type bits, so the order must be header,
    // adaptation, payload.
    m_apResult[0] = &m_tHeader;
    m_apResult[1] = &m_tAdaptation;
    m_apResult[2] = &m_tPES;
    StoreResult(o_pResult, i_u16Word12 & 0x1FFF, ETS_DT_HEADER | ETS_DT_ADAPTATION | ETS_DT_PES, 3 * PTR_UNIT);
    o_pResult->ppData = m_apResult;
    return true;
}

UInt32 CTSParser::ParseTSPacket(const UInt8* i_pPacket, UInt32 i_u32Length, T_TSParseResult* o_pResult)
{
    if (o_pResult == nullptr)
        return ETS_ERR_INVALID_PARAM;
    // Most packets continue a PES: their records come straight from the
    // header bytes and the adaptation field, without the engine's dispatch.
    if (i_pPacket != nullptr && i_u32Length == ETS_PACKET_SIZE && i_pPacket[0] == 0x47 && !(i_pPacket[1] & 0x40) &&
        (i_pPacket[3] & 0x10)) {
        const UInt16 u16Word12 = static_cast<UInt16>(i_pPacket[1] << 8 | i_pPacket[2]);
        // Nonzero also means that the filter admits everything and no join is open. With a join
        // open, the payload might belong to it and has to reach the engine.
        const UInt32 u32Kind = m_objPacket.PlainPesKind(u16Word12 & 0x1FFF);
        if (u32Kind != 0 && !(i_pPacket[3] & 0x20)) {
            ConvertHeader(i_pPacket, u16Word12, i_pPacket[3]);
            // Takes off the one that the table adds to the kind. Without an adaptation field the
            // payload is the full 184 bytes.
            BarePES(u32Kind - 1, i_pPacket + 4, ETS_PACKET_SIZE - 4);
            m_apResult[0] = &m_tHeader;
            m_apResult[1] = &m_tPES;
            StoreResult(o_pResult, u16Word12 & 0x1FFF, ETS_DT_HEADER | ETS_DT_PES, 2 * PTR_UNIT);
            o_pResult->ppData = m_apResult;
            return ETS_OK;
        }
        if (u32Kind != 0 && ParseContinuation(i_pPacket, u16Word12, u32Kind - 1, o_pResult))
            return ETS_OK;
    }
    // Set before the engine runs, so that a failure below leaves a result with no records.
    o_pResult->u16PID = 0;
    o_pResult->u32DataType = ETS_DT_NULL;
    o_pResult->u32PtrArrayLen = 0;
    o_pResult->ppData = m_apResult;
    T_TSBaseResult tEngine = {};
    UInt32 u32Result = m_objPacket.Parse(i_pPacket, i_u32Length, &tEngine);
    // Copied before the result is checked, so the caller learns the PID of a packet that was
    // filtered out or refused.
    o_pResult->u16PID = tEngine.u16PID;
    if (u32Result != ETS_OK)
        return u32Result;

    // The engine's slots are packed without gaps: u32Raw moves on only for records whose type bit
    // is set, so a payload on its own is found in slot 0.
    void** ppRaw = static_cast<void**>(tEngine.pData);
    UInt32 u32Raw = 0;
    UInt32 u32Count = 0;
    UInt32 u32Type = tEngine.u32DataType;
    if (u32Type & ETS_DT_HEADER) {
        const T_TSRawHeader& tRaw = *static_cast<const T_TSRawHeader*>(ppRaw[u32Raw++]);
        ConvertHeader(tRaw.pPacket, tRaw.u16Word12, tRaw.u8Byte3);
        m_apResult[u32Count++] = &m_tHeader;
    }
    if (u32Type & ETS_DT_ADAPTATION) {
        ConvertAdaptation(*static_cast<const T_TSRawAdaptation*>(ppRaw[u32Raw++]));
        m_apResult[u32Count++] = &m_tAdaptation;
    }
    // Null if the engine delivered no payload record; then none of the type bits tested below is
    // set.
    const void* pPayload = ppRaw[u32Raw];
    if (u32Type & ETS_DT_PAT) {
        ConvertPAT(*static_cast<const T_TSRawPAT*>(pPayload));
        m_apResult[u32Count++] = &m_tPAT;
    } else if (u32Type & ETS_DT_PMT) {
        // Recorded by the engine while it parsed this same packet.
        UInt16 u16PID = m_objPacket.LastPMTPid();
        u32Result = ConvertPMT(*static_cast<const T_TSRawPMT*>(pPayload), u16PID);
        if (u32Result != ETS_OK)
            return u32Result;
        // The holder exists, as ConvertPMT has just filled it, so the lookup adds nothing to the
        // map.
        m_apResult[u32Count++] = &m_mapPMT[u16PID]->tInfo;
    } else if (u32Type & ETS_DT_CAT) {
        ConvertCAT(*static_cast<const T_TSRawCAT*>(pPayload));
        m_apResult[u32Count++] = &m_tCAT;
    } else if (u32Type & ETS_DT_PES) {
        ConvertPES(*static_cast<const T_TSRawPES*>(pPayload));
        m_apResult[u32Count++] = &m_tPES;
    } else if (u32Type & ETS_DT_PAYLOAD) {
        ConvertPayload(*static_cast<const T_TSRawPES*>(pPayload));
        m_apResult[u32Count++] = &m_tPayload;
    }
    // Written last, so a PMT refused above still reports ETS_DT_NULL and no records.
    o_pResult->u32DataType = u32Type;
    o_pResult->u32PtrArrayLen = u32Count * PTR_UNIT;
    return ETS_OK;
}

// Copies the record but not the program array: pPrograms points into this parser and is rebuilt by
// the next PAT.
UInt32 CTSParser::GetPAT(T_TSPATInfo* o_pPAT)
{
    if (o_pPAT == nullptr)
        return ETS_ERR_INVALID_PARAM;
    if (!m_bPATSeen) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "PAT has not found !");
        return ETS_ERR_NO_PAT;
    }
    *o_pPAT = m_tPAT;
    return ETS_OK;
}

// Lists the PMTs of the programs in the current PAT, in order of PID. An announced PMT that has
// not arrived yet is included with its empty record.
UInt32 CTSParser::GetPMT(UInt16* o_pu16Count, T_TSPMTInfo*** o_pppPMT)
{
    if (o_pu16Count == nullptr || o_pppPMT == nullptr)
        return ETS_ERR_INVALID_PARAM;
    if (!m_bPMTSeen) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "PMT has not found !");
        return ETS_ERR_NO_PMT;
    }
    // The same list is refilled on each call, so an array returned earlier must no longer be used.
    m_vecPMTList.clear();
    for (auto& tEntry : m_mapPMT) {
        if (IsAnnouncedPMT(tEntry.first))
            m_vecPMTList.push_back(&tEntry.second->tInfo);
    }
    *o_pu16Count = static_cast<UInt16>(m_vecPMTList.size());
    // Here the count has been set to 0, while *o_pppPMT is left as the caller had it.
    if (m_vecPMTList.empty()) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "PMT Count is zero !");
        return ETS_ERR_PMT_COUNT_ZERO;
    }
    *o_pppPMT = m_vecPMTList.data();
    return ETS_OK;
}

// This getter and those below return a raw record instead of a converted one; they differ in the
// filter, PID and data type they pass to GetRecord.
UInt32 CTSParser::GetHeaderRecord(const UInt8* i_pPacket, UInt32 i_u32Length, const T_TSRawHeader** o_ppRecord)
{
    return GetRecord(ETS_FT_HEADER, ETS_ANY_PID, i_pPacket, i_u32Length, ETS_DT_HEADER, o_ppRecord, false);
}

UInt32 CTSParser::GetPATRecord(const UInt8* i_pPacket, UInt32 i_u32Length, const T_TSRawPAT** o_ppRecord)
{
    // The PAT has the fixed PID 0, so the caller passes none.
    return GetRecord(ETS_FT_PAT, 0, i_pPacket, i_u32Length, ETS_DT_PAT, o_ppRecord, false);
}

UInt32 CTSParser::GetPMTRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length,
                               const T_TSRawPMT** o_ppRecord)
{
    return GetRecord(ETS_FT_PMT, i_u16PID, i_pPacket, i_u32Length, ETS_DT_PMT, o_ppRecord, true);
}

// A null out pointer is refused by the PES getters too: the record would be
// lost, and writing through it would crash.
UInt32 CTSParser::GetPesPayloadRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length,
                                      const T_TSRawPES** o_ppRecord)
{
    return GetRecord(ETS_FT_PES_PAYLOAD, i_u16PID, i_pPacket, i_u32Length, ETS_DT_PAYLOAD, o_ppRecord, true);
}

// Returns the same record type as the payload getter; the filter and the expected data type tell
// the two apart.
UInt32 CTSParser::GetPesHeaderRecord(UInt16 i_u16PID, const UInt8* i_pPacket, UInt32 i_u32Length,
                                     const T_TSRawPES** o_ppRecord)
{
    return GetRecord(ETS_FT_PES, i_u16PID, i_pPacket, i_u32Length, ETS_DT_PES, o_ppRecord, true);
}
