// Entry points of the audio output devices: each call is checked against
// the failure injector, done under the platform lock (a blocking send waits
// outside it) and journaled. Fault keys: "ao <dev>" for device calls,
// "ao <dev>:<chn>" for channel calls.
#include "mpi_ao.h"

#include <string>

#include "mediaao.h"
#include "mediaplatform.h"

namespace {
// Fault key of a device-level call: device 0 gives "ao 0", distinct from the input side's "ai 0".
std::string DevKey(AUDIO_DEV i_s32Dev)
{
    return "ao " + std::to_string(i_s32Dev);
}

// Device and channel as one text, "0:1" for device 0, channel 1; shared by journal entries and
// channel fault keys.
std::string ChnText(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    return std::to_string(i_s32Dev) + ":" + std::to_string(i_s32Chn);
}

CMediaAo& Ao()
{
    return CMediaAo::Instance();
}

// A channel call with the usual journal entry "AO <what> <dev>:<chn>".
HI_S32 ChnCall(const char* i_pszCall, const char* i_pszWhat, AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn,
               const std::function<HI_S32()>& i_fnWork)
{
    // Built once and used twice: with "enable chn" on device 0, channel 1 the entry is "AO enable
    // chn 0:1" and the fault key "ao 0:1".
    std::string strChn = ChnText(i_s32Dev, i_s32Chn);
    // The first piece has to be a std::string, because two plain character pointers cannot be
    // joined with +.
    return CMediaPlatform::Instance().Call(i_pszCall, std::string("AO ") + i_pszWhat + " " + strChn, i_fnWork,
                                           "ao " + strChn);
}
} // namespace

HI_S32 HI_MPI_AO_SetPubAttr(AUDIO_DEV AudioDevId, const AIO_ATTR_S* pstAttr)
{
    // Null attributes are journaled as "(null)" without being read, and the pointer still goes to
    // SetPubAttr for the result.
    std::string strEntry = "AO attr " + std::to_string(AudioDevId) + " " + (pstAttr ? AioAttrText(*pstAttr) : "(null)");
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AO_SetPubAttr", strEntry, [&] { return Ao().SetPubAttr(AudioDevId, pstAttr); }, DevKey(AudioDevId));
}

HI_S32 HI_MPI_AO_GetPubAttr(AUDIO_DEV AudioDevId, AIO_ATTR_S* pstAttr)
{
    // Just the device is journaled; the attributes read back do not appear in the entry.
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AO_GetPubAttr", "AO get attr " + std::to_string(AudioDevId),
        [&] { return Ao().GetPubAttr(AudioDevId, pstAttr); }, DevKey(AudioDevId));
}

HI_S32 HI_MPI_AO_Enable(AUDIO_DEV AudioDevId)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AO_Enable", "AO enable " + std::to_string(AudioDevId), [&] { return Ao().Enable(AudioDevId); },
        DevKey(AudioDevId));
}

HI_S32 HI_MPI_AO_Disable(AUDIO_DEV AudioDevId)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_AO_Disable", "AO disable " + std::to_string(AudioDevId), [&] { return Ao().Disable(AudioDevId); },
        DevKey(AudioDevId));
}

HI_S32 HI_MPI_AO_EnableChn(AUDIO_DEV AudioDevId, AO_CHN AoChn)
{
    // The first text is the call name for the fault check, the second the wording for the journal.
    // The work captures the parameters by reference, so it must not be kept beyond this call.
    return ChnCall("HI_MPI_AO_EnableChn", "enable chn", AudioDevId, AoChn,
                   [&] { return Ao().EnableChn(AudioDevId, AoChn); });
}

HI_S32 HI_MPI_AO_DisableChn(AUDIO_DEV AudioDevId, AO_CHN AoChn)
{
    return ChnCall("HI_MPI_AO_DisableChn", "disable chn", AudioDevId, AoChn,
                   [&] { return Ao().DisableChn(AudioDevId, AoChn); });
}

// Does not use ChnCall, which would hold the platform lock during the work: a blocking send would
// then keep out other threads, including one that wants to clear or resume the channel.
HI_S32 HI_MPI_AO_SendFrame(AUDIO_DEV AudioDevId, AO_CHN AoChn, const AUDIO_FRAME_S* pstData, HI_BOOL bBlock)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    std::string strChn = ChnText(AudioDevId, AoChn);
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_AO_SendFrame", "ao " + strChn);
    // An injected fault skips the send, so no data reaches the channel. Only the exact value
    // HI_TRUE makes the send block.
    if (s32Ret == HI_SUCCESS)
        s32Ret = Ao().SendFrame(AudioDevId, AoChn, pstData, bBlock == HI_TRUE);
    std::string strEntry = "AO send " + strChn;
    // The length is read after the send, so the caller's frame must stay valid until this function
    // returns. A frame of 640 gives "AO send 0:1 640"; a null frame leaves the length out.
    if (pstData != nullptr)
        strEntry += " " + std::to_string(pstData->u32Len);
    // Sends from several threads are journaled in the order they finish, which may differ from the
    // order they began.
    return objMedia.Record(strEntry, s32Ret);
}

HI_S32 HI_MPI_AO_ClearChnBuf(AUDIO_DEV AudioDevId, AO_CHN AoChn)
{
    return ChnCall("HI_MPI_AO_ClearChnBuf", "clear", AudioDevId, AoChn,
                   [&] { return Ao().ClearChnBuf(AudioDevId, AoChn); });
}

HI_S32 HI_MPI_AO_PauseChn(AUDIO_DEV AudioDevId, AO_CHN AoChn)
{
    return ChnCall("HI_MPI_AO_PauseChn", "pause", AudioDevId, AoChn, [&] { return Ao().PauseChn(AudioDevId, AoChn); });
}

HI_S32 HI_MPI_AO_ResumeChn(AUDIO_DEV AudioDevId, AO_CHN AoChn)
{
    return ChnCall("HI_MPI_AO_ResumeChn", "resume", AudioDevId, AoChn,
                   [&] { return Ao().ResumeChn(AudioDevId, AoChn); });
}

HI_S32 HI_MPI_AO_QueryChnStat(AUDIO_DEV AudioDevId, AO_CHN AoChn, AO_CHN_STATE_S* pstStatus)
{
    // Journaled like the calls that change something, but without the state values that were read.
    return ChnCall("HI_MPI_AO_QueryChnStat", "query", AudioDevId, AoChn,
                   [&] { return Ao().QueryChnStat(AudioDevId, AoChn, pstStatus); });
}
