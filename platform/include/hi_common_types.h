/* Scalar names, identifiers and shared records of the media platform
 * interface, as the media wrappers call it. The host stand-in implements it
 * (platform/media); on the board the SoC maker's libraries do. Values that the
 * wrappers pass literally (module 16 for video input, pixel format 19...) are
 * the ones they rely on; the rest are this stand-in's own choice. */
#ifndef PLATFORM_HI_COMMON_TYPES_H
#define PLATFORM_HI_COMMON_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t HI_U8;
typedef uint16_t HI_U16;
typedef uint32_t HI_U32;
typedef uint64_t HI_U64;
typedef int8_t HI_S8;
typedef int16_t HI_S16;
typedef int32_t HI_S32;
typedef int64_t HI_S64;
typedef char HI_CHAR;
typedef void HI_VOID;

typedef enum {
    HI_FALSE = 0,
    HI_TRUE = 1,
} HI_BOOL;

#define HI_SUCCESS 0
#define HI_FAILURE (-1)

/* Unit numbers: devices and channels of each kind of media unit. */
typedef HI_S32 VI_DEV;
typedef HI_S32 VI_CHN;
typedef HI_S32 VO_DEV;
typedef HI_S32 VO_CHN;
typedef HI_S32 VPSS_GRP;
typedef HI_S32 VPSS_CHN;
typedef HI_S32 VENC_GRP;
typedef HI_S32 VENC_CHN;
typedef HI_S32 VDEC_CHN;
typedef HI_S32 AUDIO_DEV;
typedef HI_S32 AI_CHN;
typedef HI_S32 AO_CHN;

/* Module identifiers, used in channel records (binding, memory zones) and in
 * error codes. */
typedef enum {
    HI_ID_CMPI = 0,
    HI_ID_VB = 1,
    HI_ID_SYS = 2,
    HI_ID_RGN = 3,
    HI_ID_VDA = 4,
    HI_ID_VDEC = 5,
    HI_ID_GROUP = 6, /* encoder group */
    HI_ID_VENC = 7,
    HI_ID_VPSS = 8,
    HI_ID_H264E = 9,
    HI_ID_JPEGE = 10,
    HI_ID_H264D = 11,
    HI_ID_JPEGD = 12,
    HI_ID_VOU = 15,
    HI_ID_VIU = 16,
    HI_ID_HDMI = 17,
    HI_ID_AI = 21,
    HI_ID_AO = 22,
    HI_ID_AENC = 23,
    HI_ID_ADEC = 24,
    HI_ID_BUTT = 32,
} MOD_ID_E;

/* One unit of one module: the source or destination of a binding, the
 * object of a memory-zone assignment. */
typedef struct {
    MOD_ID_E enModId;
    HI_S32 s32DevId;
    HI_S32 s32ChnId;
} MPP_CHN_S;

typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
} SIZE_S;

typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
    HI_U32 u32Width;
    HI_U32 u32Height;
} RECT_S;

typedef enum {
    VIDEO_ENCODING_MODE_PAL = 0,
    VIDEO_ENCODING_MODE_NTSC = 1,
    VIDEO_ENCODING_MODE_AUTO = 2,
    VIDEO_ENCODING_MODE_BUTT
} VIDEO_NORM_E;

/* Memory zone names are at most this long, terminator included. The SoC
 * has the default zone (empty name) and "ddr1". */
#define MAX_MMZ_NAME_LEN 16

#ifdef __cplusplus
}
#endif

#endif
