// CDecoder: the virtual output device 11 of the video wall (its format),
// the stacking of the window channels on it, the display frame rate that
// follows the decoded streams, and the check that restarts the physical
// output when its start values no longer fit.
//
// Stacking: a channel lies above another when its priority is higher, or,
// at equal priority, its channel number is higher. Only slots 0 to 3 take
// part in the comparisons.
#include <algorithm>
#include <vector>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "mpp/mpp_bind.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
const UInt32 LAST_VIRTUAL_SYNC = 22; // the virtual device takes the codes 0 to 22
const UInt32 WALL_MAX_RATE = 30;
} // namespace

Bool CDecoder::GetVirtualVoIntfSync(const char* i_pszName)
{
    VO_INTF_SYNC_E eIntfSync = i_pszName != nullptr ? CVO::GetIntfSyncByName(i_pszName) : VO_OUTPUT_BUTT;
    UInt32 u32Width = 0;
    UInt32 u32Height = 0;
    UInt32 u32FrameRate = 0;
    if (eIntfSync >= VO_OUTPUT_PAL && static_cast<UInt32>(eIntfSync) <= LAST_VIRTUAL_SYNC) {
        KIV_ASSERT_MSG(CVO::GetVOWH(eIntfSync, &u32Width, &u32Height, &u32FrameRate),
                       "CVO::GetVOWH(eIntfSync, &u32Width, &u32Height, &u32FrameRate)");
        m_bVirtualVoDoubleFrame = u32FrameRate != 60 ? TRUE : FALSE;
        LOG_INFO("get virtual vo fmt <%d> <w:%d, h:%d> fps<%d>", static_cast<int>(eIntfSync), u32Width, u32Height,
                 u32FrameRate);
    } else {
        eIntfSync = static_cast<VO_INTF_SYNC_E>(VIRTUAL_VO_DEFAULT_SYNC);
        u32Width = 1920;
        u32Height = 1080;
        u32FrameRate = 30;
        m_bVirtualVoDoubleFrame = TRUE;
        LOG_WARN("config error, set virtual vo fmt default <%d> <w:%d, h:%d> fps<%d>", static_cast<int>(eIntfSync),
                 u32Width, u32Height, u32FrameRate);
    }
    m_eVirtualVoIntfSync = eIntfSync;
    m_u32VirtualVoWidth = u32Width;
    m_u32VirtualVoHeight = u32Height;
    // The display rate starts again from the format's rate only when the
    // wall's format changed or the last reconnect was not a wall's: a wall
    // whose windows report rates above the format's would otherwise restart
    // its output at every reconnect that the restart itself causes.
    CMutexGuard objGuard(&m_objWindowStateMutex);
    if (eIntfSync != m_eLastWallIntfSync) {
        m_u32VirtualVoFrameRate = u32FrameRate;
        m_u32MaxReportedFrameRate = 0;
    }
    m_eLastWallIntfSync = eIntfSync;
    return TRUE;
}

void CDecoder::ForgetVirtualVoFmt()
{
    CMutexGuard objGuard(&m_objWindowStateMutex);
    m_eLastWallIntfSync = VO_OUTPUT_BUTT;
    m_u32MaxReportedFrameRate = 0;
}

void CDecoder::ApplyPriority(UInt32 i_u32Idx, UInt32 i_u32Priority)
{
    CVO* pVo = m_pVirtualVO[i_u32Idx];
    pVo->SetPriority(i_u32Priority);
    if (pVo->m_bStarted)
        pVo->SetVoChnAttr(i_u32Priority, &pVo->m_stRect);
}

// A running channel changes its number only while it is stopped, so the
// whole chain of the slot is stopped and started again around the change.
void CDecoder::ReseatWindow(UInt32 i_u32Idx, UInt32 i_u32Priority, SInt32 i_s32Chn)
{
    CVDEC* pVdec = m_pVDEC != nullptr ? m_pVDEC[i_u32Idx] : nullptr;
    CVPSS* pVpss = m_pVPSS != nullptr ? m_pVPSS[i_u32Idx] : nullptr;
    CVO* pVo = m_pVirtualVO[i_u32Idx];
    if (pVdec == nullptr || pVpss == nullptr || pVo == nullptr) {
        LOG_ERROR("reseat window <%d> without its chain", i_u32Idx);
        return;
    }
    // The window's stream writer feeds and resets the decoder from its own
    // thread: it waits until the decoder runs again.
    CMutexGuard objUse(&pVdec->m_objUseMutex);
    pVdec->Stop();
    {
        // The window's stream writer crops this group from its own thread.
        CMutexGuard objGuard(&m_objWindowStateMutex);
        Bool bCropEnabled = pVpss->m_bCropEnabled;
        RECT_S stCrop = {0, 0, 0, 0};
        if (bCropEnabled)
            pVpss->GetCropRect(&stCrop);
        pVpss->Stop();
        pVo->Stop();
        UnBindVPSSFromVO(pVpss, pVo, -1);
        pVo->SetPriority(i_u32Priority);
        pVo->m_VoChn = static_cast<VO_CHN>(i_s32Chn);
        BindVPSS2VO(pVpss, pVo, -1);
        pVo->Start();
        pVpss->Start(TRUE);
        if (bCropEnabled)
            pVpss->EnableCrop(&stCrop);
    }
    Bool bLowDelay = LowDelay();
    pVdec->Start(bLowDelay, bLowDelay);
}

void CDecoder::SeatOrStore(UInt32 i_u32Idx, UInt32 i_u32Priority, SInt32 i_s32Chn)
{
    CVO* pVo = m_pVirtualVO[i_u32Idx];
    if (pVo->m_bStarted) {
        ReseatWindow(i_u32Idx, i_u32Priority, i_s32Chn);
    } else {
        pVo->SetPriority(i_u32Priority);
        pVo->m_VoChn = i_s32Chn;
    }
}

// The last resort: the slot gets i_s32Own as priority and channel, every
// other running window its channel number moved by i_s32Shift as both.
void CDecoder::RenumberAll(UInt32 i_u32Idx, SInt32 i_s32Own, SInt32 i_s32Shift)
{
    for (UInt32 k = 0; k < MAX_WINDOWS; ++k) {
        CVO* pOther = m_pVirtualVO[k];
        if (pOther == nullptr)
            continue;
        if (k == i_u32Idx) {
            SeatOrStore(k, static_cast<UInt32>(i_s32Own), i_s32Own);
        } else if (pOther->m_bStarted && m_pVDEC != nullptr && m_pVDEC[k] != nullptr && m_pVDEC[k]->m_bStarted) {
            SInt32 s32New = pOther->m_VoChn + i_s32Shift;
            ReseatWindow(k, static_cast<UInt32>(s32New), s32New);
        }
    }
}

Bool CDecoder::AdjustVirtualVo(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer)
{
    if (i_u32Idx > 5 || m_pVirtualVO == nullptr) {
        LOG_ERROR("AdjustVirtualVo para err <%d> <%p>", i_u32Idx, static_cast<void*>(m_pVirtualVO));
        return FALSE;
    }
    if (i_eLayer == E_VO_VIDEO_LAYER_KEEP)
        return TRUE;
    if (i_eLayer != E_VO_VIDEO_LAYER_BOTTOM && i_eLayer != E_VO_VIDEO_LAYER_TOP) {
        LOG_WARN("AdjustVirtualVo fail");
        return FALSE;
    }
    if (m_pVirtualVO[i_u32Idx] == nullptr) {
        LOG_ERROR("AdjustVirtualVo m_pVirtualVO[%d] is NULL", i_u32Idx);
        return FALSE;
    }
    return MoveToEdge(i_u32Idx, i_eLayer);
}

Bool CDecoder::MoveToEdge(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer)
{
    // Towards the bottom (priority and channel 1) or the top (63): s32Step
    // is one value further towards that edge.
    const bool bBottom = i_eLayer == E_VO_VIDEO_LAYER_BOTTOM;
    const SInt32 s32Edge = bBottom ? 1 : 63;
    const SInt32 s32Step = bBottom ? -1 : 1;
    CVO* pVo = m_pVirtualVO[i_u32Idx];
    const SInt64 s64Pri = pVo->m_u32Priority;
    const SInt64 s64Chn = pVo->m_VoChn;
    // The nearest values the other windows leave free towards the edge.
    SInt32 s32LimitChn = s32Edge;
    SInt32 s32LimitPri = s32Edge;
    SInt32 s32Found = 0;
    if (bBottom ? GetChnBelowMin(&s32Found, i_u32Idx) : GetChnAboveMax(&s32Found, i_u32Idx))
        s32LimitChn = s32Found - s32Step;
    if (bBottom ? GetPriBelowMin(&s32Found, i_u32Idx) : GetPriAboveMax(&s32Found, i_u32Idx))
        s32LimitPri = s32Found - s32Step;
    // Already past every other window.
    if (s32Step * (s64Pri - s32LimitPri) > 0 || (s32LimitPri == s64Pri && s32Step * (s64Chn - s32LimitChn) > 0))
        return TRUE;
    if (s32Step * (s32LimitPri - s32Edge) < 0) {
        ApplyPriority(i_u32Idx, static_cast<UInt32>(s32LimitPri + s32Step));
        return TRUE;
    }
    if (AdjustVirtualVoPri(i_u32Idx, i_eLayer))
        return TRUE;
    if (s32LimitPri == s32Edge && s32Step * (s32LimitChn - s32Edge) < 0) {
        SeatOrStore(i_u32Idx, static_cast<UInt32>(s32Edge), s32LimitChn + s32Step);
        return TRUE;
    }
    if (bBottom)
        RenumberAll(i_u32Idx, 29, 30);
    else
        RenumberAll(i_u32Idx, 34, -30);
    LOG_WARN("AdjustVirtualVo%d fail %sPri<%d> %sChnNo<%d>, change all", bBottom ? 1 : 2, bBottom ? "Min" : "Max",
             s32LimitPri, bBottom ? "Min" : "Max", s32LimitChn);
    return TRUE;
}

Bool CDecoder::AdjustVirtualVoPri(UInt32 i_u32Idx, E_VO_VIDEO_LAYER i_eLayer)
{
    if (i_u32Idx > 5 || m_pVirtualVO == nullptr) {
        LOG_ERROR("AdjustVirtualVoPri para err <%d> <%p>", i_u32Idx, static_cast<void*>(m_pVirtualVO));
        return FALSE;
    }
    CVO* pVo = m_pVirtualVO[i_u32Idx];
    if (pVo == nullptr) {
        LOG_ERROR("AdjustVirtualVoPri m_pVirtualVO[%d] is NULL ", i_u32Idx);
        return FALSE;
    }
    if (i_eLayer == E_VO_VIDEO_LAYER_KEEP)
        return TRUE;
    const Bool bBottom = i_eLayer == E_VO_VIDEO_LAYER_BOTTOM;
    if (pVo->m_bStarted)
        pVo->SetPriority(bBottom ? 0 : 64);
    // The started channels among slots 0 to 3 in slot order, and the slot
    // itself when it is not started, ordered by priority (ties in slot
    // order) and renumbered from 30 down (bottom) or up (top). Each channel
    // takes one new value: matching the sorted values back to channels by
    // their priority alone could give two windows the same one.
    std::vector<std::pair<UInt32, SInt32>> vecChn;
    for (UInt32 k = 0; k < 4; ++k) {
        if (m_pVirtualVO[k] != nullptr && m_pVirtualVO[k]->m_bStarted)
            vecChn.emplace_back(k, static_cast<SInt32>(m_pVirtualVO[k]->m_u32Priority));
    }
    if (!pVo->m_bStarted) {
        if (vecChn.size() == 4) {
            LOG_ERROR("AdjustVirtualVoPri src<%d> err\n", 4);
            return FALSE;
        }
        vecChn.emplace_back(i_u32Idx, static_cast<SInt32>(pVo->m_u32Priority));
        std::stable_sort(
            vecChn.begin(), vecChn.end(),
            [](const std::pair<UInt32, SInt32>& a, const std::pair<UInt32, SInt32>& b) { return a.first < b.first; });
    }
    std::stable_sort(vecChn.begin(), vecChn.end(),
                     [bBottom](const std::pair<UInt32, SInt32>& a, const std::pair<UInt32, SInt32>& b) {
                         return bBottom ? a.second > b.second : a.second < b.second;
                     });
    for (size_t k = 0; k < vecChn.size(); ++k) {
        SInt32 s32New = bBottom ? 30 - static_cast<SInt32>(k) : 30 + static_cast<SInt32>(k);
        ApplyPriority(vecChn[k].first, static_cast<UInt32>(s32New));
    }
    return TRUE;
}

void CDecoder::SetVoDispFrameRate(SInt32 i_s32FrameRate)
{
    if (i_s32FrameRate < 1 || i_s32FrameRate > 60) {
        LOG_ERROR("SetVoDispFrameRate video frame rate<%d> err", i_s32FrameRate);
        return;
    }
    LOG_INFO("SetVoDispFrameRate <%d>", i_s32FrameRate);
    const SInt32 s32WorkMode = m_eWorkMode;
    if (s32WorkMode == 0) {
        KIV_ASSERT_MSG(m_eOutputType >= 0 && m_eOutputType <= 4, "false");
        {
            CMutexGuard objGuard(&m_objWindowStateMutex);
            m_u32VirtualVoFrameRate = static_cast<UInt32>(i_s32FrameRate);
            m_objVO.SetSourceFrameRate(i_s32FrameRate);
        }
        CheckVoStatus(0);
    } else if (s32WorkMode == 1) {
        KIV_ASSERT_MSG(m_eOutputType >= 0 && m_eOutputType <= 4, "false");
        if (i_s32FrameRate > static_cast<SInt32>(WALL_MAX_RATE))
            LOG_ERROR("SetVoDispFrameRate in overlay fps<%d> err", i_s32FrameRate);
        {
            // The largest rate reported since the rate was taken from the
            // format, so that the order of the windows' reports does not
            // matter.
            CMutexGuard objGuard(&m_objWindowStateMutex);
            UInt32 u32FormatRate = WALL_MAX_RATE;
            if (m_eVirtualVoIntfSync >= VO_OUTPUT_PAL && static_cast<UInt32>(m_eVirtualVoIntfSync) <= LAST_VIRTUAL_SYNC)
                u32FormatRate = std::min(CVO::s_u32VOIntfWHFTable[m_eVirtualVoIntfSync][2], WALL_MAX_RATE);
            m_u32MaxReportedFrameRate = std::max(m_u32MaxReportedFrameRate, static_cast<UInt32>(i_s32FrameRate));
            UInt32 u32Rate = std::max(u32FormatRate, m_u32MaxReportedFrameRate);
            m_u32VirtualVoFrameRate = u32Rate;
            m_objVO.SetSourceFrameRate(static_cast<SInt32>(u32Rate));
            if (m_s8SrcNum == 1 && m_pVirtualVO != nullptr) {
                for (UInt32 i = 0; i < 4; ++i) {
                    if (m_pVirtualVO[i] != nullptr && m_pVirtualVO[i]->m_bStarted)
                        m_pVirtualVO[i]->SetSourceFrameRate(static_cast<SInt32>(u32Rate));
                }
            }
        }
        CheckVoStatus(1);
    } else {
        CheckVoStatus(s32WorkMode);
    }
}

void CDecoder::CheckVoStatus(SInt32 i_s32WorkMode)
{
    Bool bDoubleFrame;
    UInt32 u32VoRate;
    UInt32 u32Rate;
    Bool bMismatch = FALSE;
    Bool bRestart;
    {
        CMutexGuard objGuard(&m_objWindowStateMutex);
        bDoubleFrame = m_objVO.m_bDoubleFrame;
        u32VoRate = m_objVO.m_u32LayerFrmRate;
        u32Rate = m_u32VirtualVoFrameRate;
        if (i_s32WorkMode == 0)
            bMismatch = bDoubleFrame || u32VoRate != 0;
        else if (i_s32WorkMode == 1)
            bMismatch = u32VoRate != u32Rate || (!bDoubleFrame && u32Rate == 30);
        // The output keeps its old start values until the restart asked for
        // runs, which an HDMI output does only after the mode-switch wait
        // and the chip's report. The windows' first reports fall into that
        // time; asking again would replace the chip once more and restart
        // the output twice. The restart takes the values of its own time.
        bRestart = bMismatch && !m_bOutputRestartPending;
        if (bRestart)
            m_bOutputRestartPending = TRUE;
    }
    if (bRestart) {
        LOG_WARN("work mode <%s>, virtual fps<%d>, vo fps<%d> double frame<%s>, hotplug restart",
                 i_s32WorkMode == 0 ? "normal" : "overlay", u32Rate, u32VoRate, bDoubleFrame ? "yes" : "no");
        SetEvent(EVENT_REOUTPUT_MASK);
        SleepMs(500);
    } else if (bMismatch) {
        LOG_DEBUG("the output restart asked for before is still to come, vo fps<%d> vfps<%d>", u32VoRate, u32Rate);
    }
    LOG_INFO("CheckVoStatus hpd<%d> double frm<%d> vo fps<%d> vfps<%d>", bRestart ? 1 : 0, bDoubleFrame ? 1 : 0,
             u32VoRate, u32Rate);
}

} // namespace ipdecoder
