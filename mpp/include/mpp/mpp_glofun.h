// Picture sizes of the programs: the enumeration every media wrapper uses
// for its picture size, its table of sizes and the lookups.
#ifndef MPP_MPP_GLOFUN_H
#define MPP_MPP_GLOFUN_H

#include "baselib/ostypes.h"

#include "hi_audio_types.h"
#include "hi_common_types.h"

// Values index the size table; MPP_PIC_BUTT (33, 0 × 0) means "not set" and
// is every wrapper's picture size until the program sets one.
typedef enum {
    MPP_PIC_QCIF = 0,        // 180 × 144
    MPP_PIC_CIF = 1,         // 360 × 288
    MPP_PIC_2CIF = 2,        // 360 × 576
    MPP_PIC_D1 = 3,          // 720 × 576
    MPP_PIC_960H = 4,        // 960 × 576
    MPP_PIC_QCIF_N = 5,      // 180 × 120
    MPP_PIC_CIF_N = 6,       // 360 × 240
    MPP_PIC_2CIF_N = 7,      // 360 × 480
    MPP_PIC_D1_N = 8,        // 720 × 480
    MPP_PIC_960H_N = 9,      // 960 × 480
    MPP_PIC_QVGA = 10,       // 320 × 240
    MPP_PIC_VGA = 11,        // 640 × 480
    MPP_PIC_SVGA = 12,       // 800 × 600
    MPP_PIC_XGA = 13,        // 1024 × 768
    MPP_PIC_XGA_PLUS = 14,   // 1152 × 864
    MPP_PIC_SXGA = 15,       // 1280 × 1024
    MPP_PIC_SXGA_PLUS = 16,  // 1400 × 1048
    MPP_PIC_UXGA = 17,       // 1600 × 1200
    MPP_PIC_QXGA = 18,       // 2048 × 1536
    MPP_PIC_WQVGA = 19,      // 400 × 240
    MPP_PIC_WVGA = 20,       // 800 × 480
    MPP_PIC_WSVGA = 21,      // 1024 × 600
    MPP_PIC_WXGA = 22,       // 1280 × 768
    MPP_PIC_WXGA_1364 = 23,  // 1364 × 768
    MPP_PIC_WXGA_PLUS = 24,  // 1440 × 900
    MPP_PIC_WSXGA_PLUS = 25, // 1680 × 1048
    MPP_PIC_WUXGA = 26,      // 1920 × 1200
    MPP_PIC_WQXGA = 27,      // 2560 × 1600
    MPP_PIC_HD720 = 28,      // 1280 × 720
    MPP_PIC_HD1080 = 29,     // 1920 × 1080
    MPP_PIC_WXGA_800 = 30,   // 1280 × 800
    MPP_PIC_1920x1200 = 31,  // 1920 × 1200: the processing group's and the buffers' size
    MPP_PIC_1360x768 = 32,   // 1360 × 768
    MPP_PIC_BUTT = 33,       // 0 × 0: no size
} MPP_PIC_SIZE_E;

// Fills the size of a value 0 to 32 and returns true; any other value logs
// an error, fills 0 × 0 and returns false. The norm does not change sizes.
Bool GetPicSize(VIDEO_NORM_E i_enNorm, MPP_PIC_SIZE_E i_enPicSize, SIZE_S* o_pstSize);

// Picture size of a text: "qcif", "cif", "480P" (or any leading part of
// these, any case) or "<width>x<height>" naming a row of the table.
Bool GetPicSizeFromStr(char* i_pPicSizeStr, MPP_PIC_SIZE_E* o_pePicSize);

// Memory zone of a unit for HI_MPI_SYS_SetMemConf: the wrappers spread their
// units over the SoC's two zones, even numbers to the default zone (null),
// odd numbers to "ddr1".
const HI_CHAR* GetMemZoneByParity(SInt32 i_s32Number);

// Device attributes of an audio input or output: stereo, two channels,
// expanded samples, clock 1; the rest as given.
void FillAioAttr(AIO_ATTR_S* o_pstAttr, SInt32 i_s32SampleRate, SInt32 i_s32BitWidth, AIO_MODE_E i_eWorkMode,
                 UInt32 i_u32FrmNum, UInt32 i_u32PtNumPerFrm);

#endif
