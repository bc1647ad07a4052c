// The supervisor's client-drop message (netlink, NETLINK_USERSOCK), which
// tells the host-mode relay that a client address stopped sending its
// heartbeat:
//    0  netlink message header, 16 bytes (not looked at)
//   16  "e_no_heartbeat_"
//   31  up to 8 hex digits, either case: the client's IPv4 address by its
//       bytes in reverse order, two digits each (192.168.1.10 is 0A01A8C0)
//       anything after them is ignored
#ifndef TOOLS_VESH_CLIENTDROP_H
#define TOOLS_VESH_CLIENTDROP_H

#include <cstddef>

#include "baselib/ostypes.h"

// TRUE with the address as the relay's client table holds it (network order
// in memory) when the message is a drop order: the prefix, at least one
// digit, and an address other than 0 (the table's "no client").
Bool parse_client_drop(const UInt8* i_pData, size_t i_uLen, UInt32* o_pu32Addr);

#endif
