// Static helpers around IPv4 addresses shared by every socket user.
// Addresses cross these interfaces in host byte order.
#ifndef BASELIB_SOCKETUTILS_H
#define BASELIB_SOCKETUTILS_H

#include "ostypes.h"

class CSocketUtils {
public:
    // Dotted text to a host-order address: null gives 0, an invalid text
    // 0xFFFFFFFF (as inet_addr does).
    static UInt32 ConvertStringToAddr(const char* i_pszAddr);
    // True for 224.0.0.0 to 239.255.255.255.
    static Bool IsMulticastAddr(UInt32 i_u32Addr);
};

#endif
