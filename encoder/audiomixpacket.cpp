/*
 * Writes the 24-byte header one byte at a time, so the order on the wire does not depend on the
 * host's.
 */
#include "audiomixpacket.h"

#include <cstring>

void T_AudioMixPacket::SetHeader(UInt16 i_u16Seq, UInt32 i_u32Value1, UInt32 i_u32Value2)
{
    std::memset(au8Header, 0, sizeof(au8Header));
    au8Header[0] = 0x91;
    au8Header[1] = 0x60;
    au8Header[2] = static_cast<UInt8>(i_u16Seq >> 8);
    au8Header[3] = static_cast<UInt8>(i_u16Seq);
    au8Header[12] = static_cast<UInt8>(i_u32Value1 >> 24);
    au8Header[13] = static_cast<UInt8>(i_u32Value1 >> 16);
    au8Header[14] = static_cast<UInt8>(i_u32Value1 >> 8);
    au8Header[15] = static_cast<UInt8>(i_u32Value1);
    au8Header[16] = 0x4E;
    au8Header[17] = 0x8F;
    au8Header[18] = 0x00;
    au8Header[19] = 0x01;
    // Value 2 is cut to 16 bits: 0x12345678 goes out as 0x56 0x78, and its upper half is lost.
    au8Header[20] = static_cast<UInt8>(i_u32Value2 >> 8);
    au8Header[21] = static_cast<UInt8>(i_u32Value2);
    au8Header[22] = 0x10;
    au8Header[23] = 0x00;
}
