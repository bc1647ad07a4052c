// 0x3001: the control box names the address that receives the feedback.
//   0 header (24 bytes)
//  24 IP    IPv4 address as a 32-bit number (226.2.0.0 is E2 02 00 00)
//  28 Port  UDP port
// 30 bytes in all.
#ifndef TOOLS_VESH_COMMON_VESHINITMSG_H
#define TOOLS_VESH_COMMON_VESHINITMSG_H

#include "veshcommon/msg.h"

class CVeshInitMsg : public CMsg
{
public:
    enum { kLength = 30 };

    CVeshInitMsg() : IP(0), Port(0) {}

    // Reads a received datagram into host order and logs its fields. A
    // datagram that is not exactly kLength bytes, or whose TotalLength says
    // otherwise, is refused (-1) and the object stays as it was.
    SInt32 Decode(const UInt8* i_pData, UInt32 i_u32Len);

    UInt32 IP;
    UInt16 Port;
};

#endif
