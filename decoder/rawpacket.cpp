/*
 * Tracks one stream's 16-bit packet sequence through a counter the caller owns.
 */
#include "rawpacket.h"

#include "baselib/logger.h"

#include "common/statistics.h"

void CheckPacketSequence(const char* i_pszKind, UInt16* io_pu16Last, UInt16 i_u16Seq)
{
    const UInt16 u16Last = *io_pu16Last;
    // The cast wraps 65535 + 1 to 0; as a plain int, 65536 would match no sequence.
    if (i_u16Seq != static_cast<UInt16>(u16Last + 1)) {
        LOG_WARN("%s packet lost from <%u> to <%u>.", i_pszKind, static_cast<UInt32>(u16Last),
                 static_cast<UInt32>(i_u16Seq));
        if (i_u16Seq != 0 && u16Last != 0)
            CStatistics::AddPacketLost(static_cast<UInt16>(i_u16Seq - u16Last));
    }
    *io_pu16Last = i_u16Seq;
}
