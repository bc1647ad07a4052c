/* Video encoder: encoder groups take pictures from the unit bound to them
 * and hand them to the one channel registered to the group, which codes
 * them (H.264 or JPEG) into its stream buffer. A program waits on the
 * channel's descriptor (readable while a coded frame is queued), asks how
 * many packs the oldest frame has (Query), fetches it (GetStream) and gives
 * it back (ReleaseStream).
 *
 * The stream buffer is a ring: a pack that runs past its end continues at
 * its start, so a pack has two segments, the second one empty unless the
 * pack wrapped. Readers append segment 0 and then segment 1. */
#ifndef PLATFORM_MPI_VENC_H
#define PLATFORM_MPI_VENC_H

#include "hi_comm_payload.h"
#include "hi_comm_video.h"
#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_VENC_INVALID_DEVID HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_VENC_INVALID_CHNID HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_VENC_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_VENC_EXIST HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
/* 0xA0078005: the group or channel does not exist. */
#define HI_ERR_VENC_UNEXIST HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_VENC_NULL_PTR HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_VENC_NOT_SUPPORT HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_SUPPORT)
#define HI_ERR_VENC_NOT_PERM HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_VENC_NOMEM HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)
#define HI_ERR_VENC_BUF_EMPTY HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_BUF_EMPTY)
#define HI_ERR_VENC_BUF_FULL HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_BUF_FULL)
#define HI_ERR_VENC_SYS_NOTREADY HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_VENC_BUSY HI_DEF_ERR(HI_ID_VENC, HI_ERR_LEVEL_ERROR, EN_ERR_BUSY)

#define VENC_MAX_GRP_NUM 16
#define VENC_MAX_CHN_NUM 16

/* Rate-control modes. The "2" modes are newer firmware's numbers for the
 * same control. */
typedef enum {
    VENC_RC_MODE_H264CBR = 1,
    VENC_RC_MODE_H264VBR = 2,
    VENC_RC_MODE_H264ABR = 3,
    VENC_RC_MODE_H264FIXQP = 4,
    VENC_RC_MODE_MJPEGCBR = 5,
    VENC_RC_MODE_MJPEGVBR = 6,
    VENC_RC_MODE_MJPEGABR = 7,
    VENC_RC_MODE_MJPEGFIXQP = 8,
    VENC_RC_MODE_H264CBRv2 = 13,
    VENC_RC_MODE_H264VBRv2 = 14,
    VENC_RC_MODE_BUTT
} VENC_RC_MODE_E;

/* u32BufSize is the stream ring's size in bytes. Profile 0 baseline,
 * 1 main, 2 high. */
typedef struct {
    HI_U32 u32MaxPicWidth;
    HI_U32 u32MaxPicHeight;
    HI_U32 u32BufSize;
    HI_U32 u32Profile;
    HI_BOOL bByFrame;
    HI_BOOL bField;
    HI_BOOL bMainStream;
    HI_U32 u32Priority;
    HI_BOOL bVIField;
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
} VENC_ATTR_H264_S;

typedef struct {
    HI_U32 u32MaxPicWidth;
    HI_U32 u32MaxPicHeight;
    HI_U32 u32BufSize;
    HI_BOOL bByFrame;
    HI_BOOL bMainStream;
    HI_BOOL bVIField;
    HI_U32 u32Priority;
    HI_U32 u32PicWidth;
    HI_U32 u32PicHeight;
} VENC_ATTR_MJPEG_S;

typedef struct {
    PAYLOAD_TYPE_E enType;
    union {
        VENC_ATTR_H264_S stAttrH264e;
        VENC_ATTR_MJPEG_S stAttrMjpeg;
    };
} VENC_ATTR_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;  /* seconds */
    HI_U32 u32ViFrmRate; /* pictures per second coming in */
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32BitRate; /* kbit/s */
    HI_U32 u32FluctuateLevel;
} VENC_ATTR_H264_CBR_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32StatTime;
    HI_U32 u32ViFrmRate;
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32MaxBitRate;
    HI_U32 u32MaxQp;
    HI_U32 u32MinQp;
} VENC_ATTR_H264_VBR_S;

typedef struct {
    HI_U32 u32Gop;
    HI_U32 u32ViFrmRate;
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32IQp;
    HI_U32 u32PQp;
} VENC_ATTR_H264_FIXQP_S;

typedef struct {
    HI_U32 u32StatTime;
    HI_U32 u32ViFrmRate;
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32BitRate;
    HI_U32 u32FluctuateLevel;
} VENC_ATTR_MJPEG_CBR_S;

/* Quality factors 1 to 99. */
typedef struct {
    HI_U32 u32StatTime;
    HI_U32 u32ViFrmRate;
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32MaxBitRate;
    HI_U32 u32MaxQfactor;
    HI_U32 u32MinQfactor;
} VENC_ATTR_MJPEG_VBR_S;

typedef struct {
    HI_U32 u32ViFrmRate;
    HI_U32 fr32TargetFrmRate;
    HI_U32 u32Qfactor;
} VENC_ATTR_MJPEG_FIXQP_S;

typedef struct {
    VENC_RC_MODE_E enRcMode;
    union {
        VENC_ATTR_H264_CBR_S stAttrH264Cbr;
        VENC_ATTR_H264_VBR_S stAttrH264Vbr;
        VENC_ATTR_H264_FIXQP_S stAttrH264FixQp;
        VENC_ATTR_MJPEG_CBR_S stAttrMjpegeCbr;
        VENC_ATTR_MJPEG_VBR_S stAttrMjpegeVbr;
        VENC_ATTR_MJPEG_FIXQP_S stAttrMjpegeFixQp;
    };
    HI_VOID* pRcAttr; /* further parameters; not used, null */
} VENC_RC_ATTR_S;

typedef struct {
    VENC_ATTR_S stVeAttr;
    VENC_RC_ATTR_S stRcAttr;
} VENC_CHN_ATTR_S;

/* NAL unit types of H.264 packs. */
typedef enum {
    H264E_NALU_PSLICE = 1,
    H264E_NALU_ISLICE = 5, /* IDR slice */
    H264E_NALU_SEI = 6,
    H264E_NALU_SPS = 7,
    H264E_NALU_PPS = 8,
    H264E_NALU_BUTT
} H264E_NALU_TYPE_E;

/* A JPEG picture is one pack of this type. */
typedef enum { JPEGE_PACK_PIC = 1, JPEGE_PACK_BUTT } JPEGE_PACK_TYPE_E;

typedef union {
    H264E_NALU_TYPE_E enH264EType;
    JPEGE_PACK_TYPE_E enJPEGEType;
} VENC_DATA_TYPE_U;

/* One coded unit (an H.264 NAL unit with its start code, or a JPEG
 * picture): two segments of the ring, then the picture's time stamp in
 * microseconds. 48 bytes. */
typedef struct {
    HI_U32 u32PhyAddr[2];
    HI_U8* pu8Addr[2];
    HI_U32 u32Len[2];
    HI_U64 u64PTS;
    HI_BOOL bFrameEnd; /* last pack of the frame */
    VENC_DATA_TYPE_U DataType;
} VENC_PACK_S;

/* The caller points pstPack at room for u32PackCount packs (Query's
 * u32CurPacks); GetStream fills them and the frame's sequence number. */
typedef struct {
    VENC_PACK_S* pstPack;
    HI_U32 u32PackCount;
    HI_U32 u32Seq;
} VENC_STREAM_S;

typedef struct {
    HI_U32 u32LeftPics;         /* pictures waiting to be coded */
    HI_U32 u32LeftStreamBytes;  /* bytes of the frames queued */
    HI_U32 u32LeftStreamFrames; /* frames queued, not yet fetched */
    HI_U32 u32CurPacks;         /* packs of the oldest queued frame */
    HI_U32 u32LeftRecvPics;
    HI_U32 u32LeftEncPics;
} VENC_CHN_STAT_S;

HI_S32 HI_MPI_VENC_CreateGroup(VENC_GRP VeGroup);
HI_S32 HI_MPI_VENC_DestroyGroup(VENC_GRP VeGroup);
HI_S32 HI_MPI_VENC_CreateChn(VENC_CHN VeChn, const VENC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VENC_DestroyChn(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_GetChnAttr(VENC_CHN VeChn, VENC_CHN_ATTR_S* pstAttr);
HI_S32 HI_MPI_VENC_RegisterChn(VENC_GRP VeGroup, VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_UnRegisterChn(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_StartRecvPic(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_StopRecvPic(VENC_CHN VeChn);
HI_S32 HI_MPI_VENC_Query(VENC_CHN VeChn, VENC_CHN_STAT_S* pstStat);
/* bBlock: wait until a frame is queued; otherwise HI_ERR_VENC_BUF_EMPTY. */
HI_S32 HI_MPI_VENC_GetStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream, HI_BOOL bBlock);
/* Frames are given back in the order they were fetched. */
HI_S32 HI_MPI_VENC_ReleaseStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream);
/* The channel's event descriptor (-1 and no descriptor when the channel
 * does not exist); it stays open until the channel is destroyed. */
HI_S32 HI_MPI_VENC_GetFd(VENC_CHN VeChn);
/* The next frame coded is an IDR frame with its SPS and PPS. */
HI_S32 HI_MPI_VENC_RequestIDR(VENC_CHN VeChn);

#ifdef __cplusplus
}
#endif

#endif
