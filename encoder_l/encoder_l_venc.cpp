// The rate-control set-up of CEncoder_l: the encoder settings and the
// input's description into the attributes of the main and preview encoders.
#include <cstdlib>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "encoder/input_detector.h"

#include "encoder_l.h"

namespace {

// Serves twice: the ceiling for a configured target rate, and the source rate assumed when the
// input reports none.
const UInt32 MAX_FRAME_RATE = 60;
// Reaches only the main encoder, through u32Cap; the preview's settings carry 0 there, so its bit
// rate has no ceiling.
const UInt32 MAX_MAIN_KBPS = 30720;
// The media kit's codes.
const UInt32 RC_CBR_LEVEL1 = 1;
const UInt32 RC_VBR_LEVEL1 = 2;
const UInt32 RC_FIXQP = 4;
const UInt32 RC_CBR = 13;
const UInt32 RC_VBR = 14;

// Text that does not start with a number, the empty text included, gives 0, and whatever follows
// the digits is ignored: "25fps" gives 25. Callers therefore cannot tell a missing setting from a
// zero.
UInt32 Number(const char* i_pszText)
{
    return static_cast<UInt32>(strtoul(i_pszText, nullptr, 10));
}

// One encoder's settings, copied under the table lock.
struct T_RcSettings {
    // Each buffer holds 15 characters and the terminator; snprintf cuts longer text silently, so a
    // long number would lose its last digits.
    char szMode[16];
    char szLevel[16];
    char szCbr[16];
    char szVbrMax[16];
    char szMinQp[16];
    char szMaxQp[16];
    char szIQp[16];
    char szPQp[16];
    char szTarget[16];
    char szGop[16];
    Bool bMain;    // which unknown-mode message
    UInt32 u32Cap; // the bit-rate cap, 0 for none
};

void ApplyRateControl(CVENC* io_pVenc, const T_RcSettings& i_st)
{
    // Any level that does not parse to 1, an empty one included, selects the RC_CBR and RC_VBR
    // codes. The level has no effect on fixqp.
    const Bool bLevel1 = Number(i_st.szLevel) == 1;
    const UInt32 u32Cbr = bLevel1 ? RC_CBR_LEVEL1 : RC_CBR;
    const UInt32 u32Vbr = bLevel1 ? RC_VBR_LEVEL1 : RC_VBR;
    // With the main cap of 30720, a setting of 40000 becomes 30720 and 8000 stays 8000. A setting
    // of 0 passes through as 0.
    auto fnCapped = [&i_st](const char* i_pszRate) {
        UInt32 u32Rate = Number(i_pszRate);
        return (i_st.u32Cap != 0 && u32Rate > i_st.u32Cap) ? i_st.u32Cap : u32Rate;
    };
    if (strcasecmp(i_st.szMode, "cbr") == 0) {
        io_pVenc->SetCBR(u32Cbr, fnCapped(i_st.szCbr));
    } else if (strcasecmp(i_st.szMode, "fixqp") == 0) {
        io_pVenc->SetFixQp(RC_FIXQP, Number(i_st.szIQp), Number(i_st.szPQp));
    } else {
        // Reached by "vbr" and by every unknown mode: the unknown one is logged, then gets the VBR
        // settings as well, so the encoder is configured in either case.
        if (strcasecmp(i_st.szMode, "vbr") != 0 && i_st.bMain)
            LOG_ERROR("RC MODE ERR(<%s>) set default vbr.", i_st.szMode);
        else if (strcasecmp(i_st.szMode, "vbr") != 0)
            LOG_ERROR("Preview RC MODE ERR(<%s>) set default vbr.", i_st.szMode);
        io_pVenc->SetVBR(u32Vbr, fnCapped(i_st.szVbrMax), Number(i_st.szMinQp), Number(i_st.szMaxQp));
    }
}

// The encoder's rate: the target when it is set and not above the source.
UInt32 EncoderRate(const char* i_pszTarget, UInt32 i_u32SourceRate)
{
    UInt32 u32Target = Number(i_pszTarget);
    if (u32Target > MAX_FRAME_RATE) {
        LOG_ERROR("venc target fps conf <%s> err,set default 60", i_pszTarget);
        u32Target = MAX_FRAME_RATE;
    }
    // For a source of 50, a target of 25 gives 25, while 0 and 60 both give 50. A target of 75 is
    // first lowered to 60 and then also gives 50, so the result never exceeds the source rate.
    return (u32Target != 0 && u32Target <= i_u32SourceRate) ? u32Target : i_u32SourceRate;
}

} // namespace

void CEncoder_l::LoadVencConfig(const C7441Info* i_pstInfo)
{
    const SInt32 i = m_s32EncoderID;
    T_RcSettings stMain;
    T_RcSettings stPreview;
    char szProfile[16];
    {
        // The lock covers only the copying; parsing, logging and the encoder calls below work on
        // the local copies after it is released.
        CParamTableLock objLock;
        stMain = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, TRUE, MAX_MAIN_KBPS};
        snprintf(stMain.szMode, sizeof(stMain.szMode), "%s", g_szRCMode[i]);
        snprintf(stMain.szLevel, sizeof(stMain.szLevel), "%s", g_szRcModeLevel[i]);
        snprintf(stMain.szCbr, sizeof(stMain.szCbr), "%s", g_szVencHDCBRBitrate_Kbps[i]);
        snprintf(stMain.szVbrMax, sizeof(stMain.szVbrMax), "%s", g_szVBRMaxBitRate[i]);
        snprintf(stMain.szMinQp, sizeof(stMain.szMinQp), "%s", g_szVBRMinQp[i]);
        snprintf(stMain.szMaxQp, sizeof(stMain.szMaxQp), "%s", g_szVBRMaxQp[i]);
        snprintf(stMain.szIQp, sizeof(stMain.szIQp), "%s", g_szFIXQPIQp[i]);
        snprintf(stMain.szPQp, sizeof(stMain.szPQp), "%s", g_szFIXQPPQp);
        snprintf(stMain.szTarget, sizeof(stMain.szTarget), "%s", g_szVencTargetFramerate[i]);
        snprintf(stMain.szGop, sizeof(stMain.szGop), "%s", g_szVencGOP[i]);
        stPreview = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, FALSE, 0};
        snprintf(stPreview.szMode, sizeof(stPreview.szMode), "%s", g_szPreviewRCMode[i]);
        snprintf(stPreview.szLevel, sizeof(stPreview.szLevel), "%s", g_szPreviewRcModeLevel[i]);
        snprintf(stPreview.szCbr, sizeof(stPreview.szCbr), "%s", g_szVencSDCBRBitrate_Kbps[i]);
        snprintf(stPreview.szVbrMax, sizeof(stPreview.szVbrMax), "%s", g_szPreviewVBRMaxBitRate[i]);
        snprintf(stPreview.szMinQp, sizeof(stPreview.szMinQp), "%s", g_szPreviewVBRMinQp[i]);
        snprintf(stPreview.szMaxQp, sizeof(stPreview.szMaxQp), "%s", g_szPreviewVBRMaxQp[i]);
        snprintf(stPreview.szIQp, sizeof(stPreview.szIQp), "%s", g_szPreviewFIXQPIQp[i]);
        snprintf(stPreview.szPQp, sizeof(stPreview.szPQp), "%s", g_szPreviewFIXQPPQp[i]);
        snprintf(stPreview.szTarget, sizeof(stPreview.szTarget), "%s", g_szPreviewVencTargetFramerate[i]);
        snprintf(stPreview.szGop, sizeof(stPreview.szGop), "%s", g_szPreviewVencGOP[i]);
        snprintf(szProfile, sizeof(szProfile), "%s", g_szVencH264Profile[i]);
    }
    // Stays 2 for any text other than "bp" or "mp", without a log line. Both encoders share this
    // one profile.
    UInt32 u32Profile = 2;
    if (strcasecmp(szProfile, "bp") == 0)
        u32Profile = 0;
    else if (strcasecmp(szProfile, "mp") == 0)
        u32Profile = 1;

    // A reported rate of 0 is treated like no input; otherwise EncoderRate would return 0 for
    // every target.
    const UInt32 u32SourceRate =
        (i_pstInfo != nullptr && i_pstInfo->u32FrameRate != 0) ? i_pstInfo->u32FrameRate : MAX_FRAME_RATE;
    const VIDEO_NORM_E eNorm = i_pstInfo != nullptr ? i_pstInfo->enNorm : static_cast<VIDEO_NORM_E>(1);
    const MPP_PIC_SIZE_E ePicSize = i_pstInfo != nullptr ? i_pstInfo->enPicSize : MPP_PIC_HD1080;

    ApplyRateControl(&m_objVenc, stMain);
    m_objVenc.SetEncAttr(eNorm, ePicSize, u32Profile, Number(stMain.szGop), u32SourceRate,
                         EncoderRate(stMain.szTarget, u32SourceRate), 1);
    ApplyRateControl(&m_objPreviewVenc, stPreview);
    // The preview keeps its norm and picture size whatever the input is; only the source rate
    // follows the input.
    m_objPreviewVenc.SetEncAttr(static_cast<VIDEO_NORM_E>(1), MPP_PIC_D1_N, u32Profile, Number(stPreview.szGop),
                                u32SourceRate, EncoderRate(stPreview.szTarget, u32SourceRate), 1);
    m_objMjpegEncoder.ConfigVenc();
}
