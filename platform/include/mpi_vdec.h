/* Video decoder: a channel takes coded H.264 (SendStream), decodes it and
 * hands the pictures to the units bound to {5, 0, channel} (a processing
 * group or an output). */
#ifndef PLATFORM_MPI_VDEC_H
#define PLATFORM_MPI_VDEC_H

#include "hi_comm_payload.h"
#include "hi_comm_video.h"
#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_VDEC_INVALID_CHNID HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_VDEC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VDEC_EXIST HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
#define HI_ERR_VDEC_UNEXIST HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VDEC_NULL_PTR HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VDEC_NOT_SUPPORT HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_SUPPORT)
#define HI_ERR_VDEC_NOT_PERM HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VDEC_NOMEM HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)
/* The channel's stream buffer cannot take the data now. */
#define HI_ERR_VDEC_BUF_FULL HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_BUF_FULL)
#define HI_ERR_VDEC_SYS_NOTREADY HI_DEF_ERR(HI_ID_VDEC, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)

#define VDEC_MAX_CHN_NUM 32

typedef enum {
    VIDEO_MODE_STREAM = 0, /* a continuous stream, cut anywhere */
    VIDEO_MODE_FRAME = 1,  /* one whole frame per send */
    VIDEO_MODE_BUTT
} VIDEO_MODE_E;

typedef struct {
    HI_U32 u32RefFrameNum;
    VIDEO_MODE_E enMode;
    HI_S32 s32SupportBFrame;
} VDEC_ATTR_H264_S;

/* u32BufSize: bytes of coded data the channel holds before it refuses
 * more. Pictures larger than u32PicWidth × u32PicHeight are not shown. */
typedef struct {
    PAYLOAD_TYPE_E enType;
    HI_U32 u32BufSize;
    HI_U32 u32Priority;
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
    union {
        VDEC_ATTR_H264_S stVdecVideoAttr;
    };
} VDEC_CHN_ATTR_S;

/* Channel parameters; s32DisplayFrameNum is how many decoded pictures the
 * channel holds back for smooth display (0: each is shown at once). */
typedef struct {
    HI_S32 s32ChanErrThr;
    HI_S32 s32ChanStrmOFThr;
    HI_S32 s32DecMode;
    HI_S32 s32DisplayFrameNum;
    HI_S32 s32DecOrderOutput;
} VDEC_CHN_PARAM_S;

/* Limits of the H.264 syntax the channel accepts. */
typedef struct {
    HI_S32 s32MaxSliceNum;
    HI_S32 s32MaxSpsNum;
    HI_S32 s32MaxPpsNum;
    HI_S32 s32SCDBufSize;
    HI_S32 s32DisplayFrameNum;
} VDEC_PRTCL_PARAM_S;

/* One chunk of coded data; the time stamp (microseconds) goes with the
 * picture that the chunk completes. */
typedef struct {
    HI_U8* pu8Addr;
    HI_U32 u32Len;
    HI_U64 u64PTS;
} VDEC_STREAM_S;

typedef enum {
    VIDEO_DISPLAY_MODE_NORMAL = 0,
    VIDEO_DISPLAY_MODE_PREVIEW = 1,
    VIDEO_DISPLAY_MODE_BUTT
} VIDEO_DISPLAY_MODE_E;

HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN VdChn, const VDEC_CHN_ATTR_S* pstAttr);
/* A channel must have stopped receiving before it is destroyed. */
HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN VdChn);
HI_S32 HI_MPI_VDEC_GetChnAttr(VDEC_CHN VdChn, VDEC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VDEC_SetChnPrevMode(VDEC_CHN VdChn, VIDEO_DISPLAY_MODE_E enMode);
HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN VdChn, VDEC_CHN_PARAM_S* pstParam);
HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN VdChn, const VDEC_CHN_PARAM_S* pstParam);
/* Protocol limits can be changed only while the channel is not receiving. */
HI_S32 HI_MPI_VDEC_GetPrtclParam(VDEC_CHN VdChn, VDEC_PRTCL_PARAM_S* pstParam);
HI_S32 HI_MPI_VDEC_SetPrtclParam(VDEC_CHN VdChn, const VDEC_PRTCL_PARAM_S* pstParam);
HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN VdChn);
HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN VdChn);
/* Drops the data and pictures in flight; the channel must not be
 * receiving. */
HI_S32 HI_MPI_VDEC_ResetChn(VDEC_CHN VdChn);
/* The data is copied. A channel that is not receiving refuses it
 * (NOT_PERM); a full buffer gives BUF_FULL at once unless bBlock. */
HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN VdChn, const VDEC_STREAM_S* pstStream, HI_BOOL bBlock);

#ifdef __cplusplus
}
#endif

#endif
