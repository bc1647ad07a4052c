/*
 * Finds 12-digit hexadecimal MAC texts in strings, turns them into multicast addresses, reads the
 * MAC and IPv4 address of network interfaces, and runs shell commands. The text scanners share one
 * run finder, so the count and the copied entries follow the same rule. make_multicast_ips first
 * collects the MACs of a list and then derives an address for each, as the index can depend on how
 * many were found. Interface addresses are handled in host order until they become text.
 */
#include "baselib/netutils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"

namespace {

enum { kMacLen = 12 };

bool IsHex(char i_c)
{
    return (i_c >= '0' && i_c <= '9') || (i_c >= 'A' && i_c <= 'F') || (i_c >= 'a' && i_c <= 'f');
}

// Calls i_fnRun(start) for every run of exactly 12 hexadecimal characters,
// in text order, until it returns false.
template <typename F> void ForEachMacRun(const char* i_pszText, F i_fnRun)
{
    const char* p = i_pszText;
    while (*p) {
        if (!mac_char_check(p)) {
            ++p;
            continue;
        }
        const char* pStart = p;
        // The whole run is consumed before its length is tested, so 13 digits in a row give no
        // match rather than their first 12.
        while (*p && mac_char_check(p))
            ++p;
        if (p - pStart == kMacLen && !i_fnRun(pStart))
            return;
    }
}

// True when the first 12 characters exist and are all hexadecimal digits.
bool IsMacText(const char* i_pszMac, size_t i_szLen)
{
    if (i_szLen < kMacLen)
        return false;
    for (size_t i = 0; i < kMacLen; ++i) {
        if (!IsHex(i_pszMac[i]))
            return false;
    }
    return true;
}

} // namespace

Bool mac_char_check(const char* i_pChar)
{
    if (i_pChar == nullptr) {
        puts("mac_char_check para err");
        return FALSE;
    }
    return IsHex(*i_pChar) ? TRUE : FALSE;
}

SInt32 get_num_src(const char* i_pszText)
{
    if (i_pszText == nullptr) {
        LOG_ERROR("get_num_src para err");
        return -1;
    }
    SInt32 s32Count = 0;
    ForEachMacRun(i_pszText, [&](const char*) {
        ++s32Count;
        return true;
    });
    return s32Count;
}

// Each filled slot gets 12 characters and no terminator; its other 20 bytes stay as the caller
// left them, so clear the slots first if they are to be read as strings. The result is narrowed to
// SInt8, so keep the maximum at 127 or below.
SInt8 get_num_addr(const char* i_pszText, SInt32 i_s32Max, char (*o_aszSlots)[32])
{
    if (i_pszText == nullptr || i_s32Max < 0 || (i_s32Max > 0 && o_aszSlots == nullptr)) {
        LOG_ERROR("get_num_addr para <%d> err", i_s32Max);
        return -1;
    }
    if (i_s32Max == 0) {
        LOG_WARN("get_num_addr para <%d>", i_s32Max);
        return 0;
    }
    SInt32 s32Copied = 0;
    ForEachMacRun(i_pszText, [&](const char* i_pRun) {
        std::memcpy(o_aszSlots[s32Copied], i_pRun, kMacLen);
        return ++s32Copied < i_s32Max;
    });
    return static_cast<SInt8>(s32Copied);
}

// Builds an address in 224.x.x.x from the index and the last three bytes of the MAC; o_pszAddr
// needs 16 bytes. For 001122334455 and index 1 the bytes are 0x33, 0x44 and 0x55, the second part
// is 16 | 3 = 19, and the result is 224.19.68.85. A bad MAC gives an empty string, not a null
// return.
char* MakeMulticastIP(const char* i_pszMac, UInt8 i_u8Index, char* o_pszAddr)
{
    if (o_pszAddr == nullptr)
        return nullptr;
    if (i_pszMac == nullptr || !IsMacText(i_pszMac, strnlen(i_pszMac, kMacLen))) {
        LOG_ERROR("bad MAC <%.32s>, no multicast IP made", i_pszMac ? i_pszMac : "(null)");
        o_pszAddr[0] = '\0';
        return o_pszAddr;
    }
    char szPair[3] = {0, 0, 0};
    unsigned long aulByte[3];
    for (int i = 0; i < 3; ++i) {
        std::memcpy(szPair, i_pszMac + 6 + 2 * i, 2);
        aulByte[i] = strtoul(szPair, nullptr, 16);
    }
    // Only the low four bits of the index survive, so indexes 1 and 17 give the same address; the
    // high digit of the MAC's fourth byte is dropped too.
    unsigned uSecond = ((static_cast<unsigned>(i_u8Index) << 4) & 0xFF) | (aulByte[0] & 0x0F);
    snprintf(o_pszAddr, 16, "%u.%lu.%lu.%lu", 224u, static_cast<unsigned long>(uSecond), aulByte[1], aulByte[2]);
    LOG_INFO("got multicast IP: %s", o_pszAddr);
    return o_pszAddr;
}

namespace {

// A daemon's stderr is /dev/null and its watchdog starts it again at once:
// the log is the only place where the reason for the restarts shows.
[[noreturn]] void EndWithoutMac(const char* i_pszWhy)
{
    LOG_ERROR("ioctl to get mac stLocalIPAddr: %s", i_pszWhy);
    fprintf(stderr, "ioctl to get mac stLocalIPAddr: %s\n", i_pszWhy);
    exit(1);
}

} // namespace

// Writes 12 upper-case digits and a terminator, so 13 bytes are needed. It returns only on
// success; each failure it detects ends the process.
void GetEthSelectMac(char* o_pszMac, size_t i_nSize)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        char szWhy[96];
        snprintf(szWhy, sizeof szWhy, "no socket: %s", strerror(errno));
        EndWithoutMac(szWhy);
    }
    struct ifreq stReq;
    memset(&stReq, 0, sizeof(stReq));
    snprintf(stReq.ifr_name, sizeof(stReq.ifr_name), "%s", g_szEthSelect);
    if (ioctl(fd, SIOCGIFHWADDR, &stReq) < 0) {
        // Saved first because close may overwrite errno.
        const int s32Errno = errno;
        close(fd);
        EndWithoutMac(strerror(s32Errno));
    }
    close(fd);
    // A loopback or tunnel device answers with a placeholder address.
    if (stReq.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
        char szWhy[64];
        snprintf(szWhy, sizeof szWhy, "interface <%s> has no MAC address", stReq.ifr_name);
        EndWithoutMac(szWhy);
    }
    const unsigned char* pu8Mac = reinterpret_cast<const unsigned char*>(stReq.ifr_hwaddr.sa_data);
    snprintf(o_pszMac, i_nSize, "%02X%02X%02X%02X%02X%02X", pu8Mac[0], pu8Mac[1], pu8Mac[2], pu8Mac[3], pu8Mac[4],
             pu8Mac[5]);
}

// Entries are separated by ';'. The MAC is the 12 characters before the entry's last ':', or its
// last 12 when it has none, so both tx-001122334455:80 and tx-001122334455 give 001122334455. Bad
// or short entries take no slot, and the return value counts the filled ones.
SInt32 make_multicast_ips(const char* i_pszList, char (*o_aszAddrs)[16], char (*o_aszMacs)[13], SInt32 i_s32Max,
                          UInt8 i_u8Index)
{
    if (i_pszList == nullptr || i_pszList[0] == '\0' || i_s32Max <= 0 || o_aszAddrs == nullptr || o_aszMacs == nullptr)
        return 0;
    SInt32 s32Found = 0;
    const char* pEntry = i_pszList;
    while (s32Found < i_s32Max) {
        const char* pEnd = strchr(pEntry, ';');
        size_t szLen = pEnd ? static_cast<size_t>(pEnd - pEntry) : strlen(pEntry);
        if (szLen >= kMacLen) {
            const char* pMac = nullptr;
            const char* pColon = static_cast<const char*>(memrchr(pEntry, ':', szLen));
            if (pColon == nullptr)
                pMac = pEntry + szLen - kMacLen;
            else if (pColon - pEntry >= kMacLen)
                pMac = pColon - kMacLen;
            if (pMac != nullptr) {
                if (IsMacText(pMac, kMacLen)) {
                    std::memcpy(o_aszMacs[s32Found], pMac, kMacLen);
                    o_aszMacs[s32Found][kMacLen] = '\0';
                    ++s32Found;
                } else {
                    LOG_ERROR("bad MAC <%.12s> in list, entry skipped", pMac);
                }
            }
        }
        if (pEnd == nullptr)
            break;
        pEntry = pEnd + 1;
    }
    if (s32Found == 0)
        return 0;
    // An index of 0 means choose by count: 1 for a single MAC, 2 for several.
    UInt8 u8Index = i_u8Index != 0 ? i_u8Index : (s32Found == 1 ? 1 : 2);
    for (SInt32 i = 0; i < s32Found; ++i)
        MakeMulticastIP(o_aszMacs[i], u8Index, o_aszAddrs[i]);
    return s32Found;
}

namespace {

// Looks the interface up; o_pu32Addr gets the host-order address or 0.
// False when the interface list cannot be read.
bool FindIfAddr(const char* i_pszIfName, UInt32* o_pu32Addr)
{
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        perror("getifaddrs");
        return false;
    }
    *o_pu32Addr = 0;
    for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET || p->ifa_name == nullptr)
            continue;
        if (!IfNameMatches(p->ifa_name, i_pszIfName))
            continue;
        *o_pu32Addr = ntohl(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
        break;
    }
    freeifaddrs(pList);
    return true;
}

} // namespace

// Accepts the name itself or an alias of it: eth0 matches eth0 and eth0:1 but not eth01.
Bool IfNameMatches(const char* i_pszListed, const char* i_pszWanted)
{
    size_t szLen = strlen(i_pszWanted);
    if (strncmp(i_pszListed, i_pszWanted, szLen) != 0)
        return FALSE;
    return (i_pszListed[szLen] == '\0' || i_pszListed[szLen] == ':') ? TRUE : FALSE;
}

Bool get_if_addr(const char* i_pszIfName, UInt32* o_pu32Addr)
{
    if (i_pszIfName == nullptr || o_pu32Addr == nullptr) {
        LOG_ERROR("get_if_addr para err");
        return FALSE;
    }
    // The local copy keeps the caller's value untouched when the list cannot be read. An interface
    // that is missing or has no IPv4 address still gives TRUE, with 0.
    UInt32 u32Addr = 0;
    if (!FindIfAddr(i_pszIfName, &u32Addr))
        return FALSE;
    *o_pu32Addr = u32Addr;
    return TRUE;
}

UInt32 get_if_addr_value(const char* i_pszIfName)
{
    UInt32 u32Addr = 0;
    get_if_addr(i_pszIfName, &u32Addr);
    return u32Addr;
}

Bool get_if_addr_str(const char* i_pszIfName, char* o_pszAddr)
{
    if (o_pszAddr == nullptr)
        return FALSE;
    std::memset(o_pszAddr, 0, 16);
    UInt32 u32Addr = 0;
    Bool bOk = get_if_addr(i_pszIfName, &u32Addr);
    in_addr stAddr;
    stAddr.s_addr = htonl(u32Addr);
    inet_ntop(AF_INET, &stAddr, o_pszAddr, 16);
    return bOk;
}

// Returns the raw wait status, so a command that exits with 1 gives 256; a null command gives 1
// and a failed vfork or wait -1.
SInt32 my_system(const char* i_pszCommand)
{
    if (i_pszCommand == nullptr)
        return 1;
    pid_t pid = vfork();
    if (pid < 0) {
        puts("my_system vfork err ");
        return -1;
    }
    if (pid == 0) {
        // After vfork the child borrows the parent's memory, so it may only exec or call _exit;
        // exit would run the parent's handlers and flush its buffers.
        execl("/bin/sh", "sh", "-c", i_pszCommand, static_cast<char*>(nullptr));
        _exit(127);
    }
    int s32Status = 0;
    while (waitpid(pid, &s32Status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return s32Status;
}

SInt32 GetTransportType(const char* i_pszText)
{
    if (i_pszText != nullptr && strncasecmp(i_pszText, "RAW", 3) == 0)
        return 0;
    return 2;
}

// Compared rather than subtracted, so that values far apart cannot overflow
// into the wrong sign.
int cmp_asc(const void* i_pA, const void* i_pB)
{
    SInt32 a = *static_cast<const SInt32*>(i_pA);
    SInt32 b = *static_cast<const SInt32*>(i_pB);
    return (a > b) - (a < b);
}

int cmp_desc(const void* i_pA, const void* i_pB)
{
    return cmp_asc(i_pB, i_pA);
}
