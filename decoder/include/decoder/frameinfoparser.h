// Reading of the frame information header that the encoders put in front of
// every stream datagram (raw video, raw audio and TS chunks alike), as the
// receivers see it; the layout is common/frameinfoheader.h. The receivers
// take header (content) kinds 0 to 5; bytes 17 to 35 sit at their places
// whatever the extension length says. A datagram shorter than the 36 bytes
// of the fixed part is never taken for a header, so no field is ever read
// past the datagram's end.
#ifndef DECODER_FRAMEINFOPARSER_H
#define DECODER_FRAMEINFOPARSER_H

#include "baselib/ostypes.h"

#include "common/frameinfoheader.h"

// One parsed header. The first fields are those the receivers use; the
// last four are kept for the programs that read the HDCP flag.
struct T_RecvFrameInfo {
    UInt64 u64PTS; // microseconds
    UInt16 u16Seq;
    UInt32 u32DataType;   // high nibble of byte 17
    UInt32 u32LastPacket; // low nibble of byte 17
    UInt16 u16Width;
    UInt16 u16Height;
    UInt8 u8ClearVoMark; // FRAME_CLEAR_VO_MARK: clear the outputs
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
    return i_u8HeaderType > 3 ? (i_u8Byte34 & FRAME_PROTECTED) != 0 : TRUE;
}

// Reads the header of a datagram of i_u32Len bytes. True only when the
// header is valid and a transport stream follows it (first payload byte 0x47,
// payload a whole number of 188-byte packets). For a valid header that is
// not followed by TS the outputs are filled all the same, except for a raw
// stream's header (type 5 and up, variant 2), which ends the reading before
// the payload is set. Any output pointer may be null; the payload outputs
// are null and 0 until set.
Bool ParseFrameInfoHeader(const UInt8* i_pData, UInt32 i_u32Len, UInt8** o_ppPayload, UInt32* o_pu32PayloadLen,
                          T_RecvFrameInfo* o_pstInfo, UInt8* o_pu8SwitchMark);

// Whether the datagram starts with a raw stream's frame information header
// (type 5 and up, variant 2), which is never followed by TS.
inline Bool IsRawFrameInfoHeader(const UInt8* i_pData, UInt32 i_u32Len)
{
    return i_pData != nullptr && i_u32Len >= FRAME_INFO_HEADER_LEN && i_pData[0] == FRAME_INFO_VERSION &&
           i_pData[FRAME_INFO_OFF_CONTENT_KIND] >= FRAME_CONTENT_VIDEO &&
           (i_pData[FRAME_INFO_OFF_VARIANT] & FRAME_VARIANT_MASK) == FRAME_VARIANT_RAW_VIDEO;
}

#endif
