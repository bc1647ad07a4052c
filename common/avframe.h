// The audio frame record that every audio producer hands to the stream
// senders, the audio cache and the decoders' writers.
#ifndef COMMON_AVFRAME_H
#define COMMON_AVFRAME_H

#include "hi_audio_types.h"
#include "ostypes.h"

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

#endif
