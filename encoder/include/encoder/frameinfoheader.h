// The header in front of every stream datagram an encoder sends, raw and TS
// alike, and of the MJPEG preview pieces. It has the shape of an RTP fixed
// header (version 2, extension bit, no CSRC) with one extension of profile
// "BF". Multi-byte fields are big-endian.
//
//  off size field             raw video   raw audio   TS chunk       MJPEG piece
//   0   1   version           0x90        0x90        0x90           0x90
//   1   1   payload kind      0x21        0x21        0x21           0x60
//   2   2   sequence          sender's packet sequence  chunk seq    chunk seq
//   4   4   time stamp        0           0           DTS low 32     PTS low 32 (us)
//   8   4   source word       0           0           0              0
//  12   2   profile           "BF"        "BF"        "BF"           "BF"
//  14   2   length (words)    5           5           5              4
//  16   1   content kind      5           4           5              1
//  17   1   type / position   type<<4|last 0          type<<4|pos    0x10+pos
//  18   2   width             sender's    0           video: sender's  0
//  20   2   height            sender's    0           video: sender's  0
//  22   1   special mark      0 (the receivers read 0xFF as the switch frame)
//  23   1   special sequence  0
//  24   8   PTS (us)          pack's      frame's     capture time   picture's
//  32   1   rate / layout     frame rate  0xE1 interleaved, 0 planar  frame rate  (payload)
//  33   1   IDR / rate code   0xFF once after an IDR request; audio: rate code
//  34   1   protection        0x80 for an HDCP-protected source
//  35   1   variant           2           0           1
//  36       payload: <= 1400 bytes H.264, one PCM frame, <= 1316 bytes TS
//
// Position codes: 7 only datagram of its unit, 1 first, 2 middle, 4 last.
#ifndef ENCODER_FRAMEINFOHEADER_H
#define ENCODER_FRAMEINFOHEADER_H

#include "baselib/ostypes.h"

enum {
    FRAME_INFO_HEADER_LEN = 36,
    FRAME_INFO_MJPEG_HEADER_LEN = 32,
    FRAME_INFO_VERSION = 0x90,
    FRAME_INFO_KIND_STREAM = 0x21,
    FRAME_INFO_KIND_MJPEG = 0x60,
    FRAME_INFO_EXT_WORDS = 5,
    FRAME_INFO_MJPEG_EXT_WORDS = 4,
    FRAME_CONTENT_VIDEO = 5, // raw video and TS chunks
    FRAME_CONTENT_AUDIO = 4,
    FRAME_CONTENT_MJPEG = 1,
    FRAME_VARIANT_AUDIO = 0,
    FRAME_VARIANT_TS = 1,
    FRAME_VARIANT_RAW_VIDEO = 2,
    FRAME_IDR_MARK = 0xFF,
    FRAME_PROTECTED = 0x80,
    FRAME_AUDIO_INTERLEAVED = 0xE1,
};

enum { FRAME_POS_ONLY = 7, FRAME_POS_FIRST = 1, FRAME_POS_MIDDLE = 2, FRAME_POS_LAST = 4 };

// What one header is built from; the TS sender also hands it to the record
// sink with each chunk.
struct T_FrameInfo {
    UInt64 u64PTS; // microseconds
    UInt16 u16Seq;
    UInt32 u32TimeStamp;
    UInt32 u32SrcWord;
    UInt32 u32FrameType;
    UInt32 u32Position; // FRAME_POS_*
    UInt16 u16Width;
    UInt16 u16Height;
    UInt8 u8SpeMark;      // always 0
    UInt8 u8SpeSeq;       // always 0
    UInt32 u32UserParam1; // GOP length
    UInt32 u32UserParam2; // GOP position
};

// The header as it lies on the wire.
struct T_FrameInfoHeader {
    UInt8 u8Version;
    UInt8 u8PayloadKind;
    UInt8 au8Seq[2];
    UInt8 au8TimeStamp[4];
    UInt8 au8SrcWord[4];
    UInt8 au8Profile[2];
    UInt8 au8ExtWords[2];
    UInt8 u8ContentKind;
    UInt8 u8TypePos;
    UInt8 au8Width[2];
    UInt8 au8Height[2];
    UInt8 u8SpeMark;
    UInt8 u8SpeSeq;
    UInt8 au8PTS[8];
    // From here on the MJPEG header carries its payload.
    UInt8 u8RateOrLayout;
    UInt8 u8IdrOrRateCode;
    UInt8 u8Protection;
    UInt8 u8Variant;
};
static_assert(sizeof(T_FrameInfoHeader) == FRAME_INFO_HEADER_LEN, "wire layout");

// Writes bytes 0 to 31 from the frame information: version, payload kind,
// sequence, time stamp, source word, "BF", extension words, content kind,
// type/position byte, width, height, the special-frame pair and the PTS.
// The caller writes bytes 32 to 35 (or the MJPEG payload).
void PackFrameInfoHeader(T_FrameInfoHeader* o_pHeader, UInt8 i_u8PayloadKind, UInt8 i_u8ExtWords, UInt8 i_u8ContentKind,
                         UInt8 i_u8TypePos, const T_FrameInfo* i_pInfo);

// Sample-rate code of byte 33 of raw audio: 32000 -> 0, 44100 -> 1,
// 48000 -> 2, anything else 0xFF.
UInt8 FrameInfoRateCode(UInt32 i_u32SampleRate);

// Position code of chunk i_u32Index of i_u32Count.
UInt32 FrameInfoPosition(UInt32 i_u32Index, UInt32 i_u32Count);

#endif
