// Sends kobject uevents as the kernel does: one datagram on the netlink
// protocol NETLINK_KOBJECT_UEVENT, multicast to group 1, in the caller's
// network namespace (needs root there). Listeners on that group in the
// same namespace receive it.
#ifndef PLATFORM_USBDISK_UEVENTSENDER_H
#define PLATFORM_USBDISK_UEVENTSENDER_H

#include <string>
#include <vector>

// The message as the kernel lays it out: "ACTION@DEVPATH", then
// "KEY=VALUE" fields, each ended by a NUL.
std::string BuildUevent(const std::string& i_strHeader, const std::vector<std::string>& i_vecFields);

// Sends the bytes as one message; false with the reason in o_pstrError.
bool SendUevent(const std::string& i_strMessage, std::string* o_pstrError);

#endif
