// Static helpers around IPv4 addresses shared by every socket user, and the
// table of the host's own interface addresses. Addresses cross these
// interfaces in host byte order.
#ifndef BASELIB_SOCKETUTILS_H
#define BASELIB_SOCKETUTILS_H

#include <netinet/in.h>

#include "baselib/ostypes.h"
#include "baselib/plstring.h"

class CMutex;

class CSocketUtils
{
public:
    // One record per local IPv4 interface address.
    struct T_IPAddrInfo {
        UInt32 m_u32IPAddr;        // host order
        CPLString m_objIPAddrStr;  // dotted text
        CPLString m_objDNSNameStr; // host name, or a copy of the dotted text
    };

    // Builds the address table once (later calls keep the first table, whose
    // texts sockets may have cached). The loopback address is never record 0
    // when another address exists.
    static void Initialize(Bool i_bLookupDNSNames);
    static UInt32 GetNumIPAddrs() { return s_u32NumIPAddrs; }
    // Index must be below GetNumIPAddrs() (fatal otherwise).
    static UInt32 GetIPAddr(UInt32 i_u32Index);
    static CPLString* GetIPAddrStr(UInt32 i_u32Index);
    static CPLString* GetDNSNameStr(UInt32 i_u32Index);

    // Dotted text to a host-order address: null gives 0, an invalid text
    // 0xFFFFFFFF (as inet_addr does).
    static UInt32 ConvertStringToAddr(const char* i_pszAddr);
    // Dotted text of a network-order address into the view's buffer (at
    // least 16 bytes); the view's length becomes the text's length.
    static void AddrToString(const in_addr& i_stAddr, CPLString* io_pStr);
    // True for 224.0.0.0 to 239.255.255.255.
    static Bool IsMulticastAddr(UInt32 i_u32Addr);
    // True when the address is one of the table's.
    static Bool IsLocalAddr(UInt32 i_u32Addr);

private:
    static T_IPAddrInfo* s_pIPAddrInfoArray;
    static UInt32 s_u32NumIPAddrs;
    // Never destroyed: threads may still convert addresses while the
    // process exits.
    static CMutex& s_objMutex;
};

#endif
