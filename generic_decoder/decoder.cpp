// CDecoder: members, the event word, the thread body and its handlers for
// the picture path, the stream and the HDMI output. The on-screen display
// handling lies in decoderosd.cpp.
#include "decoder.h"

#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/mutexguard.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"
#include "baselib/xmlinfofile.h"
#include "mpp/mpp_bind.h"
#include "mpp/userpic.h"

#include "common/ep91a1kcontroller.h"
#include "common/frameratectrl.h"
#include "common/linkled.h"
#include "common/osd_hifb.h"
#include "common/programstart.h"
#include "common/statistics.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/multicastleave.h"
#include "decoder/streamreceiver.h"
#include "decoder/streamreceiverhooks.h"
#include "decoder/switchoptlist.h"
#include "decoder/switchopttext.h"
#include "decoder/timeoutlist.h"
#include "decoder/txbackupinfo.h"

#include "nosourcecrop.h"

namespace decoderapp {

// The index 0 serves as decoder channel, VPSS group and output channel alike. The stream hooks and
// ProgramStop work on this one object.
CDecoder g_objDecoder(0);
// Null until it is set elsewhere, hence the tests before its methods are called.
CTimeoutList* g_pTimeoutList = nullptr;

namespace {
const UInt32 NOSOURCE_WIDTH = 1920;
const UInt32 NOSOURCE_HEIGHT = 1080;
const VO_DEV OUTPUT_DEV = 1;
// Binding and unbinding must name the same channel, so both StartWork and StopWork take it from
// here.
const VPSS_CHN OUTPUT_VPSS_CHN = 2;
const UInt32 DEFAULT_DISP_BUF_LEN = 6;

// Carries the receiver's virtual callbacks over to the free functions below, which pass them to
// g_objDecoder.
class CDecoderStreamHooks : public CStreamReceiverHooks
{
public:
    void OnStreamLost() override { decoderapp::OnStreamLost(); }
    void OnStreamRecover() override { decoderapp::OnStreamRecover(); }
};
CDecoderStreamHooks g_objStreamHooks;

bool LowDelayMode()
{
    return g_szLowDelayMode[0] == 'y' || g_szLowDelayMode[0] == 'Y';
}

// The configured length counts only in low-delay mode; otherwise the result is 6 whatever the
// setting says. Text that is not a number gives 0.
UInt32 DispBufLen()
{
    return LowDelayMode() ? static_cast<UInt32>(strtoul(g_szVoBufLen, nullptr, 10)) : DEFAULT_DISP_BUF_LEN;
}

// The forced output timing by name; VO_OUTPUT_BUTT for "AUTO" and any
// other name that is no timing. The event task may reload the buffer.
VO_INTF_SYNC_E ForcedSync()
{
    return CVO::GetIntfSyncByName(CopyParam(g_szForceOutputFmt).c_str());
}
} // namespace

void OnStreamLost()
{
    g_objDecoder.NotifyStreamLost();
}

void OnStreamRecover()
{
    g_objDecoder.NotifyStreamRecover();
}

// Only the address is handed over, so the hook object has static lifetime.
void InstallStreamHooks()
{
    CStreamReceiver::SetHooks(&g_objStreamHooks);
}

// Sets up members only; the media units are started by StartWork on the decoder's own thread.
// m_apVO and m_apAO hold addresses of members of this same object, so a copied decoder would point
// into the old one.
CDecoder::CDecoder(SInt32 i_s32Index)
    : m_s32Index(i_s32Index), m_objVDEC(static_cast<VDEC_CHN>(i_s32Index)),
      m_objVPSS(static_cast<VPSS_GRP>(i_s32Index), static_cast<VPSS_CHN>(i_s32Index), MPP_PIC_1920x1200, 99),
      m_objVO(OUTPUT_DEV, static_cast<VO_CHN>(i_s32Index)), m_apVO{&m_objVO, nullptr}, m_objAO(5),
      m_objAO2(4), m_apAO{&m_objAO, &m_objAO2}, m_objHDMI(1, MONITOR_INFO_FILE), m_pStreamReceiveAndWriter(nullptr),
      m_eHDMISync(VO_OUTPUT_1080P60), m_pOSDHifb(nullptr), m_bPngDisplayed(FALSE), m_bOSDOn(FALSE),
      m_bOSDDisplayed(FALSE), m_stOSDRect{0, 0, 0, 0}, m_bBound(FALSE)
{
}

// The thread uses the members until Entry returns, so it has to be joined before they are
// destroyed.
CDecoder::~CDecoder()
{
    StopAndJoin();
}

// Runs the decoder's work on one thread: other threads only set event bits, and the handlers here
// do the changes one after another. u32Events is fixed for the pass, so a bit set by a handler
// waits for a later one. A restart, for instance, sets EVENT_RECONNECT, and the stream is rebuilt
// on the next round. StopWork also runs after a failed start, to release whatever had been
// started.
void CDecoder::Entry()
{
    if (!StartWork()) {
        LOG_ERROR("start decoder <%d> failed.", m_s32Index);
    } else {
        while (!IsStopRequested()) {
            const UInt32 u32Events = FetchEvents();
            if (u32Events == 0) {
                // An idle thread notices a new event or a stop request after about 10 ms at most.
                SleepMs(10);
                continue;
            }
            // One reload per pass, however many requests came together; a
            // file that does not parse leaves the settings as they were.
            (void)ReloadAllParams(nullptr, nullptr);
            if (u32Events & EVENT_RESTART)
                Restart();
            if (u32Events & EVENT_REOUTPUT)
                ApplyForceOutputFormat();
            if (u32Events & EVENT_RECONNECT)
                ReconnectStream();
            if (u32Events & EVENT_OSD_BITS)
                HandleOSDEvents(u32Events & EVENT_OSD_BITS);
            if (u32Events & EVENT_HDMI_BITS)
                HandleHDMIEvents(u32Events & EVENT_HDMI_BITS);
            if (u32Events & EVENT_AUDIO)
                ApplyHDMIAudio();
        }
    }
    StopWork();
    LOG_DEBUG("decoder <%d> run over.", m_s32Index);
}

// Expects the output device to be stopped. It also sets the channel's rectangle to the full output
// size, so callers start m_objVO only afterwards; an unusable timing ends in an assertion.
void CDecoder::StartOutput(VO_INTF_SYNC_E i_enSync, UInt32* o_pu32Width, UInt32* o_pu32Height, UInt32* o_pu32Rate)
{
    KIV_ASSERT(CVO::StartDev(OUTPUT_DEV, VO_INTF_HDMI | VO_INTF_BT1120, i_enSync, DispBufLen(), FALSE, 0));
    KIV_ASSERT(CVO::GetVOWH(i_enSync, o_pu32Width, o_pu32Height, o_pu32Rate));
    m_objVO.m_stRect = RECT_S{0, 0, *o_pu32Width, *o_pu32Height};
}

// Brings up the picture path in its 1080p60 form but creates no stream receiver; that waits for
// EVENT_RECONNECT. An early FALSE leaves the units before it running, and the caller relies on
// StopWork to take them down.
Bool CDecoder::StartWork()
{
    CIntfSync2FrmRate::LoadFrmRateTable(INTF_SYNC_CONF_FILE);
    m_objHDMI.m_SampleRate = 48000;
    m_objHDMI.m_BitDepth = 16;
    m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
    // The outputs start at 48 kHz (their construction value means "not
    // set", which the platform refuses); the stream's first audio frame
    // restarts them at its own rate.
    for (CAO* pAO : m_apAO) {
        pAO->m_SampleRate = 48000;
        pAO->m_BitWidth = AUDIO_BIT_WIDTH_16;
        pAO->m_FrmNum = 50;
    }
    // The object itself is the callback's context, which HDMICallback casts back to CDecoder.
    if (!m_objHDMI.Init(HDMICallback, this))
        return FALSE;
    const Bool bLowDelay = LowDelayMode() ? TRUE : FALSE;
    if (bLowDelay)
        LOG_INFO("decoder <%d> run in lowdelaymode.", m_s32Index);
    if (!m_objVDEC.Start(bLowDelay, bLowDelay))
        return FALSE;
    if (!m_objVPSS.Start(TRUE))
        return FALSE;
    BindVDEC2VPSS(&m_objVDEC, &m_objVPSS);
    BindVPSS2VO(&m_objVPSS, &m_objVO, OUTPUT_VPSS_CHN);
    // Tells StopWork that there is something to unbind, since a start can fail before this point.
    m_bBound = TRUE;

    // StopWork stops the output channel but not the device, so after a Restart the device may
    // still be running.
    CVO::StopDev(OUTPUT_DEV);
    UInt32 u32Width = 0, u32Height = 0, u32Rate = 0;
    StartOutput(VO_OUTPUT_1080P60, &u32Width, &u32Height, &u32Rate);
    m_objVO.SetSourceFrameRate(60);
    KIV_ASSERT(m_objVO.Start());

    const Bool bHdmi = m_objHDMI.Start();
    if (bHdmi)
        InitOSDObject();
    return bHdmi;
}

// Works from any stage of a start: the receiver is tested for null and the bindings through
// m_bBound. The result is always TRUE.
Bool CDecoder::StopWork()
{
    DestroyOSDObject();
    // The receiver was given pointers to the decoder, audio and video outputs, so it goes before
    // any of them is stopped.
    if (m_pStreamReceiveAndWriter != nullptr) {
        m_pStreamReceiveAndWriter->Stop();
        delete m_pStreamReceiveAndWriter;
        m_pStreamReceiveAndWriter = nullptr;
    }
    if (m_bBound) {
        UnBindVDECFromVpss(&m_objVDEC, &m_objVPSS);
        UnBindVoFromVpss(&m_objVPSS, &m_objVO, OUTPUT_VPSS_CHN);
        m_bBound = FALSE;
    }
    m_objVDEC.Stop();
    m_objVPSS.Stop();
    m_objHDMI.Stop();
    m_objAO.Stop();
    m_objAO2.Stop();
    m_objVO.Stop();
    m_bPngDisplayed = FALSE;
    return TRUE;
}

// StopWork deletes the receiver and StartWork makes none, so without the event the output would
// stay without a stream.
void CDecoder::Restart()
{
    StopWork();
    StartWork();
    SetEvent(EVENT_RECONNECT);
}

// Rewrites the stream entries of the device information file, or nothing when it cannot be loaded.
// With a count of 1 it sets stream_info_0 and audio_stream_info_0 to "mac/group:port". With 0 only
// stream_number changes and older entries stay, so readers must go by that number.
void CDecoder::WriteDeviceInfo(SInt32 i_s32Count, const char* i_pszVideoMac, const char* i_pszVideoGroup,
                               const char* i_pszAudioMac, const char* i_pszAudioGroup)
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    if (objFile.Load() != 0)
        return;
    char szKey[32];
    char szValue[64];
    snprintf(szValue, sizeof(szValue), "%d", i_s32Count);
    objFile.SetParam(DEVICE_INFO_SECTION, "stream_number", "string", szValue);
    for (SInt32 i = 0; i < i_s32Count; ++i) {
        snprintf(szKey, sizeof(szKey), "stream_info_%d", i);
        snprintf(szValue, sizeof(szValue), "%s/%s:%u", i_pszVideoMac, i_pszVideoGroup, STREAM_VIDEO_PORT);
        objFile.SetParam(DEVICE_INFO_SECTION, szKey, "string", szValue);
        snprintf(szKey, sizeof(szKey), "audio_stream_info_%d", i);
        snprintf(szValue, sizeof(szValue), "%s/%s:%u", i_pszAudioMac, i_pszAudioGroup, STREAM_AUDIO_PORT);
        objFile.SetParam(DEVICE_INFO_SECTION, szKey, "string", szValue);
    }
    objFile.Save();
}

// Tears the receiver down and builds a new one from the current settings. The old one is gone
// before the audio outputs stop and the decoder is reset, and the new one appears only after both
// are ready. With no address at all the no-source picture is shown instead.
void CDecoder::ReconnectStream()
{
    char aszGroup[1][16] = {{0}};
    char aszMac[1][13] = {{0}};
    // The limit of 1 matches the single row of the arrays, so only one transmitter of the list can
    // be taken.
    const SInt32 s32Count = make_multicast_ips(g_szch_select[0], aszGroup, aszMac, 1, 0);
    // The audio transmitter counts only when the list names exactly one.
    char aszAudioGroup[SRC_ADDR_MAX][16] = {{0}};
    char aszAudioMac[SRC_ADDR_MAX][13] = {{0}};
    // The arrays have room for several addresses so that a longer list is seen as such and not
    // mistaken for a single one.
    const bool bAudioTx = make_multicast_ips(g_szch_select_audio, aszAudioGroup, aszAudioMac, SRC_ADDR_MAX, 3) == 1;
    if (!bAudioTx) {
        aszAudioGroup[0][0] = '\0';
        aszAudioMac[0][0] = '\0';
    }

    CMulticastLeave::OnTxChange(aszGroup[0]);
    if (m_pStreamReceiveAndWriter != nullptr) {
        m_pStreamReceiveAndWriter->Stop();
        delete m_pStreamReceiveAndWriter;
        m_pStreamReceiveAndWriter = nullptr;
    }
    m_objAO.Stop();
    m_objAO2.Stop();
    m_objVDEC.Reset();
    if (g_pTimeoutList != nullptr)
        g_pTimeoutList->PostEvents(TASK_EVENT_START);
    CTXBackupInfo::LoadConfig();
    m_objAO.Start();
    m_objAO2.Start();

    // Both texts of a half empty (their default) is no address: the half
    // is cleared without the parse's error; one text without the other is
    // still a fault of the settings and says so.
    m_stSrcAddrInfo.ClearVideo();
    m_stSrcAddrInfo.ClearAudio();
    if (g_szHDStreamIP[0] != '\0' || g_szHDStreamPort[0] != '\0')
        m_stSrcAddrInfo.SetVideoIpAndPort(g_szHDStreamIP, g_szHDStreamPort);
    if (g_szRAWAudioIP[0] != '\0' || g_szRAWAudioPort[0] != '\0')
        m_stSrcAddrInfo.SetAudioIpAndPort(g_szRAWAudioIP, g_szRAWAudioPort);
    // Only the first address of each list is used.
    for (T_SrcAddrHalf* pHalf : {&m_stSrcAddrInfo.stVideo, &m_stSrcAddrInfo.stAudio}) {
        pHalf->u8CurIdx = 0;
        if (pHalf->u8Count != 0)
            pHalf->u8Count = 1;
    }
    // Done before the new receiver is created, so a pending switch is already queued when it
    // starts.
    QueuePendingSwitch();

    // A transmitter from the list or a directly configured video or audio address is enough. When
    // the list gave none, the receiver gets a null group and works from m_stSrcAddrInfo.
    if (s32Count > 0 || m_stSrcAddrInfo.stVideo.u8Valid || m_stSrcAddrInfo.stAudio.u8Valid) {
        m_pStreamReceiveAndWriter = CreateStreamReceiveAndWriter(
            g_szTransportType[0], m_apAO, &m_objVDEC, s32Count > 0 ? aszGroup[0] : nullptr,
            bAudioTx ? aszAudioGroup[0] : nullptr, m_s32Index, this, m_apVO, &m_stSrcAddrInfo);
        m_pStreamReceiveAndWriter->Start();
        m_pStreamReceiveAndWriter->SetAudioMute(g_szHDMIOutAudioMute[0] == 'y' ? 1 : 0);
        CStatistics::SetStatBool(STAT_ITEM_HDMI_OUT_AUDIO_ENABLE, g_szHDMIOutAudioMute[0] == 'n' ? TRUE : FALSE);
        m_pStreamReceiveAndWriter->InitFrameCtrl(CHDMI::ConvertToVoIntfSync(m_objHDMI.m_VideoFmt));
    } else {
        SetEvent(EVENT_STREAM_LOST);
        ApplyNoSourceCrop();
        CEP91A1KController::SetHDCPEnable(CEP91A1KController::HDCP_STATUS_ENABLED);
        m_objVPSS.SetUserPic(NOSOURCE_PIC_PATH, NOSOURCE_WIDTH, NOSOURCE_HEIGHT, NOSOURCE_WIDTH);
    }
    // Only a transmitter from the list counts as a stream here; a directly configured address
    // gives 0.
    WriteDeviceInfo(s32Count > 0 ? 1 : 0, aszMac[0], aszGroup[0], aszAudioMac[0], aszAudioGroup[0]);
}

void CDecoder::SetReconnectText(const std::string& i_strText)
{
    CMutexGuard objGuard(&m_objTextMutex);
    m_strReconnectText = i_strText;
}

// Returns a copy made while the lock is still held, so the caller never reads the string while
// another thread sets it.
std::string CDecoder::GetReconnectText()
{
    CMutexGuard objGuard(&m_objTextMutex);
    return m_strReconnectText;
}

// Takes the stored text at most once: a queued or unusable text is cleared, while SWITCH_TEXT_KEEP
// leaves it for a later reconnect. The lock covers reading and clearing together, so a text set in
// between cannot be wiped unread.
void CDecoder::QueuePendingSwitch()
{
    CMutexGuard objGuard(&m_objTextMutex);
    if (m_strReconnectText.empty())
        return;
    UInt32 u32Seq = 0;
    const E_SwitchText eText = ReadSwitchText(m_strReconnectText, &u32Seq);
    if (eText == SWITCH_TEXT_KEEP)
        return;
    if (eText == SWITCH_TEXT_QUEUE)
        PushSwitchOpt(u32Seq);
    m_strReconnectText.clear();
}

// Also runs on a stream writer's thread (a lost stream), while the
// controller may reload the settings: it reads copies.
void CDecoder::ApplyNoSourceCrop()
{
    char szMon[sizeof(g_szMonParam[0])];
    char szCrop[sizeof(g_szCropParam[0])];
    CopyParam(g_szMonParam[0], szMon);
    CopyParam(g_szCropParam[0], szCrop);
    T_NoSourceCropRect stTile;
    const E_NoSourceCrop eCrop = ComputeNoSourceCrop(szMon, szCrop, &stTile);
    // Removed first, so any result other than NOSOURCE_CROP_ON leaves the whole picture and no
    // rectangle from before.
    m_objVPSS.DisableCrop();
    if (eCrop != NOSOURCE_CROP_ON)
        return;
    RECT_S stRect;
    stRect.s32X = stTile.s32X;
    stRect.s32Y = stTile.s32Y;
    stRect.u32Width = static_cast<UInt32>(stTile.s32Width);
    stRect.u32Height = static_cast<UInt32>(stTile.s32Height);
    m_objVPSS.EnableCrop(&stRect);
}

// Only records the event; the slow output change happens on the decoder's thread. The timing is
// stored before the bit is set, otherwise the thread could wake and use the previous one. Any
// event except NO_PLUG counts as a plug.
SInt32 CDecoder::HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync, void* i_pContext)
{
    CDecoder* pThis = static_cast<CDecoder*>(i_pContext);
    pThis->m_eHDMISync = i_enSync;
    pThis->SetEvent(i_enEvent == HI_HDMI_EVENT_NO_PLUG ? EVENT_HDMI_UNPLUG : EVENT_HDMI_PLUG);
    return 0;
}

// A named timing is passed on as if the display had just been plugged in. With "AUTO" the HDMI
// object handles a hot-plug itself if it has found a preferred timing; if not, 1080p60 is used.
// HandleHDMIEvents then does the change in a later pass.
void CDecoder::ApplyForceOutputFormat()
{
    const std::string strFmt = CopyParam(g_szForceOutputFmt);
    VO_INTF_SYNC_E enSync = CVO::GetIntfSyncByName(strFmt.c_str());
    LOG_DEBUG("got the vo force output format <0x%X>(<%s>).", static_cast<UInt32>(enSync), strFmt.c_str());
    if (enSync == VO_OUTPUT_BUTT) {
        if (m_objHDMI.IsPreferredFound()) {
            m_objHDMI.HandleEvent(HI_HDMI_EVENT_HOTPLUG);
            return;
        }
        enSync = VO_OUTPUT_1080P60;
    }
    HDMICallback(HI_HDMI_EVENT_HOTPLUG, enSync, this);
}

void CDecoder::HandleHDMIEvents(UInt32 i_u32Bits)
{
    // If plug and unplug were both set since the last pass, the output is reported as active.
    CStatistics::SetStatBool(STAT_ITEM_HDMI_OUT_ACTIVE, (i_u32Bits & EVENT_HDMI_PLUG) ? TRUE : FALSE);
    // A forced timing wins over the one the callback stored. If neither names a timing, the output
    // stays as it is.
    VO_INTF_SYNC_E enSync = ForcedSync();
    if (enSync == VO_OUTPUT_BUTT)
        enSync = static_cast<VO_INTF_SYNC_E>(m_eHDMISync.load());
    if (enSync == VO_OUTPUT_BUTT)
        return;

    // Searches the table backwards for the format index of this timing: with duplicates the
    // highest index wins, and without a match the last index remains.
    SInt32 s32Format = CHDMI::VIDEO_FORMAT_COUNT - 1;
    for (SInt32 i = CHDMI::VIDEO_FORMAT_COUNT - 1; i >= 0; --i) {
        if (CHDMI::s_VoIntfConvertMatrix[i] == enSync) {
            s32Format = i;
            break;
        }
    }
    m_objHDMI.m_VideoFmt = s32Format;
    const std::string strCS = CopyParam(g_szForceOutputCS[0]);
    // Only the first three letters count, in either case, so "YUV444" gives 2; a text with another
    // start leaves the choice to detection.
    m_objHDMI.m_ColorMode = strncasecmp(strCS.c_str(), "yuv", 3) == 0   ? 2
                            : strncasecmp(strCS.c_str(), "rgb", 3) == 0 ? 0
                                                                        : CHDMI::COLOR_MODE_DETECTED;

    // The channel stops before its device, and the device is running again before the channel and
    // HDMI start on the new timing.
    KIV_ASSERT(m_objVO.Stop());
    CVO::StopDev(OUTPUT_DEV);
    KIV_ASSERT(m_objHDMI.Stop());
    UInt32 u32Width = 0, u32Height = 0, u32Rate = 0;
    StartOutput(enSync, &u32Width, &u32Height, &u32Rate);
    KIV_ASSERT(m_objVO.Start());
    KIV_ASSERT(m_objHDMI.Start());

    // The display objects depend on the size alone: going from 1920x1080 to 1280x720 rebuilds
    // them, a change of frame rate does not.
    if (u32Width != m_stOSDRect.u32Width || u32Height != m_stOSDRect.u32Height) {
        LOG_DEBUG("Resolution change from: %d:%d to %d:%d\n", m_stOSDRect.u32Width, m_stOSDRect.u32Height, u32Width,
                  u32Height);
        DestroyOSDObject();
        InitOSDObject();
    }
    SetEvent(EVENT_RECONNECT);
    // The reconnect set above runs in a later pass; until then the present receiver shows no
    // source and paces frames for the new output.
    if (m_pStreamReceiveAndWriter != nullptr) {
        m_pStreamReceiveAndWriter->ShowNoSource();
        m_pStreamReceiveAndWriter->InitFrameCtrl(CHDMI::ConvertToVoIntfSync(m_objHDMI.m_VideoFmt));
    }
    char szSize[24];
    snprintf(szSize, sizeof(szSize), "%ux%u", u32Width, u32Height);
    CStatistics::SetStatValue(STAT_ITEM_HDMI_OUT_RESOLUTION, szSize);
    CStatistics::SetStatUInt(STAT_ITEM_HDMI_OUT_FRAME_RATE, u32Rate);
}

// Hands the shutdown steps to the caller instead of running them. The first joins the decoder
// thread, whose StopWork stops the output channel, and only then stops the device under it, which
// StopWork leaves running.
T_ProgramStop ProgramStop(CEventMonitorTask* i_pEventTask)
{
    return {[] {
                g_objDecoder.StopAndJoin();
                CVO::StopDev(OUTPUT_DEV);
                // Before the pools stop: a time-out armed by the last
                // reconnect could fall due while their threads are joined.
                if (g_pTimeoutList != nullptr)
                    g_pTimeoutList->StopArming();
            },
            i_pEventTask,
            [] {
                // No task runs now to arm it again: a time-out still pending
                // would otherwise fire into the stopped pools.
                CIdleTask::s_pIdleThread->CancelTimeout(g_pTimeoutList);
                CLinkLED::StopLinkLED();
            },
            nullptr};
}

// Without a receiver there is nothing to set, and ReconnectStream applies the mute setting when it
// creates one.
void CDecoder::ApplyHDMIAudio()
{
    if (m_pStreamReceiveAndWriter == nullptr)
        return;
    m_pStreamReceiveAndWriter->SetAudioMute(g_szHDMIOutAudioMute[0] == 'y' ? 1 : 0);
    m_pStreamReceiveAndWriter->ResetAudioDelay();
    CStatistics::SetStatBool(STAT_ITEM_HDMI_OUT_AUDIO_ENABLE, g_szHDMIOutAudioMute[0] == 'n' ? TRUE : FALSE);
}

} // namespace decoderapp
