// Entry points of the audio input devices: each call is checked against the
// failure injector, done under the platform lock (a blocking get waits
// outside it) and journaled. Fault keys: "ai <dev>" for device calls,
// "ai <dev>:<chn>" for channel calls.
#include "mpi_ai.h"

#include <string>

#include "mediaai.h"
#include "mediaplatform.h"

namespace {
// Fault key of a device-level call: device 0 gives "ai 0". A channel call on the same device has
// the separate key "ai 0:0", so the two kinds can be told apart.
std::string DevKey(AUDIO_DEV i_s32Dev)
{
    return "ai " + std::to_string(i_s32Dev);
}

// Device and channel as one text: device 0, channel 1 gives "0:1". The channel calls put it both
// in the journal entry and, after "ai ", in the fault key, so both name the channel alike.
std::string ChnText(AUDIO_DEV i_s32Dev, AI_CHN i_s32Chn)
{
    return std::to_string(i_s32Dev) + ":" + std::to_string(i_s32Chn);
}

CMediaAi& Ai()
{
    return CMediaAi::Instance();
}
} // namespace

HI_S32 HI_MPI_AI_SetPubAttr(AUDIO_DEV AudioDevId, const AIO_ATTR_S* pstAttr)
{
    // The entry is built before the call runs, so a null pointer has to be caught here: it is
    // journaled as "(null)" and still handed on to SetPubAttr, which decides the result.
    std::string strEntry = "AI attr " + std::to_string(AudioDevId) + " " + (pstAttr ? AioAttrText(*pstAttr) : "(null)");
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_SetPubAttr", strEntry, [&] { return Ai().SetPubAttr(AudioDevId, pstAttr); }, DevKey(AudioDevId));
}

HI_S32 HI_MPI_AI_GetPubAttr(AUDIO_DEV AudioDevId, AIO_ATTR_S* pstAttr)
{
    // The entry names just the device, since the attributes are not known until the work has run.
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_GetPubAttr", "AI get attr " + std::to_string(AudioDevId),
        [&] { return Ai().GetPubAttr(AudioDevId, pstAttr); }, DevKey(AudioDevId));
}

HI_S32 HI_MPI_AI_Enable(AUDIO_DEV AudioDevId)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_Enable", "AI enable " + std::to_string(AudioDevId), [&] { return Ai().Enable(AudioDevId); },
        DevKey(AudioDevId));
}

HI_S32 HI_MPI_AI_Disable(AUDIO_DEV AudioDevId)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_Disable", "AI disable " + std::to_string(AudioDevId), [&] { return Ai().Disable(AudioDevId); },
        DevKey(AudioDevId));
}

HI_S32 HI_MPI_AI_EnableChn(AUDIO_DEV AudioDevId, AI_CHN AiChn)
{
    std::string strChn = ChnText(AudioDevId, AiChn);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_EnableChn", "AI enable chn " + strChn, [&] { return Ai().EnableChn(AudioDevId, AiChn); },
        "ai " + strChn);
}

HI_S32 HI_MPI_AI_DisableChn(AUDIO_DEV AudioDevId, AI_CHN AiChn)
{
    std::string strChn = ChnText(AudioDevId, AiChn);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_DisableChn", "AI disable chn " + strChn, [&] { return Ai().DisableChn(AudioDevId, AiChn); },
        "ai " + strChn);
}

HI_S32 HI_MPI_AI_GetChnParam(AUDIO_DEV AudioDevId, AI_CHN AiChn, AI_CHN_PARAM_S* pstChnParam)
{
    std::string strChn = ChnText(AudioDevId, AiChn);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_GetChnParam", "AI get param " + strChn,
        [&] { return Ai().GetChnParam(AudioDevId, AiChn, pstChnParam); }, "ai " + strChn);
}

HI_S32 HI_MPI_AI_SetChnParam(AUDIO_DEV AudioDevId, AI_CHN AiChn, const AI_CHN_PARAM_S* pstChnParam)
{
    std::string strChn = ChnText(AudioDevId, AiChn);
    std::string strEntry = "AI set param " + strChn;
    // The depth is added only when there is a parameter block to read, as in "AI set param 0:1
    // depth 4"; with null the entry stays short.
    if (pstChnParam != nullptr)
        strEntry += " depth " + std::to_string(pstChnParam->u32UsrFrmDepth);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_SetChnParam", strEntry, [&] { return Ai().SetChnParam(AudioDevId, AiChn, pstChnParam); },
        "ai " + strChn);
}

// Returns a descriptor instead of a plain status, so it does the steps of a call itself and
// journals success by the sign of the result.
HI_S32 HI_MPI_AI_GetFd(AUDIO_DEV AudioDevId, AI_CHN AiChn)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // Held to the end of the function, so the fault check, the lookup and the journal entry form
    // one step.
    std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
    std::string strChn = ChnText(AudioDevId, AiChn);
    HI_S32 s32Fd = objMedia.Injected("HI_MPI_AI_GetFd", "ai " + strChn);
    // The variable first holds the injector's status and is overwritten by the descriptor only
    // when no fault is set; an injected code is returned to the caller in its place.
    if (s32Fd == HI_SUCCESS)
        s32Fd = Ai().GetFd(AudioDevId, AiChn);
    // A positive descriptor such as 37 is a success, which a comparison with HI_SUCCESS would
    // report as a failure.
    objMedia.RecordOutcome("AI get fd " + strChn, s32Fd >= 0);
    return s32Fd;
}

// Takes no lock here, unlike the descriptor call above: holding it through a blocking get would
// stop other threads at every entry point that needs it.
HI_S32 HI_MPI_AI_GetFrame(AUDIO_DEV AudioDevId, AI_CHN AiChn, AUDIO_FRAME_S* pstFrm, AEC_FRAME_S* pstAecFrm,
                          HI_BOOL bBlock)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    std::string strChn = ChnText(AudioDevId, AiChn);
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_AI_GetFrame", "ai " + strChn);
    // Only the exact value HI_TRUE asks for a blocking get; other values do not wait.
    if (s32Ret == HI_SUCCESS)
        s32Ret = Ai().GetFrame(AudioDevId, AiChn, pstFrm, bBlock == HI_TRUE);
    // No echo frame is delivered, so an optional one is marked invalid after a successful get. On
    // failure it is left untouched.
    if (s32Ret == HI_SUCCESS && pstAecFrm != nullptr)
        pstAecFrm->bValid = HI_FALSE;
    // Journaled once the get has ended, so entries stand in order of completion, not of the calls'
    // start.
    return objMedia.Record("AI get frame " + strChn, s32Ret);
}

// The echo frame is ignored, because the get never fills one and there is nothing to give back.
HI_S32 HI_MPI_AI_ReleaseFrame(AUDIO_DEV AudioDevId, AI_CHN AiChn, const AUDIO_FRAME_S* pstFrm,
                              const AEC_FRAME_S* /*pstAecFrm*/)
{
    std::string strChn = ChnText(AudioDevId, AiChn);
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AI_ReleaseFrame", "AI release frame " + strChn,
        [&] { return Ai().ReleaseFrame(AudioDevId, AiChn, pstFrm); }, "ai " + strChn);
}
