/* HDMI transmitter of the media platform: initialisation with an event
 * callback, the output device (open, attributes, infoframes, start, stop),
 * the sink's EDID, and the SoC's own CEC. On the host the sink is plugged
 * and unplugged from outside (simctl hdmi, platform/board/hdmisink.h); the
 * platform's HDMI event thread calls the callback on every change. */
#ifndef PLATFORM_MPI_HDMI_H
#define PLATFORM_MPI_HDMI_H

#include "hi_common_types.h"
#include "hi_media_errno.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HI_ERR_HDMI_NOT_INIT HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_SYS_NOTREADY)
#define HI_ERR_HDMI_INIT_ALREADY HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_EXIST)
#define HI_ERR_HDMI_INVALID_ID HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_INVALID_DEVID)
#define HI_ERR_HDMI_NULL_PTR HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_NULL_PTR)
#define HI_ERR_HDMI_ILLEGAL_PARAM HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM)
#define HI_ERR_HDMI_NOT_OPEN HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_UNEXIST)
#define HI_ERR_HDMI_NOT_PERM HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_NOT_PERM)
#define HI_ERR_HDMI_BUSY HI_DEF_ERR(HI_ID_HDMI, HI_ERR_LEVEL_ERROR, EN_ERR_BUSY)

typedef enum { HI_HDMI_ID_0 = 0, HI_HDMI_ID_BUTT } HI_HDMI_ID_E;

/* Events given to the callback on the platform's HDMI event thread. */
typedef enum hiHDMI_EVENT_TYPE_E {
    HI_HDMI_EVENT_HOTPLUG = 0x10, /* a sink was attached */
    HI_HDMI_EVENT_NO_PLUG = 0x11, /* the sink went away */
    HI_HDMI_EVENT_BUTT
} HI_HDMI_EVENT_TYPE_E;

typedef HI_VOID (*HI_HDMI_CALLBACK)(HI_HDMI_EVENT_TYPE_E enEvent, HI_VOID* pPrivateData);

/* How the transmitter treats a sink: as its EDID says, forced HDMI or forced DVI. */
typedef enum {
    HI_HDMI_FORCE_NULL = 0,
    HI_HDMI_FORCE_HDMI = 1,
    HI_HDMI_FORCE_DVI = 2,
    HI_HDMI_FORCE_BUTT
} HI_HDMI_FORCE_MODE_E;

typedef struct {
    HI_HDMI_CALLBACK pfnEventCallback;
    HI_VOID* pCallbackData; /* handed back to every call of the callback */
    HI_HDMI_FORCE_MODE_E enForceMode;
} HI_HDMI_INIT_PARA_S;

/* Video formats the transmitter can send. */
typedef enum {
    HI_HDMI_VIDEO_FMT_1080P_60 = 0,
    HI_HDMI_VIDEO_FMT_1080P_50 = 1,
    HI_HDMI_VIDEO_FMT_1080P_30 = 2,
    HI_HDMI_VIDEO_FMT_1080P_25 = 3,
    HI_HDMI_VIDEO_FMT_1080P_24 = 4,
    HI_HDMI_VIDEO_FMT_1080I_60 = 5,
    HI_HDMI_VIDEO_FMT_1080I_50 = 6,
    HI_HDMI_VIDEO_FMT_720P_60 = 7,
    HI_HDMI_VIDEO_FMT_720P_50 = 8,
    HI_HDMI_VIDEO_FMT_576P_50 = 9,
    HI_HDMI_VIDEO_FMT_480P_60 = 10,
    HI_HDMI_VIDEO_FMT_PAL = 11,
    HI_HDMI_VIDEO_FMT_PAL_N = 12,
    HI_HDMI_VIDEO_FMT_PAL_NC = 13,
    HI_HDMI_VIDEO_FMT_NTSC = 14,
    HI_HDMI_VIDEO_FMT_NTSC_J = 15,
    HI_HDMI_VIDEO_FMT_NTSC_PAL_M = 16,
    HI_HDMI_VIDEO_FMT_SECAM_SIN = 17,
    HI_HDMI_VIDEO_FMT_SECAM_COS = 18,
    HI_HDMI_VIDEO_FMT_861D_640X480_60 = 19,
    HI_HDMI_VIDEO_FMT_VESA_800X600_60 = 20,
    HI_HDMI_VIDEO_FMT_VESA_1024X768_60 = 21,
    HI_HDMI_VIDEO_FMT_VESA_1280X720_60 = 22,
    HI_HDMI_VIDEO_FMT_VESA_1280X800_60 = 23,
    HI_HDMI_VIDEO_FMT_VESA_1280X1024_60 = 24,
    HI_HDMI_VIDEO_FMT_VESA_1366X768_60 = 25,
    HI_HDMI_VIDEO_FMT_VESA_1440X900_60 = 26,
    HI_HDMI_VIDEO_FMT_VESA_1440X900_60_RB = 27,
    HI_HDMI_VIDEO_FMT_VESA_1600X900_60_RB = 28,
    HI_HDMI_VIDEO_FMT_VESA_1600X1200_60 = 29,
    HI_HDMI_VIDEO_FMT_VESA_1680X1050_60 = 30,
    HI_HDMI_VIDEO_FMT_VESA_1920X1080_60 = 31,
    HI_HDMI_VIDEO_FMT_VESA_1920X1200_60 = 32,
    HI_HDMI_VIDEO_FMT_VESA_2048X1152_60 = 33,
    HI_HDMI_VIDEO_FMT_VESA_CUSTOMER_DEFINE = 34,
    HI_HDMI_VIDEO_FMT_BUTT = 35,
} HI_HDMI_VIDEO_FMT_E;

/* Colour format of the picture on the link. */
typedef enum {
    HI_HDMI_VIDEO_MODE_RGB444 = 0,
    HI_HDMI_VIDEO_MODE_YCBCR422 = 1,
    HI_HDMI_VIDEO_MODE_YCBCR444 = 2,
    HI_HDMI_VIDEO_MODE_BUTT
} HI_HDMI_VIDEO_MODE_E;

#define HI_HDMI_DEEP_COLOR_OFF 255

typedef enum {
    HI_HDMI_SND_INTERFACE_I2S = 0,
    HI_HDMI_SND_INTERFACE_SPDIF = 1,
    HI_HDMI_SND_INTERFACE_BUTT
} HI_HDMI_SND_INTERFACE_E;

/* The output's settings, in the order the driver applies them. Sample rate
 * in Hz and bit depth in bits; the values one past the highest (192001, 33)
 * mean "not set" and are refused while audio is enabled. */
typedef struct {
    HI_BOOL bEnableHdmi;
    HI_BOOL bEnableVideo;
    HI_HDMI_VIDEO_FMT_E enVideoFmt;
    HI_HDMI_VIDEO_MODE_E enVidOutMode;
    HI_U32 u32DeepColorMode; /* HI_HDMI_DEEP_COLOR_OFF */
    HI_BOOL bxvYCCMode;
    HI_BOOL bEnableAudio;
    HI_HDMI_SND_INTERFACE_E enSoundIntf;
    HI_BOOL bIsMultiChannel;
    HI_U32 u32SampleRate;
    HI_U8 u8DownSampleParm;
    HI_U32 u32BitDepth;
    HI_U8 u8I2SCtlVbit;
    HI_BOOL bEnableAviInfoFrame;
    HI_BOOL bEnableAudInfoFrame;
    HI_BOOL bEnableSpdInfoFrame;
    HI_BOOL bEnableMpegInfoFrame;
    HI_BOOL bDebugFlag;
    HI_BOOL bHDCPEnable;
    HI_BOOL b3DEnable;
    HI_U32 u32Enc3DFormat;
} HI_HDMI_ATTR_S;

typedef enum {
    HI_INFOFRAME_TYPE_AVI = 0,
    HI_INFOFRAME_TYPE_SPD = 1,
    HI_INFOFRAME_TYPE_AUDIO = 2,
    HI_INFOFRAME_TYPE_MPEG = 3,
    HI_INFOFRAME_TYPE_BUTT
} HI_HDMI_INFOFRAME_TYPE_E;

/* Auxiliary video information sent to the sink with every frame. */
typedef struct {
    HI_HDMI_VIDEO_FMT_E enTimingMode;
    HI_HDMI_VIDEO_MODE_E enOutputType;
    HI_BOOL bActiveInfoPresent;
    HI_U32 enBarInfo;
    HI_U32 enScanInfo;
    HI_U32 enColorimetry; /* 2: BT.709 */
    HI_U32 enAspectRatio; /* 2: 16:9 */
    HI_U32 enActiveAspectRatio;
    HI_U32 enPictureScaling;
    HI_U32 enRGBQuantization;
    HI_BOOL bIsITContent;
    HI_U32 u32PixelRepetition;
    HI_U32 u32LineNEndofTopBar;
    HI_U32 u32LineNStartofBotBar;
    HI_U32 u32PixelNEndofLeftBar;
    HI_U32 u32PixelNStartofRightBar;
} HI_HDMI_AVI_INFOFRAME_S;

typedef struct {
    HI_U32 u32ChannelCount;
    HI_U32 enCodingType;
    HI_U32 u32SampleSize;
    HI_U32 u32SamplingFrequency;
    HI_U32 u32ChannelAlloc;
    HI_U32 u32LevelShift;
    HI_BOOL bDownmixInhibit;
} HI_HDMI_AUD_INFOFRAME_S;

typedef struct {
    HI_HDMI_INFOFRAME_TYPE_E enInfoFrameType;
    union {
        HI_HDMI_AVI_INFOFRAME_S stAVIInfoFrame;
        HI_HDMI_AUD_INFOFRAME_S stAUDInfoFrame;
    } unInfoFrame;
} HI_HDMI_INFOFRAME_S;

#define HI_HDMI_EDID_MAX 512

/* The sink's EDID as read over DDC; u8EdidValid is 1 when a sink answered. */
typedef struct {
    HI_U8 u8EdidValid;
    HI_U32 u32EdidLength;
    HI_U8 au8Edid[HI_HDMI_EDID_MAX];
} HI_HDMI_EDID_S;

/* The SoC's CEC: our addresses once it is enabled. */
typedef struct {
    HI_BOOL bEnable;
    HI_U8 au8PhysicalAddr[4]; /* a.b.c.d */
    HI_U8 u8LogicalAddr;      /* 4: playback device 1 */
} HI_HDMI_CEC_STATUS_S;

typedef struct {
    HI_U8 u8SrcAddr;
    HI_U8 u8DstAddr; /* 0 TV, 15 broadcast */
    HI_U8 u8Opcode;
    HI_U8 u8OperandCount; /* at most 15 */
    HI_U8 au8Operands[15];
} HI_HDMI_CEC_CMD_S;

HI_S32 HI_MPI_HDMI_Init(const HI_HDMI_INIT_PARA_S* pstInitPara);
HI_S32 HI_MPI_HDMI_DeInit(HI_VOID);
HI_S32 HI_MPI_HDMI_Open(HI_HDMI_ID_E enHdmi);
HI_S32 HI_MPI_HDMI_Close(HI_HDMI_ID_E enHdmi);
HI_S32 HI_MPI_HDMI_Start(HI_HDMI_ID_E enHdmi);
HI_S32 HI_MPI_HDMI_Stop(HI_HDMI_ID_E enHdmi);
HI_S32 HI_MPI_HDMI_GetAttr(HI_HDMI_ID_E enHdmi, HI_HDMI_ATTR_S* pstAttr);
HI_S32 HI_MPI_HDMI_SetAttr(HI_HDMI_ID_E enHdmi, const HI_HDMI_ATTR_S* pstAttr);
HI_S32 HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_E enHdmi, HI_HDMI_INFOFRAME_TYPE_E enType, HI_HDMI_INFOFRAME_S* pstFrame);
HI_S32 HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_E enHdmi, const HI_HDMI_INFOFRAME_S* pstFrame);
/* Reads the EDID from the sink now (not a cached copy). No sink: success
 * with u8EdidValid 0. */
HI_S32 HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_E enHdmi, HI_HDMI_EDID_S* pstEdid);
HI_S32 HI_MPI_HDMI_CEC_Enable(HI_HDMI_ID_E enHdmi);
HI_S32 HI_MPI_HDMI_CEC_GetStatus(HI_HDMI_ID_E enHdmi, HI_HDMI_CEC_STATUS_S* pstStatus);
HI_S32 HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_E enHdmi, const HI_HDMI_CEC_CMD_S* pstCmd);

#ifdef __cplusplus
}
#endif

#endif
