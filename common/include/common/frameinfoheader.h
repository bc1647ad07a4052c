// The header in front of every stream datagram an encoder sends, raw and TS
// alike, and of the MJPEG preview pieces; the encoders write it and the
// receivers and the media recorder read it. It has the shape of an RTP fixed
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
//  22   1   clear-outputs mark  0 (0xFF asks the receivers to clear their outputs)
//  23   1   clear-outputs seq.  0 (a receiver acts once per sequence)
//  24   8   PTS (us)          pack's      frame's     capture time   picture's
//  32   1   rate / layout     frame rate  0xE1 interleaved, 0 planar  frame rate  (payload)
//  33   1   switch mark / rate code: 0xFF once after an I-frame request (the
//           switch frame the receivers wait for); audio: rate code
//  34   1   protection        0x80 for an HDCP-protected source
//  35   1   variant           2           0           1
//  36       payload: <= 1400 bytes H.264, one PCM frame, <= 1316 bytes TS
//
// Position codes: 7 only datagram of its unit, 1 first, 2 middle, 4 last.
// The header is 16 + 4 × (bytes 14-15) bytes long. Older senders wrote
// content kinds 0 to 3: with kinds 0 and 1 byte 32 is the switch mark and
// there is no frame rate; kinds below 4 carry no protection bit.
#ifndef COMMON_FRAMEINFOHEADER_H
#define COMMON_FRAMEINFOHEADER_H

#include <cstddef>

#include "baselib/ostypes.h"

enum {
    FRAME_INFO_HEADER_LEN = 36,
    FRAME_INFO_MJPEG_HEADER_LEN = 32,
    FRAME_INFO_RTP_LEN = 16, // the part before the extension's words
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
    FRAME_VARIANT_MASK = 0x0F,
    FRAME_SWITCH_MARK = 0xFF,   // byte 33: the switch frame
    FRAME_CLEAR_VO_MARK = 0xFF, // byte 22: clear the outputs
    FRAME_PROTECTED = 0x80,
    FRAME_AUDIO_INTERLEAVED = 0xE1,
};

// The UDP ports the encoders send their streams to and the receivers listen
// on, unless the settings name others: video (raw or TS) 12345, raw audio
// 12346. The media recorder takes the video stream on 127.0.0.1.
enum : UInt16 { STREAM_VIDEO_PORT = 12345, STREAM_AUDIO_PORT = 12346 };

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
    UInt8 u8ClearVoMark;  // always 0
    UInt8 u8ClearVoSeq;   // always 0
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
    UInt8 u8ClearVoMark;
    UInt8 u8ClearVoSeq;
    UInt8 au8PTS[8];
    // From here on the MJPEG header carries its payload.
    UInt8 u8RateOrLayout;
    UInt8 u8SwitchMarkOrRateCode;
    UInt8 u8Protection;
    UInt8 u8Variant;
};
static_assert(sizeof(T_FrameInfoHeader) == FRAME_INFO_HEADER_LEN, "wire layout");

// Where the readers find each field of a received datagram.
enum : UInt32 {
    FRAME_INFO_OFF_SEQ = offsetof(T_FrameInfoHeader, au8Seq),
    FRAME_INFO_OFF_TIME_STAMP = offsetof(T_FrameInfoHeader, au8TimeStamp),
    FRAME_INFO_OFF_SRC_WORD = offsetof(T_FrameInfoHeader, au8SrcWord),
    FRAME_INFO_OFF_PROFILE = offsetof(T_FrameInfoHeader, au8Profile),
    FRAME_INFO_OFF_EXT_WORDS = offsetof(T_FrameInfoHeader, au8ExtWords),
    FRAME_INFO_OFF_CONTENT_KIND = offsetof(T_FrameInfoHeader, u8ContentKind),
    FRAME_INFO_OFF_TYPE_POS = offsetof(T_FrameInfoHeader, u8TypePos),
    FRAME_INFO_OFF_WIDTH = offsetof(T_FrameInfoHeader, au8Width),
    FRAME_INFO_OFF_HEIGHT = offsetof(T_FrameInfoHeader, au8Height),
    FRAME_INFO_OFF_CLEAR_VO_MARK = offsetof(T_FrameInfoHeader, u8ClearVoMark),
    FRAME_INFO_OFF_CLEAR_VO_SEQ = offsetof(T_FrameInfoHeader, u8ClearVoSeq),
    FRAME_INFO_OFF_PTS = offsetof(T_FrameInfoHeader, au8PTS),
    FRAME_INFO_OFF_RATE = offsetof(T_FrameInfoHeader, u8RateOrLayout),
    FRAME_INFO_OFF_SWITCH_MARK = offsetof(T_FrameInfoHeader, u8SwitchMarkOrRateCode),
    FRAME_INFO_OFF_PROTECTION = offsetof(T_FrameInfoHeader, u8Protection),
    FRAME_INFO_OFF_VARIANT = offsetof(T_FrameInfoHeader, u8Variant),
    FRAME_INFO_OFF_AUDIO_LAYOUT = FRAME_INFO_OFF_RATE,     // audio
    FRAME_INFO_OFF_RATE_CODE = FRAME_INFO_OFF_SWITCH_MARK, // audio
};

// Whether bytes 12-13 of a datagram of at least 14 bytes are "BF".
inline bool FrameInfoHasProfile(const UInt8* i_pData)
{
    return i_pData[FRAME_INFO_OFF_PROFILE] == 'B' && i_pData[FRAME_INFO_OFF_PROFILE + 1] == 'F';
}

// The header's length for the extension length of bytes 14-15.
inline UInt32 FrameInfoHeaderLen(UInt32 i_u32ExtWords)
{
    return FRAME_INFO_RTP_LEN + 4 * i_u32ExtWords;
}

// Writes bytes 0 to 31 from the frame information: version, payload kind,
// sequence, time stamp, source word, "BF", extension words, content kind,
// type/position byte, width, height, the clear-outputs pair and the PTS.
// The caller writes bytes 32 to 35 (or the MJPEG payload).
void PackFrameInfoHeader(T_FrameInfoHeader* o_pHeader, UInt8 i_u8PayloadKind, UInt8 i_u8ExtWords, UInt8 i_u8ContentKind,
                         UInt8 i_u8TypePos, const T_FrameInfo* i_pInfo);

// Sample-rate code of byte 33 of raw audio: 32000 -> 0, 44100 -> 1,
// 48000 -> 2, anything else 0xFF.
UInt8 FrameInfoRateCode(UInt32 i_u32SampleRate);

// The sample rate of a rate code, 0 for a code that names none.
UInt32 FrameInfoSampleRate(UInt8 i_u8RateCode);

// Position code of chunk i_u32Index of i_u32Count.
UInt32 FrameInfoPosition(UInt32 i_u32Index, UInt32 i_u32Count);

#endif
