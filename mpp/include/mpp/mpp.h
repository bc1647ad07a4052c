// Base of the media wrappers that share the media system's set-up: the
// one-time start of the media platform with its video-buffer pools.
#ifndef MPP_MPP_H
#define MPP_MPP_H

#include "baselib/ostypes.h"
#include "mpp/mpp_glofun.h"

#include "hi_common_types.h"

// Every video object of the system carries semi-planar YUV 4:2:0 pictures
// with V, U pairs: the platform's pixel format 19.
enum { MPP_PIXEL_FORMAT_SEMIPLANAR_420 = 19 };

// The SoC whose media kit the wrappers are set up for. Every program runs
// the Hi3531 set-up except the lite encoder, whose Hi3520D kit differs in
// the buffer pools, the capture-device record and the processing-group
// tuning.
enum MPP_CHIP_E {
    MPP_CHIP_HI3531 = 0,
    MPP_CHIP_HI3520D = 1,
};

class CMPP
{
public:
    virtual ~CMPP() {}

    // Chosen once by the program's start-up, before InitMPP; the Hi3531
    // unless changed.
    static void SelectChip(MPP_CHIP_E i_eChip);
    static MPP_CHIP_E Chip();

    // Bytes of one video-buffer block for a picture of that size: width and
    // height aligned up to 64, times 1.5 for 4:2:0 chroma. A size without
    // a size (33) is a fatal error: callers pass constants.
    static UInt32 CalcPicVbBlkSize(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize);

    // Starts the media platform once per process, before any unit: 16 ×
    // i_u32Count picture blocks and as many 784-byte blocks in each of the
    // two memory zones (on the Hi3520D only the picture blocks, in the
    // default zone), then the system layer. It first shuts both layers
    // down, so it also serves after an earlier run left them set up.
    static Bool InitMPP(VIDEO_NORM_E i_eNorm, MPP_PIC_SIZE_E i_ePicSize, UInt32 i_u32Count);
};

#endif
