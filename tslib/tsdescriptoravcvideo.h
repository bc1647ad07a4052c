// AVC video descriptor (tag 40): profile_idc; constraint_set0..2 flags with
// AVC_compatible_flags; level_idc; AVC_still_present and
// AVC_24_hour_picture_flag.
#ifndef TSLIB_TSDESCRIPTORAVCVIDEO_H
#define TSLIB_TSDESCRIPTORAVCVIDEO_H

#include "tsdescriptorbase.h"

class CTSDescriptorAVCVideo : public CTSDescriptorBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override
    {
        return ParseFixed(i_pData, i_u32Length, 2, 40, o_pResult);
    }
};

#endif
