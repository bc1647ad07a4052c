/* Audio records of the media platform: device attributes, frames and the
 * output channel state. Audio is 16-bit PCM; a stereo frame carries the two
 * channels in two buffers of equal length (planar). */
#ifndef PLATFORM_HI_AUDIO_TYPES_H
#define PLATFORM_HI_AUDIO_TYPES_H

#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sample rates are their value in Hz; 48000 is the highest. */
typedef enum {
    AUDIO_SAMPLE_RATE_8000 = 8000,
    AUDIO_SAMPLE_RATE_11025 = 11025,
    AUDIO_SAMPLE_RATE_12000 = 12000,
    AUDIO_SAMPLE_RATE_16000 = 16000,
    AUDIO_SAMPLE_RATE_22050 = 22050,
    AUDIO_SAMPLE_RATE_24000 = 24000,
    AUDIO_SAMPLE_RATE_32000 = 32000,
    AUDIO_SAMPLE_RATE_44100 = 44100,
    AUDIO_SAMPLE_RATE_48000 = 48000,
    AUDIO_SAMPLE_RATE_BUTT,
    /* Callers store any rate they are given (a stream's own rate, for one) and the
     * device refuses what it cannot play: the type must hold every int. */
    AUDIO_SAMPLE_RATE_FORCE_INT = 0x7FFFFFFF
} AUDIO_SAMPLE_RATE_E;

typedef enum {
    AUDIO_BIT_WIDTH_8 = 0,
    AUDIO_BIT_WIDTH_16 = 1,
    AUDIO_BIT_WIDTH_32 = 2,
    AUDIO_BIT_WIDTH_BUTT
} AUDIO_BIT_WIDTH_E;

typedef enum {
    AIO_MODE_I2S_MASTER = 0,
    AIO_MODE_I2S_SLAVE = 1,
    AIO_MODE_PCM_SLAVE_STD = 2,
    AIO_MODE_PCM_SLAVE_NSTD = 3,
    AIO_MODE_PCM_MASTER_STD = 4,
    AIO_MODE_PCM_MASTER_NSTD = 5,
    AIO_MODE_BUTT
} AIO_MODE_E;

typedef enum { AUDIO_SOUND_MODE_MONO = 0, AUDIO_SOUND_MODE_STEREO = 1, AUDIO_SOUND_MODE_BUTT } AUDIO_SOUND_MODE_E;

#define AIO_MAX_FRAME_NUM 50
#define AIO_MAX_POINT_NUM 2048
#define AIO_MAX_DEV_NUM 8
#define AIO_MAX_CHN_NUM 16

typedef struct {
    AUDIO_SAMPLE_RATE_E enSamplerate;
    AUDIO_BIT_WIDTH_E enBitwidth;
    AIO_MODE_E enWorkmode;
    AUDIO_SOUND_MODE_E enSoundmode;
    HI_U32 u32EXFlag;      /* expand 8-bit samples to 16 bits */
    HI_U32 u32FrmNum;      /* frames the device buffers, 2 to AIO_MAX_FRAME_NUM */
    HI_U32 u32PtNumPerFrm; /* samples per channel in one frame */
    HI_U32 u32ChnCnt;      /* channels of the device */
    HI_U32 u32ClkSel;      /* clock source */
} AIO_ATTR_S;

typedef struct {
    AUDIO_BIT_WIDTH_E enBitwidth;
    AUDIO_SOUND_MODE_E enSoundmode;
    HI_VOID* pVirAddr[2]; /* left, right (right unused in mono) */
    HI_U32 u32PhyAddr[2];
    HI_U64 u64TimeStamp; /* platform clock, microseconds */
    HI_U32 u32Seq;
    HI_U32 u32Len; /* bytes per channel */
    HI_U32 u32PoolId[2];
} AUDIO_FRAME_S;

/* Echo-cancellation reference frame (not produced by this platform). */
typedef struct {
    AUDIO_FRAME_S stRefFrame;
    HI_BOOL bValid;
} AEC_FRAME_S;

typedef struct {
    HI_U32 u32UsrFrmDepth; /* frames kept for the program to get; 0: none */
} AI_CHN_PARAM_S;

typedef struct {
    HI_U32 u32ChnTotalNum; /* frames the channel can queue */
    HI_U32 u32ChnFreeNum;  /* free places */
    HI_U32 u32ChnBusyNum;  /* frames queued, not yet played */
} AO_CHN_STATE_S;

#define HI_ERR_AI_INVALID_DEVID HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_AI_INVALID_CHNID HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_AI_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_AI_NULL_PTR HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_AI_NOT_CONFIG HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_AI_NOT_SUPPORT HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_SUPPORT)
#define HI_ERR_AI_NOT_PERM HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_AI_NOMEM HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_NOMEM)
#define HI_ERR_AI_BUF_EMPTY HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_BUF_EMPTY)
#define HI_ERR_AI_SYS_NOTREADY HI_DEF_ERR(HI_ID_AI, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)

#define HI_ERR_AO_INVALID_DEVID HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_AO_INVALID_CHNID HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_CHNID)
#define HI_ERR_AO_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_AO_NULL_PTR HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_AO_NOT_CONFIG HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_CONFIG)
#define HI_ERR_AO_NOT_SUPPORT HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_SUPPORT)
#define HI_ERR_AO_NOT_PERM HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_AO_BUF_FULL HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_BUF_FULL)
#define HI_ERR_AO_SYS_NOTREADY HI_DEF_ERR(HI_ID_AO, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)

#ifdef __cplusplus
}
#endif

#endif
