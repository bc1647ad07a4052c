// What a capture channel of the media stand-in leaves in the shared board
// file for measuring from outside (simctl, benchmarks in other processes):
// region "vi.<chn>.capture" of sizeof(T_ViCaptureRing) bytes holding its last
// VI_CAPTURE_RING pairs of (frame number, capture time). The frame number is
// the one the test picture of that frame carries; the capture time is
// CLOCK_MONOTONIC in microseconds, the instant the port captured the frame.
// Entry (u64Count - 1) % VI_CAPTURE_RING is the newest. Writers and readers
// hold the board lock.
#ifndef PLATFORM_MEDIA_VIREGION_H
#define PLATFORM_MEDIA_VIREGION_H

#include <cstdint>
#include <cstring>
#include <string>

#include "boardfile.h"

#define VI_CAPTURE_MAGIC "KIVVICAP"

enum : uint32_t { VI_CAPTURE_RING = 256 };

struct T_ViCapture {
    uint32_t u32Frame;
    uint32_t u32Reserved;
    uint64_t u64CaptureUs;
};

struct T_ViCaptureRing {
    char acMagic[8];
    uint64_t u64Count; // frames captured so far by this channel
    T_ViCapture astEntries[VI_CAPTURE_RING];
};

inline std::string ViCaptureRegionName(int i_s32Chn)
{
    return "vi." + std::to_string(i_s32Chn) + ".capture";
}

// False when channel i_s32Chn has captured nothing on this board.
inline bool ReadViCapture(CBoardFile& io_objBoard, int i_s32Chn, T_ViCaptureRing* o_pstRing)
{
    CBoardLockGuard objGuard(io_objBoard);
    uint32_t u32Size = 0;
    const uint8_t* pRegion = io_objBoard.FindRegion(ViCaptureRegionName(i_s32Chn), &u32Size);
    if (pRegion == nullptr || u32Size != sizeof(T_ViCaptureRing))
        return false;
    memcpy(o_pstRing, pRegion, sizeof(*o_pstRing));
    return memcmp(o_pstRing->acMagic, VI_CAPTURE_MAGIC, sizeof(o_pstRing->acMagic)) == 0 && o_pstRing->u64Count > 0;
}

#endif
