/* Video input: capture devices (one physical input port each) and the
 * capture channels they feed. Channel c belongs to device c / 2. On the
 * host the picture of a device is a moving test picture whose size and rate
 * come from the board (see platform/media/mediavi.h). */
#ifndef PLATFORM_MPI_VI_H
#define PLATFORM_MPI_VI_H

#include "hi_comm_video.h"
#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_VI_INVALID_DEVID HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_VI_INVALID_CHNID HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_VI_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VI_EXIST HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
#define HI_ERR_VI_UNEXIST HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VI_NULL_PTR HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VI_NOT_CONFIG HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_VI_NOT_PERM HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VI_SYS_NOTREADY HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_VI_NOMEM HI_DEF_ERR(HI_ID_VIU, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)

#define VIU_MAX_DEV_NUM 16
#define VIU_MAX_CHN_NUM 32

/* Interface of the capture port. The 16-bit modes (3) carry luma and
 * chroma on two component lanes and need both component masks. */
typedef enum {
    VI_MODE_BT656 = 0,
    VI_MODE_BT601 = 1,
    VI_MODE_DIGITAL_CAMERA = 2,
    VI_MODE_BT1120_STANDARD = 3,
    VI_MODE_BT1120_INTERLEAVED = 4,
    VI_MODE_BT1120_HIGHSPEED = 5,
    VI_MODE_BUTT
} VI_INTF_MODE_E;

typedef enum {
    VI_WORK_MODE_1Multiplex = 0,
    VI_WORK_MODE_2Multiplex = 1,
    VI_WORK_MODE_4Multiplex = 2,
    VI_WORK_MODE_BUTT
} VI_WORK_MODE_E;

typedef enum { VI_SCAN_INTERLACED = 0, VI_SCAN_PROGRESSIVE = 1, VI_SCAN_AUTO = 2, VI_SCAN_BUTT } VI_SCAN_MODE_E;

typedef enum { VI_INPUT_DATA_VUVU = 0, VI_INPUT_DATA_UVUV = 1, VI_INPUT_DATA_BUTT } VI_DATA_YUV_SEQ_E;

typedef enum { VI_CAPSEL_TOP = 0, VI_CAPSEL_BOTTOM = 1, VI_CAPSEL_BOTH = 2, VI_CAPSEL_BUTT } VI_CAPSEL_E;

/* Blanking of an externally synchronised port, in pixels and lines. */
typedef struct {
    HI_U32 u32HsyncHfb;
    HI_U32 u32HsyncAct;
    HI_U32 u32HsyncHbb;
    HI_U32 u32VsyncVfb;
    HI_U32 u32VsyncVact;
    HI_U32 u32VsyncVbb;
    HI_U32 u32VsyncVbfb;
    HI_U32 u32VsyncVbact;
    HI_U32 u32VsyncVbbb;
} VI_TIMING_BLANK_S;

typedef struct {
    HI_S32 s32Vsync;
    HI_S32 s32VsyncNeg;
    HI_S32 s32Hsync;
    HI_S32 s32HsyncNeg;
    HI_S32 s32VsyncValid;
    HI_S32 s32VsyncValidNeg;
    VI_TIMING_BLANK_S stTimingBlank;
} VI_SYNC_CFG_S;

typedef struct {
    VI_INTF_MODE_E enIntfMode;
    VI_WORK_MODE_E enWorkMode;
    HI_U32 au32CompMask[2]; /* lanes of the port's data bus in use */
    VI_SCAN_MODE_E enScanMode;
    HI_S32 s32AdChnId[4]; /* -1: no AD channel */
    VI_DATA_YUV_SEQ_E enDataSeq;
    VI_SYNC_CFG_S stSynCfg;
    HI_S32 s32DataPath;
    HI_BOOL bDataRev;
    /* Port option of the chip's own kit: the Hi3531 builds leave it 0, the
     * Hi3520D build sets 1. The record is 28 32-bit words with it. */
    HI_U32 u32ChipPortOpt;
} VI_DEV_ATTR_S;

/* The channel captures stCapRect of its device's picture and delivers it
 * scaled to stDestSize. Frame rates -1: every frame of the port. */
typedef struct {
    RECT_S stCapRect;
    SIZE_S stDestSize;
    VI_CAPSEL_E enCapSel;
    PIXEL_FORMAT_E enPixFormat;
    HI_BOOL bMirror;
    HI_BOOL bFlip;
    HI_BOOL bChromaResample;
    HI_S32 s32SrcFrameRate;
    HI_S32 s32FrameRate;
} VI_CHN_ATTR_S;

/* Attributes can be set while the device or channel is disabled;
 * enabling needs them. A channel needs its device enabled. Disabling a
 * device also stops its channels. */
HI_S32 HI_MPI_VI_SetDevAttr(VI_DEV ViDev, const VI_DEV_ATTR_S* pstDevAttr);
HI_S32 HI_MPI_VI_EnableDev(VI_DEV ViDev);
HI_S32 HI_MPI_VI_DisableDev(VI_DEV ViDev);
HI_S32 HI_MPI_VI_SetChnAttr(VI_CHN ViChn, const VI_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VI_EnableChn(VI_CHN ViChn);
HI_S32 HI_MPI_VI_DisableChn(VI_CHN ViChn);

#ifdef __cplusplus
}
#endif

#endif
