// Synthetic source of an encoder channel for tests: frames made up at a
// set rate without any picture, with a GOP, unit sizes, an optional SEI, a
// jump of the time stamps and a limit on the queue, so the readers' paths
// (key frames, wrapped packs, time-stamp gaps, a full queue) can be driven
// exactly.
//
//   T_VencSynthetic stSynth;
//   stSynth.u32Fps = 100;
//   stSynth.u32PBytes = 3000;
//   CMediaVenc::Instance().SetSynthetic(2, &stSynth);   // before CreateChn
#ifndef PLATFORM_MEDIA_VENCSYNTHETIC_H
#define PLATFORM_MEDIA_VENCSYNTHETIC_H

#include "vencconfig.h"

struct T_VencSynthetic {
    HI_U32 u32Fps = 0;         // frames per second; 0: the channel's target rate
    HI_U32 u32Gop = 0;         // 0: the channel's GOP
    HI_U32 u32IdrBytes = 4000; // IDR slice, or the whole JPEG picture
    HI_U32 u32PBytes = 1000;   // P slice
    bool bSei = false;         // an SEI unit between PPS and IDR slice
    HI_U32 u32JumpAtFrame = 0; // from this frame (counted from 0) on ...
    HI_S64 s64JumpUs = 0;      // ... the time stamps are this much later; 0: no jump
    HI_U32 u32QueueFrames = 0; // frames queued at most; 0: the channel's limit
};

// The units of frame i_u32Frame: SPS, PPS, (SEI), IDR slice for a key frame,
// else one P slice; one JPEG picture for MJPEG. Each H.264 unit starts with
// 00 00 00 01 and its NAL header; the bytes after it never contain a zero,
// so no start code appears inside.
void MakeSyntheticFrame(const T_VencSynthetic& i_stSynth, PAYLOAD_TYPE_E i_eType, HI_U32 i_u32Frame, bool i_bKey,
                        std::vector<T_CodedUnit>* o_pvecUnits);

#endif
