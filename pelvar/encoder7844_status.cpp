// What the controller publishes: the encoder keys of the status file, the
// texts on its own HDMI output (REC/PLAY line, the fixed information with
// the no-signal picture, the standby countdown) and the output's standby.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <strings.h>
#include <sys/sysinfo.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"

#include "encoder/streamreadandsender.h"

#include "encoder7844.h"
#include "epf021acontroller.h"
#include "inputdetect.h"
#include "standbymonitor.h"

namespace {
enum { OSD_KIND_ENCREC = 4, REC_PLAY_POS = 1, LOOP_VO_DEV = 1 };
enum { NOSIGNAL_W = 1920, NOSIGNAL_H = 1080, NOSIGNAL_GRACE_S = 2 };

// "ip: %s, rc mode: %s, bitrate: %u kbps, profile: %s" of one stream.
void FormatEncodeText(char* o_pszText, size_t i_nSize, UInt32 i_u32Addr, Bool i_bSender, const char* i_pszMode,
                      const char* i_pszCbr, const char* i_pszVbrMax, const char* i_pszProfile)
{
    UInt32 u32Rate = 0;
    if (strcasecmp(i_pszMode, "fixqp") == 0)
        u32Rate = 0;
    else if (strcasecmp(i_pszMode, "cbr") == 0)
        u32Rate = static_cast<UInt32>(strtol(i_pszCbr, nullptr, 10));
    else
        u32Rate = static_cast<UInt32>(strtol(i_pszVbrMax, nullptr, 10));
    char szAddr[INET_ADDRSTRLEN] = "NULL";
    if (i_bSender) {
        in_addr stAddr;
        stAddr.s_addr = htonl(i_u32Addr);
        inet_ntop(AF_INET, &stAddr, szAddr, sizeof(szAddr));
    }
    snprintf(o_pszText, i_nSize, "ip: %s, rc mode: %s, bitrate: %u kbps, profile: %s", szAddr, i_pszMode, u32Rate,
             i_pszProfile);
}

UInt32 UptimeSeconds()
{
    struct sysinfo stInfo;
    if (sysinfo(&stInfo) != 0) {
        LOG_ERROR("sysinfo fail,errno:%d", errno);
        return 0;
    }
    return static_cast<UInt32>(stInfo.uptime);
}
} // namespace

void CEncoder7844::WriteEncodeInfo()
{
    // The settings are copied before the sender's lock is taken: the table's
    // lock is never held around another.
    const T_EncodeSettings stSettings = CopyEncodeSettings();
    const T_EncodeSettings::T_Venc& m = stSettings.stMain;
    const T_EncodeSettings::T_Venc& p = stSettings.stPreview;
    char szBig[120];
    char szSmall[120];
    {
        CMutexGuard objGuard(&m_objSenderMutex);
        const Bool bSender = m_pStreamSender != nullptr;
        FormatEncodeText(szBig, sizeof(szBig), bSender ? m_pStreamSender->HDAddr() : 0, bSender, m.szRcMode,
                         m.szCbrKbps, m.szVbrMax, m.szProfile);
        FormatEncodeText(szSmall, sizeof(szSmall), bSender ? m_pStreamSender->PreAddr() : 0, bSender, p.szRcMode,
                         p.szCbrKbps, p.szVbrMax, p.szProfile);
    }
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    if (objFile.Load() != 0)
        return;
    objFile.SetParam(DEVICE_INFO_SECTION, "venc_big", "string", szBig);
    objFile.SetParam(DEVICE_INFO_SECTION, "venc_small", "string", szSmall);
    objFile.SetParam(DEVICE_INFO_SECTION, "master_loop", "string", "hdmi");
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output", "string", "AUTO");
    objFile.Save();
}

void CEncoder7844::CreateOsd()
{
    RECT_S stRect = LoopRect();
    // The HDMI event thread makes one too: the screen record and the OSD
    // change together, under the OSD's lock.
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    LOG_INFO("hdmi screen rect old[w:%d,h:%d], new[w:%d,h%d]", int(m_stScreenRect.u32Width),
             int(m_stScreenRect.u32Height), int(stRect.u32Width), int(stRect.u32Height));
    m_stScreenRect.u32X = static_cast<UInt32>(stRect.s32X);
    m_stScreenRect.u32Y = static_cast<UInt32>(stRect.s32Y);
    m_stScreenRect.u32Width = stRect.u32Width;
    m_stScreenRect.u32Height = stRect.u32Height;
    m_bScreenValid = stRect.u32Width != 0 && stRect.u32Height != 0;
    // The HDMI event thread's reset and a loop's start both make one, in
    // either order: the second replaces the first instead of losing it.
    DropOsd(g_eWorkMode.load() == WORK_MODE_RECORD);
    m_pOsd = new COsdHifb(LOOP_VO_DEV);
    m_pOsd->m_eDevType = OSD_KIND_ENCREC;
    m_pOsd->m_stScreenRect.s32X = stRect.s32X;
    m_pOsd->m_stScreenRect.s32Y = stRect.s32Y;
    m_pOsd->m_stScreenRect.u32Width = stRect.u32Width;
    m_pOsd->m_stScreenRect.u32Height = stRect.u32Height;
    if (!m_bStandbyActive)
        m_bNoSignalShown = FALSE;
}

void CEncoder7844::ResetOsd()
{
    DeleteOsd(g_eWorkMode.load() == WORK_MODE_RECORD);
    CreateOsd(); // clears the no-signal record, under the OSD's lock
}

void CEncoder7844::DeleteOsd(Bool i_bHideRecPlay)
{
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    DropOsd(i_bHideRecPlay);
}

void CEncoder7844::DropOsd(Bool i_bHideRecPlay)
{
    if (m_pOsd == nullptr)
        return;
    m_pOsd->conceal_fix_info();
    if (i_bHideRecPlay)
        m_pOsd->conceal_rec_play_info(REC_PLAY_POS);
    delete m_pOsd;
    m_pOsd = nullptr;
}

void CEncoder7844::EndOsd(Bool i_bHideRecPlay)
{
    DeleteOsd(i_bHideRecPlay);
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
}

void CEncoder7844::ShowWorkModeInfo()
{
    const UInt32 u32Mode = g_eWorkMode.load();
    if (u32Mode != WORK_MODE_RECORD && u32Mode != WORK_MODE_PLAYBACK)
        return;
    // The output's lock is never taken inside the OSD's.
    const RECT_S stRect = LoopRect();
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    if (m_pOsd == nullptr)
        return;
    m_pOsd->conceal_rec_play_info(REC_PLAY_POS);
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
    const char* pszText = u32Mode == WORK_MODE_PLAYBACK ? "PLAY" : ((g_u32SrcHDCPStatus.load() & 1) ? "HDCP" : "REC");
    snprintf(m_stRecPlayInfo.szText, sizeof(m_stRecPlayInfo.szText), "%s", pszText);
    m_stRecPlayInfo.u32Color = REC_PLAY_COLOR;
    m_stRecPlayInfo.u16Show = 1;
    m_pOsd->SetRecPlayInfo(&m_stRecPlayInfo);
    m_pOsd->m_stScreenRect.s32X = stRect.s32X;
    m_pOsd->m_stScreenRect.s32Y = stRect.s32Y;
    m_pOsd->m_stScreenRect.u32Width = stRect.u32Width;
    m_pOsd->m_stScreenRect.u32Height = stRect.u32Height;
    m_pOsd->display_rec_play_info(REC_PLAY_POS);
}

void CEncoder7844::HideWorkModeInfo()
{
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    if (m_pOsd == nullptr)
        return;
    m_pOsd->conceal_rec_play_info(REC_PLAY_POS);
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
}

void CEncoder7844::DisplayVarInfo(const T_OsdInfo* i_pstInfo)
{
    // Also called from the local event task: the OSD is replaced only
    // under this lock.
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    if (m_pOsd == nullptr || i_pstInfo == nullptr) {
        LOG_ERROR("DisplayVarInfo fail");
        return;
    }
    if (m_stRecPlayInfo.szText[0] != '\0') {
        m_pOsd->conceal_rec_play_info(REC_PLAY_POS);
        memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
    }
    snprintf(m_stRecPlayInfo.szText, sizeof(m_stRecPlayInfo.szText), "%s", i_pstInfo->szText);
    m_stRecPlayInfo.u32Color = i_pstInfo->u32Color;
    m_stRecPlayInfo.u16Show = 1;
    m_pOsd->SetRecPlayInfo(&m_stRecPlayInfo);
    m_pOsd->display_rec_play_info(REC_PLAY_POS);
}

void CEncoder7844::CheckNoSignal(Bool i_bInputUsable)
{
    Bool bSender = FALSE;
    {
        CMutexGuard objGuard(&m_objSenderMutex);
        bSender = m_pStreamSender != nullptr;
    }
    // In playback the HDMI event thread replaces the OSD (ResetOsd): it is
    // used only under its lock.
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    if (m_pOsd == nullptr)
        return;
    const Bool bPicture = bSender && m_bScreenValid && i_bInputUsable;
    if (m_bNoSignalShown) {
        if (bPicture) {
            m_u32NoSignalSince = 0;
            if (m_pOsd->conceal_fix_info() == 0)
                m_bNoSignalShown = FALSE;
        }
        return;
    }
    if (bPicture) {
        m_u32NoSignalSince = 0;
        return;
    }
    if (!m_bScreenValid)
        return;
    const UInt32 u32Now = UptimeSeconds();
    if (m_u32NoSignalSince == 0)
        m_u32NoSignalSince = u32Now;
    if (u32Now - m_u32NoSignalSince > NOSIGNAL_GRACE_S) {
        CEPF021AController::SetHDCPEnable(1);
        m_objVPSS.SetUserPic(KIV_NOSIGNAL_PICTURE, NOSIGNAL_W, NOSIGNAL_H, NOSIGNAL_W);
        m_u32NoSignalSince = 0;
        if (bSender) {
            m_pOsd->m_eDevType = OSD_KIND_ENCREC;
            m_pOsd->UpdateNetInfo();
        }
        if (m_pOsd->display_fix_info() == 0)
            m_bNoSignalShown = TRUE;
        LOG_INFO("display osd fix info on hdmi");
    } else if (m_pStandbyMonitor != nullptr) {
        // The countdown starts only once the no-signal state is shown.
        m_pStandbyMonitor->NotifyActivity();
    }
}

void CEncoder7844::ShowTimeLine(const char* i_pszText)
{
    T_OsdInfo stTime;
    memset(&stTime, 0, sizeof(stTime));
    stTime.u16Show = 1;
    snprintf(stTime.szText, sizeof(stTime.szText), "%s", i_pszText);
    m_pOsd->display_time_info(&stTime);
    LOG_DEBUG("standby time line <%s>", i_pszText);
}

void CEncoder7844::UpdateStandbyInfo()
{
    // The OSD's lock is held only around the OSD's uses: the output's lock
    // comes first in the lock order, and the HDMI event thread may replace
    // the OSD between two uses (each looks at m_pOsd again).
    Bool bEnterStandby = FALSE;
    {
        CMutexGuard objGuard(&m_objOsdInfoMutex);
        if (m_pOsd == nullptr)
            return;
        if (m_bNoSignalShown) {
            char szText[82];
            if (m_pStandbyMonitor == nullptr) {
                ShowTimeLine(" ");
                return;
            }
            const SInt64 s64Left = (m_pStandbyMonitor->GetTimeLeft() + 999) / 1000;
            if (s64Left > 0) {
                snprintf(szText, sizeof(szText), "Standby within %d seconds", int(s64Left));
                ShowTimeLine(szText);
            } else if (m_pStandbyMonitor->GetStandbyTimeout() == 0) {
                ShowTimeLine(" ");
            } else if (!m_bStandbyActive) {
                snprintf(szText, sizeof(szText), "Standby within %d seconds", 0);
                ShowTimeLine(szText);
                m_bStandbyActive = TRUE;
                bEnterStandby = TRUE;
            }
            if (!bEnterStandby)
                return;
        } else if (m_bStandbyActive) {
            m_bStandbyActive = FALSE;
            m_pOsd->conceal_time_info();
        }
    }
    if (bEnterStandby) {
        {
            CMutexGuard objGuard(&m_objHdmiMutex);
            m_objVOLoop.Stop();
            CVO::StopDev(LOOP_VO_DEV);
        }
        CMutexGuard objGuard(&m_objOsdInfoMutex);
        if (m_pOsd != nullptr) {
            m_pOsd->conceal_time_info();
            m_pOsd->conceal_fix_info();
        }
        return;
    }
    Bool bRunning = FALSE;
    {
        CMutexGuard objGuard(&m_objHdmiMutex);
        bRunning = m_objVOLoop.m_bStarted;
    }
    if (!bRunning) {
        // The hot-plug path re-configures and restarts the output.
        CMutexGuard objGuard(&m_objHdmiMutex);
        m_objHDMILoop.HandleEvent(HI_HDMI_EVENT_HOTPLUG);
    }
    CMutexGuard objGuard(&m_objOsdInfoMutex);
    if (m_pOsd != nullptr && m_pOsd->IsTimeShown()) {
        m_pOsd->conceal_time_info();
        m_bStandbyActive = FALSE;
    }
}
