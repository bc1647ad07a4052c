#include "encoder/mjpegencoder.h"

#include <strings.h>

#include <cstdlib>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "mjpegstreamreadandsender.h"
#include "mpp/mpp_bind.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

namespace {
const T_MjpegConfig INITIAL_CONFIG = {VENC_RC_MODE_MJPEGCBR, MPP_PIC_CIF, 30, 128};
const SInt32 MJPEG_NORM = 1;
// What the sending path is given (its datagrams carry no picture size).
const SInt32 SEND_PATH_PIC_SIZE = 1;
const UInt32 MJPEG_SRC_FRAME_RATE = 60;
const UInt32 MJPEG_STAT_TIME = 1;

SInt32 Number(const char* i_pszText)
{
    return static_cast<SInt32>(strtol(i_pszText, nullptr, 10));
}

// "bp" 0, "mp" 1, anything else 2.
UInt32 Profile(const char* i_pszText)
{
    if (strcasecmp(i_pszText, "bp") == 0)
        return 0;
    if (strcasecmp(i_pszText, "mp") == 0)
        return 1;
    return 2;
}

bool StartsWithY(const char* i_pszText)
{
    return i_pszText[0] == 'y' || i_pszText[0] == 'Y';
}
} // namespace

CMjpegEncoder::CMjpegEncoder(SInt32 i_s32ChnIdx)
    : m_s32ChnIdx(i_s32ChnIdx), m_objVenc(2 * (i_s32ChnIdx + 1), 2 * (i_s32ChnIdx + 1)), m_pSendPath(nullptr),
      m_stConfig(INITIAL_CONFIG)
{
    // The MJPEG settings hold two channels.
    KIV_ASSERT(i_s32ChnIdx == 0 || i_s32ChnIdx == 1);
}

CMjpegEncoder::~CMjpegEncoder()
{
    StopSender();
}

void CMjpegEncoder::BindVPSS(CVPSS* i_pVpss, VPSS_CHN i_VpssChn)
{
    BindVPSS2VENC(i_pVpss, &m_objVenc, i_VpssChn);
}

void CMjpegEncoder::UnBindVPSS(CVPSS* i_pVpss, VPSS_CHN i_VpssChn)
{
    UnBindVENCFromVpss(i_pVpss, &m_objVenc, i_VpssChn);
}

Bool CMjpegEncoder::StartVenc()
{
    return m_objVenc.Start();
}

Bool CMjpegEncoder::StopVenc()
{
    return m_objVenc.Stop();
}

void CMjpegEncoder::ReadRateControl(SInt32* o_ps32Mode, SInt32* o_ps32BitRate)
{
    const char* pszMode = g_szMjpegRCMode[m_s32ChnIdx];
    if (strcasecmp(pszMode, "vbr") == 0) {
        *o_ps32Mode = VENC_RC_MODE_MJPEGVBR;
        *o_ps32BitRate = Number(g_szMjpegVBRMaxBitRate[m_s32ChnIdx]);
    } else if (strcasecmp(pszMode, "fixqp") == 0) {
        *o_ps32Mode = VENC_RC_MODE_MJPEGFIXQP;
        *o_ps32BitRate = 0;
    } else {
        if (strcasecmp(pszMode, "cbr") != 0)
            LOG_ERROR("Mjpeg RC MODE ERR(<%s>) set default cbr.", pszMode);
        *o_ps32Mode = VENC_RC_MODE_MJPEGCBR;
        *o_ps32BitRate = Number(g_szVencMJpegCBRBitrate_Kbps[m_s32ChnIdx]);
    }
}

MPP_PIC_SIZE_E CMjpegEncoder::PicSize()
{
    MPP_PIC_SIZE_E ePicSize = MPP_PIC_CIF;
    if (!GetPicSizeFromStr(g_szMjpegPicSize[m_s32ChnIdx], &ePicSize))
        ePicSize = MPP_PIC_CIF;
    return ePicSize;
}

void CMjpegEncoder::ReadConfig(T_MjpegConfig* o_pstConfig)
{
    o_pstConfig->s32PicSize = PicSize();
    ReadRateControl(&o_pstConfig->s32RcMode, &o_pstConfig->s32BitRate);
    o_pstConfig->s32FrmRate = Number(g_szMjpegFrmRate[m_s32ChnIdx]);
}

void CMjpegEncoder::ConfigVenc()
{
    const SInt32 i = m_s32ChnIdx;
    SInt32 s32Mode = VENC_RC_MODE_MJPEGCBR;
    SInt32 s32BitRate = 0;
    ReadRateControl(&s32Mode, &s32BitRate);
    if (s32Mode == VENC_RC_MODE_MJPEGVBR) {
        m_objVenc.SetVBR(VENC_RC_MODE_MJPEGVBR, static_cast<UInt32>(s32BitRate),
                         static_cast<UInt32>(Number(g_szMjpegVBRMinQfactor[i])),
                         static_cast<UInt32>(Number(g_szMjpegVBRMaxQfactor[i])));
    } else if (s32Mode == VENC_RC_MODE_MJPEGFIXQP) {
        // One quality factor for both picture kinds.
        const UInt32 u32Quality = static_cast<UInt32>(Number(g_szMjpegFIXQPQfactor[i]));
        m_objVenc.SetFixQp(VENC_RC_MODE_MJPEGFIXQP, u32Quality, u32Quality);
    } else {
        m_objVenc.SetCBR(VENC_RC_MODE_MJPEGCBR, static_cast<UInt32>(s32BitRate));
    }
    m_objVenc.SetEncAttr(static_cast<VIDEO_NORM_E>(MJPEG_NORM), PicSize(), Profile(g_szVencH264Profile[i]),
                         static_cast<UInt32>(Number(g_szVencGOP[i])), MJPEG_SRC_FRAME_RATE,
                         static_cast<UInt32>(Number(g_szMjpegFrmRate[i])), MJPEG_STAT_TIME);
}

void CMjpegEncoder::UpdateConfig()
{
    {
        // An unreadable file leaves the settings as they are.
        CXmlParamFile objFile(KIV_PARAM_FILE);
        if (objFile.Load() == 0)
            load_all_params(&objFile, FALSE);
    }
    T_MjpegConfig stNew = INITIAL_CONFIG;
    ReadConfig(&stNew);
    // Quality factors alone restart nothing.
    if (stNew.s32RcMode == m_stConfig.s32RcMode && stNew.s32PicSize == m_stConfig.s32PicSize &&
        stNew.s32FrmRate == m_stConfig.s32FrmRate && stNew.s32BitRate == m_stConfig.s32BitRate)
        return;
    m_stConfig = stNew;
    StopSender();
    StopVenc();
    ConfigVenc();
    if (StartsWithY(g_szEncMjpegStreamEnable)) {
        StartVenc();
        StartSender();
    }
}

void CMjpegEncoder::StartSender()
{
    KIV_ASSERT(m_pSendPath == nullptr);
    m_pSendPath = new CMjpegStreamReadAndSender(&m_objVenc, SEND_PATH_PIC_SIZE, MJPEG_NORM);
    m_pSendPath->Start();
}

void CMjpegEncoder::StopSender()
{
    if (m_pSendPath == nullptr)
        return;
    m_pSendPath->Stop();
    delete m_pSendPath;
    m_pSendPath = nullptr;
}
