// CA descriptor (tag 9): CA_system_ID (16) and '111' CA_PID (13). The tag
// is not checked: the caller chose this decoder by it.
#ifndef TSLIB_TSDESCRIPTORCA_H
#define TSLIB_TSDESCRIPTORCA_H

#include "tsdescriptorbase.h"

class CTSDescriptorCA : public CTSDescriptorBase
{
public:
    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override
    {
        return ParseFixed(i_pData, i_u32Length, 6, 256, o_pResult);
    }
};

#endif
