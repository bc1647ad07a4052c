// Entry points of the video input: each call is checked against the
// failure injector (keys "vi dev D" and "vi 0:C", the channel as bindings
// name it), done under the platform lock and journaled.
#include "mpi_vi.h"

#include <cstdio>
#include <string>

#include "mediaplatform.h"
#include "mediavi.h"
#include "videocall.h"

namespace {
// Forwards the video input calls to CMediaVi through CallWhenReady, each with its journal text,
// its work and an injector key. Device calls use the device key and channel calls the channel key,
// so a failure can be set for one without touching the other. The attribute setters add their
// values to the entry only when the pointer is not null; the null itself goes on to the work.
std::string DevKey(VI_DEV i_s32Dev)
{
    return "vi dev " + std::to_string(i_s32Dev);
}

// The input calls name a channel without a device, so the device part is fixed at 0. Channel 3 has
// the key "vi 0:3", while its journal entries show a plain 3.
std::string ChnKey(VI_CHN i_s32Chn)
{
    return "vi 0:" + std::to_string(i_s32Chn);
}

CMediaVi& Vi()
{
    return CMediaVi::Instance();
}
} // namespace

HI_S32 HI_MPI_VI_SetDevAttr(VI_DEV ViDev, const VI_DEV_ATTR_S* pstDevAttr)
{
    std::string strEntry = "VI devattr " + std::to_string(ViDev);
    if (pstDevAttr != nullptr) {
        // The longest text is 62 characters: 24 fixed, two signed numbers of up to 11 and two
        // masks of 8 hex digits.
        char szAttr[96];
        snprintf(szAttr, sizeof(szAttr), " mode %d masks 0x%08x 0x%08x scan %d",
                 static_cast<int>(pstDevAttr->enIntfMode), pstDevAttr->au32CompMask[0], pstDevAttr->au32CompMask[1],
                 static_cast<int>(pstDevAttr->enScanMode));
        strEntry += szAttr;
    }
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_SetDevAttr", strEntry, [&] { return Vi().SetDevAttr(ViDev, pstDevAttr); },
        DevKey(ViDev));
}

HI_S32 HI_MPI_VI_EnableDev(VI_DEV ViDev)
{
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_EnableDev", "VI enable dev " + std::to_string(ViDev),
        [&] { return Vi().EnableDev(ViDev); }, DevKey(ViDev));
}

HI_S32 HI_MPI_VI_DisableDev(VI_DEV ViDev)
{
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_DisableDev", "VI disable dev " + std::to_string(ViDev),
        [&] { return Vi().DisableDev(ViDev); }, DevKey(ViDev));
}

HI_S32 HI_MPI_VI_SetChnAttr(VI_CHN ViChn, const VI_CHN_ATTR_S* pstAttr)
{
    std::string strEntry = "VI chnattr " + std::to_string(ViChn);
    if (pstAttr != nullptr) {
        char szAttr[128];
        // Shows the captured rectangle, then the size it is delivered in, and the source rate
        // before the channel's: "rate 30/15" means 30 in and 15 out. snprintf cuts a text that is
        // too long for the buffer, which shortens only the journal entry and not the attributes
        // passed on.
        snprintf(szAttr, sizeof(szAttr), " cap %d,%d %ux%u dest %ux%u sel %d fmt %d rate %d/%d",
                 pstAttr->stCapRect.s32X, pstAttr->stCapRect.s32Y, pstAttr->stCapRect.u32Width,
                 pstAttr->stCapRect.u32Height, pstAttr->stDestSize.u32Width, pstAttr->stDestSize.u32Height,
                 static_cast<int>(pstAttr->enCapSel), static_cast<int>(pstAttr->enPixFormat), pstAttr->s32SrcFrameRate,
                 pstAttr->s32FrameRate);
        strEntry += szAttr;
    }
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_SetChnAttr", strEntry, [&] { return Vi().SetChnAttr(ViChn, pstAttr); },
        ChnKey(ViChn));
}

HI_S32 HI_MPI_VI_EnableChn(VI_CHN ViChn)
{
    // The entry for channel 3 is "VI enable chn 3"; the word "chn" keeps it apart from "VI enable
    // dev 3".
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_EnableChn", "VI enable chn " + std::to_string(ViChn),
        [&] { return Vi().EnableChn(ViChn); }, ChnKey(ViChn));
}

HI_S32 HI_MPI_VI_DisableChn(VI_CHN ViChn)
{
    return CallWhenReady(
        HI_ERR_VI_SYS_NOTREADY, "HI_MPI_VI_DisableChn", "VI disable chn " + std::to_string(ViChn),
        [&] { return Vi().DisableChn(ViChn); }, ChnKey(ViChn));
}
