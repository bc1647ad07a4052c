// Private descriptor (tag 154): a 16-bit value and two bytes.
#ifndef TSLIB_TSDESCRIPTORVBR_H
#define TSLIB_TSDESCRIPTORVBR_H

#include "tsdescriptorbase.h"

class CTSDescriptorVBR : public CTSDescriptorBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override
    {
        return ParseFixed(i_pData, i_u32Length, 2, 154, o_pResult);
    }
};

#endif
