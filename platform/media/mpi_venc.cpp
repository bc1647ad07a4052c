// Entry points of the video encoder: each call is checked against the
// failure injector (keys "venc grp G" for group calls, "venc C" for
// channel calls), done under the platform lock and journaled. GetStream
// waits for a frame without the platform lock.
#include "mpi_venc.h"

#include <cstdio>
#include <string>

#include "mediaplatform.h"
#include "mediavenc.h"
#include "videocall.h"

namespace {
// Forwards the encoder calls to CMediaVenc, which manages groups and channels; RegisterChn ties a
// channel to a group. Ordinary calls go through CallWhenReady, directly or by way of ChnCall.
// GetStream and GetFd do the steps by hand: the first because its work must run without the lock,
// the second because its good result is a number rather than HI_SUCCESS.
std::string GrpKey(VENC_GRP i_s32Grp)
{
    return "venc grp " + std::to_string(i_s32Grp);
}

// Without the "grp" of the group key, so channel 0 ("venc 0") and group 0 ("venc grp 0") can be
// made to fail separately.
std::string ChnKey(VENC_CHN i_s32Chn)
{
    return "venc " + std::to_string(i_s32Chn);
}

// Describes the attributes for the journal, with a leading blank because it is appended right
// after the channel number. The payload type decides which member of stVeAttr is read: MJPEG has
// its own, and the other types are read through stAttrH264e, the only branch that shows a profile.
std::string AttrText(const VENC_CHN_ATTR_S* i_pstAttr)
{
    if (i_pstAttr == nullptr)
        return " (null)";
    char szText[160];
    const VENC_ATTR_S& stVe = i_pstAttr->stVeAttr;
    if (stVe.enType == PT_MJPEG)
        snprintf(szText, sizeof(szText), " mjpeg %ux%u buf %u", stVe.stAttrMjpeg.u32PicWidth,
                 stVe.stAttrMjpeg.u32PicHeight, stVe.stAttrMjpeg.u32BufSize);
    else
        snprintf(szText, sizeof(szText), " type %d %ux%u buf %u profile %u", static_cast<int>(stVe.enType),
                 stVe.stAttrH264e.u32PicWidth, stVe.stAttrH264e.u32PicHeight, stVe.stAttrH264e.u32BufSize,
                 stVe.stAttrH264e.u32Profile);
    return std::string(szText) + " rc " + std::to_string(static_cast<int>(i_pstAttr->stRcAttr.enRcMode));
}

CMediaVenc& Venc()
{
    return CMediaVenc::Instance();
}

// Adds the channel number after i_strWhat, as in "VENC start 2", and uses the channel key. Calls
// with text after the number, or with a group, go to CallWhenReady themselves.
HI_S32 ChnCall(const char* i_pszCall, const std::string& i_strWhat, VENC_CHN i_s32Chn,
               const std::function<HI_S32()>& i_fnWork)
{
    return CallWhenReady(HI_ERR_VENC_SYS_NOTREADY, i_pszCall, "VENC " + i_strWhat + " " + std::to_string(i_s32Chn),
                         i_fnWork, ChnKey(i_s32Chn));
}
} // namespace

HI_S32 HI_MPI_VENC_CreateGroup(VENC_GRP VeGroup)
{
    return CallWhenReady(
        HI_ERR_VENC_SYS_NOTREADY, "HI_MPI_VENC_CreateGroup", "VENC create grp " + std::to_string(VeGroup),
        [&] { return Venc().CreateGroup(VeGroup); }, GrpKey(VeGroup));
}

HI_S32 HI_MPI_VENC_DestroyGroup(VENC_GRP VeGroup)
{
    return CallWhenReady(
        HI_ERR_VENC_SYS_NOTREADY, "HI_MPI_VENC_DestroyGroup", "VENC destroy grp " + std::to_string(VeGroup),
        [&] { return Venc().DestroyGroup(VeGroup); }, GrpKey(VeGroup));
}

HI_S32 HI_MPI_VENC_CreateChn(VENC_CHN VeChn, const VENC_CHN_ATTR_S* pstAttr)
{
    return CallWhenReady(
        HI_ERR_VENC_SYS_NOTREADY, "HI_MPI_VENC_CreateChn", "VENC create " + std::to_string(VeChn) + AttrText(pstAttr),
        [&] { return Venc().CreateChn(VeChn, pstAttr); }, ChnKey(VeChn));
}

HI_S32 HI_MPI_VENC_DestroyChn(VENC_CHN VeChn)
{
    return ChnCall("HI_MPI_VENC_DestroyChn", "destroy", VeChn, [&] { return Venc().DestroyChn(VeChn); });
}

HI_S32 HI_MPI_VENC_GetChnAttr(VENC_CHN VeChn, VENC_CHN_ATTR_S* pstAttr)
{
    return ChnCall("HI_MPI_VENC_GetChnAttr", "get attr", VeChn, [&] { return Venc().GetChnAttr(VeChn, pstAttr); });
}

// Takes the group first, but journals the channel first, as "VENC register 1 grp 0". Both numbers
// are involved, yet the injector key is the channel's.
HI_S32 HI_MPI_VENC_RegisterChn(VENC_GRP VeGroup, VENC_CHN VeChn)
{
    return CallWhenReady(
        HI_ERR_VENC_SYS_NOTREADY, "HI_MPI_VENC_RegisterChn",
        "VENC register " + std::to_string(VeChn) + " grp " + std::to_string(VeGroup),
        [&] { return Venc().RegisterChn(VeGroup, VeChn); }, ChnKey(VeChn));
}

HI_S32 HI_MPI_VENC_UnRegisterChn(VENC_CHN VeChn)
{
    return ChnCall("HI_MPI_VENC_UnRegisterChn", "unregister", VeChn, [&] { return Venc().UnRegisterChn(VeChn); });
}

HI_S32 HI_MPI_VENC_StartRecvPic(VENC_CHN VeChn)
{
    return ChnCall("HI_MPI_VENC_StartRecvPic", "start", VeChn, [&] { return Venc().StartRecvPic(VeChn); });
}

HI_S32 HI_MPI_VENC_StopRecvPic(VENC_CHN VeChn)
{
    return ChnCall("HI_MPI_VENC_StopRecvPic", "stop", VeChn, [&] { return Venc().StopRecvPic(VeChn); });
}

HI_S32 HI_MPI_VENC_Query(VENC_CHN VeChn, VENC_CHN_STAT_S* pstStat)
{
    return ChnCall("HI_MPI_VENC_Query", "query", VeChn, [&] { return Venc().Query(VeChn, pstStat); });
}

HI_S32 HI_MPI_VENC_GetStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream, HI_BOOL bBlock)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_VENC_GetStream", ChnKey(VeChn));
    if (s32Ret == HI_SUCCESS) {
        {
            // Held just for the state check and dropped before the wait; otherwise a reader
            // waiting for a frame would block the locked calls of other threads, StartRecvPic
            // included.
            std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
            if (!CMediaSys::Instance().IsInit())
                s32Ret = HI_ERR_VENC_SYS_NOTREADY;
        }
        if (s32Ret == HI_SUCCESS)
            s32Ret = Venc().GetStream(VeChn, pstStream, bBlock == HI_TRUE);
    }
    std::string strEntry = "VENC get stream " + std::to_string(VeChn);
    // The stream is read only after success, so the work must not report success for a null
    // pstStream. Unlike the decoder's SendStream, good results are journaled here too, for example
    // "VENC get stream 0 seq 7 packs 1".
    if (s32Ret == HI_SUCCESS)
        strEntry += " seq " + std::to_string(pstStream->u32Seq) + " packs " + std::to_string(pstStream->u32PackCount);
    // Locked again for the journal, after the wait is over.
    std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
    return objMedia.Record(strEntry, s32Ret);
}

HI_S32 HI_MPI_VENC_ReleaseStream(VENC_CHN VeChn, VENC_STREAM_S* pstStream)
{
    std::string strWhat = "release stream";
    // The sequence number lets an entry be matched with the "get stream" that handed the stream
    // out: "VENC release stream seq 7 of 0" gives back sequence 7 of channel 0.
    if (pstStream != nullptr)
        strWhat += " seq " + std::to_string(pstStream->u32Seq) + " of";
    return ChnCall("HI_MPI_VENC_ReleaseStream", strWhat, VeChn, [&] { return Venc().ReleaseStream(VeChn, pstStream); });
}

// A descriptor is not an error code: journaled as "VENC get fd C = N".
HI_S32 HI_MPI_VENC_GetFd(VENC_CHN VeChn)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // One hold spans the ready check, the lookup and the journal entry.
    std::lock_guard<std::recursive_mutex> objGuard(objMedia.Mutex());
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_VENC_GetFd", ChnKey(VeChn));
    if (s32Ret == HI_SUCCESS)
        s32Ret = CMediaSys::Instance().IsInit() ? Venc().GetFd(VeChn) : HI_ERR_VENC_SYS_NOTREADY;
    std::string strEntry = "VENC get fd " + std::to_string(VeChn);
    // Descriptors and errors share one return value and are told apart by sign, with 0 counting as
    // a descriptor. An injected error has to be negative as well, or it would be returned as a
    // descriptor.
    if (s32Ret >= 0) {
        // The result of Record is dropped on purpose: the caller needs the descriptor, not
        // HI_SUCCESS.
        objMedia.Record(strEntry + " = " + std::to_string(s32Ret), HI_SUCCESS);
        return s32Ret;
    }
    return objMedia.Record(strEntry, s32Ret);
}

HI_S32 HI_MPI_VENC_RequestIDR(VENC_CHN VeChn)
{
    return ChnCall("HI_MPI_VENC_RequestIDR", "request idr", VeChn, [&] { return Venc().RequestIDR(VeChn); });
}
