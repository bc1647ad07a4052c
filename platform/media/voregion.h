// The composed picture of an output device as the media stand-in leaves it
// in the shared board file, so that simctl (another process) can save it:
// region "vo.<dev>.video" of VO_REGION_SIZE bytes, a T_VoPictureHeader and
// then the picture in the platform's pixel format 19: u32Height rows of
// u32Stride luma bytes, then (u32Height + 1) / 2 rows of u32Stride bytes of
// V, U pairs. u32Width 0 means the device shows no video layer. Writers and
// readers hold the board lock.
#ifndef PLATFORM_MEDIA_VOREGION_H
#define PLATFORM_MEDIA_VOREGION_H

#include <cstdint>
#include <string>

#define VO_REGION_MAGIC "KIVVOPIC"

struct T_VoPictureHeader {
    char acMagic[8];
    uint32_t u32Width;
    uint32_t u32Height;
    uint32_t u32Stride;
    uint32_t u32Reserved;
    uint64_t u64Sequence;   // compositions so far
    uint64_t u64Pts;        // time stamp of the newest picture in it
    uint64_t u64ComposedUs; // when it was composed: CLOCK_MONOTONIC, microseconds
    uint8_t au8Spare[16];
};

enum : uint32_t {
    // The largest layer a device composes: the largest output timing.
    VO_REGION_MAX_WIDTH = 1920,
    VO_REGION_MAX_HEIGHT = 1200,
    VO_REGION_SIZE = sizeof(T_VoPictureHeader) + VO_REGION_MAX_WIDTH * VO_REGION_MAX_HEIGHT * 3 / 2,
};

inline std::string VoRegionName(int i_s32Dev)
{
    return "vo." + std::to_string(i_s32Dev) + ".video";
}

#endif
