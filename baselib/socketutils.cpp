/*
 * Builds a process-wide table of the host's IPv4 addresses and converts addresses between text and
 * numbers. Initialize asks the kernel for the interfaces and stores the host-order address, the
 * dotted text and a name for each IPv4 entry; the indexed getters then read that table and hand
 * out pointers into it. The table has no lock of its own, so Initialize must finish before other
 * threads use it.
 */
#include "baselib/socketutils.h"

#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/mutex.h"
#include "baselib/mutexguard.h"

CSocketUtils::T_IPAddrInfo* CSocketUtils::s_pIPAddrInfoArray = nullptr;
UInt32 CSocketUtils::s_u32NumIPAddrs = 0;
// Lives on the heap and is not deleted here, so it stays usable while static objects are destroyed
// at exit.
CMutex& CSocketUtils::s_objMutex = *new CMutex;

namespace {

// New NUL-terminated copy of a text, viewed without its NUL.
CPLString CopyText(const char* i_pszText)
{
    size_t szLen = strlen(i_pszText);
    char* pCopy = new char[szLen + 1];
    std::memcpy(pCopy, i_pszText, szLen + 1);
    return CPLString(pCopy, static_cast<UInt32>(szLen));
}

} // namespace

void CSocketUtils::Initialize(Bool i_bLookupDNSNames)
{
    if (s_pIPAddrInfoArray != nullptr)
        return;
    // A failure here or in the ioctl leaves the array null, so a later call tries again.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The kernel fills whole ifreq records; step by their real size.
    alignas(ifreq) char aBuf[2048];
    ifconf stConf;
    stConf.ifc_len = sizeof(aBuf);
    stConf.ifc_buf = aBuf;
    int s32Ret = ioctl(fd, SIOCGIFCONF, &stConf);
    close(fd);
    if (s32Ret < 0)
        return;
    // ifc_len goes in as the buffer size and comes back as the number of bytes filled: with
    // 40-byte records, 80 bytes mean 2 entries.
    UInt32 u32NumEntries = static_cast<UInt32>(stConf.ifc_len) / sizeof(ifreq);
    const ifreq* pReqs = reinterpret_cast<const ifreq*>(aBuf);

    UInt32 u32Count = 0;
    for (UInt32 i = 0; i < u32NumEntries; ++i) {
        if (pReqs[i].ifr_addr.sa_family == AF_INET)
            ++u32Count;
    }
    // At least one record is allocated, so a host without IPv4 addresses still gets a non-null
    // array, with count 0, and counts as initialized.
    T_IPAddrInfo* pArray = new T_IPAddrInfo[u32Count > 0 ? u32Count : 1]();
    UInt32 u32Filled = 0;
    for (UInt32 i = 0; i < u32NumEntries && u32Filled < u32Count; ++i) {
        if (pReqs[i].ifr_addr.sa_family != AF_INET)
            continue;
        in_addr stAddr = reinterpret_cast<const sockaddr_in*>(&pReqs[i].ifr_addr)->sin_addr;
        T_IPAddrInfo& stInfo = pArray[u32Filled++];
        stInfo.m_u32IPAddr = ntohl(stAddr.s_addr);
        char szText[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &stAddr, szText, sizeof(szText));
        stInfo.m_objIPAddrStr = CopyText(szText);
        // gethostbyaddr returns static storage that a later lookup may overwrite, hence the copy
        // below. Without a lookup or an answer, the dotted text serves as the name.
        const hostent* pHost = nullptr;
        if (i_bLookupDNSNames)
            pHost = gethostbyaddr(&stAddr, sizeof(stAddr), AF_INET);
        stInfo.m_objDNSNameStr = CopyText(pHost && pHost->h_name ? pHost->h_name : szText);
    }
    KIV_ASSERT(u32Filled == u32Count);
    // Programs take record 0 as "our address": never the loopback one.
    if (u32Count >= 2 && pArray[0].m_objIPAddrStr.Equal("127.0.0.1")) {
        // Whole records are swapped, so number and texts stay together. If loopback is the sole
        // address, it remains record 0.
        T_IPAddrInfo stTmp = pArray[0];
        pArray[0] = pArray[1];
        pArray[1] = stTmp;
    }
    s_pIPAddrInfoArray = pArray;
    s_u32NumIPAddrs = u32Count;
}

UInt32 CSocketUtils::GetIPAddr(UInt32 i_u32Index)
{
    KIV_ASSERT(s_pIPAddrInfoArray != nullptr && i_u32Index < s_u32NumIPAddrs);
    return s_pIPAddrInfoArray[i_u32Index].m_u32IPAddr;
}

CPLString* CSocketUtils::GetIPAddrStr(UInt32 i_u32Index)
{
    KIV_ASSERT(s_pIPAddrInfoArray != nullptr && i_u32Index < s_u32NumIPAddrs);
    return &s_pIPAddrInfoArray[i_u32Index].m_objIPAddrStr;
}

CPLString* CSocketUtils::GetDNSNameStr(UInt32 i_u32Index)
{
    KIV_ASSERT(s_pIPAddrInfoArray != nullptr && i_u32Index < s_u32NumIPAddrs);
    return &s_pIPAddrInfoArray[i_u32Index].m_objDNSNameStr;
}

UInt32 CSocketUtils::ConvertStringToAddr(const char* i_pszAddr)
{
    if (i_pszAddr == nullptr)
        return 0;
    return ntohl(inet_addr(i_pszAddr));
}

void CSocketUtils::AddrToString(const in_addr& i_stAddr, CPLString* io_pStr)
{
    KIV_ASSERT(io_pStr != nullptr && io_pStr->m_pPtr != nullptr);
    // inet_ntoa may reuse one static buffer, so the lock is held until the text is copied. The
    // caller's buffer needs room for 16 bytes, the longest dotted text plus its NUL.
    CMutexGuard objGuard(&s_objMutex);
    const char* pszText = inet_ntoa(i_stAddr);
    size_t szLen = strlen(pszText);
    std::memcpy(io_pStr->m_pPtr, pszText, szLen + 1);
    io_pStr->m_u32Len = static_cast<UInt32>(szLen);
}

Bool CSocketUtils::IsMulticastAddr(UInt32 i_u32Addr)
{
    return (i_u32Addr & 0xF0000000u) == 0xE0000000u;
}

Bool CSocketUtils::IsLocalAddr(UInt32 i_u32Addr)
{
    // Before Initialize the count is 0, so the answer is FALSE and the null array is not touched.
    for (UInt32 i = 0; i < s_u32NumIPAddrs; ++i) {
        if (s_pIPAddrInfoArray[i].m_u32IPAddr == i_u32Addr)
            return TRUE;
    }
    return FALSE;
}
