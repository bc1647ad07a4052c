// Base of the media wrappers that share the media system's set-up: the
// one-time start of the media platform with its video-buffer pools.
#ifndef MPP_MPP_H
#define MPP_MPP_H

#include "hi_common_types.h"
#include "mpp_glofun.h"
#include "ostypes.h"

// Every video object of the system carries semi-planar YUV 4:2:0 pictures
// with V, U pairs: the platform's pixel format 19.
enum { MPP_PIXEL_FORMAT_SEMIPLANAR_420 = 19 };

class CMPP
{
public:
    virtual ~CMPP() {}

    // Bytes of one video-buffer block for a picture of that size: width and
    // height aligned up to 64, times 1.5 for 4:2:0 chroma. A size without
    // a size (33) is a fatal error: callers pass constants.
    static UInt32 CalcPicVbBlkSize(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize);

    // Starts the media platform once per process, before any unit: 16 ×
    // i_u32Count picture blocks and as many 784-byte blocks in each of the
    // two memory zones, then the system layer. It first shuts both layers
    // down, so it also serves after an earlier run left them set up.
    static Bool InitMPP(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize, UInt32 i_u32Count);
};

#endif
