// Video output wrapper: the output timings with their sizes, rates and
// names.
#ifndef MPP_VO_H
#define MPP_VO_H

#include "hi_vo_types.h"
#include "ostypes.h"

class CVO
{
public:
    // Width, height and frame rate of a timing 0 to 23; false (and zeros)
    // for any other value.
    static Bool GetVOWH(VO_INTF_SYNC_E i_enIntfSync, UInt32* o_pu32Width, UInt32* o_pu32Height,
                        UInt32* o_pu32FrmRate);
    // First timing with exactly that size and rate; VO_OUTPUT_BUTT if none.
    static VO_INTF_SYNC_E GetIntfSyncByWHF(UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32FrmRate);
    // "NO_SUPPORT" for any value outside 0 to 23.
    static const char* GetIntfSyncName(VO_INTF_SYNC_E i_enIntfSync);
    // Case-insensitive; "1920X1080_60" and "1280X720_60" are accepted for
    // "1080P_60" and "720P_60". VO_OUTPUT_BUTT when no name matches.
    static VO_INTF_SYNC_E GetIntfSyncByName(const char* i_pszName);

    static const UInt32 s_u32VOIntfWHFTable[VO_OUTPUT_BUTT + 1][3];
    static const char* const s_u32VOIntfDescTable[VO_OUTPUT_BUTT + 1];
};

#endif
