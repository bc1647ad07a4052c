// The encode pipeline of the controller: input selection, start, the
// per-pass input poll with its restarts, tear-down, rate control, and the
// encode loop that drives them.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/stringparser.h"
#include "baselib/xmlparamfile.h"
#include "mpp/mpp_bind.h"

#include "extdrv_adv7844/adv784x.h"

#include "encoder/createstreamreadandsender.h"

#include "7844hdmiinputdetect.h"
#include "7844vgainputdetect.h"
#include "audiocardcontroller.h"
#include "audiocardmixer.h"
#include "audiomicmixer.h"
#include "encoder7844.h"
#include "encrecbuild.h"
#include "epf021acontroller.h"
#include "plugdetect.h"
#include "portevent.h"
#include "standbymonitor.h"

namespace {
enum { PIC_SIZE_D1 = 8, PIC_SIZE_1080P = 29 };
enum { NORM_NTSC_LIKE = 1, INTF_MODE_CAPTURE = 3, BIT_WIDTH_16 = 1, AUDIO_RATE = 48000 };
// Serves as the upper limit of a target rate and as the input rate assumed when the detector
// reports 0.
enum { MAX_FRAME_RATE = 60 };
enum { RECEIVER_PORTS = 4 };
const char* const I2C_BUS = "/dev/i2c-0";

enum E_DetectorKind { DETECT_HDMI, DETECT_VGA };

// One row of the input table: the name's leading letters compared without
// regard to case (0: the whole name), the port notice, the HDMI audio
// input (-1 leaves it), whether the capture runs on the second receiver's
// channel, the detector and its port, the analogue audio source.
struct T_InputRow {
    const char* pszName;
    UInt32 u32Letters;
    UInt32 u32Notice;
    SInt32 s32AiDev;
    Bool bSecondReceiver;
    E_DetectorKind eKind;
    SInt32 s32Port;
    UInt32 u32AudioSource;
};

// "vga" is matched on three letters, so a name "vga2" selects the first VGA
// input like "vga" does; there is no row of its own for it.
const T_InputRow INPUT_TABLE[] = {
    {"hdmi1", 5, 1, 0, FALSE, DETECT_HDMI, 0, 0}, {"hdmi2", 5, 2, 0, FALSE, DETECT_HDMI, 1, 0},
    {"hdmi3", 5, 3, 0, FALSE, DETECT_HDMI, 2, 0}, {"hdmi4", 5, 4, 0, FALSE, DETECT_HDMI, 3, 0},
    {"hdmi5", 5, 5, 1, TRUE, DETECT_HDMI, 4, 0},  {"hdmi6", 5, 6, 1, TRUE, DETECT_HDMI, 5, 0},
    {"vga", 3, 5, -1, FALSE, DETECT_VGA, 0, 1},   {"dp", 0, 9, 1, TRUE, DETECT_HDMI, 6, 0},
    {"hdbt", 3, 10, 1, TRUE, DETECT_HDMI, 7, 0},
};
// Holds the same values as the "hdmi1" row, so an unknown name captures from the first HDMI port
// and SelectInput still gets a detector.
const T_InputRow INPUT_FALLBACK = {"", 0, 1, 0, FALSE, DETECT_HDMI, 0, 0};
// The HDCP build's one HDMI input: any name beginning with "hdmi", port 1.
const T_InputRow SINGLE_HDMI_INPUT = {"hdmi", 4, 1, 0, FALSE, DETECT_HDMI, 1, 0};

// The first matching row wins. Prefix matching makes "hdmi12" select "hdmi1", while "dp1" misses
// the whole-name "dp" row and gets the fallback. In the single-input build even "hdmi3" gives port
// 1. The result refers to a constant row, not a copy, which lets SelectInput recognise
// SINGLE_HDMI_INPUT by its address.
const T_InputRow& FindInput(const char* i_pszName, Bool i_bSingleHdmi)
{
    if (i_bSingleHdmi && strncasecmp(i_pszName, SINGLE_HDMI_INPUT.pszName, SINGLE_HDMI_INPUT.u32Letters) == 0)
        return SINGLE_HDMI_INPUT;
    for (const T_InputRow& stRow : INPUT_TABLE) {
        bool bMatch = stRow.u32Letters == 0 ? strcasecmp(i_pszName, stRow.pszName) == 0
                                            : strncasecmp(i_pszName, stRow.pszName, stRow.u32Letters) == 0;
        if (bMatch)
            return stRow;
    }
    return INPUT_FALLBACK;
}

UInt32 Number(const char* i_pszText)
{
    // Text without a leading number gives 0 and trailing text is ignored, so "30fps" is 30. A
    // negative number wraps to a very large one, which TargetFrameRate then cuts to 60.
    return static_cast<UInt32>(strtol(i_pszText, nullptr, 10));
}

Bool IsYes(const char* i_pszText)
{
    // The first letter decides: "yes" and "Y" are on, and any other text, an empty one included,
    // is off.
    return i_pszText[0] == 'y' || i_pszText[0] == 'Y';
}

// "bp" 0, "mp" 1, anything else 2 (high).
UInt32 Profile(const char* i_pszText)
{
    if (strcasecmp(i_pszText, "bp") == 0)
        return 0;
    if (strcasecmp(i_pszText, "mp") == 0)
        return 1;
    return 2;
}

// The keys of one encoder's rate control.
struct T_RcKeys {
    const char* pszMode;
    const char* pszLevel;
    const char* pszVbrMax;
    const char* pszVbrMaxQp;
    const char* pszVbrMinQp;
    const char* pszIQp;
    const char* pszPQp;
    Bool bMain; // only the main encoder logs an unknown word
};

// Sets one encoder's rate control from its text keys. The level picks a pair of codes, and the
// mode then picks one of the pair: level "1" with "cbr" gives 1, while any other level with "vbr"
// gives 14. "fixqp" ignores the level. The fields take effect through the calls on io_pVenc, so
// the caller decides when the encoder is started.
void ApplyRateControl(CVENC* io_pVenc, const T_RcKeys& i_stKeys)
{
    // Generation 1 is the SDK's older pair of H.264 codes.
    const Bool bOld = Number(i_stKeys.pszLevel) == 1;
    const UInt32 u32Cbr = bOld ? 1 : 13;
    const UInt32 u32Vbr = bOld ? 2 : 14;
    if (strcasecmp(i_stKeys.pszMode, "cbr") == 0) {
        // The constant rate comes from the encoder object's own m_BitRate; T_RcKeys carries no
        // field for it.
        io_pVenc->SetCBR(u32Cbr, io_pVenc->m_BitRate);
    } else if (strcasecmp(i_stKeys.pszMode, "fixqp") == 0) {
        io_pVenc->SetFixQp(4, Number(i_stKeys.pszIQp), Number(i_stKeys.pszPQp));
    } else {
        // An unknown mode word means VBR for both encoders, though just the main one reports it.
        if (i_stKeys.bMain && strcasecmp(i_stKeys.pszMode, "vbr") != 0)
            LOG_ERROR("RC MODE ERR(<%s>) set default vbr.", i_stKeys.pszMode);
        // SetVBR is given the minimum QP before the maximum, the reverse of their order in
        // T_RcKeys.
        io_pVenc->SetVBR(u32Vbr, Number(i_stKeys.pszVbrMax), Number(i_stKeys.pszVbrMinQp),
                         Number(i_stKeys.pszVbrMaxQp));
    }
}

// Receiver of a port: 0 for ports 0-3, 1 for 4-7.
SInt32 ChipOf(SInt32 i_s32Port)
{
    return i_s32Port >= RECEIVER_PORTS ? 1 : 0;
}
} // namespace

// The result does not exceed the input's rate, and 0 means "as the input". With a 50 Hz input,
// "25" gives 25, "0" gives 50, and "75" is logged, cut to 60 and then limited to 50.
UInt32 CEncoder7844::TargetFrameRate(const char* i_pszSetting, UInt32 i_u32InputRate)
{
    UInt32 u32Target = Number(i_pszSetting);
    if (u32Target > MAX_FRAME_RATE) {
        LOG_ERROR("venc target fps conf <%s> err,set default 60", i_pszSetting);
        u32Target = MAX_FRAME_RATE;
    }
    if (u32Target == 0 || u32Target > i_u32InputRate)
        u32Target = i_u32InputRate;
    return u32Target;
}

CEncoder7844::T_EncodeSettings CEncoder7844::CopyEncodeSettings() const
{
    const SInt32 i = m_s32Chn;
    T_EncodeSettings st;
    // The lock below is held until the return, so a reload by another thread cannot mix old and
    // new values within one copy.
    CParamTableLock objParamLock; // one consistent set
    CopyParam(g_szch_select[i], st.szSource);
    CopyParam(g_szHDCPEnable, st.szHdcpEnable);
    CopyParam(g_szTransportType[i], st.szTransport);
    CopyParam(g_szEncBigStreamEnable, st.szBigEnable);
    CopyParam(g_szEncSmallStreamEnable, st.szSmallEnable);
    CopyParam(g_szEncMjpegStreamEnable, st.szMjpegEnable);
    CopyParam(g_szPureAudStreamEnable, st.szPureAudioEnable);
    CopyParam(g_szVencH264Profile[i], st.stMain.szProfile);
    CopyParam(g_szVencGOP[i], st.stMain.szGop);
    CopyParam(g_szVencTargetFramerate[i], st.stMain.szTargetRate);
    CopyParam(g_szVencHDCBRBitrate_Kbps[i], st.stMain.szCbrKbps);
    CopyParam(g_szRCMode[i], st.stMain.szRcMode);
    CopyParam(g_szRcModeLevel[i], st.stMain.szRcLevel);
    CopyParam(g_szVBRMaxBitRate[i], st.stMain.szVbrMax);
    CopyParam(g_szVBRMaxQp[i], st.stMain.szVbrMaxQp);
    CopyParam(g_szVBRMinQp[i], st.stMain.szVbrMinQp);
    CopyParam(g_szFIXQPIQp[i], st.stMain.szIQp);
    // This key has no channel index, unlike the main encoder's g_szFIXQPIQp and the preview's own
    // g_szPreviewFIXQPPQp.
    CopyParam(g_szFIXQPPQp, st.stMain.szPQp);
    CopyParam(g_szPreviewVencH264Profile[i], st.stPreview.szProfile);
    CopyParam(g_szPreviewVencGOP[i], st.stPreview.szGop);
    CopyParam(g_szPreviewVencTargetFramerate[i], st.stPreview.szTargetRate);
    // The preview's constant rate comes from the key with SD in its name, not from one with the
    // Preview prefix that its other keys carry.
    CopyParam(g_szVencSDCBRBitrate_Kbps[i], st.stPreview.szCbrKbps);
    CopyParam(g_szPreviewRCMode[i], st.stPreview.szRcMode);
    CopyParam(g_szPreviewRcModeLevel[i], st.stPreview.szRcLevel);
    CopyParam(g_szPreviewVBRMaxBitRate[i], st.stPreview.szVbrMax);
    CopyParam(g_szPreviewVBRMaxQp[i], st.stPreview.szVbrMaxQp);
    CopyParam(g_szPreviewVBRMinQp[i], st.stPreview.szVbrMinQp);
    CopyParam(g_szPreviewFIXQPIQp[i], st.stPreview.szIQp);
    CopyParam(g_szPreviewFIXQPPQp[i], st.stPreview.szPQp);
    return st;
}

void CEncoder7844::LoadVencConfig()
{
    // For callers without a settings copy. StartEncode and UpdateInput pass their own to the other
    // overload, so that rate control and encoder attributes come from one reading of the table.
    LoadVencConfig(CopyEncodeSettings());
}

void CEncoder7844::LoadVencConfig(const T_EncodeSettings& i_stSettings)
{
    const T_EncodeSettings::T_Venc& m = i_stSettings.stMain;
    const T_EncodeSettings::T_Venc& p = i_stSettings.stPreview;
    // The keys are matched by position and all but the last are plain text pointers, so swapping
    // two of them would still compile. Keep this order equal to that of T_RcKeys.
    ApplyRateControl(&m_objMainVENC,
                     {m.szRcMode, m.szRcLevel, m.szVbrMax, m.szVbrMaxQp, m.szVbrMinQp, m.szIQp, m.szPQp, TRUE});
    ApplyRateControl(&m_objPreviewVENC,
                     {p.szRcMode, p.szRcLevel, p.szVbrMax, p.szVbrMaxQp, p.szVbrMinQp, p.szIQp, p.szPQp, FALSE});
}

Bool CEncoder7844::SetConfWorkMode(SInt32 i_s32Mode)
{
    // Idle and record are both stored as "encoder"; playback is the one mode with its own word.
    const char* pszMode = i_s32Mode == WORK_MODE_PLAYBACK ? "playback" : "encoder";
    CXmlParamFile objFile(KIV_PARAM_FILE);
    // A file that does not parse is never written over with one key.
    if (objFile.Load() != 0 || objFile.ParseFailed()) {
        LOG_ERROR("SetConfWorkMode config err");
        return FALSE;
    }
    // Saved only on a change: a start that keeps failing must not rewrite
    // the file every second.
    char szStored[32] = {0};
    if (objFile.GetParam("CHANNEL_1", "work_mode", szStored, sizeof(szStored)) && strcmp(szStored, pszMode) == 0)
        return TRUE;
    objFile.SetParam("CHANNEL_1", "work_mode", "string", pszMode);
    objFile.Save();
    return TRUE;
}

// Turns the configured source name into a detector, the capture channel and the audio devices. It
// creates the detector without initialising it: Reselect does that after the capture has been
// bound again. The capture must be stopped and unbound before the call, because m_ViChn may change
// here.
void CEncoder7844::SelectInput()
{
    const T_EncRecBuild& stBuild = EncRecBuild();
    const T_EncodeSettings stSettings = CopyEncodeSettings();
    const T_InputRow& stRow = FindInput(stSettings.szSource, stBuild.bSingleHdmiInput);
    // Reselect has already deleted the detector and cleared the pointer; the delete then does
    // nothing.
    delete m_pInputDetect;
    if (stRow.eKind == DETECT_VGA) {
        m_pInputDetect = new C7844VGAInputDetect(stRow.s32Port);
        m_pInputDetect->m_bIsVGA = TRUE;
        m_objAnalogAI.m_AiDev = 2;
    } else {
        m_pInputDetect = new C7844HDMIInputDetect(stRow.s32Port);
        // The detector writes the flag to the receiver as it initialises.
        // Exactly "y" is on; a longer text such as "yes" does not fit the
        // buffer and loads as the default "y", so it is on too.
        if (&stRow == &SINGLE_HDMI_INPUT)
            m_pInputDetect->m_bHDCPEnable = strcmp(stSettings.szHdcpEnable, "y") == 0 ? TRUE : FALSE;
    }
    // The VGA row holds -1, so m_objAI keeps the device of the earlier selection: after "hdmi5" it
    // stays on 1.
    if (stRow.s32AiDev >= 0)
        m_objAI.m_AiDev = stRow.s32AiDev;
    // "hdmi5", "hdmi6", "dp" and "hdbt" capture on the second receiver's channel; the other rows
    // use channel 0.
    m_objVI.m_ViChn = stRow.bSecondReceiver ? g_stViParam.s32ViChnInterval : 0;
    m_objVI.m_IntfMode = INTF_MODE_CAPTURE;
    g_objAudioController.SelectAudioSource(stRow.u32AudioSource);
    char szNotice[32];
    // The number comes from the table row, not from the port: "hdmi3" on port 2 gives "e_port_3",
    // and "hdmi5" and "vga" both give "e_port_5".
    snprintf(szNotice, sizeof(szNotice), "e_port_%u", stRow.u32Notice);
    if (stBuild.bSendPortNotice)
        NotifyPortEvent(szNotice);
}

Bool CEncoder7844::StartHdmiOutput()
{
    // The HDMI thread re-configures the output once a sink is seen: not
    // before the output is fully started here.
    CMutexGuard objGuard(&m_objHdmiMutex);
    if (!m_objHDMILoop.Init(HDMICallback, this))
        return FALSE;
    m_objHDMILoop.m_SampleRate = AUDIO_RATE;
    m_objHDMILoop.m_BitDepth = 16;
    return m_objHDMILoop.Start();
}

// Brings up everything that does not depend on the input: HDMI output, processing group, links,
// audio outputs and the two receivers. The capture and the encoders are configured but not
// started; UpdateInput does that once a picture is found. A failure returns FALSE with the earlier
// steps still in place, and EncodeLoop then calls StopEncode to undo them.
Bool CEncoder7844::StartEncode()
{
    const T_EncRecBuild& stBuild = EncRecBuild();
    Bool bOk = StartHdmiOutput();
    if (bOk) {
        const T_EncodeSettings stSettings = CopyEncodeSettings();
        const T_EncodeSettings::T_Venc& m = stSettings.stMain;
        const T_EncodeSettings::T_Venc& p = stSettings.stPreview;
        LoadVencConfig(stSettings);
        for (CAI* pAi : {&m_objAI, &m_objAnalogAI}) {
            pAi->m_SampleRate = AUDIO_RATE;
            pAi->m_BitWidth = BIT_WIDTH_16;
            pAi->m_PtNumPerFrm = stBuild.u32AudioPoints;
            pAi->m_FrmNum = stBuild.u32AiFrames;
        }
        for (CAO* pAo : m_apAO) {
            pAo->m_SampleRate = AUDIO_RATE;
            pAo->m_BitWidth = BIT_WIDTH_16;
            pAo->m_PtNumPerFrm = stBuild.u32AudioPoints;
            pAo->m_FrmNum = stBuild.u32AoFrames;
        }
        m_objVI.m_Norm = static_cast<VIDEO_NORM_E>(NORM_NTSC_LIKE);
        m_objVI.m_PicSize = static_cast<MPP_PIC_SIZE_E>(PIC_SIZE_1080P);
        // Starting values: UpdateInput sets size, norm and frame rates again from the detected
        // input before it starts an encoder.
        m_objMainVENC.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM_NTSC_LIKE), static_cast<MPP_PIC_SIZE_E>(PIC_SIZE_1080P),
                                 Profile(m.szProfile), Number(m.szGop), MAX_FRAME_RATE,
                                 TargetFrameRate(m.szTargetRate, MAX_FRAME_RATE), 1);
        m_objMainVENC.m_BitRate = Number(m.szCbrKbps);
        m_objPreviewVENC.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM_NTSC_LIKE),
                                    static_cast<MPP_PIC_SIZE_E>(PIC_SIZE_1080P), Profile(p.szProfile), Number(p.szGop),
                                    MAX_FRAME_RATE, TargetFrameRate(p.szTargetRate, MAX_FRAME_RATE), 1);
        m_objMjpegEncoder.ConfigVenc();

        // The group is started before anything is bound to it, and a refusal skips the links, the
        // audio outputs and the receivers below.
        bOk = m_objVPSS.Start(TRUE);
    }
    if (bOk) {
        BindVPSS2VENC(&m_objVPSS, &m_objMainVENC, VPSS_CHN_MAIN);
        BindVPSS2VENC(&m_objVPSS, &m_objPreviewVENC, VPSS_CHN_PREVIEW);
        m_objMjpegEncoder.BindVPSS(&m_objVPSS, VPSS_CHN_MJPEG);
        BindVPSS2VO(&m_objVPSS, &m_objVOLoop, VPSS_CHN_LOOP);
        // One flag stands for all four links, so StopEncode undoes them together or not at all.
        m_bVpssBound = TRUE;
        m_objAO5.Start();
        m_objAO4.Start();
        // The mix sender gets the outputs after both have been started.
        g_objAudioMixSender.Init(m_apAO);
        // Without the microphone mix the analogue input runs only for a
        // VGA source (UpdateInput).
        if (!stBuild.bSeparateMicAudio)
            m_bAnalogAIStarted = m_objAnalogAI.Start();

        int fd = open(I2C_BUS, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            LOG_ERROR("######open %s failed:<%s>.", I2C_BUS, strerror(errno));
            bOk = FALSE;
        } else {
            for (SInt32 s32Chip = 0; s32Chip < 2 && bOk; ++s32Chip) {
                // A receiver is addressed through its first port: 0 for the first and 4 for the
                // second.
                const int s32Port = s32Chip * RECEIVER_PORTS;
                adv784x_chip_reset(fd, s32Port);
                // Gives the receiver 5 ms after its reset before it is initialised.
                usleep(5000);
                adv784x_chip_init(fd, s32Port);
                // A failure here ends the loop, so the second receiver is not touched when the
                // first one refuses. The bus is closed below in either case.
                if (adv7844SelectEdid(fd, s32Port, 0) < 0) {
                    LOG_ERROR("Close adv7844 <%u> internal EDID flag for hdmi failed", UInt32(s32Chip + 1));
                    bOk = FALSE;
                }
            }
            close(fd);
        }
    }
    // This and the standby monitor follow even when a step above failed; StopEncode ends the
    // monitor again.
    if (stBuild.bWorkModes)
        SetConfWorkMode(WORK_MODE_IDLE);
    if (stBuild.bStandbyMonitor) {
        m_pStandbyMonitor = new CStandbyMonitor(this);
        m_pStandbyMonitor->Start();
    }
    return bOk;
}

void CEncoder7844::DeleteStreamSender()
{
    {
        // Stop and delete happen under one lock, so RequestFrame on another thread finds either a
        // live sender or null. The mutex is released before the mix sender is called.
        CMutexGuard objGuard(&m_objSenderMutex);
        if (m_pStreamSender != nullptr) {
            m_pStreamSender->Stop();
            delete m_pStreamSender;
            m_pStreamSender = nullptr;
        }
    }
    // Done even when there was no sender; the mix stays off until UpdateInput finds valid audio
    // again.
    g_objAudioMixSender.SetMixEnable(FALSE);
}

void CEncoder7844::StopMicAudio()
{
    // The reader's destructor joins its thread, which takes frames from m_objAnalogAI, so it has
    // to go before that input stops.
    delete m_pMicMixer;
    m_pMicMixer = nullptr;
    // The flag also covers the input that StartEncode starts in builds without separate microphone
    // audio, since StopEncode calls this method in every build.
    if (m_bAnalogAIStarted) {
        m_objAnalogAI.Stop();
        m_bAnalogAIStarted = FALSE;
    }
}

void CEncoder7844::StartMicAudio()
{
    // A reader that already exists is left running, so a repeated call has no effect.
    if (m_pMicMixer != nullptr)
        return;
    m_bAnalogAIStarted = m_objAnalogAI.Start();
    // Init gets the address of a member, so its null check cannot fail and its result is not
    // needed.
    m_pMicMixer = new CAudioMicMixer;
    (void)m_pMicMixer->Init(&m_objAnalogAI);
}

// One poll of the input. The result says whether the picture is valid now, on unchanged passes
// too. Pipeline parts are restarted when Detect succeeds and GetInputInfo reports a change; the
// protection state and the unstable count are handled on each poll.
Bool CEncoder7844::UpdateInput()
{
    if (m_pInputDetect == nullptr)
        return FALSE;
    const T_EncRecBuild& stBuild = EncRecBuild();
    const Bool bSeparateMic = stBuild.bSeparateMicAudio;
    SInt32 s32Detect = m_pInputDetect->Detect();
    T_InputInfo stInfo;
    Bool bChanged = m_pInputDetect->GetInputInfo(&stInfo);
    const Bool bProtected = m_pInputDetect->GetHDCPStatus() ? TRUE : FALSE;
    const Bool bClock = m_pInputDetect->IsClockPresent();
    const Bool bVideo = stInfo.u8VideoValid ? TRUE : FALSE;
    const Bool bAudio = stInfo.u8AudioValid ? TRUE : FALSE;

    if (!bVideo && bClock) {
        // Counts polls in a row that have a clock but no valid picture. With u32UnstablePolls at 5
        // the sixth such poll asks for a reselect. A valid picture or a lost clock starts the
        // count again, and so does Reselect.
        if (++m_u32UnstableCount > stBuild.u32UnstablePolls) {
            CMutexGuard objGuard(&m_objRequestMutex);
            m_bReselect = TRUE;
            // Tells Reselect to pass a reset to the detector of this receiver: port 6 marks entry
            // 1.
            m_abReselectPending[ChipOf(m_pInputDetect->m_s32Port)] = TRUE;
        }
    } else {
        m_u32UnstableCount = 0;
    }

    // The protection bit stays current in every work mode, so entering
    // record with a protected source never tees a chunk of it to the
    // disk; only the log line and the REC/PLAY text belong to record.
    if (bVideo && bProtected != ((g_u32SrcHDCPStatus.load() & 1) != 0)) {
        g_u32SrcHDCPStatus = bProtected ? 1 : 0;
        if (g_eWorkMode.load() == WORK_MODE_RECORD) {
            LOG_INFO("hdcp enable=%d status=%d g_u32SrcHDCPStatus=%d", int(!bProtected), int(bProtected),
                     int(g_u32SrcHDCPStatus.load()));
            T_OsdInfo stInfoLine;
            memset(&stInfoLine, 0, sizeof(stInfoLine));
            stInfoLine.u32Color = REC_PLAY_COLOR;
            snprintf(stInfoLine.szText, sizeof(stInfoLine.szText), "%s", bProtected ? "HDCP" : "REC");
            DisplayVarInfo(&stInfoLine);
        }
    }
    CEPF021AController::SetHDCPEnable(bProtected ? 0 : 1);
    {
        CMutexGuard objGuard(&m_objSenderMutex);
        if (m_pStreamSender != nullptr)
            m_pStreamSender->SetHDCPFlag(bProtected ? 1 : 0);
    }

    // The restart takes the readers down first: the sender and the MJPEG sender go before the
    // audio input, capture and encoders they work with. The new rates and sizes are written while
    // these are stopped, and the start order below is roughly the reverse.
    if (s32Detect >= 0 && bChanged) {
        const T_EncodeSettings stSettings = CopyEncodeSettings();
        const T_EncodeSettings::T_Venc& m = stSettings.stMain;
        const T_EncodeSettings::T_Venc& p = stSettings.stPreview;
        DeleteStreamSender();
        m_objMjpegEncoder.StopSender();
        m_objAI.Stop();
        if (bSeparateMic) {
            StopMicAudio();
            for (CAO* pAo : m_apAO)
                pAo->Stop();
        } else {
            g_objAudioController.ApplyAudioSource(TRUE);
        }
        // A change of audio alone leaves the capture and the encoders running.
        if (stInfo.u8VideoChanged) {
            m_objVI.Stop();
            m_objMainVENC.Stop();
            m_objPreviewVENC.Stop();
            m_objMjpegEncoder.StopVenc();
        }
        SleepMs(10);
        // Without the microphone mix the HDMI audio runs at the source's
        // rate, and so do the outputs, except for VGA's microphone at 48 kHz.
        const Bool bVga = m_pInputDetect->m_bIsVGA ? TRUE : FALSE;
        for (CAO* pAo : m_apAO) {
            // In the separate-microphone build an HDMI source at 44100 Hz sets both outputs to
            // 44100, while a VGA source sets them to 48000. In the other build they are at 48000
            // for any source.
            pAo->m_SampleRate = bSeparateMic && !bVga ? stInfo.u32AudioRate : UInt32(AUDIO_RATE);
            pAo->m_BitWidth = bSeparateMic && !bVga ? stInfo.u32BitWidth : UInt32(BIT_WIDTH_16);
        }
        m_objAI.m_SampleRate = bSeparateMic ? stInfo.u32AudioRate : UInt32(AUDIO_RATE);
        m_objAI.m_BitWidth = bSeparateMic ? stInfo.u32BitWidth : UInt32(BIT_WIDTH_16);
        m_objVI.m_ScanMode = static_cast<SInt32>(stInfo.u32Scan);
        m_objVI.m_Norm = static_cast<VIDEO_NORM_E>(stInfo.u32VideoNorm);
        m_objVI.m_PicSize = static_cast<MPP_PIC_SIZE_E>(stInfo.u32PicSize);

        LoadVencConfig(stSettings);
        // A rate of 0 would make TargetFrameRate return 0 as well; with 60 in its place a setting
        // of "0" yields 60.
        const UInt32 u32InputRate = stInfo.u32FrameRate != 0 ? stInfo.u32FrameRate : UInt32(MAX_FRAME_RATE);
        m_objMainVENC.SetEncAttr(static_cast<VIDEO_NORM_E>(stInfo.u32VideoNorm),
                                 static_cast<MPP_PIC_SIZE_E>(stInfo.u32PicSize), Profile(m.szProfile), Number(m.szGop),
                                 u32InputRate, TargetFrameRate(m.szTargetRate, u32InputRate), 1);
        m_objMainVENC.m_BitRate = Number(m.szCbrKbps);
        // The preview keeps its fixed norm and size whatever the input is; just its frame rates
        // follow the source.
        m_objPreviewVENC.SetEncAttr(static_cast<VIDEO_NORM_E>(NORM_NTSC_LIKE), static_cast<MPP_PIC_SIZE_E>(PIC_SIZE_D1),
                                    Profile(p.szProfile), Number(p.szGop), u32InputRate,
                                    TargetFrameRate(p.szTargetRate, u32InputRate), 1);
        m_objPreviewVENC.m_BitRate = Number(p.szCbrKbps);
        m_objMjpegEncoder.ConfigVenc();

        // Without a valid picture nothing is started again: the sender stays deleted and the mix
        // off, and the status file below is still written.
        if (bVideo) {
            CEPF021AController::SetHDCPEnable(bProtected ? 0 : 1);
            LOG_INFO("detected a valaid input start the vi, for %s", stSettings.szSource);
            LOG_INFO("hdcp enable=%d status=%d g_u32SrcHDCPStatus=%d", int(!bProtected), int(bProtected),
                     int(g_u32SrcHDCPStatus.load()));
            // In builds without bMainEncoderSwitch the main encoder runs even when the big stream
            // is off; the setting then just holds back the sending, through SetMainStreamEnable
            // and SetHDSendEnable below.
            if (!stBuild.bMainEncoderSwitch || IsYes(stSettings.szBigEnable))
                m_objMainVENC.Start();
            if (IsYes(stSettings.szSmallEnable))
                m_objPreviewVENC.Start();
            if (IsYes(stSettings.szMjpegEnable))
                m_objMjpegEncoder.StartVenc();
            // The capture starts after the encoders it feeds through the processing group, so they
            // are ready for its first picture.
            m_objVI.Start();
            // The streams' switches first: the mix sends as soon as it is
            // enabled, and a main stream switched off must get no frame of it.
            g_objAudioMixSender.SetMainStreamEnable(IsYes(stSettings.szBigEnable));
            g_objAudioMixSender.m_bPureAudioEnable = IsYes(stSettings.szPureAudioEnable) ? 1 : 0;
            if (bAudio) {
                LOG_DEBUG("detected a valaid audio, start the ai, for %s", stSettings.szSource);
                m_objAI.Start();
                g_objAudioMixSender.SetMixEnable(TRUE);
            }
            if (bSeparateMic) {
                if (bVga)
                    StartMicAudio();
                // The outputs were stopped above in this build alone; in the other they have been
                // running since StartEncode.
                for (CAO* pAo : m_apAO)
                    pAo->Start();
            } else {
                // Closes the pair opened by ApplyAudioSource(TRUE) above. With no valid picture
                // this second call is not made.
                g_objAudioController.ApplyAudioSource(FALSE);
            }
            {
                CMutexGuard objGuard(&m_objSenderMutex);
                // The sender is created, started and given its flags under one lock, so
                // RequestFrame cannot reach one that is not running yet.
                m_pStreamSender = CreateStreamReadAndSender(
                    stSettings.szTransport, &m_objAI, &m_objMainVENC, &m_objPreviewVENC, m_apAO, 1, 2,
                    static_cast<SInt32>(stInfo.u32PicSize), static_cast<SInt32>(stInfo.u32VideoNorm));
                if (!bSeparateMic)
                    m_pStreamSender->SetMixAI(&m_objAnalogAI);
                m_pStreamSender->Start();
                m_pStreamSender->SetHDSendEnable(IsYes(stSettings.szBigEnable));
                m_pStreamSender->SetHDCPFlag(bProtected ? 1 : 0);
            }
            m_objMjpegEncoder.StartSender();
        }
        WriteEncodeInfo();
    }
    // Reported on every pass with a valid picture, not just on a change, so a steady source keeps
    // counting as activity.
    if (bVideo && m_pStandbyMonitor != nullptr)
        m_pStandbyMonitor->NotifyActivity();
    return bVideo;
}

// Tears down whatever StartEncode and UpdateInput brought up, after a partial start too: the bound
// and started flags and the null checks skip what was not made. The senders end first, then the
// links are undone, and last the devices at their ends stop.
void CEncoder7844::StopEncode()
{
    if (m_pStandbyMonitor != nullptr) {
        m_pStandbyMonitor->Stop();
        m_pStandbyMonitor = nullptr;
    }
    DeleteStreamSender();
    m_objMjpegEncoder.StopSender();
    if (m_bViBound) {
        UnBindVIFromVPSS(&m_objVI, &m_objVPSS);
        m_bViBound = FALSE;
    }
    if (m_bVpssBound) {
        UnBindVENCFromVpss(&m_objVPSS, &m_objMainVENC, VPSS_CHN_MAIN);
        UnBindVENCFromVpss(&m_objVPSS, &m_objPreviewVENC, VPSS_CHN_PREVIEW);
        m_objMjpegEncoder.UnBindVPSS(&m_objVPSS, VPSS_CHN_MJPEG);
        UnBindVPSSFromVO(&m_objVPSS, &m_objVOLoop, VPSS_CHN_LOOP);
        m_bVpssBound = FALSE;
    }
    m_objAI.Stop();
    StopMicAudio();
    m_objVI.Stop();
    m_objVPSS.Stop();
    m_objMainVENC.Stop();
    m_objPreviewVENC.Stop();
    m_objMjpegEncoder.StopVenc();
    m_objAO5.Stop();
    m_objAO4.Stop();
    {
        // Keeps an HDMI event from re-configuring the output while it is being stopped.
        CMutexGuard objGuard(&m_objHdmiMutex);
        m_objHDMILoop.Stop();
    }
    // Comes after the outputs it was given have stopped; DeleteStreamSender has already switched
    // the mix off.
    g_objAudioMixSender.Uninit();
    delete m_pInputDetect;
    m_pInputDetect = nullptr;
}

void CEncoder7844::ConsumeHdmiRequest()
{
    // Held until the request is cleared at the end. A request made during the re-output waits for
    // the mutex and is stored after the clearing, so it is served on the next pass and not lost.
    CMutexGuard objRequestGuard(&m_objHdmiRequestMutex);
    if (m_u32HdmiRequest == 0)
        return;
    if (m_u32HdmiRequest & HDMI_REQUEST_REOUTPUT) {
        CMutexGuard objHdmiGuard(&m_objHdmiMutex);
        char szFormat[sizeof(g_szHDMIForceOutputFmt)];
        {
            CParamTableLock objParamLock;
            SafeStrNCpy(szFormat, g_szHDMIForceOutputFmt, sizeof(szFormat));
        }
        // Three cases follow: a forced format that names a timing is applied, else an attached
        // sink is asked again, else the output falls back to 1080p at 60 Hz.
        VO_INTF_SYNC_E enSync = CVO::GetIntfSyncByName(szFormat);
        LOG_INFO("got the hdmi force output format <0x%X>(<%s>).", UInt32(enSync), CVO::GetIntfSyncName(enSync));
        if (enSync != VO_OUTPUT_BUTT) {
            m_objHDMILoop.m_VideoFmt = VideoFormatOf(enSync);
            // The handler reads the forced format again itself, so the timing passed here counts
            // just when that name no longer gives one.
            HandleHDMIEvents(HI_HDMI_EVENT_HOTPLUG, enSync);
        } else if (m_objHDMILoop.IsSinkAttached()) {
            // The sink's own preferred timing, as at a hot plug.
            m_objHDMILoop.HandleEvent(HI_HDMI_EVENT_HOTPLUG);
        } else {
            m_objHDMILoop.m_VideoFmt = VideoFormatOf(VO_OUTPUT_BUTT);
            HandleHDMIEvents(HI_HDMI_EVENT_HOTPLUG, VO_OUTPUT_1080P60);
        }
    }
    m_u32HdmiRequest = 0;
}

// Moves the pipeline to the input the reloaded settings name. It takes down the sender, capture,
// encoders and detector, selects anew, binds the capture and initialises the detector. Starting
// them again is left to UpdateInput, once the new input shows a valid picture.
void CEncoder7844::Reselect()
{
    m_u32UnstableCount = 0;
    // A file that does not parse leaves every setting as it was.
    (void)ReloadAllParams();
    char szSource[sizeof(g_szch_select[0])];
    CopyParam(g_szch_select[m_s32Chn], szSource);
    if (g_eWorkMode.load() == WORK_MODE_RECORD) {
        T_OsdInfo stInfo;
        memset(&stInfo, 0, sizeof(stInfo));
        stInfo.u32Color = REC_PLAY_COLOR;
        snprintf(stInfo.szText, sizeof(stInfo.szText), "REC");
        DisplayVarInfo(&stInfo);
    }
    // Returns before anything is taken down: EncodeLoop sees the same mode, leaves its loop and
    // has StopEncode do it. The settings have been reloaded by then.
    if (g_eWorkMode.load() == WORK_MODE_PLAYBACK)
        return;
    LOG_INFO("detected a change for user select the input <%s>.", szSource);
    if (m_pStandbyMonitor != nullptr)
        m_pStandbyMonitor->Start();

    DeleteStreamSender();
    m_objMjpegEncoder.StopSender();
    // Nothing is bound on the first pass after a start, and the flag skips the unbind.
    if (m_bViBound) {
        UnBindVIFromVPSS(&m_objVI, &m_objVPSS);
        m_bViBound = FALSE;
    }
    m_objAI.Stop();
    // The microphone's reader goes before its input stops; the restart
    // that follows the new input's first poll makes it again.
    if (EncRecBuild().bSeparateMicAudio)
        StopMicAudio();
    m_objVI.Stop();
    m_objMainVENC.Stop();
    m_objPreviewVENC.Stop();
    m_objMjpegEncoder.StopVenc();
    delete m_pInputDetect;
    m_pInputDetect = nullptr;

    // May change m_objVI's channel, so the old link had to be undone above and the new one is made
    // below.
    SelectInput();
    g_objAudioMixSender.ReinitSenders();
    g_objAudioMixSender.UpdateTransportType();
    BindVI2VPSS(&m_objVI, &m_objVPSS);
    m_bViBound = TRUE;

    if (m_pInputDetect != nullptr) {
        // A scan right after a change of input would see it half made.
        if (!EncRecBuild().bSeparateMicAudio)
            g_objPlugDetect.RestartScanDelay();
        const SInt32 s32Chip = ChipOf(m_pInputDetect->m_s32Port);
        Bool bReset = FALSE;
        {
            // The flag is copied and later cleared under the lock, which is not held across
            // Initialize, so threads leaving requests do not wait for the receiver.
            CMutexGuard objGuard(&m_objRequestMutex);
            bReset = m_abReselectPending[s32Chip];
        }
        if (!m_pInputDetect->Initialize(bReset))
            LOG_ERROR("initialize the input_detector failed, retry it later, %s", szSource);
        {
            CMutexGuard objGuard(&m_objRequestMutex);
            m_abReselectPending[s32Chip] = FALSE;
        }
        SleepMs(20);
    } else {
        LOG_ERROR("select an invalied input port, %s", szSource);
    }
    // The old input's protection must not carry over. UpdateInput sets the bit again at the first
    // valid picture if the new source is protected.
    g_u32SrcHDCPStatus = 0;
}

// Runs the encode side from start to tear-down. StopEncode and EndOsd follow on every way out, a
// failed start included. The result reports just the start, so Entry waits a second after a
// failure but goes straight on when the mode changes to playback.
Bool CEncoder7844::EncodeLoop()
{
    Bool bStarted = StartEncode();
    if (!bStarted) {
        LOG_ERROR("start encoder <%d> failed.", m_s32Chn);
    } else {
        CreateOsd();
        Bool bInputUsable = FALSE;
        // The event count runs from construction, so events that came before this loop cause a
        // redraw in its first pass.
        UInt32 u32LastEventCount = 0;
        while (!IsStopRequested()) {
            {
                CMutexGuard objGuard(&m_objRequestMutex);
                if (m_bMjpegSet) {
                    m_bMjpegSet = FALSE;
                    m_objMjpegEncoder.UpdateConfig();
                }
            }
            ConsumeHdmiRequest();
            Bool bReselect = FALSE;
            {
                CMutexGuard objGuard(&m_objRequestMutex);
                // Read and cleared in one step before the work begins, so a request that arrives
                // during Reselect stays set for the next pass.
                bReselect = m_bReselect.exchange(FALSE);
            }
            if (bReselect) {
                Reselect();
                if (g_eWorkMode.load() == WORK_MODE_PLAYBACK)
                    break;
            }
            if (m_pInputDetect != nullptr)
                bInputUsable = UpdateInput();
            CheckNoSignal(bInputUsable);
            const T_EncRecBuild& stBuild = EncRecBuild();
            if (stBuild.bWorkModes)
                UpdateStandbyInfo();

            // Copied before m_objOsdInfoMutex is taken, in keeping with the lock order.
            RECT_S stRect = LoopRect();
            const UInt32 u32EventCount = m_u32HdmiEventCount.load();
            UInt32 u32OldWidth = 0, u32OldHeight = 0;
            {
                // The HDMI event thread remakes the OSD in playback.
                CMutexGuard objGuard(&m_objOsdInfoMutex);
                u32OldWidth = m_stScreenRect.u32Width;
                u32OldHeight = m_stScreenRect.u32Height;
            }
            // The size alone is not enough: going from 1920x1080 at 60 Hz to the same size at 50
            // Hz re-configures the output, and just the event count shows it.
            if (stRect.u32Width != u32OldWidth || stRect.u32Height != u32OldHeight ||
                u32EventCount != u32LastEventCount) {
                LOG_INFO("hdmi screen rect old[w:%d,h:%d], new[w:%d,h%d]", int(u32OldWidth), int(u32OldHeight),
                         int(stRect.u32Width), int(stRect.u32Height));
                ResetOsd();
                ShowWorkModeInfo();
            }
            // Stores the value sampled before the comparison. An event that arrives during the
            // redraw then still differs on the next pass and causes another one.
            u32LastEventCount = u32EventCount;
            SleepUnlessStopped(stBuild.u32PassSleepMs);
            if (stBuild.bWorkModes)
                AdjustAudioOut();
            // A pass cut short by the change to playback is not counted.
            ++m_u32PassCount;
        }
    }
    StopEncode();
    EndOsd(FALSE);
    LOG_DEBUG("encoder <%d> run over.", m_s32Chn);
    return bStarted;
}
