#include "decoder/frameinfoparser.h"

#include <cstring>

namespace {

const UInt32 kTSPacketLen = 188;
const UInt8 kTSSyncByte = 0x47;

UInt16 GetBE16(const UInt8* i_p)
{
    return static_cast<UInt16>(i_p[0] << 8 | i_p[1]);
}

UInt32 GetBE32(const UInt8* i_p)
{
    return static_cast<UInt32>(i_p[0]) << 24 | static_cast<UInt32>(i_p[1]) << 16 | static_cast<UInt32>(i_p[2]) << 8 |
           i_p[3];
}

UInt64 GetBE64(const UInt8* i_p)
{
    return static_cast<UInt64>(GetBE32(i_p)) << 32 | GetBE32(i_p + 4);
}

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
                          T_RecvFrameInfo* o_pstInfo, UInt8* o_pu8SpecialMark)
{
    if (o_ppPayload != nullptr)
        *o_ppPayload = nullptr;
    if (o_pu32PayloadLen != nullptr)
        *o_pu32PayloadLen = 0;

    if (i_pData == nullptr || i_u32Len < FRAME_INFO_MIN_LEN || i_pData[0] != FRAME_INFO_MARK)
        return FALSE;
    if (i_pData[12] != 'B' || i_pData[13] != 'F')
        return FALSE;
    const UInt32 u32HeaderLen = 16 + 4 * static_cast<UInt32>(GetBE16(i_pData + 14));
    if (u32HeaderLen >= i_u32Len)
        return FALSE;
    const UInt8 u8HeaderType = i_pData[16];
    if (!ExtensionFitsType(u8HeaderType, GetBE16(i_pData + 14)))
        return FALSE;

    // Only the fields asked for are read out: the format detection wants
    // the answer alone. Written in place: a copy of a record just built
    // field by field would wait for every one of those small stores.
    if (o_pstInfo != nullptr) {
        T_RecvFrameInfo& stInfo = *o_pstInfo;
        std::memset(&stInfo, 0, sizeof(stInfo));
        stInfo.u16Seq = GetBE16(i_pData + 2);
        stInfo.u8HeaderType = u8HeaderType;
        stInfo.u32TimeStamp = GetBE32(i_pData + 4);
        stInfo.u32SrcId = GetBE32(i_pData + 8);
        stInfo.u32DataType = i_pData[17] >> 4;
        stInfo.u32LastPacket = i_pData[17] & 0x0F;
        stInfo.u16Width = GetBE16(i_pData + 18);
        stInfo.u16Height = GetBE16(i_pData + 20);
        stInfo.u8ClearVoMark = i_pData[22];
        stInfo.u8ClearVoSeq = i_pData[23];
        stInfo.u64PTS = GetBE64(i_pData + 24);
        stInfo.u8Byte34 = i_pData[34];
        stInfo.u8Byte35 = i_pData[35];
        if (u8HeaderType >= 2)
            stInfo.u8FrameRate = i_pData[32];
    }
    if (o_pu8SpecialMark != nullptr)
        *o_pu8SpecialMark = u8HeaderType < 2 ? i_pData[32] : i_pData[33];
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
