// The frame records of the media paths: the audio record that every audio
// producer hands to the stream senders, the audio cache and the decoders'
// writers, and the video record that the decoders' receivers hand to their
// writers.
#ifndef COMMON_AVFRAME_H
#define COMMON_AVFRAME_H

#include "baselib/ostypes.h"

#include "hi_audio_types.h"
#include "mpi_vdec.h"

// Ownership kinds of T_AudioFrm::u32OwnKind.
enum { AUDIO_FRM_OWNS_FRAME = 1 };

struct T_AudioFrm {
    UInt64 u64PTS;           // microseconds
    UInt32 u32OwnKind;       // AUDIO_FRM_OWNS_FRAME: a Clone, its frame and buffers are freed by Release
    AUDIO_FRAME_S* pstFrame; // two channel buffers (left, right) of u32Len bytes of 16-bit samples
    UInt32 u32SampleRate;    // Hz
    // Raw audio layout: 0 channel-planar, non-zero interleaved big-endian.
    // The TS path ignores it.
    UInt16 u16Flag;

    // Deep copy for a queue: the record, the frame record (bit width, sound
    // mode, time stamp, sequence and length; physical addresses and pools 0)
    // and both channel buffers; the flag word starts at 0. Null for a null
    // record or frame.
    static T_AudioFrm* Clone(const T_AudioFrm* i_pFrm);
    // Frees a record made by Clone with everything it owns; null is ignored.
    static void Release(T_AudioFrm* i_pFrm);
};

// Ownership kinds of T_VideoFrm::u32OwnKind.
enum { VIDEO_FRM_OWNS_STREAM = 1 };

// Frame types of T_VideoFrm::u8FrameType; I and SPI (the special switch
// I-frame) are key frames.
enum {
    VIDEO_FRM_TYPE_I = 1,
    VIDEO_FRM_TYPE_B = 2,
    VIDEO_FRM_TYPE_P = 3,
    VIDEO_FRM_TYPE_SPI = 4,
    VIDEO_FRM_TYPE_AUDIO = 5,
};

struct T_VideoFrm {
    UInt64 u64PTS;       // microseconds
    SInt32 s32GOPLength; // 0 when the sender did not give it
    SInt32 s32GOPPos;
    UInt32 u32Reserved;       // not read by the writers
    UInt32 u32OwnKind;        // VIDEO_FRM_OWNS_STREAM: the stream record and its buffer are freed by Release
    VDEC_STREAM_S* pstStream; // what CVDEC::SendStream takes
    UInt8 u8FrameType;
    UInt16 u16Width;
    UInt16 u16Height;
    UInt8 u8FrameRate; // frames per second

    // Deep copy for a queue or a cache: the record, a new stream record and
    // a copy of its bytes, whatever the source's ownership kind (a borrowed
    // buffer is reused by its receiver once the call returns). Null for a
    // null record or stream record.
    static T_VideoFrm* Clone(const T_VideoFrm* i_pFrm);
    // Frees a record made by Clone with everything it owns; null is ignored.
    static void Release(T_VideoFrm* i_pFrm);
    static Bool IsKeyFrame(UInt8 i_u8FrameType)
    {
        return i_u8FrameType == VIDEO_FRM_TYPE_I || i_u8FrameType == VIDEO_FRM_TYPE_SPI;
    }
    // "I", "B", "P", "SPI", "Audio", or "UNKONWN" for any other value.
    static const char* TypeName(UInt8 i_u8FrameType);
};

#endif
