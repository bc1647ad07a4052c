/* Audio output devices: a device is configured, enabled, then its channels;
 * each enabled channel plays its queued frames in real time. */
#ifndef PLATFORM_MPI_AO_H
#define PLATFORM_MPI_AO_H

#include "hi_audio_types.h"

#ifdef __cplusplus
extern "C" {
#endif

HI_S32 HI_MPI_AO_SetPubAttr(AUDIO_DEV AudioDevId, const AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AO_GetPubAttr(AUDIO_DEV AudioDevId, AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AO_Enable(AUDIO_DEV AudioDevId);
/* Also disables the device's channels, dropping what they queued. */
HI_S32 HI_MPI_AO_Disable(AUDIO_DEV AudioDevId);
HI_S32 HI_MPI_AO_EnableChn(AUDIO_DEV AudioDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_DisableChn(AUDIO_DEV AudioDevId, AO_CHN AoChn);
/* Queues a copy of the frame. Without bBlock a full queue refuses it at
 * once (HI_ERR_AO_BUF_FULL). */
HI_S32 HI_MPI_AO_SendFrame(AUDIO_DEV AudioDevId, AO_CHN AoChn, const AUDIO_FRAME_S* pstData, HI_BOOL bBlock);
HI_S32 HI_MPI_AO_ClearChnBuf(AUDIO_DEV AudioDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_PauseChn(AUDIO_DEV AudioDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_ResumeChn(AUDIO_DEV AudioDevId, AO_CHN AoChn);
HI_S32 HI_MPI_AO_QueryChnStat(AUDIO_DEV AudioDevId, AO_CHN AoChn, AO_CHN_STATE_S* pstStatus);

#ifdef __cplusplus
}
#endif

#endif
