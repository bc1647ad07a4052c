// The older raw packet layout: the header that senders before the frame
// information header (common/frameinfoheader.h) put in front of each raw
// stream datagram. Nothing in the system writes it any more; the decoders'
// raw video and audio receivers still read it (after the frame information
// header, which starts with 0x90 and never with 0xAA), and so does the media
// recorder's raw path. All fields big-endian.
//
// Video (T_RawVideoPacketHeader):
//  off size field
//   0   4   AA BB CC DD
//   4   2   type (1: no PTS)
//   6   2   packet sequence
//   8   1   data type: the payload's H.264 NAL unit type
//   9   1   last-packet flag (1: the frame's last piece)
//  10   1   clear-outputs mark (0xFF asks the receivers to clear their outputs)
//  11   1   clear-outputs sequence (a receiver acts once per sequence)
//  12   2   width
//  14   2   height
//  16   8   PTS in microseconds (types other than 1)
//  payload from byte 16 (type 1) or 24; no frame rate, no switch mark, no
//  protection.
//
// Audio (T_RawAudioPacketHeader):
//  off size field
//   0   4   AA BB CC DD
//   4   2   type (1: no PTS)
//   6   2   packet sequence
//   8   4   sample rate in Hz
//  12   8   PTS in microseconds (types other than 1)
//  payload from byte 12 (type 1) or 20: the left plane, then the right, of
//  16-bit samples.
#ifndef COMMON_RAWPACKETHEADER_H
#define COMMON_RAWPACKETHEADER_H

#include <cstddef>

#include "baselib/ostypes.h"

#include "common/bigendian.h"

// The header as it lies on the wire, video.
struct T_RawVideoPacketHeader {
    UInt8 au8Magic[4];
    UInt8 au8Type[2];
    UInt8 au8Seq[2];
    UInt8 u8DataType;
    UInt8 u8Last;
    UInt8 u8ClearVoMark;
    UInt8 u8ClearVoSeq;
    UInt8 au8Width[2];
    UInt8 au8Height[2];
    UInt8 au8PTS[8]; // absent in type 1
};
static_assert(sizeof(T_RawVideoPacketHeader) == 24, "wire layout");

// The header as it lies on the wire, audio.
struct T_RawAudioPacketHeader {
    UInt8 au8Magic[4];
    UInt8 au8Type[2];
    UInt8 au8Seq[2];
    UInt8 au8SampleRate[4];
    UInt8 au8PTS[8]; // absent in type 1
};
static_assert(sizeof(T_RawAudioPacketHeader) == 20, "wire layout");

enum : UInt32 {
    RAW_PACKET_MAGIC = 0xAABBCCDD, // bytes 0-3, big-endian
    RAW_PACKET_MAGIC_LEN = 4,
    RAW_PACKET_TYPE_NO_PTS = 1,
    // Where the readers find each field of a received datagram.
    RAW_PACKET_OFF_TYPE = offsetof(T_RawVideoPacketHeader, au8Type),
    RAW_PACKET_OFF_SEQ = offsetof(T_RawVideoPacketHeader, au8Seq),
    RAW_VIDEO_OFF_DATA_TYPE = offsetof(T_RawVideoPacketHeader, u8DataType),
    RAW_VIDEO_OFF_LAST = offsetof(T_RawVideoPacketHeader, u8Last),
    RAW_VIDEO_OFF_CLEAR_VO_MARK = offsetof(T_RawVideoPacketHeader, u8ClearVoMark),
    RAW_VIDEO_OFF_CLEAR_VO_SEQ = offsetof(T_RawVideoPacketHeader, u8ClearVoSeq),
    RAW_VIDEO_OFF_WIDTH = offsetof(T_RawVideoPacketHeader, au8Width),
    RAW_VIDEO_OFF_HEIGHT = offsetof(T_RawVideoPacketHeader, au8Height),
    RAW_VIDEO_OFF_PTS = offsetof(T_RawVideoPacketHeader, au8PTS),
    RAW_VIDEO_HEADER_LEN = sizeof(T_RawVideoPacketHeader),
    RAW_VIDEO_HEADER_LEN_NO_PTS = RAW_VIDEO_OFF_PTS,
    RAW_AUDIO_OFF_SAMPLE_RATE = offsetof(T_RawAudioPacketHeader, au8SampleRate),
    RAW_AUDIO_OFF_PTS = offsetof(T_RawAudioPacketHeader, au8PTS),
    RAW_AUDIO_HEADER_LEN = sizeof(T_RawAudioPacketHeader),
    RAW_AUDIO_HEADER_LEN_NO_PTS = RAW_AUDIO_OFF_PTS,
};

// Whether a datagram of i_u32Len bytes starts with AA BB CC DD.
inline bool HasRawPacketMagic(const UInt8* i_pData, UInt32 i_u32Len)
{
    return i_u32Len >= RAW_PACKET_MAGIC_LEN && GetBE32(i_pData) == RAW_PACKET_MAGIC;
}

#endif
