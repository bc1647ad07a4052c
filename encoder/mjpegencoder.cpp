/*
 * Runs one MJPEG preview channel: it turns the text settings of the parameter table into encoder
 * calls and owns the path that sends the encoded pictures. UpdateConfig drives the rest. It
 * reloads the table, copies the channel's texts under the table's lock and compares the parsed
 * values with those applied last; only a difference leads to a restart. The sending path reads
 * from the encoder object, so it is stopped before the encoder and started after it.
 */
#include "encoder/mjpegencoder.h"

#include <cstdlib>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "mpp/mpp_bind.h"

#include "mjpegstreamreadandsender.h"

namespace {
// The first UpdateConfig compares against these values, so a table that yields the same mode,
// size, frame rate and bit rate takes its early return.
const T_MjpegConfig INITIAL_CONFIG = {VENC_RC_MODE_MJPEGCBR, MPP_PIC_CIF, 30, 128};
const SInt32 MJPEG_NORM = 1;
// What the sending path is given (its datagrams carry no picture size).
const SInt32 SEND_PATH_PIC_SIZE = 1;
const UInt32 MJPEG_SRC_FRAME_RATE = 60;
const UInt32 MJPEG_STAT_TIME = 1;

// Parsing ends at the first character that is no digit, and a text without a leading number gives
// 0: "30fps" gives 30, "abc" gives 0.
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

// Only the first character counts, so "y" and "Yes" both switch on; an empty text has just its
// terminator there and gives false.
bool StartsWithY(const char* i_pszText)
{
    return i_pszText[0] == 'y' || i_pszText[0] == 'Y';
}
} // namespace

// Both encoder arguments are 2 for channel 0 and 4 for channel 1.
CMjpegEncoder::CMjpegEncoder(SInt32 i_s32ChnIdx)
    : m_s32ChnIdx(i_s32ChnIdx), m_objVenc(2 * (i_s32ChnIdx + 1), 2 * (i_s32ChnIdx + 1)), m_pSendPath(nullptr),
      m_stConfig(INITIAL_CONFIG)
{
    // The MJPEG settings hold two channels.
    KIV_ASSERT(i_s32ChnIdx == 0 || i_s32ChnIdx == 1);
}

CMjpegEncoder::~CMjpegEncoder()
{
    // The sending path holds the address of m_objVenc, which is destroyed only after this body, so
    // the path has to go first.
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

namespace {
// The channel's MJPEG settings as copied under the table's lock: the
// controller's and the event threads' reloads rewrite the buffers.
struct T_MjpegTexts {
    // Each buffer takes its size from the table entry it is filled from, so a changed width in the
    // table carries over without an edit here.
    char szMode[sizeof(g_szMjpegRCMode[0])];
    char szVbrMax[sizeof(g_szMjpegVBRMaxBitRate[0])];
    char szCbr[sizeof(g_szVencMJpegCBRBitrate_Kbps[0])];
    char szPicSize[sizeof(g_szMjpegPicSize[0])];
    char szFrmRate[sizeof(g_szMjpegFrmRate[0])];
    char szMinQ[sizeof(g_szMjpegVBRMinQfactor[0])];
    char szMaxQ[sizeof(g_szMjpegVBRMaxQfactor[0])];
    char szFixQ[sizeof(g_szMjpegFIXQPQfactor[0])];
    char szProfile[sizeof(g_szVencH264Profile[0])];
    char szGop[sizeof(g_szVencGOP[0])];
    char szEnable[sizeof(g_szEncMjpegStreamEnable)];
};

// The caller gets a copy of its own and parses it after the lock is released, so the lock is held
// for the copying alone.
T_MjpegTexts CopyTexts(SInt32 i)
{
    T_MjpegTexts st;
    CParamTableLock objParamLock; // one consistent set
    CopyParam(g_szMjpegRCMode[i], st.szMode);
    CopyParam(g_szMjpegVBRMaxBitRate[i], st.szVbrMax);
    CopyParam(g_szVencMJpegCBRBitrate_Kbps[i], st.szCbr);
    CopyParam(g_szMjpegPicSize[i], st.szPicSize);
    CopyParam(g_szMjpegFrmRate[i], st.szFrmRate);
    CopyParam(g_szMjpegVBRMinQfactor[i], st.szMinQ);
    CopyParam(g_szMjpegVBRMaxQfactor[i], st.szMaxQ);
    CopyParam(g_szMjpegFIXQPQfactor[i], st.szFixQ);
    CopyParam(g_szVencH264Profile[i], st.szProfile);
    CopyParam(g_szVencGOP[i], st.szGop);
    // The enable text has no channel index: both channels share it.
    CopyParam(g_szEncMjpegStreamEnable, st.szEnable);
    return st;
}

// Rate-control mode and bit rate, logging a text of no known mode.
void ReadRateControl(const T_MjpegTexts& i_st, SInt32* o_ps32Mode, SInt32* o_ps32BitRate)
{
    // Every branch sets both outputs. Fixed-QP mode reports bit rate 0, so edits to the VBR or CBR
    // rate texts do not look like a change to UpdateConfig while that mode is on.
    const char* pszMode = i_st.szMode;
    if (strcasecmp(pszMode, "vbr") == 0) {
        *o_ps32Mode = VENC_RC_MODE_MJPEGVBR;
        *o_ps32BitRate = Number(i_st.szVbrMax);
    } else if (strcasecmp(pszMode, "fixqp") == 0) {
        *o_ps32Mode = VENC_RC_MODE_MJPEGFIXQP;
        *o_ps32BitRate = 0;
    } else {
        // "cbr" passes silently; another text, the empty one included, is logged and then handled
        // the same way.
        if (strcasecmp(pszMode, "cbr") != 0)
            LOG_ERROR("Mjpeg RC MODE ERR(<%s>) set default cbr.", pszMode);
        *o_ps32Mode = VENC_RC_MODE_MJPEGCBR;
        *o_ps32BitRate = Number(i_st.szCbr);
    }
}

// The picture size; CIF for a text of no known size.
MPP_PIC_SIZE_E PicSize(const T_MjpegTexts& i_st)
{
    char szPicSize[sizeof(i_st.szPicSize)];
    SafeStrNCpy(szPicSize, i_st.szPicSize, sizeof(szPicSize)); // the parser takes a writable text
    MPP_PIC_SIZE_E ePicSize = MPP_PIC_CIF;
    // CIF is set again on failure, so the result does not depend on what a failed parse left in
    // the variable.
    if (!GetPicSizeFromStr(szPicSize, &ePicSize))
        ePicSize = MPP_PIC_CIF;
    return ePicSize;
}

void ReadConfigFrom(const T_MjpegTexts& i_st, T_MjpegConfig* o_pstConfig)
{
    o_pstConfig->s32PicSize = PicSize(i_st);
    ReadRateControl(i_st, &o_pstConfig->s32RcMode, &o_pstConfig->s32BitRate);
    o_pstConfig->s32FrmRate = Number(i_st.szFrmRate);
}
} // namespace

// Gives what the table holds now, which may differ from m_stConfig, the set applied last.
void CMjpegEncoder::ReadConfig(T_MjpegConfig* o_pstConfig)
{
    ReadConfigFrom(CopyTexts(m_s32ChnIdx), o_pstConfig);
}

// Hands the settings to the encoder object without starting it; UpdateConfig calls it between
// StopVenc and StartVenc.
void CMjpegEncoder::ConfigVenc()
{
    const T_MjpegTexts st = CopyTexts(m_s32ChnIdx);
    SInt32 s32Mode = VENC_RC_MODE_MJPEGCBR;
    SInt32 s32BitRate = 0;
    ReadRateControl(st, &s32Mode, &s32BitRate);
    // ReadRateControl yields one of three modes, so the last branch is reached for CBR only.
    if (s32Mode == VENC_RC_MODE_MJPEGVBR) {
        m_objVenc.SetVBR(VENC_RC_MODE_MJPEGVBR, static_cast<UInt32>(s32BitRate), static_cast<UInt32>(Number(st.szMinQ)),
                         static_cast<UInt32>(Number(st.szMaxQ)));
    } else if (s32Mode == VENC_RC_MODE_MJPEGFIXQP) {
        // One quality factor for both picture kinds.
        const UInt32 u32Quality = static_cast<UInt32>(Number(st.szFixQ));
        m_objVenc.SetFixQp(VENC_RC_MODE_MJPEGFIXQP, u32Quality, u32Quality);
    } else {
        m_objVenc.SetCBR(VENC_RC_MODE_MJPEGCBR, static_cast<UInt32>(s32BitRate));
    }
    m_objVenc.SetEncAttr(static_cast<VIDEO_NORM_E>(MJPEG_NORM), PicSize(st), Profile(st.szProfile),
                         static_cast<UInt32>(Number(st.szGop)), MJPEG_SRC_FRAME_RATE,
                         static_cast<UInt32>(Number(st.szFrmRate)), MJPEG_STAT_TIME);
}

void CMjpegEncoder::UpdateConfig()
{
    // A file that does not parse leaves the settings as they are.
    (void)ReloadAllParams();
    // This one copy serves both the comparison and the enable check below.
    const T_MjpegTexts st = CopyTexts(m_s32ChnIdx);
    T_MjpegConfig stNew = INITIAL_CONFIG;
    ReadConfigFrom(st, &stNew);
    // Quality factors alone restart nothing.
    if (stNew.s32RcMode == m_stConfig.s32RcMode && stNew.s32PicSize == m_stConfig.s32PicSize &&
        stNew.s32FrmRate == m_stConfig.s32FrmRate && stNew.s32BitRate == m_stConfig.s32BitRate)
        return;
    // Stored before the restart, so the next call compares against the set being applied here.
    m_stConfig = stNew;
    StopSender();
    StopVenc();
    ConfigVenc();
    // Looked at only once a restart is due, as the enable text is no part of the comparison. When
    // it is off, the channel stays configured but stopped.
    if (StartsWithY(st.szEnable)) {
        StartVenc();
        StartSender();
    }
}

void CMjpegEncoder::StartSender()
{
    // A path still in place must be stopped first; overwriting the pointer would lose a running
    // task and its sender.
    KIV_ASSERT(m_pSendPath == nullptr);
    m_pSendPath = new CMjpegStreamReadAndSender(&m_objVenc, SEND_PATH_PIC_SIZE, MJPEG_NORM);
    m_pSendPath->Start();
}

void CMjpegEncoder::StopSender()
{
    // Without a path there is nothing to do, so UpdateConfig and the destructor may call this in
    // either state.
    if (m_pSendPath == nullptr)
        return;
    m_pSendPath->Stop();
    delete m_pSendPath;
    // The null pointer is what lets StartSender make the next path.
    m_pSendPath = nullptr;
}
