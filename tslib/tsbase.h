// Base of every object of the parser's engine: one Parse operation that
// decodes a piece of a packet into the object's own raw record.
#ifndef TSLIB_TSBASE_H
#define TSLIB_TSBASE_H

#include "baselib/ostypes.h"

// What a Parse produced: the data type bits (ETS_DT_*) and the raw record.
typedef struct {
    UInt16 u16PID;
    UInt32 u32DataType;
    UInt32 u32Size;
    void* pData;
} T_TSBaseResult;

class CTSBase
{
public:
    virtual UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) = 0;
    virtual ~CTSBase() {}
};

#endif
