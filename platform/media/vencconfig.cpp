/*
 * Turns an encoder channel's attribute record into one flat T_VencConfig, or refuses it.
 * VencConfigFromAttr first matches payload and rate-control mode and takes the sizes, then has
 * ReadRateControl fill in rates, GOP and quality, and checks the result as a whole. The caller's
 * config is written only when everything has passed.
 */
#include "vencconfig.h"

#include "videopicture.h"

namespace {
// Highest input rate accepted; the target rate is bound by it too, as it may not exceed the input
// rate.
const HI_U32 MAX_RATE = 240;

// A mode added here also needs its own case in ReadRateControl, or it would be read there as
// fixed-quality MJPEG.
bool H264Mode(VENC_RC_MODE_E i_eMode)
{
    return i_eMode == VENC_RC_MODE_H264CBR || i_eMode == VENC_RC_MODE_H264CBRv2 || i_eMode == VENC_RC_MODE_H264VBR ||
           i_eMode == VENC_RC_MODE_H264VBRv2 || i_eMode == VENC_RC_MODE_H264FIXQP;
}

bool MjpegMode(VENC_RC_MODE_E i_eMode)
{
    return i_eMode == VENC_RC_MODE_MJPEGCBR || i_eMode == VENC_RC_MODE_MJPEGVBR || i_eMode == VENC_RC_MODE_MJPEGFIXQP;
}

// Copies the fields that the mode has and leaves the others at their T_VencConfig defaults, so
// constant rate keeps both QP limits at 0. It checks nothing itself.
void ReadRateControl(const VENC_RC_ATTR_S& i_stRc, T_VencConfig* o_pstConfig)
{
    T_VencConfig& stCfg = *o_pstConfig;
    switch (i_stRc.enRcMode) {
    case VENC_RC_MODE_H264CBR:
    case VENC_RC_MODE_H264CBRv2: {
        const VENC_ATTR_H264_CBR_S& stCbr = i_stRc.stAttrH264Cbr;
        stCfg.u32Gop = stCbr.u32Gop;
        stCfg.u32SrcRate = stCbr.u32ViFrmRate;
        stCfg.u32DstRate = stCbr.fr32TargetFrmRate;
        stCfg.u32BitRate = stCbr.u32BitRate;
        break;
    }
    case VENC_RC_MODE_H264VBR:
    case VENC_RC_MODE_H264VBRv2: {
        const VENC_ATTR_H264_VBR_S& stVbr = i_stRc.stAttrH264Vbr;
        stCfg.u32Gop = stVbr.u32Gop;
        stCfg.u32SrcRate = stVbr.u32ViFrmRate;
        stCfg.u32DstRate = stVbr.fr32TargetFrmRate;
        // A variable rate has no single value, so its ceiling goes into the field that holds the
        // constant rate in the CBR modes.
        stCfg.u32BitRate = stVbr.u32MaxBitRate;
        stCfg.u32MinQp = stVbr.u32MinQp;
        stCfg.u32MaxQp = stVbr.u32MaxQp;
        break;
    }
    case VENC_RC_MODE_H264FIXQP: {
        const VENC_ATTR_H264_FIXQP_S& stFix = i_stRc.stAttrH264FixQp;
        stCfg.u32Gop = stFix.u32Gop;
        stCfg.u32SrcRate = stFix.u32ViFrmRate;
        stCfg.u32DstRate = stFix.fr32TargetFrmRate;
        // Fixed QP sets no bit rate, which stays 0; key and predicted frames have separate values.
        stCfg.u32IQp = stFix.u32IQp;
        stCfg.u32PQp = stFix.u32PQp;
        break;
    }
    case VENC_RC_MODE_MJPEGCBR: {
        const VENC_ATTR_MJPEG_CBR_S& stCbr = i_stRc.stAttrMjpegeCbr;
        stCfg.u32SrcRate = stCbr.u32ViFrmRate;
        stCfg.u32DstRate = stCbr.fr32TargetFrmRate;
        stCfg.u32BitRate = stCbr.u32BitRate;
        break;
    }
    case VENC_RC_MODE_MJPEGVBR: {
        const VENC_ATTR_MJPEG_VBR_S& stVbr = i_stRc.stAttrMjpegeVbr;
        stCfg.u32SrcRate = stVbr.u32ViFrmRate;
        stCfg.u32DstRate = stVbr.fr32TargetFrmRate;
        stCfg.u32BitRate = stVbr.u32MaxBitRate;
        // JPEG quality factors share the QP fields, so a reader must look at enType before using
        // them.
        stCfg.u32MinQp = stVbr.u32MinQfactor;
        stCfg.u32MaxQp = stVbr.u32MaxQfactor;
        break;
    }
    // Only VENC_RC_MODE_MJPEGFIXQP gets here, since VencConfigFromAttr has turned away modes
    // outside the two lists.
    default: { // fixed quality
        const VENC_ATTR_MJPEG_FIXQP_S& stFix = i_stRc.stAttrMjpegeFixQp;
        stCfg.u32SrcRate = stFix.u32ViFrmRate;
        stCfg.u32DstRate = stFix.fr32TargetFrmRate;
        stCfg.u32IQp = stFix.u32Qfactor;
        break;
    }
    }
}
} // namespace

HI_S32 VencConfigFromAttr(const VENC_CHN_ATTR_S* i_pstAttr, T_VencConfig* o_pstConfig)
{
    if (i_pstAttr == nullptr || o_pstConfig == nullptr)
        return HI_ERR_VENC_NULL_PTR;
    // Filled locally, so a refused record leaves *o_pstConfig untouched.
    T_VencConfig stCfg;
    stCfg.enType = i_pstAttr->stVeAttr.enType;
    stCfg.enRcMode = i_pstAttr->stRcAttr.enRcMode;
    HI_U32 u32MaxW = 0, u32MaxH = 0;
    // The mode decides which part of the record is read, so it must belong to the payload: PT_H264
    // with an MJPEG mode ends in the last branch as an illegal parameter.
    if (stCfg.enType == PT_H264 && H264Mode(stCfg.enRcMode)) {
        const VENC_ATTR_H264_S& stH264 = i_pstAttr->stVeAttr.stAttrH264e;
        u32MaxW = stH264.u32MaxPicWidth;
        u32MaxH = stH264.u32MaxPicHeight;
        stCfg.u32Width = stH264.u32PicWidth;
        stCfg.u32Height = stH264.u32PicHeight;
        stCfg.u32BufSize = stH264.u32BufSize;
        stCfg.u32Profile = stH264.u32Profile;
        if (stCfg.u32Profile > 2)
            return HI_ERR_VENC_ILLEGAL_PARAM;
    } else if (stCfg.enType == PT_MJPEG && MjpegMode(stCfg.enRcMode)) {
        const VENC_ATTR_MJPEG_S& stMjpeg = i_pstAttr->stVeAttr.stAttrMjpeg;
        u32MaxW = stMjpeg.u32MaxPicWidth;
        u32MaxH = stMjpeg.u32MaxPicHeight;
        stCfg.u32Width = stMjpeg.u32PicWidth;
        stCfg.u32Height = stMjpeg.u32PicHeight;
        stCfg.u32BufSize = stMjpeg.u32BufSize;
    } else {
        return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    // Has to come before the checks below, which need the rates and GOP. An input rate of 30 with
    // a target of 25 passes; 25 with a target of 30 is refused.
    ReadRateControl(i_pstAttr->stRcAttr, &stCfg);
    // Coded pictures are 4:2:0: even sides.
    if (stCfg.u32Width < 2 || stCfg.u32Height < 2 || stCfg.u32Width % 2 != 0 || stCfg.u32Height % 2 != 0 ||
        stCfg.u32Width > u32MaxW || stCfg.u32Height > u32MaxH || u32MaxW > CVideoPicture::MAX_SIDE ||
        u32MaxH > CVideoPicture::MAX_SIDE || stCfg.u32BufSize == 0 || stCfg.u32SrcRate == 0 ||
        stCfg.u32SrcRate > MAX_RATE || stCfg.u32DstRate == 0 || stCfg.u32DstRate > stCfg.u32SrcRate ||
        (stCfg.enType == PT_H264 && stCfg.u32Gop == 0))
        return HI_ERR_VENC_ILLEGAL_PARAM;
    *o_pstConfig = stCfg;
    return HI_SUCCESS;
}
