// Datagrams between the serial-over-IP server, its tool and the control box.
//
// Every datagram starts with the six-word header below; all integers on the
// wire are big-endian and nothing is padded:
//   0 TotalLength  whole datagram, header included
//   4 CommandID    0x3001 feedback address, 0x3002 UART settings and data,
//                  0x2001 data read from the UART
//   8 SequenceID   0 when we send; not checked
//  12 Version      1 when we send; not checked
//  16 SrcNo1       0 when we send; not checked
//  20 SrcNo2       0 when we send; not checked
// Variable fields carry a 32-bit length that counts its own four bytes,
// followed by the bytes (no terminating zero).
#ifndef TOOLS_VESH_COMMON_MSG_H
#define TOOLS_VESH_COMMON_MSG_H

#include <string>

#include "baselib/ostypes.h"

enum {
    VESH_MSG_HEAD_LEN = 24,
    VESH_CMD_INIT = 0x3001,     // CVeshInitMsg
    VESH_CMD_VESH = 0x3002,     // CVeshMsg
    VESH_CMD_FEEDBACK = 0x2001, // CFeedBackMsg
    VESH_MSG_VERSION = 1,
    VESH_SERVER_PORT = 10003, // the server's UDP port: the control box's and vesh's datagrams
};

// The header in host order.
struct T_MsgHead {
    UInt32 TotalLength;
    UInt32 CommandID;
    UInt32 SequenceID;
    UInt32 Version;
    UInt32 SrcNo1;
    UInt32 SrcNo2;
};

// Base of the message classes. Objects live on the stack of the code that
// handles them; there is no polymorphic deletion.
class CMsg
{
public:
    T_MsgHead Head;

    // Big-endian words at any (unaligned) position.
    static UInt32 ReadU32(const UInt8* i_pData);
    static UInt16 ReadU16(const UInt8* i_pData);
    static void WriteU32(UInt8* o_pData, UInt32 i_u32Value);
    static void WriteU16(UInt8* o_pData, UInt16 i_u16Value);

protected:
    CMsg();
    ~CMsg() = default;

    // The header of a datagram of at least VESH_MSG_HEAD_LEN bytes.
    void ReadHead(const UInt8* i_pData);
    // Writes Head as it stands.
    void WriteHead(UInt8* o_pData) const;
    // Writes a length-prefixed field (length + 4, then every byte) and
    // returns the position behind it.
    static UInt8* WriteField(UInt8* o_pData, const std::string& i_strValue);
    // Fills Head for a datagram that this system sends.
    void SetSendHead(UInt32 i_u32CommandID, UInt32 i_u32TotalLength);
    // Start of every Encode: zeroes the i_u32TotalLength bytes of o_pBuffer,
    // fills Head for sending and writes it.
    void StartDatagram(UInt8* o_pBuffer, UInt32 i_u32CommandID, UInt32 i_u32TotalLength);
    void LogHead() const;
};

#endif
