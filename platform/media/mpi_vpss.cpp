// Entry points of the processing groups: each call is checked against the
// failure injector (keys "vpss grp G" for group calls, "vpss G:C" for
// channel calls), done under the platform lock and journaled.
#include "mpi_vpss.h"

#include <cstdio>
#include <string>

#include "mediaplatform.h"
#include "mediavpss.h"
#include "videocall.h"

namespace {
// The word "grp" keeps these keys apart from the channel ones: group 3 gives "vpss grp 3", its
// channel 1 "vpss 3:1". The number is not checked here, so a bad group such as -1 still gets a key
// of its own.
std::string GrpKey(VPSS_GRP i_s32Grp)
{
    return "vpss grp " + std::to_string(i_s32Grp);
}

// Both numbers go in, so the same channel number in two groups gives two keys, "vpss 0:1" and
// "vpss 1:1".
std::string ChnKey(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn)
{
    return "vpss " + std::to_string(i_s32Grp) + ":" + std::to_string(i_s32Chn);
}

std::string ParamText(const VPSS_GRP_PARAM_S& i_stParam)
{
    // Nine numbers of up to ten digits and 46 characters of labels make 136, so 160 bytes hold the
    // longest text with its end mark; a new field needs this sum done again.
    char szText[160];
    snprintf(szText, sizeof(szText), "contrast %u die %u ie %u sf %u tf %u cf %u ctf %u cvbs %u dmb %u",
             i_stParam.u32Contrast, i_stParam.u32DieStrength, i_stParam.u32IeStrength, i_stParam.u32SfStrength,
             i_stParam.u32TfStrength, i_stParam.u32CfStrength, i_stParam.u32CTfStrength, i_stParam.u32CvbsStrength,
             i_stParam.u32DeMotionBlurring);
    return szText;
}

// A mode other than VPSS_CHN_MODE_USER is written "auto". The pixel format appears as its enum
// number, not as a name.
std::string ModeText(const VPSS_CHN_MODE_S& i_stMode)
{
    char szText[96];
    snprintf(szText, sizeof(szText), "%s %ux%u double %d fmt %d",
             i_stMode.enChnMode == VPSS_CHN_MODE_USER ? "user" : "auto", i_stMode.u32Width, i_stMode.u32Height,
             static_cast<int>(i_stMode.bDouble), static_cast<int>(i_stMode.enPixelFormat));
    return szText;
}

std::string CropText(const VPSS_CROP_INFO_S& i_stCrop)
{
    // With the crop off the rectangle is not looked at, so leftover numbers in it do not reach the
    // journal.
    if (!i_stCrop.bEnable)
        return "off";
    char szText[96];
    snprintf(szText, sizeof(szText), "%s %d,%d %ux%u",
             i_stCrop.enCropCoordinate == VPSS_CROP_ABS_COOR ? "abs" : "ratio", i_stCrop.stCropRect.s32X,
             i_stCrop.stCropRect.s32Y, i_stCrop.stCropRect.u32Width, i_stCrop.stCropRect.u32Height);
    return szText;
}

// Called only inside the lambdas given to CallWhenReady; a use outside one would touch the groups
// without the lock.
CMediaVpss& Vpss()
{
    return CMediaVpss::Instance();
}
} // namespace

// Pattern of the entry points below: the journal text is made first, then CallWhenReady gets the
// module's not-ready code, the function's name, that text, the work as a lambda and the injector
// key.
HI_S32 HI_MPI_VPSS_CreateGrp(VPSS_GRP VpssGrp, const VPSS_GRP_ATTR_S* pstGrpAttr)
{
    std::string strEntry = "VPSS create " + std::to_string(VpssGrp);
    // The record is read here before CMediaVpss sees it, hence the test: a null pointer leaves the
    // text at "VPSS create 0" for group 0 and is passed on for CreateGrp to answer.
    if (pstGrpAttr != nullptr) {
        char szAttr[128];
        // snprintf stops at 127 characters and ends the string, so very long values shorten the
        // text instead of running past szAttr.
        snprintf(szAttr, sizeof(szAttr), " max %ux%u fmt %d dr %d db %d ie %d nr %d hist %d die %d",
                 pstGrpAttr->u32MaxW, pstGrpAttr->u32MaxH, static_cast<int>(pstGrpAttr->enPixFmt),
                 static_cast<int>(pstGrpAttr->bDrEn), static_cast<int>(pstGrpAttr->bDbEn),
                 static_cast<int>(pstGrpAttr->bIeEn), static_cast<int>(pstGrpAttr->bNrEn),
                 static_cast<int>(pstGrpAttr->bHistEn), static_cast<int>(pstGrpAttr->enDieMode));
        strEntry += szAttr;
    }
    // The lambda captures the parameters by reference, so it has to run before this function
    // returns and must not be kept for later.
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_CreateGrp", strEntry,
        [&] { return Vpss().CreateGrp(VpssGrp, pstGrpAttr); }, GrpKey(VpssGrp));
}

HI_S32 HI_MPI_VPSS_DestroyGrp(VPSS_GRP VpssGrp)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_DestroyGrp", "VPSS destroy " + std::to_string(VpssGrp),
        [&] { return Vpss().DestroyGrp(VpssGrp); }, GrpKey(VpssGrp));
}

// Shares its injector key with the group's other calls; the function name passed along is what
// tells them apart.
HI_S32 HI_MPI_VPSS_StartGrp(VPSS_GRP VpssGrp)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_StartGrp", "VPSS start " + std::to_string(VpssGrp),
        [&] { return Vpss().StartGrp(VpssGrp); }, GrpKey(VpssGrp));
}

HI_S32 HI_MPI_VPSS_StopGrp(VPSS_GRP VpssGrp)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_StopGrp", "VPSS stop " + std::to_string(VpssGrp),
        [&] { return Vpss().StopGrp(VpssGrp); }, GrpKey(VpssGrp));
}

// The journal text is made before the call fills *pstGrpParam, so it names the group but not the
// values read.
HI_S32 HI_MPI_VPSS_GetGrpParam(VPSS_GRP VpssGrp, VPSS_GRP_PARAM_S* pstGrpParam)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_GetGrpParam", "VPSS get param " + std::to_string(VpssGrp),
        [&] { return Vpss().GetGrpParam(VpssGrp, pstGrpParam); }, GrpKey(VpssGrp));
}

HI_S32 HI_MPI_VPSS_SetGrpParam(VPSS_GRP VpssGrp, const VPSS_GRP_PARAM_S* pstGrpParam)
{
    std::string strEntry = "VPSS param " + std::to_string(VpssGrp);
    // The values are input here and known before the call, so they can go into the text; null only
    // leaves them out.
    if (pstGrpParam != nullptr)
        strEntry += " " + ParamText(*pstGrpParam);
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_SetGrpParam", strEntry,
        [&] { return Vpss().SetGrpParam(VpssGrp, pstGrpParam); }, GrpKey(VpssGrp));
}

HI_S32 HI_MPI_VPSS_GetChnMode(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, VPSS_CHN_MODE_S* pstVpssMode)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_GetChnMode",
        "VPSS get mode " + std::to_string(VpssGrp) + ":" + std::to_string(VpssChn),
        [&] { return Vpss().GetChnMode(VpssGrp, VpssChn, pstVpssMode); }, ChnKey(VpssGrp, VpssChn));
}

// Setting channel 1 of group 0 to a user size of 1280x720 gives a text that starts "VPSS mode 0:1
// user 1280x720".
HI_S32 HI_MPI_VPSS_SetChnMode(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VPSS_CHN_MODE_S* pstVpssMode)
{
    std::string strEntry = "VPSS mode " + std::to_string(VpssGrp) + ":" + std::to_string(VpssChn);
    if (pstVpssMode != nullptr)
        strEntry += " " + ModeText(*pstVpssMode);
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_SetChnMode", strEntry,
        [&] { return Vpss().SetChnMode(VpssGrp, VpssChn, pstVpssMode); }, ChnKey(VpssGrp, VpssChn));
}

HI_S32 HI_MPI_VPSS_GetCropCfg(VPSS_GRP VpssGrp, VPSS_CROP_INFO_S* pstCropInfo)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_GetCropCfg", "VPSS get crop " + std::to_string(VpssGrp),
        [&] { return Vpss().GetCropCfg(VpssGrp, pstCropInfo); }, GrpKey(VpssGrp));
}

// For group 2, a disabled crop gives "VPSS crop 2 off", an absolute one "VPSS crop 2 abs 0,0
// 640x480", and a null record just "VPSS crop 2".
HI_S32 HI_MPI_VPSS_SetCropCfg(VPSS_GRP VpssGrp, const VPSS_CROP_INFO_S* pstCropInfo)
{
    std::string strEntry = "VPSS crop " + std::to_string(VpssGrp);
    if (pstCropInfo != nullptr)
        strEntry += " " + CropText(*pstCropInfo);
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_SetCropCfg", strEntry,
        [&] { return Vpss().SetCropCfg(VpssGrp, pstCropInfo); }, GrpKey(VpssGrp));
}

// The text tells that attributes were set on the channel, but not which. As pstChnAttr is not
// dereferenced in this function, no null test is needed before the call.
HI_S32 HI_MPI_VPSS_SetChnAttr(VPSS_GRP VpssGrp, VPSS_CHN VpssChn, const VPSS_CHN_ATTR_S* pstChnAttr)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_SetChnAttr",
        "VPSS chnattr " + std::to_string(VpssGrp) + ":" + std::to_string(VpssChn),
        [&] { return Vpss().SetChnAttr(VpssGrp, VpssChn, pstChnAttr); }, ChnKey(VpssGrp, VpssChn));
}

HI_S32 HI_MPI_VPSS_EnableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_EnableChn",
        "VPSS enable " + std::to_string(VpssGrp) + ":" + std::to_string(VpssChn),
        [&] { return Vpss().EnableChn(VpssGrp, VpssChn); }, ChnKey(VpssGrp, VpssChn));
}

HI_S32 HI_MPI_VPSS_DisableChn(VPSS_GRP VpssGrp, VPSS_CHN VpssChn)
{
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_DisableChn",
        "VPSS disable " + std::to_string(VpssGrp) + ":" + std::to_string(VpssChn),
        [&] { return Vpss().DisableChn(VpssGrp, VpssChn); }, ChnKey(VpssGrp, VpssChn));
}

// A frame is sent to the group and names no channel, hence the group key.
HI_S32 HI_MPI_VPSS_UserSendFrame(VPSS_GRP VpssGrp, const VIDEO_FRAME_INFO_S* pstVideoFrame)
{
    std::string strEntry = "VPSS user frame " + std::to_string(VpssGrp);
    // Size and time reference identify the picture; its pixels are not read here. A 1280x720 frame
    // with reference 7 for group 0 gives "VPSS user frame 0 1280x720 ref 7".
    if (pstVideoFrame != nullptr)
        strEntry += " " + std::to_string(pstVideoFrame->stVFrame.u32Width) + "x" +
                    std::to_string(pstVideoFrame->stVFrame.u32Height) + " ref " +
                    std::to_string(pstVideoFrame->stVFrame.u32TimeRef);
    return CallWhenReady(
        HI_ERR_VPSS_SYS_NOTREADY, "HI_MPI_VPSS_UserSendFrame", strEntry,
        [&] { return Vpss().UserSendFrame(VpssGrp, pstVideoFrame); }, GrpKey(VpssGrp));
}
