// Reading the big-endian fields of the wire formats: the stream datagram
// header (frameinfoheader.h), the older raw packet layout
// (rawpacketheader.h) and the switch message (speiframereq.h). Every
// reader of those takes its fields through these, at any (unaligned)
// position, so a field is read the same way wherever it is read.
#ifndef COMMON_BIGENDIAN_H
#define COMMON_BIGENDIAN_H

#include "baselib/ostypes.h"

inline UInt16 GetBE16(const UInt8* i_p)
{
    return static_cast<UInt16>(i_p[0] << 8 | i_p[1]);
}

inline UInt32 GetBE32(const UInt8* i_p)
{
    return static_cast<UInt32>(i_p[0]) << 24 | static_cast<UInt32>(i_p[1]) << 16 | static_cast<UInt32>(i_p[2]) << 8 |
           i_p[3];
}

inline UInt64 GetBE64(const UInt8* i_p)
{
    return static_cast<UInt64>(GetBE32(i_p)) << 32 | GetBE32(i_p + 4);
}

#endif
