// Reading of the frame information header that the encoders put in front of
// every stream datagram (raw video, raw audio and TS chunks alike), as the
// receivers see it. The header has the shape of an RTP fixed header with one
// extension of profile "BF"; all multi-byte fields are big-endian:
//
//   off size field
//    0   1   0x90
//    1   1   payload kind (0x21)
//    2   2   packet sequence
//    4   4   time stamp
//    8   4   source id
//   12   2   "BF" (0x42 0x46)
//   14   2   extension length c, in 32-bit words; the header is 16 + 4c bytes
//   16   1   header type t (5 video, 4 audio; older senders 0 to 3)
//   17   1   data type << 4 | last-packet flag (TS chunks: codec value)
//   18   2   width
//   20   2   height
//   22   1   clear-VO marker (0xFF asks to clear the outputs)
//   23   1   clear-VO sequence
//   24   8   PTS in microseconds
//   32   1   t >= 2: frame rate;  t < 2: special mark
//   33   1   t >= 2: special mark (0xFF: the switch I-frame)
//   34   1   bit 7: the source is HDCP-protected
//   35   1   low nibble: 2 raw stream, 1 TS behind the header (t >= 5)
//
// Bytes 17 to 35 sit at these places whatever c says. A datagram shorter
// than the 36 bytes of the fixed part is never taken for a header, so no
// field is ever read past the datagram's end.
#ifndef DECODER_FRAMEINFOPARSER_H
#define DECODER_FRAMEINFOPARSER_H

#include "baselib/ostypes.h"

enum {
    FRAME_INFO_MIN_LEN = 36,
    FRAME_INFO_MARK = 0x90,
    FRAME_INFO_SPECIAL_IFRAME = 0xFF, // special mark of the switch I-frame
    FRAME_INFO_CLEAR_VO = 0xFF,       // clear-VO marker
    FRAME_INFO_VARIANT_TS = 1,        // low nibble of byte 35
    FRAME_INFO_VARIANT_RAW = 2,
};

// One parsed header. The first fields are those the receivers use; the
// last four are kept for the programs that read the HDCP flag.
struct T_RecvFrameInfo {
    UInt64 u64PTS; // microseconds
    UInt16 u16Seq;
    UInt32 u32DataType;   // high nibble of byte 17
    UInt32 u32LastPacket; // low nibble of byte 17
    UInt16 u16Width;
    UInt16 u16Height;
    UInt8 u8ClearVoMark;
    UInt8 u8ClearVoSeq;
    UInt8 u8FrameRate; // 0 for header types 0 and 1
    UInt32 u32TimeStamp;
    UInt32 u32SrcId;
    UInt8 u8HeaderType; // byte 16
    UInt8 u8Byte34;     // bit 7: protected source
    UInt8 u8Byte35;     // low nibble: stream variant
};

// The HDCP flag of a parsed header: bit 7 of byte 34 from header type 4
// on; the older types have no such bit and count as protected.
inline Bool FrameInfoHdcpFlag(UInt8 i_u8HeaderType, UInt8 i_u8Byte34)
{
    return i_u8HeaderType > 3 ? (i_u8Byte34 & 0x80) != 0 : TRUE;
}

// Reads the header of a datagram of i_u32Len bytes. True only when the
// header is valid and a transport stream follows it (first payload byte 0x47,
// payload a whole number of 188-byte packets). For a valid header that is
// not followed by TS the outputs are filled all the same, except for a raw
// stream's header (type 5 and up, variant 2), which ends the reading before
// the payload is set. Any output pointer may be null; the payload outputs
// are null and 0 until set.
Bool ParseFrameInfoHeader(const UInt8* i_pData, UInt32 i_u32Len, UInt8** o_ppPayload, UInt32* o_pu32PayloadLen,
                          T_RecvFrameInfo* o_pstInfo, UInt8* o_pu8SpecialMark);

// Whether the datagram starts with a raw stream's frame information header
// (type 5 and up, variant 2), which is never followed by TS.
inline Bool IsRawFrameInfoHeader(const UInt8* i_pData, UInt32 i_u32Len)
{
    return i_pData != nullptr && i_u32Len >= FRAME_INFO_MIN_LEN && i_pData[0] == FRAME_INFO_MARK && i_pData[16] >= 5 &&
           (i_pData[35] & 0x0F) == FRAME_INFO_VARIANT_RAW;
}

#endif
