// Sample arithmetic and buffering shared by the audio paths: a clipping
// mix of two sample blocks, a whole-decibel gain, and the planar frame
// buffer that regroups audio frames of any length into frames of a fixed
// length. Samples are 16-bit signed, native byte order, one channel per
// buffer.
#ifndef COMMON_APP_COMMON_H
#define COMMON_APP_COMMON_H

#include "baselib/ostypes.h"

// 10^(-d/20) in 16.16 fixed point for d = 0..100 dB of attenuation.
extern const SInt32 ADJUST_GAIN_TABLE[101];
// 10^((k+1)/20) in 16.16 fixed point for k + 1 = 1..12 dB of gain.
extern const SInt32 ADJUST_GAIN_TABLE_P[12];

// o_ps16Out[i] = i_ps16A[i] + i_ps16B[i], clipped to the 16-bit range.
void PcmSaturatingAdd(const SInt16* i_ps16A, const SInt16* i_ps16B, UInt32 i_u32Count, SInt16* o_ps16Out);

// Applies a gain of i_s32GainDb whole decibels in place: above +12 dB
// counts as +12, below -100 dB as -100. Results round toward minus
// infinity and clip to the 16-bit range.
void AdjustGain(SInt16* io_ps16Samples, UInt32 i_u32Count, SInt32 i_s32GainDb);

// Left and right bytes of a stereo stream until u32FrmLen bytes per
// channel are gathered; the owner then takes a frame from the front. The
// owner allocates both buffers with malloc (2 × u32FrmLen bytes each) and
// sets u32FrmLen; the structure frees them.
struct T_AudioFrmBuf {
    UInt8* pu8LeftBuf = nullptr;
    UInt8* pu8RightBuf = nullptr;
    UInt64 u64PTS = 0;        // time stamp of the frame added last, microseconds
    UInt32 u32DataLen = 0;    // bytes held in each buffer
    UInt32 u32SampleRate = 0; // Hz, of the frame added last
    UInt32 u32FrmLen = 0;     // bytes per channel of one frame

    T_AudioFrmBuf() = default;
    ~T_AudioFrmBuf();
    T_AudioFrmBuf(const T_AudioFrmBuf&) = delete;
    T_AudioFrmBuf& operator=(const T_AudioFrmBuf&) = delete;

    // Appends i_u32DataLen bytes of each channel. Refused (false, nothing
    // appended, an error logged) while a whole frame is held or when the
    // bytes would not fit: owners feed long frames in pieces.
    Bool AddAudioFrm(UInt8* i_pu8Left, UInt8* i_pu8Right, UInt32 i_u32DataLen, UInt64 i_u64PTS, UInt32 i_u32SampleRate);
    // Drops bytes from the front of both buffers; removing more than is held
    // is a fatal error.
    void RemoveData(UInt32 i_u32RemoveDataLen);
};

#endif
