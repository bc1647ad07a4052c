/*
 * Builds the controller and its playback handlers, runs the thread body that alternates between
 * the encode and playback loops, and takes requests from other threads. Most request setters just
 * leave a flag or value under a mutex for the controller thread, while RequestFrame and
 * SendSinkCec act at once on the caller's thread. Changes of the HDMI output meet in
 * HandleHDMIEvents, entered from the platform's callback or from a consumed request, with
 * m_objHdmiMutex keeping the two apart.
 */
#include "encoder7844.h"

#include <cstring>

#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/monitorinfofile.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"

#include "common/parse_handler.h"
#include "common/send_handler.h"

#include "encoder/streamreadandsender.h"

#include "audiomicmixer.h"
#include "encrecbuild.h"
#include "epf021acontroller.h"
#include "inputdetect.h"
#include "standbymonitor.h"

namespace {
enum { PIC_SIZE_1920x1200 = 31, VPSS_IE_OFF = 99 };
enum { LOOP_VO_DEV = 1, LOOP_VO_CHN = 0, LOOP_DISP_BUF_LEN = 6 };
enum { HDMI_FORCE_HDMI = 1 };
enum { PLAY_FRAME_RATE_LIMIT = 61 };
// Outputs sized for recording take 240 points in both builds.
enum { AUDIO_OUT_POINTS = 240 };

// A step of the output re-configuration that fails is a platform fault:
// the program stops, naming the step.
#define HDMI_STEP(expr) KIV_ASSERT_MSG((expr), "hdmi output re-configuration: " #expr)
} // namespace

void RequestFrameCB()
{
    g_objEncoder7844.RequestFrame();
}

// Each controller channel n takes two encoder channels, 2n for the main and 2n+1 for the preview
// stream, so channel 0 uses 0 and 1. m_bReselect starts TRUE, which makes the first encode pass
// select an input without a request.
CEncoder7844::CEncoder7844(SInt32 i_s32Chn)
    : m_s32Chn(i_s32Chn), m_objAI(1), m_objAnalogAI(2), m_objVI(),
      m_objVPSS(i_s32Chn, i_s32Chn, static_cast<MPP_PIC_SIZE_E>(PIC_SIZE_1920x1200), VPSS_IE_OFF),
      m_objMainVENC(2 * i_s32Chn, 2 * i_s32Chn), m_objPreviewVENC(2 * i_s32Chn + 1, 2 * i_s32Chn + 1),
      m_objMjpegEncoder(i_s32Chn), m_objAO5(5), m_objAO4(4), m_apAO{&m_objAO5, &m_objAO4},
      m_objVOLoop(LOOP_VO_DEV, LOOP_VO_CHN), m_objHDMILoop(HDMI_FORCE_HDMI, MONITOR_INFO_FILE),
      m_pStreamSender(nullptr), m_pInputDetect(nullptr), m_stScreenRect{0, 0, 0, 0}, m_bScreenValid(FALSE),
      m_bNoSignalShown(FALSE), m_u32NoSignalSince(0), m_bReselect(TRUE), m_u32HdmiRequest(0), m_pOsd(nullptr),
      m_u32HdmiEventCount(0), m_pStandbyMonitor(nullptr), m_bMjpegSet(FALSE), m_bStandbyActive(FALSE),
      m_u32UnstableCount(0), m_abReselectPending{FALSE, FALSE}, m_objVDEC(i_s32Chn), m_pParseHandler(nullptr),
      m_pVideoSendHandler(nullptr), m_pAudioSendHandler(nullptr), m_u32VoFrameRateLimit(PLAY_FRAME_RATE_LIMIT),
      m_pMicMixer(nullptr), m_u32PlayControl(0), m_bViBound(FALSE), m_bVpssBound(FALSE), m_bAnalogAIStarted(FALSE),
      m_bPlayBound(FALSE), m_u32PassCount(0)
{
    CreatePlayHandlers();
    memset(&m_stRecPlayInfo, 0, sizeof(m_stRecPlayInfo));
}

CEncoder7844::~CEncoder7844()
{
    // The thread ends before anything it uses goes, and an HDMI event
    // being handled on the platform's thread completes first too.
    StopAndJoin();
    {
        CMutexGuard objGuard(&m_objHdmiMutex);
    }
    DeleteOsd(FALSE);
    delete m_pMicMixer;
    // All three handlers are deleted here, so the parse handler must not delete the two that were
    // added to it.
    delete m_pParseHandler;
    delete m_pVideoSendHandler;
    delete m_pAudioSendHandler;
}

void CEncoder7844::CreatePlayHandlers()
{
    m_pParseHandler = new CParseHandler(0);
    m_pVideoSendHandler = new CSendHandler;
    // The video handler feeds the decoder and output 5; the second handler below carries the audio
    // for output 4.
    m_pVideoSendHandler->SetDst(CSendHandler::VIDEO_DST_VDEC, &m_objVDEC, CSendHandler::AUDIO_DST_AO, &m_objAO5);
    m_pAudioSendHandler = new CSendHandler;
    m_pAudioSendHandler->SetAudioDst(CSendHandler::AUDIO_DST_AO, &m_objAO4);
    m_pParseHandler->AddNextHandler(m_pVideoSendHandler);
    m_pParseHandler->AddNextHandler(m_pAudioSendHandler);
}

void CEncoder7844::Entry()
{
    while (!IsStopRequested()) {
        // A pipeline that cannot start is tried again after a second, so a
        // lasting platform fault neither spins nor floods the log.
        Bool bStarted = g_eWorkMode.load() == WORK_MODE_PLAYBACK ? PlaybackLoop() : EncodeLoop();
        if (!bStarted)
            SleepUnlessStopped(1000);
    }
}

void CEncoder7844::SleepUnlessStopped(UInt32 i_u32Ms)
{
    const UInt32 u32Step = 20;
    // For 50 ms the steps are 20, 20 and 10, so the wait does not overrun the request, and a stop
    // request is noticed after at most one step.
    for (UInt32 u32Slept = 0; u32Slept < i_u32Ms && !IsStopRequested(); u32Slept += u32Step)
        SleepMs(i_u32Ms - u32Slept < u32Step ? i_u32Ms - u32Slept : u32Step);
}

void CEncoder7844::RequestFrame()
{
    // Held across the test and the call, so DeleteStreamSender cannot delete the sender in
    // between.
    CMutexGuard objGuard(&m_objSenderMutex);
    if (m_pStreamSender != nullptr)
        m_pStreamSender->RequestIDR();
}

void CEncoder7844::RequestHdmiReoutput()
{
    CMutexGuard objGuard(&m_objHdmiRequestMutex);
    // Bits are or-ed in, so several requests before the next pass become one re-output.
    m_u32HdmiRequest |= HDMI_REQUEST_REOUTPUT;
}

void CEncoder7844::RequestReselect()
{
    CMutexGuard objGuard(&m_objRequestMutex);
    m_bReselect = TRUE;
}

void CEncoder7844::RequestMjpegSet()
{
    CMutexGuard objGuard(&m_objRequestMutex);
    m_bMjpegSet = TRUE;
}

void CEncoder7844::SetPlayControl(UInt32 i_u32Request)
{
    CMutexGuard objGuard(&m_objPlayMutex);
    // A later request replaces one that has not been consumed yet.
    m_u32PlayControl = i_u32Request;
}

void CEncoder7844::ClearPlayControl()
{
    CMutexGuard objGuard(&m_objPlayMutex);
    m_u32PlayControl = 0;
}

void CEncoder7844::SendSinkCec(SInt32 i_s32Command)
{
    CEPF021AController::SetCEC(i_s32Command);
}

// i_pContext is the controller that StartHdmiOutput passed to Init; being static, the callback
// reaches the object through it.
SInt32 CEncoder7844::HDMICallback(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync, void* i_pContext)
{
    if (i_pContext != nullptr)
        static_cast<CEncoder7844*>(i_pContext)->HandleHDMIEvents(i_enEvent, i_enSync);
    return 0;
}

SInt32 CEncoder7844::VideoFormatOf(VO_INTF_SYNC_E i_enSync)
{
    SInt32 s32Format = CHDMI::VIDEO_FORMAT_COUNT - 1;
    // The scan goes on after a match, so with matches at 3 and 7 the result is 7.
    for (SInt32 i = 0; i < CHDMI::VIDEO_FORMAT_COUNT; ++i)
        if (CHDMI::s_VoIntfConvertMatrix[i] == i_enSync)
            s32Format = i;
    return s32Format;
}

RECT_S CEncoder7844::LoopRect()
{
    // The event handler writes the four fields one after another; without the lock a reader could
    // get the new width with the old height.
    CMutexGuard objGuard(&m_objHdmiMutex);
    return m_objVOLoop.m_stRect;
}

void CEncoder7844::HandleHDMIEvents(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync)
{
    CMutexGuard objGuard(&m_objHdmiMutex);
    // Counted before any early return, so EncodeLoop redraws the OSD even after an event that
    // leaves the output alone.
    ++m_u32HdmiEventCount;
    // The forced format and colour space as loaded: the event task reloads
    // them meanwhile.
    char szFormat[sizeof(g_szHDMIForceOutputFmt)];
    char szColor[sizeof(g_szForceOutputCS[0])];
    {
        CParamTableLock objParamLock;
        SafeStrNCpy(szFormat, g_szHDMIForceOutputFmt, sizeof(szFormat));
        SafeStrNCpy(szColor, g_szForceOutputCS[m_s32Chn], sizeof(szColor));
    }
    // A forced format that names a timing wins over the event's own; if neither gives one, the
    // output stays as it is.
    VO_INTF_SYNC_E enSync = CVO::GetIntfSyncByName(szFormat);
    if (enSync == VO_OUTPUT_BUTT)
        enSync = i_enSync;
    LOG_INFO("hdmi event <%d>, output sync <%d>(<%s>).", int(i_enEvent), int(enSync), CVO::GetIntfSyncName(enSync));
    if (enSync == VO_OUTPUT_BUTT)
        return;

    m_objHDMILoop.m_VideoFmt = VideoFormatOf(enSync);
    const char* pszColor = szColor;
    // Three letters are compared without regard to case, so "YUV444" selects YCbCr 4:4:4. Any word
    // that begins with neither prefix leaves the colour mode to detection.
    if (strncasecmp(pszColor, "yuv", 3) == 0)
        m_objHDMILoop.m_ColorMode = HI_HDMI_VIDEO_MODE_YCBCR444;
    else if (strncasecmp(pszColor, "rgb", 3) == 0)
        m_objHDMILoop.m_ColorMode = HI_HDMI_VIDEO_MODE_RGB444;
    else
        m_objHDMILoop.m_ColorMode = CHDMI::COLOR_MODE_DETECTED;

    // The channel is not running before the first event and in standby.
    if (m_objVOLoop.m_bStarted)
        HDMI_STEP(m_objVOLoop.Stop());
    // Unchecked: before the first event the device may not be enabled.
    CVO::StopDev(LOOP_VO_DEV);
    // The device gets its new timing first, then the channel its new rectangle, and HDMI starts
    // last, with the format and colour set above.
    HDMI_STEP(CVO::StartDev(LOOP_VO_DEV, VO_INTF_HDMI, enSync, LOOP_DISP_BUF_LEN, FALSE, 0));
    HDMI_STEP(m_objHDMILoop.Stop());
    UInt32 u32Width = 0, u32Height = 0, u32Rate = 0;
    HDMI_STEP(CVO::GetVOWH(enSync, &u32Width, &u32Height, &u32Rate));
    m_objVOLoop.m_stRect.s32X = 0;
    m_objVOLoop.m_stRect.s32Y = 0;
    m_objVOLoop.m_stRect.u32Width = u32Width;
    m_objVOLoop.m_stRect.u32Height = u32Height;
    HDMI_STEP(m_objVOLoop.Start());
    HDMI_STEP(m_objHDMILoop.Start());

    // In the other modes EncodeLoop redraws the OSD itself when it sees the event count or the
    // size change.
    if (g_eWorkMode.load() == WORK_MODE_PLAYBACK) {
        ResetOsd();
        ShowWorkModeInfo();
    }
}

Bool CEncoder7844::ResizeAudioOut(CAO* io_pAo, UInt32 i_u32Frames, UInt32 i_u32Points, UInt32 i_u32Retries)
{
    // The frame count alone marks an output as already sized. AdjustAudioOut runs on each pass in
    // builds with work modes, and without this test it would restart the sound every time. A
    // change of just the points or retries is therefore not applied.
    if (io_pAo->m_FrmNum == i_u32Frames)
        return FALSE;
    io_pAo->m_bStarted = FALSE;
    SleepMs(20);
    io_pAo->Stop();
    io_pAo->m_FrmNum = i_u32Frames;
    io_pAo->m_PtNumPerFrm = i_u32Points;
    io_pAo->m_RetryCount = i_u32Retries;
    io_pAo->Start();
    return TRUE;
}

void CEncoder7844::AdjustAudioOut()
{
    // Any mode other than idle and record leaves the outputs as they are. For recording, 7 frames
    // of 240 points make 1680 samples, which is 35 ms at 48 kHz.
    UInt32 u32Mode = g_eWorkMode.load();
    if (u32Mode == WORK_MODE_IDLE) {
        const T_EncRecBuild& stBuild = EncRecBuild();
        for (CAO* pAo : m_apAO)
            ResizeAudioOut(pAo, stBuild.u32IdleAoFrames, stBuild.u32AudioPoints, 0);
    } else if (u32Mode == WORK_MODE_RECORD) {
        // Recording takes time from the same threads: deeper buffers.
        for (CAO* pAo : m_apAO)
            ResizeAudioOut(pAo, 7, AUDIO_OUT_POINTS, 1);
    }
}
