/*
 * Answers a log request with one field holding an FTP URL for the log file, whose host is the IPv4
 * address of the selected network interface.
 */
#include "loginforeq.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "baselib/globals.h"
#include "baselib/netutils.h"

namespace {
// First IPv4 address of the selected interface or one of its address labels
// (so an alias such as eth0:1 listed first wins).
void SelectedAddress(char* o_pszAddr, socklen_t i_u32Size)
{
    struct ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) < 0) {
        perror("getifaddrs");
        return;
    }
    for (struct ifaddrs* p = pList; p; p = p->ifa_next) {
        // Entries may come without an address, so the pointer is tested before its family is read.
        if (!p->ifa_addr || !p->ifa_name || p->ifa_addr->sa_family != AF_INET)
            continue;
        if (!IfNameMatches(p->ifa_name, g_szEthSelect))
            continue;
        const struct sockaddr_in* pAddr = reinterpret_cast<const struct sockaddr_in*>(p->ifa_addr);
        // The text is copied out here, so the list can be freed afterwards.
        inet_ntop(AF_INET, &pAddr->sin_addr, o_pszAddr, i_u32Size);
        break;
    }
    freeifaddrs(pList);
}
} // namespace

bool CKIVMSG_GetLogInfoReq::HandleMsg(char* i_pMsg, unsigned int i_u32Len)
{
    (void)i_pMsg;
    (void)i_u32Len;
    // Zeroed because SelectedAddress writes nothing when no interface matches; the URL then has an
    // empty host.
    char szAddr[16] = {0};
    SelectedAddress(szAddr, sizeof(szAddr));
    m_strUrl = std::string("ftp://") + "root" + "@" + szAddr + ":" + "21" + "/" + "var/tmpfs/kivlog.log";
    BuildOneFieldRsp(m_strUrl);
    return true;
}
