// 0x2001: a block read from the UART, sent to the control box.
//   0    header (24 bytes), SequenceID 0, Version 1, SrcNo1/SrcNo2 0
//  24    H + 4      host name length
//  28    host name  H bytes
//  28+H  hex flag   one byte: low byte of the SERIAL "hex" setting
//  29+H  D + 4      data length
//  33+H  data       D bytes: raw UART bytes or their hex text
// 33 + H + D bytes in all.
#ifndef TOOLS_VESH_COMMON_FEEDBACKMSG_H
#define TOOLS_VESH_COMMON_FEEDBACKMSG_H

#include <string>

#include "veshcommon/msg.h"

class CFeedBackMsg : public CMsg
{
public:
    enum { kFixedLength = 33 };

    CFeedBackMsg(const std::string& i_strHostName, UInt32 i_u32HexFlag, const std::string& i_strData);

    UInt32 GetEncodedLength() const;
    // Writes the datagram into a buffer of at least GetEncodedLength()
    // bytes. The data goes out byte for byte, zero bytes included. Returns
    // the length written.
    UInt32 Encode(UInt8* o_pBuffer);

private:
    std::string m_strHostName;
    UInt32 m_u32HexFlag;
    std::string m_strData;
};

#endif
