/* Video output records of the media platform: interface timings. */
#ifndef PLATFORM_HI_VO_TYPES_H
#define PLATFORM_HI_VO_TYPES_H

#include "hi_common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output interface timings. Interlaced timings are named by field rate. */
typedef enum {
    VO_OUTPUT_PAL = 0,
    VO_OUTPUT_NTSC = 1,
    VO_OUTPUT_1080P24 = 2,
    VO_OUTPUT_1080P25 = 3,
    VO_OUTPUT_1080P30 = 4,
    VO_OUTPUT_720P50 = 5,
    VO_OUTPUT_720P60 = 6,
    VO_OUTPUT_1080I50 = 7,
    VO_OUTPUT_1080I60 = 8,
    VO_OUTPUT_1080P50 = 9,
    VO_OUTPUT_1080P60 = 10,
    VO_OUTPUT_576P50 = 11,
    VO_OUTPUT_480P60 = 12,
    VO_OUTPUT_800x600_60 = 13,
    VO_OUTPUT_1024x768_60 = 14,
    VO_OUTPUT_1280x1024_60 = 15,
    VO_OUTPUT_1366x768_60 = 16,
    VO_OUTPUT_1440x900_60 = 17,
    VO_OUTPUT_1280x800_60 = 18,
    VO_OUTPUT_1600x1200_60 = 19,
    VO_OUTPUT_1680x1050_60 = 20,
    VO_OUTPUT_1920x1200_60 = 21,
    VO_OUTPUT_640x480_60 = 22,
    VO_OUTPUT_USER = 23, /* timing programmed by the caller */
    VO_OUTPUT_BUTT = 24
} VO_INTF_SYNC_E;

#ifdef __cplusplus
}
#endif

#endif
