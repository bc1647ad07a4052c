/*
 * Builds and sends kernel-style uevents. BuildUevent joins a header and its fields into one
 * NUL-separated string, and SendUevent puts any such string on the netlink uevent group as a
 * single datagram, using a socket opened for that one send.
 */
#include "ueventsender.h"

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

std::string BuildUevent(const std::string& i_strHeader, const std::vector<std::string>& i_vecFields)
{
    // Header "add@/x" with field "A=1" gives 7 + 4 = 11 bytes, both NULs counted.
    std::string strMessage = i_strHeader;
    strMessage += '\0';
    for (const std::string& strField : i_vecFields) {
        strMessage += strField;
        strMessage += '\0';
    }
    return strMessage;
}

bool SendUevent(const std::string& i_strMessage, std::string* o_pstrError)
{
    int s32Fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (s32Fd < 0) {
        *o_pstrError = std::string("netlink socket: ") + strerror(errno);
        return false;
    }
    sockaddr_nl stTo;
    memset(&stTo, 0, sizeof(stTo));
    stTo.nl_family = AF_NETLINK;
    stTo.nl_groups = 1; // the kernel's uevent group
    // Length comes from size(), since the message holds NULs that would cut a C string short.
    ssize_t s32Sent =
        sendto(s32Fd, i_strMessage.data(), i_strMessage.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    // The error text is built before close, which could overwrite errno.
    if (s32Sent != ssize_t(i_strMessage.size()))
        *o_pstrError = std::string("uevent send: ") + (s32Sent < 0 ? strerror(errno) : "short");
    close(s32Fd);
    return s32Sent == ssize_t(i_strMessage.size());
}
