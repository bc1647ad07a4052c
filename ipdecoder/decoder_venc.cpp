// Window re-encode: the picture of the main processing group encoded again
// as H.264 and sent with the encoders' stream machinery. The reconnect
// starts the encoder, binds channel 3 of the group to it and starts the
// sender, and takes all of it down again at the next reconnect.
#include <cstdlib>

#include <strings.h>

#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "mpp/mpp_bind.h"

#include "encoder/createstreamreadandsender.h"
#include "encoder/streamreadandsender.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
// The re-encoded stream: norm code 1, 1920 × 1080, statistics every
// second.
const VIDEO_NORM_E REENCODE_NORM = VIDEO_ENCODING_MODE_NTSC;
const MPP_PIC_SIZE_E REENCODE_PIC_SIZE = MPP_PIC_HD1080;
const UInt32 REENCODE_STAT_TIME = 1;
const SInt32 MAX_TARGET_FPS = 60;
// The read-and-send object's group numbers (they pick its default groups).
const UInt32 HD_GROUP = 1;
const UInt32 PRE_GROUP = 2;

SInt32 Number(const char* i_pszText)
{
    return static_cast<SInt32>(strtol(i_pszText, nullptr, 10));
}
} // namespace

Bool CDecoder::StartVenc(CVENC* i_pVenc)
{
    if (i_pVenc == nullptr) {
        LOG_ERROR("StartVenc param err");
        return FALSE;
    }
    // The settings' rows are the decoder index's.
    const UInt32 u32Row = m_u32DecoderIdx < 2 ? m_u32DecoderIdx : 0;

    UInt32 u32Profile = 2;
    if (strcasecmp(g_szVencH264Profile[u32Row], "bp") == 0)
        u32Profile = 0;
    else if (strcasecmp(g_szVencH264Profile[u32Row], "mp") == 0)
        u32Profile = 1;

    const Bool bLevel1 = Number(g_szRcModeLevel[u32Row]) == 1;
    const UInt32 u32CbrCode = bLevel1 ? VENC_RC_MODE_H264CBR : VENC_RC_MODE_H264CBRv2;
    const UInt32 u32VbrCode = bLevel1 ? VENC_RC_MODE_H264VBR : VENC_RC_MODE_H264VBRv2;
    const char* pszRcMode = g_szRCMode[u32Row];
    if (strcasecmp(pszRcMode, "cbr") == 0) {
        i_pVenc->SetCBR(u32CbrCode, Number(g_szVencHDCBRBitrate_Kbps[u32Row]));
    } else if (strcasecmp(pszRcMode, "fixqp") == 0) {
        i_pVenc->SetFixQp(VENC_RC_MODE_H264FIXQP, Number(g_szFIXQPIQp[u32Row]), Number(g_szFIXQPPQp));
    } else {
        if (strcasecmp(pszRcMode, "vbr") != 0)
            LOG_ERROR("RC MODE ERR(<%s>) set default vbr.", pszRcMode);
        i_pVenc->SetVBR(u32VbrCode, Number(g_szVBRMaxBitRate[u32Row]), Number(g_szVBRMinQp[u32Row]),
                        Number(g_szVBRMaxQp[u32Row]));
    }

    SInt32 s32TargetFps = Number(g_szVencTargetFramerate[u32Row]);
    if (s32TargetFps > MAX_TARGET_FPS || s32TargetFps < 0) {
        LOG_ERROR("venc target fps conf <%s> err,set default 60", g_szVencTargetFramerate[u32Row]);
        s32TargetFps = MAX_TARGET_FPS;
    }
    i_pVenc->SetEncAttr(REENCODE_NORM, REENCODE_PIC_SIZE, u32Profile, Number(g_szVencGOP[u32Row]),
                        m_u32VirtualVoFrameRate.load(), s32TargetFps, REENCODE_STAT_TIME);
    // A failed start leaves the sender without frames; the next reconnect
    // tries again.
    (void)i_pVenc->Start();
    return TRUE;
}

Bool CDecoder::StartSender(CStreamReadAndSender** io_ppSender)
{
    if (io_ppSender == nullptr || *io_ppSender != nullptr) {
        LOG_ERROR("StartSender param err");
        return FALSE;
    }
    const UInt32 u32Row = m_u32DecoderIdx < 2 ? m_u32DecoderIdx : 0;
    *io_ppSender = CreateStreamReadAndSender(g_szTransportType[u32Row], nullptr, &m_objVENC, nullptr, nullptr, HD_GROUP,
                                             PRE_GROUP, REENCODE_PIC_SIZE, REENCODE_NORM);
    (*io_ppSender)->Start();
    return TRUE;
}

Bool CDecoder::StopSender(CStreamReadAndSender** io_ppSender)
{
    if (io_ppSender == nullptr || *io_ppSender == nullptr) {
        LOG_ERROR("StopSender param err");
        return FALSE;
    }
    (*io_ppSender)->Stop();
    delete *io_ppSender;
    *io_ppSender = nullptr;
    return TRUE;
}

void CDecoder::StopReencode()
{
    if (m_pSender == nullptr)
        return;
    StopSender(&m_pSender);
    StopVenc(&m_objVENC);
    UnBindVENCFromVpss(&m_objVPSS, &m_objVENC, 3);
}

Bool CDecoder::StopVenc(CVENC* i_pVenc)
{
    if (i_pVenc == nullptr) {
        LOG_ERROR("StopVenc param err");
        return FALSE;
    }
    if (i_pVenc->m_bStarted)
        (void)i_pVenc->Stop();
    return TRUE;
}

} // namespace ipdecoder
