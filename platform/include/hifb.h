/* The SoC's frame-buffer driver for the graphics layers over the outputs'
 * video ("/dev/fb0", "/dev/fb1", "/dev/fb3": the layer of output device 0,
 * 1, 3). Besides the standard Linux requests for the variable screen
 * information, the driver takes the requests below; their codes are the
 * driver's, the records are laid out as the driver reads them (32-bit words
 * unless noted). The display program fills a canvas of its own in media
 * memory (HI_MPI_SYS_MmzAlloc) and asks the driver to copy an updated
 * rectangle of it onto the layer (FBIO_REFRESH_HIFB). */
#ifndef PLATFORM_HIFB_H
#define PLATFORM_HIFB_H

#include <linux/fb.h>

#include "hi_common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel formats of a surface; the layers show ARGB8888 only. */
#define HIFB_FMT_ARGB8888 7
#define HIFB_FMT_COUNT 24

/* Frame-buffer compression on or off: a 32-bit boolean. */
#define FBIOPUT_COMPRESSION_HIFB 0x40044685UL
/* Layer alpha: a T_HifbAlpha. */
#define FBIOPUT_ALPHA_HIFB 0x400C465DUL
/* Where the layer's top-left corner lies on the screen: a T_HifbPoint. */
#define FBIOPUT_SCREEN_ORIGIN_HIFB 0x4008465FUL
/* What the layer can do: fills a T_HifbCapability. */
#define FBIOGET_CAPABILITY_HIFB 0x80C44667UL
/* Buffer mode of the layer: a pointer to a T_HifbLayerInfo. */
#define FBIOPUT_LAYER_INFO_HIFB 0x40044678UL
/* Show (1) or hide (0) the layer: a 32-bit boolean. */
#define FBIOPUT_SHOW_HIFB 0x40044665UL
/* Copy the update rectangle of a canvas onto the layer: a pointer to a
 * T_HifbBuffer. */
#define FBIO_REFRESH_HIFB 0x4004467CUL

typedef struct {
    HI_U32 u32AlphaEnable;  /* layer alpha in use */
    HI_U32 u32AlphaChannel; /* per-pixel alpha in use */
    HI_U8 u8Alpha0;         /* alpha of 1-bit alpha formats, bit clear */
    HI_U8 u8Alpha1;         /* ... bit set */
    HI_U8 u8GlobalAlpha;    /* multiplies every pixel's alpha */
    HI_U8 u8Reserved;
} T_HifbAlpha;

typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
} T_HifbPoint;

typedef struct {
    HI_U32 au32Features[5];               /* colour keys, palette: not used here */
    HI_U8 au8ColorFormat[HIFB_FMT_COUNT]; /* 1 where the layer shows that format */
    HI_U32 u32MaxWidth;
    HI_U32 u32MaxHeight;
    HI_U32 u32MinWidth;
    HI_U32 u32MinHeight;
    HI_U32 au32Reserved[34];
} T_HifbCapability;

/* Buffer modes of the layer. */
#define HIFB_LAYER_BUF_ONE 1
/* Change mask: which fields of the record to apply. */
#define HIFB_LAYERMASK_BUFMODE 0x1

typedef struct {
    HI_U32 u32BufMode;     /* word 0 */
    HI_U32 au32Unused[10]; /* words 1..10: 0 */
    HI_U32 u32Mask;        /* word 11 */
} T_HifbLayerInfo;

typedef struct {
    HI_U32 u32PhyAddr; /* canvas in media memory */
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_U32 u32Pitch;  /* bytes per row */
    HI_U32 u32Format; /* HIFB_FMT_* */
} T_HifbSurface;

typedef struct {
    HI_S32 s32X;
    HI_S32 s32Y;
    HI_U32 u32Width;
    HI_U32 u32Height;
} T_HifbRect;

typedef struct {
    T_HifbSurface stCanvas;
    T_HifbRect stUpdateRect;
} T_HifbBuffer;

#ifdef __cplusplus
}
static_assert(sizeof(T_HifbAlpha) == 12, "alpha record");
static_assert(sizeof(T_HifbPoint) == 8, "origin record");
static_assert(sizeof(T_HifbCapability) == 196, "capability record");
static_assert(sizeof(T_HifbLayerInfo) == 48, "layer record");
static_assert(sizeof(T_HifbBuffer) == 36, "buffer record");
#endif

#endif
