/* Audio input devices: a device is configured, enabled, then its channels;
 * each enabled channel delivers frames in real time. */
#ifndef PLATFORM_MPI_AI_H
#define PLATFORM_MPI_AI_H

#include "hi_audio_types.h"

#ifdef __cplusplus
extern "C" {
#endif

HI_S32 HI_MPI_AI_SetPubAttr(AUDIO_DEV AudioDevId, const AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AI_GetPubAttr(AUDIO_DEV AudioDevId, AIO_ATTR_S* pstAttr);
HI_S32 HI_MPI_AI_Enable(AUDIO_DEV AudioDevId);
/* Also disables the device's channels. */
HI_S32 HI_MPI_AI_Disable(AUDIO_DEV AudioDevId);
HI_S32 HI_MPI_AI_EnableChn(AUDIO_DEV AudioDevId, AI_CHN AiChn);
HI_S32 HI_MPI_AI_DisableChn(AUDIO_DEV AudioDevId, AI_CHN AiChn);
HI_S32 HI_MPI_AI_GetChnParam(AUDIO_DEV AudioDevId, AI_CHN AiChn, AI_CHN_PARAM_S* pstChnParam);
HI_S32 HI_MPI_AI_SetChnParam(AUDIO_DEV AudioDevId, AI_CHN AiChn, const AI_CHN_PARAM_S* pstChnParam);
/* Descriptor readable exactly while a frame waits for the program. */
HI_S32 HI_MPI_AI_GetFd(AUDIO_DEV AudioDevId, AI_CHN AiChn);
/* Without bBlock, returns at once (buffer empty) when no frame waits. The
 * frame stays the program's until ReleaseFrame. pstAecFrm may be null. */
HI_S32 HI_MPI_AI_GetFrame(AUDIO_DEV AudioDevId, AI_CHN AiChn, AUDIO_FRAME_S* pstFrm, AEC_FRAME_S* pstAecFrm,
                          HI_BOOL bBlock);
HI_S32 HI_MPI_AI_ReleaseFrame(AUDIO_DEV AudioDevId, AI_CHN AiChn, const AUDIO_FRAME_S* pstFrm,
                              const AEC_FRAME_S* pstAecFrm);

#ifdef __cplusplus
}
#endif

#endif
