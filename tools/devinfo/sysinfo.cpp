#include "sysinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One SIOCGIF* request on the interface; false (after the message) when it fails.
bool IfRequest(const std::string& i_strIfName, unsigned long i_u32Request, struct ifreq* o_pReq)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    memset(o_pReq, 0, sizeof(*o_pReq));
    // IFNAMSIZ holds 15 characters and the terminator.
    snprintf(o_pReq->ifr_name, IFNAMSIZ, "%s", i_strIfName.c_str());
    o_pReq->ifr_addr.sa_family = AF_INET;
    bool bOk = ioctl(fd, i_u32Request, o_pReq) == 0;
    if (!bOk)
        fprintf(stderr, "ioctl error: %s\n", strerror(errno));
    close(fd);
    return bOk;
}

std::string Dotted(const struct sockaddr& i_addr)
{
    const struct sockaddr_in* pIn = reinterpret_cast<const struct sockaddr_in*>(&i_addr);
    char szAddr[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &pIn->sin_addr, szAddr, sizeof(szAddr));
    return szAddr;
}
} // namespace

std::string GetFirstInterface()
{
    struct ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0)
        return "";
    std::string strName;
    for (struct ifaddrs* p = pList; p; p = p->ifa_next) {
        if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET && strcmp(p->ifa_name, "lo") != 0) {
            strName = p->ifa_name;
            break;
        }
    }
    freeifaddrs(pList);
    return strName;
}

std::string GetIfAddrStr(const std::string& i_strIfName)
{
    struct ifreq req;
    return IfRequest(i_strIfName, SIOCGIFADDR, &req) ? Dotted(req.ifr_addr) : "";
}

std::string GetIfNetmaskStr(const std::string& i_strIfName)
{
    struct ifreq req;
    return IfRequest(i_strIfName, SIOCGIFNETMASK, &req) ? Dotted(req.ifr_netmask) : "";
}

std::string GetIfMacStr(const std::string& i_strIfName)
{
    struct ifreq req;
    if (!IfRequest(i_strIfName, SIOCGIFHWADDR, &req))
        return "";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
    char szMac[18];
    snprintf(szMac, sizeof(szMac), "%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
    return szMac;
}

std::string GetDefaultGateway(const char* i_pszRouteFile)
{
    FILE* pFile = fopen(i_pszRouteFile, "re");
    if (!pFile)
        return "";
    std::string strGateway;
    char szLine[256];
    // The first line names the columns.
    if (fgets(szLine, sizeof(szLine), pFile)) {
        while (fgets(szLine, sizeof(szLine), pFile)) {
            char szIf[256], szGateway[256];
            unsigned long u32Dest = 0;
            if (sscanf(szLine, "%255s\t%lX\t%255s", szIf, &u32Dest, szGateway) != 3 || u32Dest != 0)
                continue;
            // The table shows the address word of this little-endian machine
            // in hexadecimal: its bytes come in reverse order.
            unsigned int au32Byte[4];
            if (strlen(szGateway) == 8 &&
                sscanf(szGateway, "%2X%2X%2X%2X", &au32Byte[0], &au32Byte[1], &au32Byte[2], &au32Byte[3]) == 4) {
                char szDotted[16];
                snprintf(szDotted, sizeof(szDotted), "%u.%u.%u.%u", au32Byte[3], au32Byte[2], au32Byte[1], au32Byte[0]);
                strGateway = szDotted;
            }
            break;
        }
    }
    fclose(pFile);
    return strGateway;
}

std::string ReadVersionLine(const char* i_pszVersionFile)
{
    FILE* pFile = fopen(i_pszVersionFile, "re");
    if (!pFile)
        return "";
    // Both reads go into one buffer: the second line wins, and a file of
    // one line keeps it, since a read at the end leaves the buffer alone.
    char szLine[256];
    memset(szLine, 0, sizeof(szLine));
    if (fgets(szLine, sizeof(szLine), pFile) && !fgets(szLine, sizeof(szLine), pFile)) {
        // One line only: it stays in the buffer.
    }
    fclose(pFile);
    return szLine;
}
