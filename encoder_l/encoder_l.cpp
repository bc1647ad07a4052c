/*
 * Runs one encoder as a loop that, about once a second, rebuilds the capture input when asked to,
 * polls the input detector, and restarts capture, encoders and stream sender when the signal
 * changes. Other threads mostly just raise a flag under a mutex, and the loop does the work on its
 * next pass. The stream sender is shared with them, so its pointer is used under the sender mutex.
 * Each step works on its own copy of the settings, and after a rebuild the new state goes to the
 * statistics, the device info file and the stream address file.
 */
#include "encoder_l.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <strings.h>

#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/safesave.h"
#include "baselib/xmlinfofile.h"
#include "mpp/mpp_bind.h"

#include "common/statistics.h"

#include "encoder/createstreamreadandsender.h"
#include "encoder/input_detector.h"
#include "encoder/streamreadandsender.h"

namespace {

const UInt32 MAX_FRAME_RATE = 60;
const UInt32 LINE_IN_RATE = 48000;
const SInt32 BIT_WIDTH_16 = 1;
const UInt32 AO_FRAMES = 50;
// Interface modes of the video input: the chip's 16-bit digital bus, and
// the 8-bit bus with embedded syncs of the composite input.
const SInt32 INTF_MODE_BT1120 = 3;
const SInt32 INTF_MODE_BT656 = 0;

struct T_SourceName {
    SInt32 s32Code;
    const char* pszName;    // the "source_select" name
    const char* pszLogName; // the change log's name
};

const T_SourceName SOURCE_NAMES[] = {
    {LITE_SRC_HDMI1, "hdmi1", "hdmi1"}, {LITE_SRC_HDMI2, "hdmi2", "hdmi2"}, {LITE_SRC_VGA1, "vga1", "vga1"},
    {LITE_SRC_CVBS1, "cvbs1", "cvbs1"}, {LITE_SRC_DVID1, "dvid1", "dvid1"}, {LITE_SRC_YPBPR1, "ypbpr1", "ypbpb1"},
};

const T_SourceName* FindSource(SInt32 i_s32Src)
{
    for (const T_SourceName& stName : SOURCE_NAMES) {
        if (stName.s32Code == i_s32Src)
            return &stName;
    }
    return nullptr;
}

// Looks at the first letter only, so "y", "Yes" and "YES" all count, and an empty value means no.
Bool IsYes(const char* i_pszValue)
{
    return (i_pszValue[0] == 'y' || i_pszValue[0] == 'Y') ? TRUE : FALSE;
}

// The copies of the settings one step uses, taken under the table lock
// (local events and tools reload the buffers from other threads).
struct T_Settings {
    char szSource[64];
    char szTransport[32];
    char szRcMode[16];
    char szProfile[16];
    char szTargetRate[16];
    char szCbrRate[16];
    char szVbrMax[16];
    Bool bHdcp;
    Bool bBigStream;
    Bool bMjpegStream;
    Bool bPureAudio;
    // Kept as the raw letter because it is tested twice: 'y' turns the line-out bypass on, 'n'
    // sets the line-out statistic to enabled.
    char chLineOutMute;
};

T_Settings ReadSettings(SInt32 i_s32Id)
{
    CParamTableLock objLock;
    T_Settings st;
    snprintf(st.szSource, sizeof(st.szSource), "%s", g_szch_select[i_s32Id]);
    snprintf(st.szTransport, sizeof(st.szTransport), "%s", g_szTransportType[i_s32Id]);
    snprintf(st.szRcMode, sizeof(st.szRcMode), "%s", g_szRCMode[i_s32Id]);
    snprintf(st.szProfile, sizeof(st.szProfile), "%s", g_szVencH264Profile[i_s32Id]);
    snprintf(st.szTargetRate, sizeof(st.szTargetRate), "%s", g_szVencTargetFramerate[i_s32Id]);
    snprintf(st.szCbrRate, sizeof(st.szCbrRate), "%s", g_szVencHDCBRBitrate_Kbps[i_s32Id]);
    snprintf(st.szVbrMax, sizeof(st.szVbrMax), "%s", g_szVBRMaxBitRate[i_s32Id]);
    // An exact match, unlike the switches below: "yes" or "Y" does not turn HDCP on.
    st.bHdcp = strcmp(g_szHDCPEnable, "y") == 0 ? TRUE : FALSE;
    st.bBigStream = IsYes(g_szEncBigStreamEnable);
    st.bMjpegStream = IsYes(g_szEncMjpegStreamEnable);
    st.bPureAudio = IsYes(g_szPureAudStreamEnable);
    st.chLineOutMute = g_szLineOut1Mute[0];
    return st;
}

// Reloads every setting buffer from the parameter file, without writing it,
// and copies this encoder's settings from the fresh values (the copies of
// the buffers as they are when the file does not parse).
T_Settings ReloadSettings(SInt32 i_s32Id)
{
    T_Settings st;
    if (!ReloadAllParams([&] { st = ReadSettings(i_s32Id); }))
        st = ReadSettings(i_s32Id);
    return st;
}

// Takes the address in host byte order. A failed conversion gives the same text that is published
// when there is no sender.
void AddrText(UInt32 i_u32HostAddr, char* o_pszText, size_t i_uSize)
{
    struct in_addr stAddr;
    stAddr.s_addr = htonl(i_u32HostAddr);
    if (inet_ntop(AF_INET, &stAddr, o_pszText, static_cast<socklen_t>(i_uSize)) == nullptr)
        snprintf(o_pszText, i_uSize, "0.0.0.0");
}

} // namespace

// Each encoder owns two encoding channels: encoder 0 has 0 for the main stream and 1 for the
// preview, encoder 1 has 2 and 3. The reselect flag starts out TRUE, so the first pass of the loop
// builds the input without a request.
CEncoder_l::CEncoder_l(SInt32 i_s32EncoderID)
    : m_s32EncoderID(i_s32EncoderID), m_objAI(0), m_objVI(i_s32EncoderID),
      m_objVPSS(i_s32EncoderID, i_s32EncoderID, MPP_PIC_1920x1200, 0),
      m_objVenc(2 * i_s32EncoderID, 2 * i_s32EncoderID),
      m_objPreviewVenc(2 * i_s32EncoderID + 1, 2 * i_s32EncoderID + 1), m_objMjpegEncoder(i_s32EncoderID),
      m_objAO(0), m_apAO{&m_objAO, nullptr}, m_pStreamSender(nullptr), m_pInputDetector(nullptr), m_bReselect(TRUE),
      m_bReoutput(FALSE), m_s32InputSrc(LITE_SRC_HDMI1), m_bMjpegSet(FALSE), m_bUpdateEdid(FALSE),
      m_bAdjustAudio(FALSE), m_bMainStreamOn(FALSE), m_bPureAudioOn(FALSE), m_bViBound(FALSE), m_bVencBound(FALSE)
{
    KIV_ASSERT(m_s32EncoderID == 0 || m_s32EncoderID == 1);
}

CEncoder_l::~CEncoder_l()
{
    // The thread must have ended before the members it works on are destroyed.
    StopAndJoin();
}

const char* CEncoder_l::ChangeLogName(SInt32 i_s32Src)
{
    const T_SourceName* pName = FindSource(i_s32Src);
    return pName != nullptr ? pName->pszLogName : "unknown";
}

const char* CEncoder_l::SourceName(SInt32 i_s32Src)
{
    const T_SourceName* pName = FindSource(i_s32Src);
    return pName != nullptr ? pName->pszName : nullptr;
}

// Calls the sender directly instead of raising a flag; the mutex keeps the loop from deleting the
// sender during the call. Without a sender the request is dropped.
void CEncoder_l::RequestFrame()
{
    CMutexGuard objGuard(&m_objSenderMutex);
    if (m_pStreamSender != nullptr)
        m_pStreamSender->RequestIDR();
}

void CEncoder_l::RequestReoutput()
{
    CMutexGuard objGuard(&m_objReoutputMutex);
    m_bReoutput = TRUE;
}

Bool CEncoder_l::IsReoutputRequested()
{
    CMutexGuard objGuard(&m_objReoutputMutex);
    return m_bReoutput;
}

// The loop holds this mutex through the whole rebuild, so a caller may wait that long. In return
// no request is lost: one that arrives during a rebuild sets the flag after the rebuild has
// cleared it, and the next pass rebuilds again.
void CEncoder_l::RequestReselect()
{
    CMutexGuard objGuard(&m_objReselectMutex);
    m_bReselect = TRUE;
}

void CEncoder_l::RequestMjpegSet()
{
    CMutexGuard objGuard(&m_objReselectMutex);
    m_bMjpegSet = TRUE;
}

void CEncoder_l::RequestAdjustAudio()
{
    CMutexGuard objGuard(&m_objAudioMutex);
    m_bAdjustAudio = TRUE;
}

void CEncoder_l::Entry()
{
    // After a failed start the loop is skipped, but StopEncode below still runs and takes down
    // whatever did start.
    if (!StartWork()) {
        LOG_ERROR("start encoder <%d> failed.", m_s32EncoderID);
    } else {
        {
            CXmlInfoFile objFile(DEVICE_INFO_FILE);
            if (objFile.Load() == 0) {
                objFile.SetParam(DEVICE_INFO_SECTION, "master_loop", "string", "hdmi");
                objFile.SetParam(DEVICE_INFO_SECTION, "force_output", "string", "AUTO");
                objFile.Save();
            }
        }
        while (!IsStopRequested()) {
            {
                CMutexGuard objGuard(&m_objReselectMutex);
                if (m_bMjpegSet) {
                    m_bMjpegSet = FALSE;
                    m_objMjpegEncoder.UpdateConfig();
                }
            }
            {
                CMutexGuard objGuard(&m_objReselectMutex);
                if (m_bReselect)
                    RebuildInput();
            }
            if (m_pInputDetector != nullptr) {
                CMutexGuard objGuard(&m_objDetectMutex);
                DetectStep();
            }
            AdjustAudio();
            SleepMs(1000);
        }
    }
    StopEncode();
    LOG_DEBUG("encoder <%d> run over.", m_s32EncoderID);
}

// Stops, deletes and clears the pointer under one lock, so a thread that tests the pointer under
// the same mutex finds either a working sender or null.
void CEncoder_l::DeleteStreamSender()
{
    CMutexGuard objGuard(&m_objSenderMutex);
    if (m_pStreamSender != nullptr) {
        m_pStreamSender->Stop();
        delete m_pStreamSender;
        m_pStreamSender = nullptr;
    }
}

void CEncoder_l::UnbindInput()
{
    // The flag lets RebuildInput and StopEncode both call this without unbinding twice.
    if (m_bViBound) {
        UnBindVIFromVPSS(&m_objVI, &m_objVPSS);
        m_bViBound = FALSE;
    }
}

// Picks the detector from the device model and the input source. A source the model does not
// handle is replaced by a default, and m_s32InputSrc is rewritten to match, because RebuildInput
// and RebuildOutput go on to use it: LITE_SRC_HDMI2 on LITE_MODEL_CORVEL becomes LITE_SRC_DVID1,
// and LITE_SRC_YPBPR1 on LITE_MODEL_CORVAN becomes LITE_SRC_HDMI1.
void CEncoder_l::BuildDetector(Bool i_bHdcp)
{
    SInt32 s32Mode = INTF_MODE_BT1120;
    switch (g_eTXDeviceType) {
    case LITE_MODEL_CORVEL:
    case LITE_MODEL_MERION:
    case LITE_MODEL_MERISK:
        switch (m_s32InputSrc) {
        case LITE_SRC_HDMI1: m_pInputDetector = new CHDMIInputDetector(0, i_bHdcp); break;
        case LITE_SRC_VGA1: m_pInputDetector = new CVGAInputDetector(0); break;
        case LITE_SRC_CVBS1:
            m_pInputDetector = new CCVBSInputDetector(0);
            s32Mode = INTF_MODE_BT656;
            break;
        case LITE_SRC_YPBPR1: m_pInputDetector = new CYPbPrInputDetector(0); break;
        default:
            m_s32InputSrc = LITE_SRC_DVID1;
            m_pInputDetector = new CDVIDInputDetector(0, i_bHdcp);
            break;
        }
        break;
    case LITE_MODEL_CORVAN:
        switch (m_s32InputSrc) {
        case LITE_SRC_HDMI2: m_pInputDetector = new CHDMIInputDetector(1, i_bHdcp); break;
        case LITE_SRC_VGA1: m_pInputDetector = new CVGAInputDetector(0); break;
        case LITE_SRC_CVBS1:
            m_pInputDetector = new CCVBSInputDetector(0);
            s32Mode = INTF_MODE_BT656;
            break;
        default:
            m_s32InputSrc = LITE_SRC_HDMI1;
            m_pInputDetector = new CHDMIInputDetector(0, i_bHdcp);
            break;
        }
        break;
    default: KIV_ASSERT_MSG(false, "virtual void CEncoder_l::Entry()");
    }
    m_objVI.m_IntfMode = s32Mode;
}

void CEncoder_l::RebuildInput()
{
    const T_Settings st = ReloadSettings(m_s32EncoderID);
    LOG_INFO("detected a chang for user select the input <%s>.", st.szSource);

    // The sender goes first because it was created with pointers to the audio input, the encoders
    // and the audio output that are stopped below.
    DeleteStreamSender();
    m_bMainStreamOn = FALSE;
    m_bPureAudioOn = FALSE;

    m_objMjpegEncoder.StopSender();
    UnbindInput();
    m_objAI.Stop();
    m_objVI.Stop();
    m_objVenc.Stop();
    m_objPreviewVenc.Stop();
    m_objMjpegEncoder.StopVenc();
    m_objAO.Stop();
    delete m_pInputDetector;
    m_pInputDetector = nullptr;

    m_objAI.m_AiDev = 0;
    m_objVI.m_ViChn = 0;
    BuildDetector(st.bHdcp);
    // Only the binding is made here; capture itself starts in RebuildOutput, once the detector
    // reports a valid picture.
    BindVI2VPSS(&m_objVI, &m_objVPSS);
    m_bViBound = TRUE;

    const SInt32 s32Selected = GetSelectedSource();
    // Compares the input just built with the selected source. On a difference the EDID flag is
    // set, and it stays set until an Initialize succeeds, so a retry asks for the update again.
    // The new source is saved only after that success.
    if (m_s32InputSrc != s32Selected) {
        m_bUpdateEdid = TRUE;
        LOG_INFO("source<%s> change to source<%s>, update edid", ChangeLogName(s32Selected),
                 ChangeLogName(m_s32InputSrc));
    }
    if (m_pInputDetector->Initialize(m_bUpdateEdid != FALSE)) {
        {
            CMutexGuard objGuard(&m_objDetectMutex);
            if (m_bUpdateEdid) {
                LOG_INFO("update edid success");
                m_bUpdateEdid = FALSE;
                SaveSourceSelect(m_s32InputSrc);
            }
        }
        SleepMs(20);
        // Cleared only on success: after a failure the flag stays TRUE and the next pass of the
        // loop builds the input anew.
        m_bReselect = FALSE;
    } else {
        LOG_ERROR("initialize the input_detector failed, retry it later, %s", st.szSource);
        SleepMs(20);
    }
    // The sender is gone until the new input shows a picture: the status
    // reply, the stream addresses and the statistics say so now, since an
    // input without signal reports no change that would publish it.
    PublishStatus(C7441Info());
}

// Runs with the detect mutex held. The protection state goes to the sender on every pass, since it
// can change while the picture format stays the same; it is also handed on to RebuildOutput for
// the sender created there.
void CEncoder_l::DetectStep()
{
    C7441Info stInfo;
    m_pInputDetector->Detect();
    const Bool bHdcpStatus = m_pInputDetector->GetHDCPStatus();
    {
        CMutexGuard objGuard(&m_objSenderMutex);
        if (m_pStreamSender != nullptr)
            m_pStreamSender->SetHDCPFlag(bHdcpStatus ? 1 : 0);
    }
    if (m_pInputDetector->GetInfo(&stInfo))
        RebuildOutput(stInfo, bHdcpStatus);
}

void CEncoder_l::RebuildOutput(const C7441Info& i_stInfo, Bool i_bHdcpStatus)
{
    // Any reported change costs the sender, even one of audio alone, because the sender is created
    // again below for the new input values.
    DeleteStreamSender();
    m_objMjpegEncoder.StopSender();
    if (i_stInfo.bAudioChanged) {
        m_objAI.Stop();
        m_objAO.Stop();
    }
    if (i_stInfo.bVideoChanged) {
        // The main encoder stops: its stream is off until a valid picture
        // starts it again (the statistics say so).
        m_bMainStreamOn = FALSE;
        m_bPureAudioOn = FALSE;
        m_objVI.Stop();
        m_objVenc.Stop();
        m_objPreviewVenc.Stop();
        m_objMjpegEncoder.StopVenc();
        m_objAO.Stop();
    }
    SleepMs(10);

    // The new values have to be in place before the Start calls below. For inputs other than
    // LITE_SRC_HDMI1 the audio rate and width are replaced again further down.
    m_objAI.m_SampleRate = static_cast<SInt32>(i_stInfo.u32SampleRate);
    m_objAI.m_BitWidth = i_stInfo.enBitWidth;
    m_objAO.m_SampleRate = static_cast<SInt32>(i_stInfo.u32SampleRate);
    m_objAO.m_BitWidth = i_stInfo.enBitWidth;
    m_objAO.m_FrmNum = AO_FRAMES;
    m_objVI.m_ScanMode = i_stInfo.enScanMode;
    m_objVI.m_Norm = i_stInfo.enNorm;
    m_objVI.m_PicSize = i_stInfo.enPicSize;
    LoadVencConfig(&i_stInfo);

    const T_Settings st = ReadSettings(m_s32EncoderID);
    if (i_stInfo.bVideoValid) {
        // When only the audio changed, capture and encoders keep running, and the two stream flags
        // keep their values from the last video start. The new sender is switched by those flags,
        // so it carries on with the same streams.
        if (i_stInfo.bVideoChanged) {
            LOG_INFO("detected a valaid input start the vi, for %s", st.szSource);
            if (st.bBigStream) {
                m_objVenc.Start();
                m_bMainStreamOn = TRUE;
            }
            if (st.bMjpegStream)
                m_objMjpegEncoder.StartVenc();
            if (st.bPureAudio)
                m_bPureAudioOn = TRUE;
            // Capture starts after the encoders, so they are already running when the first
            // picture arrives.
            m_objVI.Start();
        }
        if (i_stInfo.bAudioValid && i_stInfo.bAudioChanged)
            m_objAI.Start();
        if (m_s32InputSrc != LITE_SRC_HDMI1) {
            // Audio of the other inputs comes from the line input.
            m_objAO.m_SampleRate = LINE_IN_RATE;
            m_objAO.m_BitWidth = BIT_WIDTH_16;
            m_objAO.Start();
            m_objAI.m_SampleRate = LINE_IN_RATE;
            m_objAI.m_BitWidth = BIT_WIDTH_16;
            m_objAI.Start();
        }
        if (i_stInfo.bAudioValid)
            m_objAO.Start();
        {
            CMutexGuard objGuard(&m_objSenderMutex);
            // Holds because DeleteStreamSender ran at the top of this method.
            KIV_ASSERT(0 == m_pStreamSender);
            m_pStreamSender = CreateStreamReadAndSender(st.szTransport, &m_objAI, &m_objVenc, &m_objPreviewVenc, m_apAO,
                                                        1, 2, i_stInfo.enPicSize, i_stInfo.enNorm);
            // Start and all switches happen under one lock, so RequestFrame cannot reach a sender
            // that is only half set up.
            m_pStreamSender->Start();
            m_pStreamSender->SetLineOutBypass(st.chLineOutMute == 'y' ? 1 : 0);
            CStatistics::SetStatBool(STAT_ITEM_LINE_OUT_AUDIO_ENABLE, st.chLineOutMute == 'n' ? TRUE : FALSE);
            m_pStreamSender->SetHDSendEnable(m_bMainStreamOn);
            m_pStreamSender->SetAudioSendEnable(m_bMainStreamOn);
            m_pStreamSender->SetAud2SendEnable(m_bPureAudioOn);
            m_pStreamSender->SetHDCPFlag(i_bHdcpStatus ? 1 : 0);
        }
        m_objMjpegEncoder.StartSender();
    }
    PublishStatus(i_stInfo);
}

void CEncoder_l::PublishStatus(const C7441Info& i_stInfo)
{
    const T_Settings st = ReadSettings(m_s32EncoderID);
    SIZE_S stSize = {0, 0};
    // A size code outside the table is not looked up, and the resolution is then published as
    // "0x0".
    if (i_stInfo.enPicSize < MPP_PIC_BUTT)
        (void)GetPicSize(i_stInfo.enNorm, i_stInfo.enPicSize, &stSize);
    // Two 32-bit numbers of up to 10 digits, the "x" and the terminator need 22 bytes.
    char szSize[24];
    snprintf(szSize, sizeof(szSize), "%ux%u", stSize.u32Width, stSize.u32Height);
    UInt32 u32Target = strtoul(st.szTargetRate, nullptr, 10);
    if (u32Target > MAX_FRAME_RATE)
        u32Target = MAX_FRAME_RATE;
    // The stream runs at the smaller of target and input rate, and a target of 0, which is also
    // what text without a number gives, means the input rate. Target 30 with input 60 gives 30;
    // target 90 is first cut to 60 and with input 50 gives 50; target 0 with input 50 gives 50.
    const UInt32 u32StreamRate = u32Target == 0
                                     ? i_stInfo.u32FrameRate
                                     : (u32Target < i_stInfo.u32FrameRate ? u32Target : i_stInfo.u32FrameRate);

    CStatistics::SetStatBool(STAT_ITEM_HDMI_IN_ACTIVE, i_stInfo.bVideoValid ? TRUE : FALSE);
    CStatistics::SetStatValue(STAT_ITEM_RESOLUTION, szSize);
    CStatistics::SetStatUInt(STAT_ITEM_HDMI_IN_FRAME_RATE, i_stInfo.u32FrameRate);
    CStatistics::SetStatBool(STAT_ITEM_ENCODING_ENABLE, m_bMainStreamOn);
    CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, szSize);
    CStatistics::SetStatUInt(STAT_ITEM_STREAM_FRAME_RATE, u32StreamRate);
    WriteStatusFiles();
}

void CEncoder_l::WriteStatusFiles()
{
    CXmlInfoFile objFile(DEVICE_INFO_FILE);
    // Without a readable device info file nothing below happens either: the address statistics and
    // the address file keep their old content.
    if (objFile.Load() != 0)
        return;
    char szVideo[INET_ADDRSTRLEN] = "0.0.0.0";
    char szAudio[INET_ADDRSTRLEN] = "0.0.0.0";
    {
        // Only the addresses are copied under the lock; the files are written after it is
        // released, so storage does not hold up RequestFrame.
        CMutexGuard objGuard(&m_objSenderMutex);
        if (m_pStreamSender != nullptr) {
            AddrText(m_pStreamSender->HDAddr(), szVideo, sizeof(szVideo));
            AddrText(m_pStreamSender->Aud2Addr(), szAudio, sizeof(szAudio));
        }
    }
    const T_Settings st = ReadSettings(m_s32EncoderID);
    UInt32 u32BitRate = 0;
    // The reported bit rate depends on the mode: 0 for fixed QP, which has no target rate, the
    // constant rate for CBR, and the VBR maximum for any other text.
    if (strcasecmp(st.szRcMode, "fixqp") == 0)
        u32BitRate = 0;
    else if (strcasecmp(st.szRcMode, "cbr") == 0)
        u32BitRate = strtoul(st.szCbrRate, nullptr, 10);
    else
        u32BitRate = strtoul(st.szVbrMax, nullptr, 10);
    // The longest text is 97 characters: 42 fixed, 15 each for address, mode and profile, and 10
    // for the rate.
    char szBig[120];
    snprintf(szBig, sizeof(szBig), "ip: %s, rc mode: %s, bitrate: %u kbps, profile: %s", szVideo, st.szRcMode,
             u32BitRate, st.szProfile);
    objFile.SetParam(DEVICE_INFO_SECTION, "venc_big", "string", szBig);
    objFile.SetParam(DEVICE_INFO_SECTION, "master_loop", "string", "hdmi");
    objFile.SetParam(DEVICE_INFO_SECTION, "force_output", "string", "AUTO");
    objFile.SetParam(DEVICE_INFO_SECTION, "vi_select", "string", st.szSource);
    // Only the first four letters count: "hdmi1" and "hdmi2" both give "hdmi", while "vga1" and
    // "dvid1" give "LineIn".
    objFile.SetParam(DEVICE_INFO_SECTION, "ai_select", "string",
                     strncasecmp(st.szSource, "hdmi", 4) == 0 ? "hdmi" : "LineIn");
    objFile.Save();

    CStatistics::SetStatValue(STAT_ITEM_VIDEO_STREAM_IP, szVideo);
    CStatistics::SetStatValue(STAT_ITEM_AUDIO_STREAM_IP, szAudio);

    // Saved whole: a reader sees the old addresses or the new ones.
    const std::string strText = std::string("video IP address: ") + szVideo + "\naudio IP address: " + szAudio + "\n";
    // The result is an errno value. A failure is only logged; the next status change writes the
    // file again.
    const SInt32 s32Err = SaveFile(LITE_STREAMIP_FILE, strText.data(), strText.size());
    if (s32Err != 0)
        LOG_ERROR("save <%s> failed <%s>.", LITE_STREAMIP_FILE, strerror(s32Err));
}

// Applies a pending audio request to the running sender. The settings are reloaded between two
// short holds of the sender mutex, so file access does not block RequestFrame, and the pointer is
// tested again after the second lock. Without a sender the request is simply cleared, since
// RebuildOutput sets the line-out bypass itself when it creates one.
void CEncoder_l::AdjustAudio()
{
    CMutexGuard objGuard(&m_objAudioMutex);
    if (m_bAdjustAudio) {
        Bool bSender;
        {
            CMutexGuard objSenderGuard(&m_objSenderMutex);
            bSender = m_pStreamSender != nullptr ? TRUE : FALSE;
        }
        if (bSender) {
            const T_Settings st = ReloadSettings(m_s32EncoderID);
            {
                CMutexGuard objSenderGuard(&m_objSenderMutex);
                if (m_pStreamSender != nullptr) {
                    m_pStreamSender->SetLineOutBypass(st.chLineOutMute == 'y' ? 1 : 0);
                    m_pStreamSender->UpdateAudioDelay();
                }
            }
            CStatistics::SetStatBool(STAT_ITEM_LINE_OUT_AUDIO_ENABLE, st.chLineOutMute == 'n' ? TRUE : FALSE);
        }
    }
    m_bAdjustAudio = FALSE;
}

// Takes the chain down from its consumers: the senders go first, then capture, then the bindings,
// and only after those the VPSS and the encoders they connected. It also runs after a failed
// start, so each step has to cope with parts that never started.
Bool CEncoder_l::StopEncode()
{
    DeleteStreamSender();
    m_objMjpegEncoder.StopSender();
    m_objAI.Stop();
    m_objVI.Stop();
    UnbindInput();
    // RebuildInput leaves the encoder bindings in place and renews only the one between capture
    // and VPSS, so they are undone here.
    if (m_bVencBound) {
        UnBindVENCFromVpss(&m_objVPSS, &m_objVenc, VPSS_CHN_MAIN);
        UnBindVENCFromVpss(&m_objVPSS, &m_objPreviewVenc, VPSS_CHN_PREVIEW);
        m_objMjpegEncoder.UnBindVPSS(&m_objVPSS, VPSS_CHN_MJPEG);
        m_bVencBound = FALSE;
    }
    m_objVPSS.Stop();
    m_objVenc.Stop();
    m_objPreviewVenc.Stop();
    m_objAO.Stop();
    delete m_pInputDetector;
    m_pInputDetector = nullptr;
    return TRUE;
}
