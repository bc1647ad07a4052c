// 0x3002: UART settings and a block of data for the UART.
//   0 header (24 bytes)
//  24 Baudrate   28 DataBit   32 StopBit   36 HexMode   40 NeedReturn
//  44 NeedEnter  48 DtrDsr    52 RtsCts    56 Time      (32-bit words)
//  60 CRMode     one byte, the parity letter
//  61 C + 4      content length (unaligned)
//  65 Content    C bytes: raw data, or hex text when HexMode is non-zero
//  65+C P + 4    device path length
//  69+C UartPort P bytes
// 69 + C + P bytes in all.
#ifndef TOOLS_VESH_COMMON_VESHMSG_H
#define TOOLS_VESH_COMMON_VESHMSG_H

#include <string>

#include "veshcommon/msg.h"
#include "veshcommon/uartcfg.h"

class CVeshMsg : public CMsg
{
public:
    enum {
        kFixedLength = 69,      // datagram without content and path
        kContentLenOffset = 61, // first length field
    };

    CVeshMsg();
    // The form the command-line tool sends: DtrDsr 0, RtsCts 0, Time 100.
    CVeshMsg(UInt32 i_u32Baudrate, UInt32 i_u32DataBit, UInt32 i_u32StopBit, UInt32 i_u32HexMode,
             UInt32 i_u32NeedReturn, UInt32 i_u32NeedEnter, char i_cCRMode, const std::string& i_strContent,
             const std::string& i_strUartPort);

    // Reads a received datagram and logs its fields. Every length is
    // checked against the datagram before use: at least kFixedLength bytes,
    // both length fields at least 4, both fields inside the datagram, and
    // TotalLength, the received length and 69 + C + P all equal. A device
    // path holding a zero byte is refused too (it would name another file
    // than the one logged and stored). Refused: -1, object unchanged.
    SInt32 Decode(const UInt8* i_pData, UInt32 i_u32Len);
    // Bytes the datagram needs: 69 + C + P.
    UInt32 GetEncodedLength() const;
    // Writes the datagram (every byte of both fields) into a buffer of at
    // least GetEncodedLength() bytes; Head becomes the header sent.
    // Returns the length written.
    UInt32 Encode(UInt8* o_pBuffer);
    T_UartCfg ToUartCfg() const;

    UInt32 Baudrate;
    UInt32 DataBit;
    UInt32 StopBit;
    UInt32 HexMode;
    UInt32 NeedReturn;
    UInt32 NeedEnter;
    UInt32 DtrDsr;
    UInt32 RtsCts;
    UInt32 Time;
    char CRMode;
    std::string Content; // bytes, zero bytes included
    std::string UartPort;
};

#endif
