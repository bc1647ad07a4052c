// CDecoder: what the viewer sees besides the windows: the full-screen base
// map behind or instead of them (background or no-source picture), the PNG
// overlay and the engineering page of the frame-buffer OSD, which in the
// "follow" mode shows while the streams are gone. Controller thread only.
#include <strings.h>

#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "mpp/userpic.h"

#include "common/osd_hifb.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
// Switches pictures and overlays as streams come and go. HandleOSDEvents works through the bits of
// one event mask, while OnStreamResume and OnAllStreamsBreak also deal with the base map and the
// window pictures. The paths meet in m_bEngOsdShown, which tells whether the engineering page is
// up, and m_bOsdForcedOn, which keeps the follow mode from hiding it. InitOSDObject has to build
// m_pOsd before anything can be painted, and CloseOSD takes it away again, so the entry points
// test the pointer first.
const char* const BACKGROUND_PIC = "/usr/local/map/backgroundimage.yuv";

// The base map needs the window groups; i_pszCaller names the operation in
// the log.
bool HasBaseMapGroup(CVPSS** i_ppVpss, const char* i_pszCaller)
{
    // Both the array and its base map entry are checked, so a caller may use
    // m_pVPSS[BASE_MAP_SLOT] once this returns true.
    if (i_ppVpss == nullptr) {
        LOG_ERROR("%s m_pVPSS is NULL", i_pszCaller);
        return false;
    }
    if (i_ppVpss[CDecoder::BASE_MAP_SLOT] == nullptr) {
        LOG_ERROR("%s m_pVPSS[%d] is NULL", i_pszCaller, CDecoder::BASE_MAP_SLOT);
        return false;
    }
    return true;
}
} // namespace

// Type 0 selects the background picture and type 1 the no-source picture; any other number is
// logged and refused with nothing changed.
Bool CDecoder::UpdateBaseMap(SInt32 i_s32Type)
{
    if (!HasBaseMapGroup(m_pVPSS, "UpdateBaseMap"))
        return FALSE;
    const char* pszPic = i_s32Type == 0 ? BACKGROUND_PIC : (i_s32Type == 1 ? NOSOURCE_PIC_PATH : nullptr);
    if (pszPic == nullptr) {
        LOG_ERROR("UpdateBaseMap type<%d> err", i_s32Type);
        return FALSE;
    }
    // With windows shown the picture goes to the group of the base map slot, without windows to
    // the main group. The choice follows m_s8SrcNum at the moment of the call.
    CVPSS* pVpss = m_s8SrcNum > 0 ? m_pVPSS[BASE_MAP_SLOT] : &m_objVPSS;
    pVpss->SetUserPic(pszPic, BASE_MAP_WIDTH, BASE_MAP_HEIGHT, BASE_MAP_WIDTH);
    return TRUE;
}

Bool CDecoder::CloseBaseMap()
{
    if (!HasBaseMapGroup(m_pVPSS, "CloseBaseMap"))
        return FALSE;
    // The group stays stopped while its output channel is stopped and started again, and is
    // started last.
    m_pVPSS[BASE_MAP_SLOT]->Stop();
    CVO* pVo = m_pVirtualVO[BASE_MAP_SLOT];
    pVo->Stop();
    pVo->Start();
    m_pVPSS[BASE_MAP_SLOT]->Start(TRUE);
    return TRUE;
}

namespace {
// "follow": the engineering page follows the streams.
bool FollowMode()
{
    return strcasecmp(g_szOSDDispMode, "follow") == 0;
}
bool PngEnabled()
{
    // Only the first character counts, and it must be a lower-case y.
    return g_szDisplayImageOverlay[0] == 'y';
}
bool BackgroundWanted()
{
    return g_szBackgroundMapDisplay[0] == 'y' || g_szBackgroundMapDisplay[0] == 'Y';
}
} // namespace

// A missing receiver array and an empty entry both count as broken, so the answer is TRUE before
// the first connect and after DeletePipelines. One receiver with its stream on is enough for
// FALSE.
Bool CDecoder::AllStreamsBroken()
{
    CMutexGuard objGuard(&m_objPipelineMutex);
    if (m_pStreamReceiver == nullptr)
        return TRUE;
    for (UInt32 i = 0; i < 4; ++i) {
        if (m_pStreamReceiver[i] != nullptr && m_pStreamReceiver[i]->IsStreamOn())
            return FALSE;
    }
    return TRUE;
}

void CDecoder::CloseOSD()
{
    if (m_pOsd == nullptr)
        return;
    // Page and picture are concealed while the object still exists, and both flags are cleared
    // with it. Otherwise a later event would take the page as shown by an object that is gone.
    m_pOsd->conceal_fix_info();
    m_pOsd->conceal_net_info();
    m_bEngOsdShown = FALSE;
    m_bPngShown = FALSE;
    delete m_pOsd;
    m_pOsd = nullptr;
}

// Replaces any earlier OSD object. The device number and rectangle are copied from m_objVO, so
// these must already describe the new output, as they do when SetupOutput and RestartOutput call
// this.
void CDecoder::InitOSDObject()
{
    CloseOSD();
    m_stOsdRect[0] = static_cast<UInt32>(m_objVO.m_stRect.s32X);
    m_stOsdRect[1] = static_cast<UInt32>(m_objVO.m_stRect.s32Y);
    m_stOsdRect[2] = m_objVO.m_stRect.u32Width;
    m_stOsdRect[3] = m_objVO.m_stRect.u32Height;
    m_pOsd = new COsdHifb(m_objVO.m_VoDev);
    m_pOsd->m_eDevType = 0;
    m_pOsd->m_stScreenRect.s32X = m_objVO.m_stRect.s32X;
    m_pOsd->m_stScreenRect.s32Y = m_objVO.m_stRect.s32Y;
    m_pOsd->m_stScreenRect.u32Width = m_stOsdRect[2];
    m_pOsd->m_stScreenRect.u32Height = m_stOsdRect[3];
    m_pOsd->UpdateNetInfo();
    m_bEngOsdShown = FALSE;
    m_pOsd->LoadOverlayImage();
    // The PNG is painted before the engineering page, the same order as in HandleOSDEvents. A
    // shown flag is set only when the paint call returns 0.
    if (PngEnabled()) {
        LOG_DEBUG("Paint PNG when the OSD initialize");
        if (m_pOsd->display_net_info() == 0)
            m_bPngShown = TRUE;
    }
    // A page forced on by the user comes back after an output restart, because m_bOsdForcedOn
    // outlives the OSD object.
    if (m_bOsdForcedOn || (FollowMode() && AllStreamsBroken())) {
        LOG_DEBUG("Paint engineering OSD when OSD initialize");
        if (m_pOsd->display_fix_info() == 0)
            m_bEngOsdShown = TRUE;
    }
}

// The page shown (again) with fresh texts.
void CDecoder::PaintEngOsd(const char* i_pszWhy)
{
    // The texts are refreshed before the page is drawn. If drawing fails, m_bEngOsdShown keeps its
    // value and a later event may try again. m_pOsd must not be null here.
    m_pOsd->UpdateNetInfo();
    LOG_DEBUG("%s", i_pszWhy);
    if (m_pOsd->display_fix_info() == 0)
        m_bEngOsdShown = TRUE;
}

// Callers use this after concealing the page or the old picture. With the PNG setting off it does
// nothing, so a concealed picture stays away.
void CDecoder::RepaintPng(const char* i_pszWhy)
{
    if (!PngEnabled())
        return;
    LOG_DEBUG("%s", i_pszWhy);
    m_pOsd->display_net_info();
    m_bPngShown = TRUE;
}

void CDecoder::ResumeFollowedOsd()
{
    // A page the user forced on stays up when streams return; only a page shown in follow mode is
    // taken down.
    if (m_bOsdForcedOn || !FollowMode() || !m_bEngOsdShown)
        return;
    LOG_DEBUG("Stream resume, cancel engineering OSD in OSD follow mode");
    // If concealing fails, the flag stays TRUE and the next resume tries again.
    if (m_pOsd->conceal_fix_info() != 0)
        return;
    m_bEngOsdShown = FALSE;
    RepaintPng("Stream resume, re-paint PNG because osd canceled");
}

// The bits are handled one after another, and each step sees the flags left by the one before.
// With lost and recover in one mask, follow mode on and the page hidden, the page is painted and
// m_bEngOsdShown becomes TRUE, then ResumeFollowedOsd conceals it and the flag is FALSE again.
// AllStreamsBroken takes the pipeline mutex once more on this thread, so the lock has to be
// recursive.
void CDecoder::HandleOSDEvents(UInt32 i_u32Bits)
{
    // The reactions to lost and resumed streams restart window channels.
    CMutexGuard objChains(&m_objPipelineMutex);
    if (m_pOsd == nullptr)
        return;
    // A visible page is taken down, the PNG repainted and the page drawn anew with updated texts.
    // A hidden page needs nothing, since PaintEngOsd refreshes the texts when it is next shown.
    if ((i_u32Bits & (EVENT_RECONNECT | EVENT_VW_CHANGE)) && m_bEngOsdShown) {
        LOG_DEBUG("Input changed, so cancel engineering OSD");
        if (m_pOsd->conceal_fix_info() == 0)
            m_bEngOsdShown = FALSE;
        RepaintPng("Input changed, and need re-paint PNG");
        m_pOsd->UpdateNetInfo();
        LOG_DEBUG("Input changed, re-paint engineering OSD");
        if (m_pOsd->display_fix_info() == 0)
            m_bEngOsdShown = TRUE;
    }
    if (i_u32Bits & EVENT_STREAM_LOST) {
        m_objVPSS.SetUserPic(BackgroundWanted() ? BACKGROUND_PIC : NOSOURCE_PIC_PATH, BASE_MAP_WIDTH, BASE_MAP_HEIGHT,
                             BASE_MAP_WIDTH);
        if (!m_bOsdForcedOn && FollowMode() && !m_bEngOsdShown)
            PaintEngOsd("Stream break, paint engineering OSD in OSD follow mode");
    }
    if (i_u32Bits & EVENT_STREAM_RECOVER)
        ResumeFollowedOsd();
    if (i_u32Bits & EVENT_PNG_OVERLAY) {
        m_pOsd->LoadOverlayImage();
        const Bool bWasShown = m_bEngOsdShown;
        LOG_DEBUG("PNG event, cancel PNG first");
        // The old picture is concealed even when the setting has just been turned off. RepaintPng
        // then returns early, which is how the picture disappears.
        m_pOsd->conceal_net_info();
        m_bPngShown = FALSE;
        RepaintPng("PNG event, paint PNG");
        if (bWasShown) {
            // The page is drawn again above the new picture.
            m_pOsd->conceal_fix_info();
            m_bEngOsdShown = FALSE;
            LOG_DEBUG("PNG event, paint osd");
            if (m_pOsd->display_fix_info() == 0)
                m_bEngOsdShown = TRUE;
        }
    }
    if (i_u32Bits & EVENT_OSD_ON) {
        LOG_DEBUG("OSD on event");
        if (!m_bEngOsdShown)
            PaintEngOsd("OSD on event, re-paint engineering OSD");
        // Set even if the page was already visible, so a page that follow mode had opened now
        // stays when the streams return.
        m_bOsdForcedOn = TRUE;
    }
    if (i_u32Bits & EVENT_OSD_OFF) {
        const bool bFollow = FollowMode();
        // Outside follow mode a hidden page leaves only the forced flag to clear.
        if (!bFollow && !m_bEngOsdShown) {
            m_bOsdForcedOn = FALSE;
            return;
        }
        if (bFollow) {
            const Bool bBroken = AllStreamsBroken();
            LOG_DEBUG("OSD off event, in OSD follow mode, engineering OSD displayed <%d>, all streams status: <%d>.",
                      m_bEngOsdShown ? 1 : 0, bBroken ? 1 : 0);
            // With all streams broken, follow mode wants the page anyway, so it stays visible and
            // only the forced flag goes. The next resume can then conceal it.
            if (!m_bEngOsdShown || bBroken) {
                m_bOsdForcedOn = FALSE;
                return;
            }
        }
        LOG_DEBUG("OSD off event");
        if (m_pOsd->conceal_fix_info() == 0)
            m_bEngOsdShown = FALSE;
        RepaintPng("OSD off event, re-paint PNG, because OSD canceled");
        m_bOsdForcedOn = FALSE;
    }
}

// In wall mode the base map gets the background back, or is closed if no background is wanted.
void CDecoder::OnStreamResume()
{
    if (m_eWorkMode == 1) {
        if (BackgroundWanted())
            UpdateBaseMap(0);
        else
            CloseBaseMap();
    }
    if (m_pOsd != nullptr)
        ResumeFollowedOsd();
}

void CDecoder::OnAllStreamsBreak()
{
    bool bSomeOn = false;
    Bool abOn[4] = {FALSE, FALSE, FALSE, FALSE};
    Bool abExists[4] = {FALSE, FALSE, FALSE, FALSE};
    {
        // The stream states are copied under the lock and acted on after it is released.
        CMutexGuard objGuard(&m_objPipelineMutex);
        for (UInt32 i = 0; m_pStreamReceiver != nullptr && i < 4; ++i) {
            abExists[i] = m_pStreamReceiver[i] != nullptr;
            abOn[i] = abExists[i] && m_pStreamReceiver[i]->IsStreamOn();
            bSomeOn = bSomeOn || abOn[i];
        }
    }
    if (bSomeOn) {
        if (m_eWorkMode != 1 || m_pVPSS == nullptr)
            return;
        // Some streams still run, so only the windows of the broken ones change: each gets the
        // no-source picture in its own group.
        for (UInt32 i = 0; i < 4; ++i) {
            if (!abExists[i] || abOn[i])
                continue;
            UInt8 u8Slot;
            UInt8 u8Pos;
            {
                // The lock was released since the first look, so the receiver is checked again
                // before its indexes are read.
                CMutexGuard objGuard(&m_objPipelineMutex);
                if (m_pStreamReceiver == nullptr || m_pStreamReceiver[i] == nullptr)
                    continue;
                u8Slot = m_pStreamReceiver[i]->m_u8VdecIdx;
                u8Pos = m_pStreamReceiver[i]->m_u8SrcIdx;
            }
            if (u8Slot >= MAX_WINDOWS)
                continue;
            // A crop already enabled is kept; otherwise one is set for a source of the base map's
            // size.
            if (!m_pVPSS[u8Slot]->m_stGrpCrop.bEnable)
                SetSrcCropInfo(u8Slot, u8Pos, BASE_MAP_WIDTH, BASE_MAP_HEIGHT);
            m_pVPSS[u8Slot]->SetUserPic(NOSOURCE_PIC_PATH, BASE_MAP_WIDTH, BASE_MAP_HEIGHT, BASE_MAP_WIDTH);
        }
        return;
    }
    for (UInt32 i = 0; m_pVirtualVO != nullptr && i < 4; ++i) {
        // Only channels that were running are restarted; a stopped one stays stopped.
        if (m_pVirtualVO[i]->m_bStarted) {
            m_pVirtualVO[i]->Stop();
            m_pVirtualVO[i]->Start();
        }
    }
    if (m_eWorkMode == 1) {
        // Anything but n or N gives the background here, while BackgroundWanted asks for y or Y.
        UpdateBaseMap(g_szBackgroundMapDisplay[0] == 'n' || g_szBackgroundMapDisplay[0] == 'N' ? 1 : 0);
    } else {
        SetNoSourceCrop();
        m_objVPSS.SetUserPic(BackgroundWanted() ? BACKGROUND_PIC : NOSOURCE_PIC_PATH, BASE_MAP_WIDTH, BASE_MAP_HEIGHT,
                             BASE_MAP_WIDTH);
    }
    if (m_pOsd != nullptr && !m_bOsdForcedOn && FollowMode() && !m_bEngOsdShown)
        PaintEngOsd("All streams break, paint engineering OSD in OSD follow mode");
}

} // namespace ipdecoder
