#include "rawpacket.h"

#include "baselib/logger.h"
#include "common/statistics.h"

UInt32 RawFrameInfoHeaderLen(const UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData[12] != 'B' || i_pData[13] != 'F')
        return 0;
    const UInt32 u32Words = RawGetBE16(i_pData + 14);
    const UInt8 u8Type = i_pData[16];
    if ((u8Type == 3 || u8Type == 4) && u32Words != 5)
        return 0;
    const UInt32 u32HeaderLen = 16 + 4 * u32Words;
    return u32HeaderLen <= i_u32Len ? u32HeaderLen : 0;
}

void CheckPacketSequence(const char* i_pszKind, UInt16* io_pu16Last, UInt16 i_u16Seq)
{
    const UInt16 u16Last = *io_pu16Last;
    if (i_u16Seq != static_cast<UInt16>(u16Last + 1)) {
        LOG_WARN("%s packet lost from <%u> to <%u>.", i_pszKind, static_cast<UInt32>(u16Last),
                 static_cast<UInt32>(i_u16Seq));
        if (i_u16Seq != 0 && u16Last != 0)
            CStatistics::AddPacketLost(static_cast<UInt16>(i_u16Seq - u16Last));
    }
    *io_pu16Last = i_u16Seq;
}
