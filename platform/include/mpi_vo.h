/* Video output: output devices (an interface with a timing and one video
 * layer) and the channels (windows) on a device's layer. On the host each
 * device composes the last picture of every enabled channel into its
 * layer picture, which simctl saves as a PNG (platform/media/voregion.h). */
#ifndef PLATFORM_MPI_VO_H
#define PLATFORM_MPI_VO_H

#include "hi_comm_video.h"
#include "hi_common_types.h"
#include "hi_media_errno.h"
#include "hi_vo_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_VO_INVALID_DEVID HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_VO_INVALID_CHNID HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_VO_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VO_EXIST HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
#define HI_ERR_VO_UNEXIST HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VO_NULL_PTR HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VO_NOT_CONFIG HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_VO_NOT_PERM HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VO_SYS_NOTREADY HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_VO_NOMEM HI_DEF_ERR(HI_ID_VOU, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)

#define VO_MAX_DEV_NUM 16
#define VO_MAX_CHN_NUM 64
#define VO_MAX_PRIORITY 63
#define VO_MAX_DISP_BUF_LEN 15

/* Interface types, one bit each. */
#define VO_INTF_CVBS 0x01
#define VO_INTF_YPBPR 0x02
#define VO_INTF_VGA 0x04
#define VO_INTF_BT656 0x08
#define VO_INTF_BT1120 0x10
#define VO_INTF_HDMI 0x20
typedef HI_U32 VO_INTF_TYPE_E;

/* A user timing: active area, porches and pulse widths of both fields. */
typedef struct {
    HI_BOOL bSynm; /* 0: sync from timing */
    HI_BOOL bIop;  /* progressive */
    HI_U8 u8Intfb; /* interface bit width */
    HI_U16 u16Vact;
    HI_U16 u16Vbb;
    HI_U16 u16Vfb;
    HI_U16 u16Hact;
    HI_U16 u16Hbb;
    HI_U16 u16Hfb;
    HI_U16 u16Hmid;
    HI_U16 u16Bvact;
    HI_U16 u16Bvbb;
    HI_U16 u16Bvfb;
    HI_U16 u16Hpw;
    HI_U16 u16Vpw;
    HI_BOOL bIdv;
    HI_BOOL bIhs;
    HI_BOOL bIvs;
} VO_SYNC_INFO_S;

typedef struct {
    HI_U32 u32BgColor;
    VO_INTF_TYPE_E enIntfType;
    VO_INTF_SYNC_E enIntfSync;
    VO_SYNC_INFO_S stSyncInfo;
    HI_BOOL bDoubleFrame;
} VO_PUB_ATTR_S;

/* The layer's picture is stImageSize; the device composes its channels
 * into it at u32DispFrmRt frames a second. */
typedef struct {
    RECT_S stDispRect;
    SIZE_S stImageSize;
    HI_U32 u32DispFrmRt;
    PIXEL_FORMAT_E enPixFormat;
} VO_VIDEO_LAYER_ATTR_S;

/* A window of the layer; a higher priority lies on top. */
typedef struct {
    HI_U32 u32Priority;
    RECT_S stRect;
    HI_BOOL bDeflicker;
} VO_CHN_ATTR_S;

/* The user timing's pixel clock lives in four SoC clock registers
 * (0x20030008, 0x2003000C, 0x20030010, 0x20030014) that the program writes
 * with HI_MPI_SYS_SetReg before it sets a user timing. */
HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV VoDev, const VO_PUB_ATTR_S* pstPubAttr);
HI_S32 HI_MPI_VO_SetDispBufLen(VO_DEV VoDev, HI_U32 u32BufLen);
HI_S32 HI_MPI_VO_GetDispBufLen(VO_DEV VoDev, HI_U32* pu32BufLen);
HI_S32 HI_MPI_VO_Enable(VO_DEV VoDev);
HI_S32 HI_MPI_VO_Disable(VO_DEV VoDev); /* also disables its layer and channels */
HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_DEV VoDev, const VO_VIDEO_LAYER_ATTR_S* pstLayerAttr);
HI_S32 HI_MPI_VO_EnableVideoLayer(VO_DEV VoDev);
HI_S32 HI_MPI_VO_DisableVideoLayer(VO_DEV VoDev);
HI_S32 HI_MPI_VO_SetAttrBegin(VO_DEV VoDev);
HI_S32 HI_MPI_VO_SetAttrEnd(VO_DEV VoDev);
HI_S32 HI_MPI_VO_SetChnAttr(VO_DEV VoDev, VO_CHN VoChn, const VO_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VO_EnableChn(VO_DEV VoDev, VO_CHN VoChn);
HI_S32 HI_MPI_VO_DisableChn(VO_DEV VoDev, VO_CHN VoChn); /* only an enabled channel */
HI_S32 HI_MPI_VO_SetChnFrameRate(VO_DEV VoDev, VO_CHN VoChn, HI_S32 s32ChnFrmRate);
/* Drops the queued frames; with bClrAll also the picture on show. */
HI_S32 HI_MPI_VO_ClearChnBuffer(VO_DEV VoDev, VO_CHN VoChn, HI_BOOL bClrAll);
/* Shows a user picture on an enabled channel; the caller keeps its block. */
HI_S32 HI_MPI_VO_SendFrame(VO_DEV VoDev, VO_CHN VoChn, const VIDEO_FRAME_INFO_S* pstVFrame);

#ifdef __cplusplus
}
#endif

#endif
