#include "socketutils.h"

#include <arpa/inet.h>

UInt32 CSocketUtils::ConvertStringToAddr(const char* i_pszAddr)
{
    if (i_pszAddr == nullptr)
        return 0;
    return ntohl(inet_addr(i_pszAddr));
}

Bool CSocketUtils::IsMulticastAddr(UInt32 i_u32Addr)
{
    return (i_u32Addr & 0xF0000000u) == 0xE0000000u;
}
