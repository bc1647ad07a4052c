// Entry points of the outputs: each call is checked against the failure
// injector (keys "vo dev D" for device calls, "vo D:C" for channel calls),
// done under the platform lock and journaled.
#include "mpi_vo.h"

#include <cstdio>
#include <string>

#include "mediaplatform.h"
#include "mediavo.h"
#include "videocall.h"

namespace {
// Forwards the output calls to CMediaVo, which is addressed by device or by device and channel;
// the video layer calls count as device calls and use the device key. All but SetPubAttr go
// through CallWhenReady. SetPubAttr takes the same steps by hand because part of its journal text
// comes out of the work. Setters describe their attributes when there are any and hand a null
// pointer on to the work.
typedef std::lock_guard<std::recursive_mutex> T_Guard;

std::string DevKey(VO_DEV i_s32Dev)
{
    return "vo dev " + std::to_string(i_s32Dev);
}

// Gives "0:3" for channel 3 of device 0. Both the journal entries and the injector keys are built
// from it, so a change here alters the keys that failures are set under.
std::string Chn(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    return std::to_string(i_s32Dev) + ":" + std::to_string(i_s32Chn);
}

std::string ChnKey(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    return "vo " + Chn(i_s32Dev, i_s32Chn);
}

CMediaVo& Vo()
{
    return CMediaVo::Instance();
}
} // namespace

HI_S32 HI_MPI_VO_SetPubAttr(VO_DEV VoDev, const VO_PUB_ATTR_S* pstPubAttr)
{
    // The entry shows what the device found in the clock registers, so its
    // own work runs first.
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    std::string strEntry = "VO pubattr " + std::to_string(VoDev);
    if (pstPubAttr != nullptr) {
        char szAttr[160];
        const VO_SYNC_INFO_S& stSync = pstPubAttr->stSyncInfo;
        // With VO_OUTPUT_USER the caller supplies the timing in stSyncInfo, so its active width
        // and height are shown; for the other modes the mode number says it all and stSyncInfo
        // isn't read.
        if (pstPubAttr->enIntfSync == VO_OUTPUT_USER)
            snprintf(szAttr, sizeof(szAttr), " type 0x%x user %ux%u bg 0x%x double %d", pstPubAttr->enIntfType,
                     stSync.u16Hact, stSync.u16Vact, pstPubAttr->u32BgColor,
                     static_cast<int>(pstPubAttr->bDoubleFrame));
        else
            snprintf(szAttr, sizeof(szAttr), " type 0x%x sync %d bg 0x%x double %d", pstPubAttr->enIntfType,
                     static_cast<int>(pstPubAttr->enIntfSync), pstPubAttr->u32BgColor,
                     static_cast<int>(pstPubAttr->bDoubleFrame));
        strEntry += szAttr;
    }
    // The injector is asked before the ready check, so an injected error is returned even when the
    // system isn't initialized.
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_VO_SetPubAttr", DevKey(VoDev));
    // Filled in by the device's SetPubAttr and appended to the entry afterwards. It stays empty if
    // the injector or the ready check stops the call.
    std::string strClock;
    if (s32Ret == HI_SUCCESS)
        s32Ret =
            CMediaSys::Instance().IsInit() ? Vo().SetPubAttr(VoDev, pstPubAttr, &strClock) : HI_ERR_VO_SYS_NOTREADY;
    return objMedia.Record(strEntry + strClock, s32Ret);
}

HI_S32 HI_MPI_VO_SetDispBufLen(VO_DEV VoDev, HI_U32 u32BufLen)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetDispBufLen",
        "VO buflen " + std::to_string(VoDev) + " " + std::to_string(u32BufLen),
        [&] { return Vo().SetDispBufLen(VoDev, u32BufLen); }, DevKey(VoDev));
}

// The length is returned through pu32BufLen and isn't journaled; the entry names only the device.
HI_S32 HI_MPI_VO_GetDispBufLen(VO_DEV VoDev, HI_U32* pu32BufLen)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_GetDispBufLen", "VO get buflen " + std::to_string(VoDev),
        [&] { return Vo().GetDispBufLen(VoDev, pu32BufLen); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_Enable(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_Enable", "VO enable " + std::to_string(VoDev),
        [&] { return Vo().Enable(VoDev); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_Disable(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_Disable", "VO disable " + std::to_string(VoDev),
        [&] { return Vo().Disable(VoDev); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_SetVideoLayerAttr(VO_DEV VoDev, const VO_VIDEO_LAYER_ATTR_S* pstLayerAttr)
{
    std::string strEntry = "VO layer " + std::to_string(VoDev);
    if (pstLayerAttr != nullptr) {
        // Holds the widest values: 28 fixed characters, three signed numbers of up to 11 and five
        // unsigned of up to 10 make 111, plus the terminator.
        char szAttr[128];
        // The display rectangle is where the layer appears, the image size is what it is composed
        // in, and the two may differ; hence both are shown.
        snprintf(szAttr, sizeof(szAttr), " disp %d,%d %ux%u image %ux%u rate %u fmt %d", pstLayerAttr->stDispRect.s32X,
                 pstLayerAttr->stDispRect.s32Y, pstLayerAttr->stDispRect.u32Width, pstLayerAttr->stDispRect.u32Height,
                 pstLayerAttr->stImageSize.u32Width, pstLayerAttr->stImageSize.u32Height, pstLayerAttr->u32DispFrmRt,
                 static_cast<int>(pstLayerAttr->enPixFormat));
        strEntry += szAttr;
    }
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetVideoLayerAttr", strEntry,
        [&] { return Vo().SetVideoLayerAttr(VoDev, pstLayerAttr); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_EnableVideoLayer(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_EnableVideoLayer", "VO enable layer " + std::to_string(VoDev),
        [&] { return Vo().EnableVideoLayer(VoDev); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_DisableVideoLayer(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_DisableVideoLayer", "VO disable layer " + std::to_string(VoDev),
        [&] { return Vo().DisableVideoLayer(VoDev); }, DevKey(VoDev));
}

// Begin and SetAttrEnd share AttrBatch: true opens the batch for the device and false closes it,
// so the two calls belong together as a pair.
HI_S32 HI_MPI_VO_SetAttrBegin(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetAttrBegin", "VO attr begin " + std::to_string(VoDev),
        [&] { return Vo().AttrBatch(VoDev, true); }, DevKey(VoDev));
}

HI_S32 HI_MPI_VO_SetAttrEnd(VO_DEV VoDev)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetAttrEnd", "VO attr end " + std::to_string(VoDev),
        [&] { return Vo().AttrBatch(VoDev, false); }, DevKey(VoDev));
}

// Journaled as, for example, "VO chnattr 0:3 priority 1 window 0,0 352x288 deflicker 0", with the
// position before the size.
HI_S32 HI_MPI_VO_SetChnAttr(VO_DEV VoDev, VO_CHN VoChn, const VO_CHN_ATTR_S* pstChnAttr)
{
    std::string strEntry = "VO chnattr " + Chn(VoDev, VoChn);
    if (pstChnAttr != nullptr) {
        char szAttr[128];
        snprintf(szAttr, sizeof(szAttr), " priority %u window %d,%d %ux%u deflicker %d", pstChnAttr->u32Priority,
                 pstChnAttr->stRect.s32X, pstChnAttr->stRect.s32Y, pstChnAttr->stRect.u32Width,
                 pstChnAttr->stRect.u32Height, static_cast<int>(pstChnAttr->bDeflicker));
        strEntry += szAttr;
    }
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetChnAttr", strEntry,
        [&] { return Vo().SetChnAttr(VoDev, VoChn, pstChnAttr); }, ChnKey(VoDev, VoChn));
}

HI_S32 HI_MPI_VO_EnableChn(VO_DEV VoDev, VO_CHN VoChn)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_EnableChn", "VO enable chn " + Chn(VoDev, VoChn),
        [&] { return Vo().EnableChn(VoDev, VoChn); }, ChnKey(VoDev, VoChn));
}

HI_S32 HI_MPI_VO_DisableChn(VO_DEV VoDev, VO_CHN VoChn)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_DisableChn", "VO disable chn " + Chn(VoDev, VoChn),
        [&] { return Vo().DisableChn(VoDev, VoChn); }, ChnKey(VoDev, VoChn));
}

// The rate is signed and is passed on and journaled as given; zero or negative values are left for
// the work to judge.
HI_S32 HI_MPI_VO_SetChnFrameRate(VO_DEV VoDev, VO_CHN VoChn, HI_S32 s32ChnFrmRate)
{
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SetChnFrameRate",
        "VO chn rate " + Chn(VoDev, VoChn) + " " + std::to_string(s32ChnFrmRate),
        [&] { return Vo().SetChnFrameRate(VoDev, VoChn, s32ChnFrmRate); }, ChnKey(VoDev, VoChn));
}

HI_S32 HI_MPI_VO_ClearChnBuffer(VO_DEV VoDev, VO_CHN VoChn, HI_BOOL bClrAll)
{
    // A nonzero bClrAll means "all" in the entry as well as in the work, so the two tests have to
    // stay in step. This is wider than the blocking flags of the stream calls, where only HI_TRUE
    // counts.
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_ClearChnBuffer", "VO clear " + Chn(VoDev, VoChn) + (bClrAll ? " all" : ""),
        [&] { return Vo().ClearChnBuffer(VoDev, VoChn, bClrAll != HI_FALSE); }, ChnKey(VoDev, VoChn));
}

// Unlike the decoder's SendStream, this takes the ordinary path: the work runs under the platform
// lock, and frames that were accepted are journaled too.
HI_S32 HI_MPI_VO_SendFrame(VO_DEV VoDev, VO_CHN VoChn, const VIDEO_FRAME_INFO_S* pstVFrame)
{
    std::string strEntry = "VO send frame " + Chn(VoDev, VoChn);
    // Only the size is taken from the frame, as in "VO send frame 0:3 704x576"; a null frame
    // leaves it out and is still passed to the work.
    if (pstVFrame != nullptr)
        strEntry +=
            " " + std::to_string(pstVFrame->stVFrame.u32Width) + "x" + std::to_string(pstVFrame->stVFrame.u32Height);
    return CallWhenReady(
        HI_ERR_VO_SYS_NOTREADY, "HI_MPI_VO_SendFrame", strEntry,
        [&] { return Vo().SendFrame(VoDev, VoChn, pstVFrame); }, ChnKey(VoDev, VoChn));
}
