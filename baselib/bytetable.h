// A 256-entry table indexed by a byte value, filled at compile time from a
// rule, so a character class is written as the rule instead of as 256
// numbers.
#ifndef BASELIB_BYTETABLE_H
#define BASELIB_BYTETABLE_H

#include "baselib/ostypes.h"

struct T_ByteTable {
    UInt8 au8Entry[256];
};

// Entry i is i_fnRule(i) for every byte value i.
template <typename F> constexpr T_ByteTable MakeByteTable(F i_fnRule)
{
    T_ByteTable tTable = {};
    for (UInt32 i = 0; i < 256; ++i)
        tTable.au8Entry[i] = static_cast<UInt8>(i_fnRule(i));
    return tTable;
}

#endif
