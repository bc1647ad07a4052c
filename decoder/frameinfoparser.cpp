#include "decoder/frameinfoparser.h"

#include <cstring>

#include "common/bigendian.h"

namespace {

const UInt32 kTSPacketLen = 188;
const UInt8 kTSSyncByte = 0x47;

// Header types 1, 3 and 4 come with a fixed extension length.
bool ExtensionFitsType(UInt8 i_u8Type, UInt32 i_u32Words)
{
    if (i_u8Type == 1)
        return i_u32Words == 4 || i_u32Words == 5;
    if (i_u8Type == 3 || i_u8Type == 4)
        return i_u32Words == 5;
    return true;
}

} // namespace

Bool ParseFrameInfoHeader(const UInt8* i_pData, UInt32 i_u32Len, UInt8** o_ppPayload, UInt32* o_pu32PayloadLen,
                          T_RecvFrameInfo* o_pstInfo, UInt8* o_pu8SwitchMark)
{
    if (o_ppPayload != nullptr)
        *o_ppPayload = nullptr;
    if (o_pu32PayloadLen != nullptr)
        *o_pu32PayloadLen = 0;

    if (i_pData == nullptr || i_u32Len < FRAME_INFO_HEADER_LEN || i_pData[0] != FRAME_INFO_VERSION)
        return FALSE;
    if (!FrameInfoHasProfile(i_pData))
        return FALSE;
    const UInt16 u16ExtWords = GetBE16(i_pData + FRAME_INFO_OFF_EXT_WORDS);
    const UInt32 u32HeaderLen = FrameInfoHeaderLen(u16ExtWords);
    if (u32HeaderLen >= i_u32Len)
        return FALSE;
    const UInt8 u8HeaderType = i_pData[FRAME_INFO_OFF_CONTENT_KIND];
    if (!ExtensionFitsType(u8HeaderType, u16ExtWords))
        return FALSE;

    // Only the fields asked for are read out: the format detection wants
    // the answer alone. Written in place: a copy of a record just built
    // field by field would wait for every one of those small stores.
    if (o_pstInfo != nullptr) {
        T_RecvFrameInfo& stInfo = *o_pstInfo;
        std::memset(&stInfo, 0, sizeof(stInfo));
        stInfo.u16Seq = GetBE16(i_pData + FRAME_INFO_OFF_SEQ);
        stInfo.u8HeaderType = u8HeaderType;
        stInfo.u32TimeStamp = GetBE32(i_pData + FRAME_INFO_OFF_TIME_STAMP);
        stInfo.u32SrcId = GetBE32(i_pData + FRAME_INFO_OFF_SRC_WORD);
        stInfo.u32DataType = i_pData[FRAME_INFO_OFF_TYPE_POS] >> 4;
        stInfo.u32LastPacket = i_pData[FRAME_INFO_OFF_TYPE_POS] & 0x0F;
        stInfo.u16Width = GetBE16(i_pData + FRAME_INFO_OFF_WIDTH);
        stInfo.u16Height = GetBE16(i_pData + FRAME_INFO_OFF_HEIGHT);
        stInfo.u8ClearVoMark = i_pData[FRAME_INFO_OFF_CLEAR_VO_MARK];
        stInfo.u8ClearVoSeq = i_pData[FRAME_INFO_OFF_CLEAR_VO_SEQ];
        stInfo.u64PTS = GetBE64(i_pData + FRAME_INFO_OFF_PTS);
        stInfo.u8Byte34 = i_pData[FRAME_INFO_OFF_PROTECTION];
        stInfo.u8Byte35 = i_pData[FRAME_INFO_OFF_VARIANT];
        if (u8HeaderType >= 2)
            stInfo.u8FrameRate = i_pData[FRAME_INFO_OFF_RATE];
    }
    // The oldest kinds (0 and 1) have the mark where the rate is now.
    if (o_pu8SwitchMark != nullptr)
        *o_pu8SwitchMark = i_pData[u8HeaderType < 2 ? FRAME_INFO_OFF_RATE : FRAME_INFO_OFF_SWITCH_MARK];
    if (IsRawFrameInfoHeader(i_pData, i_u32Len))
        return FALSE;

    UInt8* pPayload = const_cast<UInt8*>(i_pData) + u32HeaderLen;
    const UInt32 u32PayloadLen = i_u32Len - u32HeaderLen;
    if (o_ppPayload != nullptr)
        *o_ppPayload = pPayload;
    if (o_pu32PayloadLen != nullptr)
        *o_pu32PayloadLen = u32PayloadLen;
    return (pPayload[0] == kTSSyncByte && u32PayloadLen % kTSPacketLen == 0) ? TRUE : FALSE;
}
