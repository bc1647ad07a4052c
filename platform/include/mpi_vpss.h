/* Video processing groups: a group takes one picture stream (a bound
 * input or decoder, or user frames), crops it and delivers it scaled on
 * each of its enabled channels to the units bound to that channel. */
#ifndef PLATFORM_MPI_VPSS_H
#define PLATFORM_MPI_VPSS_H

#include "hi_comm_video.h"
#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_VPSS_INVALID_DEVID HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_VPSS_INVALID_CHNID HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_VPSS_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VPSS_EXIST HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
#define HI_ERR_VPSS_UNEXIST HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VPSS_NULL_PTR HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VPSS_NOT_CONFIG HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_VPSS_NOT_PERM HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VPSS_SYS_NOTREADY HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_VPSS_NOMEM HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)

#define VPSS_MAX_GRP_NUM 64
#define VPSS_MAX_CHN_NUM 5

typedef enum {
    VPSS_DIE_MODE_AUTO = 0,
    VPSS_DIE_MODE_NODIE = 1,
    VPSS_DIE_MODE_DIE = 2,
    VPSS_DIE_MODE_BUTT
} VPSS_DIE_MODE_E;

/* Pictures larger than the maximum size are not accepted. */
typedef struct {
    HI_U32 u32MaxW;
    HI_U32 u32MaxH;
    PIXEL_FORMAT_E enPixFmt;
    HI_BOOL bDrEn;   /* dynamic range */
    HI_BOOL bDbEn;   /* deblocking */
    HI_BOOL bIeEn;   /* image enhancement */
    HI_BOOL bNrEn;   /* noise reduction */
    HI_BOOL bHistEn; /* histogram */
    VPSS_DIE_MODE_E enDieMode;
} VPSS_GRP_ATTR_S;

/* Strengths of the group's filters; the last is the de-motion-blurring. */
typedef struct {
    HI_U32 u32Contrast;
    HI_U32 u32DieStrength;
    HI_U32 u32IeStrength;
    HI_U32 u32SfStrength;
    HI_U32 u32TfStrength;
    HI_U32 u32CfStrength;
    HI_U32 u32CTfStrength;
    HI_U32 u32CvbsStrength;
    HI_U32 u32DeMotionBlurring;
} VPSS_GRP_PARAM_S;

typedef enum {
    VPSS_CHN_MODE_AUTO = 0, /* picture size follows the bound receiver */
    VPSS_CHN_MODE_USER = 1, /* fixed picture size */
    VPSS_CHN_MODE_BUTT
} VPSS_CHN_MODE_E;

typedef struct {
    VPSS_CHN_MODE_E enChnMode;
    HI_U32 u32Width;
    HI_U32 u32Height;
    HI_BOOL bDouble;
    PIXEL_FORMAT_E enPixelFormat;
} VPSS_CHN_MODE_S;

typedef enum {
    VPSS_CROP_RATIO_COOR = 0, /* rectangle in thousandths of the picture */
    VPSS_CROP_ABS_COOR = 1,   /* rectangle in pixels */
    VPSS_CROP_COOR_BUTT
} VPSS_CROP_COORDINATE_E;

typedef struct {
    HI_BOOL bEnable;
    VPSS_CROP_COORDINATE_E enCropCoordinate;
    RECT_S stCropRect;
} VPSS_CROP_INFO_S;

typedef struct {
    HI_BOOL bSpEn; /* sharpening */
    HI_BOOL bBorderEn;
    HI_U32 u32BorderColor;
} VPSS_CHN_ATTR_S;

HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP VpssGrp, const VPSS_GRP_ATTR_S* pstGrpAttr);
HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP VpssGrp); /* only a stopped group */
HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP VpssGrp);
HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP VpssGrp);
HI_S32 HI_MPI_VPSS_GetGrpParam(VPSS_GRP VpssGrp, VPSS_GRP_PARAM_S* pstGrpParam);
HI_S32 HI_MPI_VPSS_SetGrpParam(VPSS_GRP VpssGrp, const VPSS_GRP_PARAM_S* pstGrpParam);
HI_S32 HI_MPI_VPSS_GetChnMode(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VPSS_CHN_MODE_S* pstVpssMode);
HI_S32 HI_MPI_VPSS_SetChnMode(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VPSS_CHN_MODE_S* pstVpssMode);
HI_S32 HI_MPI_VPSS_GetCropCfg(VPSS_GRP VpssGrp, VPSS_CROP_INFO_S* pstCropInfo);
HI_S32 HI_MPI_VPSS_SetCropCfg(VPSS_GRP VpssGrp, const VPSS_CROP_INFO_S* pstCropInfo);
HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VPSS_CHN_ATTR_S* pstChnAttr);
HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn);
HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn); /* only an enabled channel */
/* The picture is copied in; the caller keeps its block. */
HI_S32 HI_MPI_VPSS_UserSendFrame(VPSS_GRP VpssGrp, const VIDEO_FRAME_INFO_S* pstVideoFrame);

#ifdef __cplusplus
}
#endif

#endif
