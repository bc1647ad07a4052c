/*
 * Builds the program map record m_tPMT from one section. Parse reads the fixed fields, then the
 * program descriptors, then one stream after another until the body is used up. Both kinds of
 * descriptor loop go through GetDescriptorInfo, which shares the three decoder members and updates
 * m_u16CAPID as it goes. The result points at m_tPMT, and its descriptor pointers lead into the
 * caller's payload.
 */
#include "tspsipms.h"

#include "tslib/itsparser.h"

UInt32 CTSPSIPMS::GetStreamKind(UInt8 i_u8StreamType)
{
    switch (i_u8StreamType) {
    case 0x01: return ETS_SK_MPEG1_VIDEO;
    case 0x02: return ETS_SK_MPEG2_VIDEO;
    case 0x03: return ETS_SK_MPEG1_AUDIO;
    case 0x04: return ETS_SK_MPEG2_AUDIO;
    case 0x0F: return ETS_SK_AAC_ADTS;
    case 0x10: return ETS_SK_MPEG4_VISUAL;
    case 0x11: return ETS_SK_AAC_LATM;
    case 0x1B: return ETS_SK_H264;
    case 0x42: return ETS_SK_TYPE_0x42;
    default: return ETS_SK_UNKNOWN;
    }
}

UInt32 CTSPSIPMS::GetDescriptorInfo(const UInt8* i_pLoop, UInt32 i_u32Length, std::vector<T_TSRawDescInfo>* o_pvecInfo)
{
    if (i_pLoop == nullptr || o_pvecInfo == nullptr)
        return ETS_ERR_INVALID_PARAM;
    o_pvecInfo->clear();
    UInt32 u32Count = 0;
    UInt32 u32Pos = 0;
    // The first pass only adds up sizes, so the second can read without bounds checks. In a loop
    // of 6 bytes, 09 04 and four more end at 6 and pass; a length byte of 5 would end at 7, and a
    // lone last byte would also miss the end.
    while (u32Pos + 2 <= i_u32Length) {
        u32Pos += 2 + i_pLoop[u32Pos + 1];
        ++u32Count;
    }
    if (u32Pos != i_u32Length) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "CTSPSIPMS::GetDescriptorInfo: Descriptor Info Error !");
        return ETS_OK;
    }
    o_pvecInfo->reserve(u32Count);
    for (u32Pos = 0; u32Pos < i_u32Length;) {
        T_TSRawDescInfo tInfo = {};
        tInfo.pDescriptor = i_pLoop + u32Pos;
        tInfo.u32Tag = i_pLoop[u32Pos];
        tInfo.u32Size = i_pLoop[u32Pos + 1] + 2U;
        CTSDescriptorBase* pDecoder = nullptr;
        if (tInfo.u32Tag == 40)
            pDecoder = &m_objAVC;
        else if (tInfo.u32Tag == 154)
            pDecoder = &m_objVBR;
        else if (tInfo.u32Tag == 9)
            pDecoder = &m_objCA;
        T_TSBaseResult tResult = {};
        // A failed decode isn't an error for the table: the entry is still listed, with u8Decoded
        // 0.
        if (pDecoder != nullptr && pDecoder->Parse(tInfo.pDescriptor, tInfo.u32Size, &tResult) == ETS_OK) {
            tInfo.u8Decoded = 1;
            tInfo.tRecord = pDecoder->Record();
            // Program descriptors are read before the streams, so a stream's CA descriptor
            // overrides the program's.
            if (tInfo.u32Tag == 9)
                m_u16CAPID = static_cast<UInt16>(((tInfo.tRecord.au8Body[2] << 8) | tInfo.tRecord.au8Body[3]) & 0x1FFF);
        }
        o_pvecInfo->push_back(tInfo);
        u32Pos += tInfo.u32Size;
    }
    return ETS_OK;
}

UInt32 CTSPSIPMS::Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult)
{
    UInt32 u32Result = BeginTable(i_pData, i_u32Length, o_pResult, &m_tPMT.tSection);
    if (u32Result != ETS_OK)
        return u32Result;
    // Cleared only once the header is accepted, so a rejected section leaves the former lists and
    // m_u16CAPID in place.
    m_tPMT.vecStreams.clear();
    m_tPMT.vecProgramDescriptors.clear();
    m_u16CAPID = 0;

    CTSByteReader objBody = BodyReader();
    m_tPMT.u16PCRPIDWord = objBody.Read16();
    m_tPMT.u16ProgramInfoLengthWord = objBody.Read16();
    // The low 10 bits are the length: 0xF006 means 6 bytes of descriptors.
    UInt16 u16InfoLength = m_tPMT.u16ProgramInfoLengthWord & 0x3FF;
    if (objBody.Overrun() || u16InfoLength > objBody.Left()) {
        TSPARSER_LOG(TSPARSER_LOG_ERROR, "CTSPSIPMS::Parse: m_tTSPMS.u16ProgramInfoLength Error! u16InfoLength = [%u]",
                     u16InfoLength);
        return ETS_ERR_DATA;
    }
    CTSByteReader objInfo = objBody.Sub(u16InfoLength);
    u32Result = GetDescriptorInfo(objInfo.Cur(), u16InfoLength, &m_tPMT.vecProgramDescriptors);
    if (u32Result != ETS_OK)
        return u32Result;

    while (objBody.Left() > 0) {
        T_TSRawStream tStream;
        tStream.u8StreamType = objBody.Read8();
        tStream.u16PIDWord = objBody.Read16();
        tStream.u16ESInfoLengthWord = objBody.Read16();
        tStream.u32StreamKind = GetStreamKind(tStream.u8StreamType);
        UInt16 u16ESInfoLength = tStream.u16ESInfoLengthWord & 0x3FF;
        CTSByteReader objES = objBody.Sub(u16ESInfoLength);
        // Checked before objES is used, once for the fixed fields and the descriptor loop
        // together.
        if (objBody.Overrun())
            return ETS_ERR_DATA;
        u32Result = GetDescriptorInfo(objES.Cur(), u16ESInfoLength, &tStream.vecDescriptors);
        if (u32Result != ETS_OK)
            return u32Result;
        // Moved to spare a copy of the descriptor list; tStream isn't used again.
        m_tPMT.vecStreams.push_back(std::move(tStream));
    }
    o_pResult->u32DataType = ETS_DT_PMT;
    o_pResult->u32Size = sizeof(m_tPMT);
    o_pResult->pData = &m_tPMT;
    return ETS_OK;
}
