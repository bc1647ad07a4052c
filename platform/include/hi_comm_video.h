/* Video frame records shared by every video unit of the media platform:
 * the picture a program hands to a processing group or an output (user
 * frames), and the frames the units pass among themselves. */
#ifndef PLATFORM_HI_COMM_VIDEO_H
#define PLATFORM_HI_COMM_VIDEO_H

#include "hi_common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only the semi-planar 4:2:0 format (V, U pairs) is carried by the video
 * units; the system uses nothing else. */
typedef enum {
    PIXEL_FORMAT_YUV_SEMIPLANAR_422 = 18,
    PIXEL_FORMAT_YUV_SEMIPLANAR_420 = 19,
    PIXEL_FORMAT_BUTT
} PIXEL_FORMAT_E;

/* Which lines of a picture a frame carries; user pictures are whole
 * frames (3). */
typedef enum { VIDEO_FIELD_TOP = 1, VIDEO_FIELD_BOTTOM = 2, VIDEO_FIELD_FRAME = 3, VIDEO_FIELD_BUTT } VIDEO_FIELD_E;

/* One picture in video-buffer memory. Plane 0 is luma (u32Stride[0] bytes
 * a row); plane 1 the interleaved V, U pairs (height / 2 rows of
 * u32Stride[1] bytes). Plane 2 is not read for semi-planar pictures. */
typedef struct {
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_U32 u32Field;
    PIXEL_FORMAT_E enPixelFormat;
    HI_U32 u32PhyAddr[3];
    HI_VOID* pVirAddr[3];
    HI_U32 u32Stride[3];
    HI_S16 s16OffsetTop;
    HI_S16 s16OffsetBottom;
    HI_S16 s16OffsetLeft;
    HI_S16 s16OffsetRight;
    HI_U64 u64pts;     /* microseconds */
    HI_U32 u32TimeRef; /* frame counter of the sender */
    HI_U32 u32PrivateData;
} VIDEO_FRAME_S;

typedef struct {
    VIDEO_FRAME_S stVFrame;
    HI_U32 u32PoolId; /* pool of the block that holds the picture */
} VIDEO_FRAME_INFO_S;

#ifdef __cplusplus
}
#endif

#endif
