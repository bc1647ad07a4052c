// The network and version facts the device-information printer shows. Each
// returns an empty text when it finds nothing; the caller puts in its own
// placeholder.
#ifndef TOOLS_DEVINFO_SYSINFO_H
#define TOOLS_DEVINFO_SYSINFO_H

#include <string>

#define DEVINFO_VERSION_FILE "/etc/version"
#define DEVINFO_ROUTE_FILE "/proc/net/route"

// The first interface (getifaddrs order) with an IPv4 address, "lo" aside.
std::string GetFirstInterface();
// The interface's IPv4 address, netmask and MAC ("%02x:..." lower case).
// A failed ioctl prints "ioctl error: %s\n" on standard error.
std::string GetIfAddrStr(const std::string& i_strIfName);
std::string GetIfNetmaskStr(const std::string& i_strIfName);
std::string GetIfMacStr(const std::string& i_strIfName);
// The gateway of the first default route of the routing table, dotted.
std::string GetDefaultGateway(const char* i_pszRouteFile = DEVINFO_ROUTE_FILE);
// The second line of the version file with its line feed (the first line
// when there is only one), at most 255 characters.
std::string ReadVersionLine(const char* i_pszVersionFile = DEVINFO_VERSION_FILE);

#endif
