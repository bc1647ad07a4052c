// Entry points of the video decoder: each call is checked against the
// failure injector (key "vdec C"), done under the platform lock and
// journaled. SendStream runs without the platform lock (a blocking send
// waits for room) and journals only its failures, so feeding a channel for
// a long time does not crowd the journal.
#include "mpi_vdec.h"

#include <cstdio>
#include <string>

#include "mediaplatform.h"
#include "mediavdec.h"
#include "videocall.h"

namespace {
// Forwards the decoder calls to CMediaVdec. Apart from SendStream they go through CallWhenReady,
// which takes the error for a system that isn't ready, the journal text, the work and the injector
// key; ChnCall fills in the parts that channel calls share. SendStream does the same steps by
// hand, so that it can let go of the lock before the work.
std::string ChnKey(VDEC_CHN i_s32Chn)
{
    return "vdec " + std::to_string(i_s32Chn);
}

CMediaVdec& Vdec()
{
    return CMediaVdec::Instance();
}

// The channel number is added after i_strWhat, so the text has to read well in front of it:
// "destroy" for channel 3 becomes "VDEC destroy 3". Callers that put values into the text end it
// with "of" to keep the last value apart from the channel.
HI_S32 ChnCall(const char* i_pszCall, const std::string& i_strWhat, VDEC_CHN i_s32Chn,
               const std::function<HI_S32()>& i_fnWork)
{
    return CallWhenReady(HI_ERR_VDEC_SYS_NOTREADY, i_pszCall, "VDEC " + i_strWhat + " " + std::to_string(i_s32Chn),
                         i_fnWork, ChnKey(i_s32Chn));
}
} // namespace

// Calls CallWhenReady directly because the attributes follow the channel number in the entry,
// where ChnCall would put the number last.
HI_S32 HI_MPI_VDEC_CreateChn(VDEC_CHN VdChn, const VDEC_CHN_ATTR_S* pstAttr)
{
    std::string strAttr;
    if (pstAttr != nullptr) {
        // Large enough for the widest 32-bit values: 39 fixed characters, three signed numbers of
        // up to 11 and five unsigned of up to 10 make 122, plus the terminator.
        char szText[160];
        snprintf(szText, sizeof(szText), " type %d buf %u prio %u %ux%u ref %u mode %d bframes %d",
                 static_cast<int>(pstAttr->enType), pstAttr->u32BufSize, pstAttr->u32Priority, pstAttr->u32PicWidth,
                 pstAttr->u32PicHeight, pstAttr->stVdecVideoAttr.u32RefFrameNum,
                 static_cast<int>(pstAttr->stVdecVideoAttr.enMode), pstAttr->stVdecVideoAttr.s32SupportBFrame);
        strAttr = szText;
    }
    return CallWhenReady(
        HI_ERR_VDEC_SYS_NOTREADY, "HI_MPI_VDEC_CreateChn", "VDEC create " + std::to_string(VdChn) + strAttr,
        [&] { return Vdec().CreateChn(VdChn, pstAttr); }, ChnKey(VdChn));
}

HI_S32 HI_MPI_VDEC_DestroyChn(VDEC_CHN VdChn)
{
    return ChnCall("HI_MPI_VDEC_DestroyChn", "destroy", VdChn, [&] { return Vdec().DestroyChn(VdChn); });
}

HI_S32 HI_MPI_VDEC_GetChnAttr(VDEC_CHN VdChn, VDEC_CHN_ATTR_S* pstAttr)
{
    return ChnCall("HI_MPI_VDEC_GetChnAttr", "get attr", VdChn, [&] { return Vdec().GetChnAttr(VdChn, pstAttr); });
}

HI_S32 HI_MPI_VDEC_SetChnPrevMode(VDEC_CHN VdChn, VIDEO_DISPLAY_MODE_E enMode)
{
    // The mode comes before the channel: "VDEC preview 1 0" is mode 1 on channel 0.
    return ChnCall("HI_MPI_VDEC_SetChnPrevMode", "preview " + std::to_string(static_cast<int>(enMode)), VdChn,
                   [&] { return Vdec().SetChnPrevMode(VdChn, enMode); });
}

HI_S32 HI_MPI_VDEC_GetChnParam(VDEC_CHN VdChn, VDEC_CHN_PARAM_S* pstParam)
{
    return ChnCall("HI_MPI_VDEC_GetChnParam", "get param", VdChn, [&] { return Vdec().GetChnParam(VdChn, pstParam); });
}

HI_S32 HI_MPI_VDEC_SetChnParam(VDEC_CHN VdChn, const VDEC_CHN_PARAM_S* pstParam)
{
    std::string strWhat = "param";
    // With a display count of 2 on channel 3 the entry reads "VDEC param display 2 of 3"; for a
    // null pointer it is just "VDEC param 3", and the work still gets the null.
    if (pstParam != nullptr)
        strWhat += " display " + std::to_string(pstParam->s32DisplayFrameNum) + " of";
    return ChnCall("HI_MPI_VDEC_SetChnParam", strWhat, VdChn, [&] { return Vdec().SetChnParam(VdChn, pstParam); });
}

HI_S32 HI_MPI_VDEC_GetPrtclParam(VDEC_CHN VdChn, VDEC_PRTCL_PARAM_S* pstParam)
{
    return ChnCall("HI_MPI_VDEC_GetPrtclParam", "get protocol", VdChn,
                   [&] { return Vdec().GetPrtclParam(VdChn, pstParam); });
}

HI_S32 HI_MPI_VDEC_SetPrtclParam(VDEC_CHN VdChn, const VDEC_PRTCL_PARAM_S* pstParam)
{
    std::string strWhat = "protocol";
    if (pstParam != nullptr)
        strWhat += " slices " + std::to_string(pstParam->s32MaxSliceNum) + " sps " +
                   std::to_string(pstParam->s32MaxSpsNum) + " pps " + std::to_string(pstParam->s32MaxPpsNum) + " of";
    return ChnCall("HI_MPI_VDEC_SetPrtclParam", strWhat, VdChn, [&] { return Vdec().SetPrtclParam(VdChn, pstParam); });
}

HI_S32 HI_MPI_VDEC_StartRecvStream(VDEC_CHN VdChn)
{
    return ChnCall("HI_MPI_VDEC_StartRecvStream", "start", VdChn, [&] { return Vdec().StartRecvStream(VdChn); });
}

HI_S32 HI_MPI_VDEC_StopRecvStream(VDEC_CHN VdChn)
{
    return ChnCall("HI_MPI_VDEC_StopRecvStream", "stop", VdChn, [&] { return Vdec().StopRecvStream(VdChn); });
}

HI_S32 HI_MPI_VDEC_ResetChn(VDEC_CHN VdChn)
{
    return ChnCall("HI_MPI_VDEC_ResetChn", "reset", VdChn, [&] { return Vdec().ResetChn(VdChn); });
}

// An injected error comes before the ready check, and either one keeps the stream from reaching
// the decoder.
HI_S32 HI_MPI_VDEC_SendStream(VDEC_CHN VdChn, const VDEC_STREAM_S* pstStream, HI_BOOL bBlock)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_VDEC_SendStream", ChnKey(VdChn));
    if (s32Ret == HI_SUCCESS) {
        {
            // The lock covers only this look at the state. It must be released before the send: a
            // blocking send that held it would stop other threads from making the locked calls,
            // among them those that stop or reset the channel.
            std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
            if (!CMediaSys::Instance().IsInit())
                s32Ret = HI_ERR_VDEC_SYS_NOTREADY;
        }
        if (s32Ret == HI_SUCCESS)
            s32Ret = Vdec().SendStream(VdChn, pstStream, bBlock == HI_TRUE);
    }
    if (s32Ret != HI_SUCCESS) {
        // The lock is taken again because the first hold ended before the send.
        std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
        objMedia.Record("VDEC send " + std::to_string(VdChn), s32Ret);
    }
    return s32Ret;
}
