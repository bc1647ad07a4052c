// The capture and encode controller in an appliance host against the media
// stand-in, the board's receivers, front end and HDMI sink: input
// selection, rate control and status texts on the controller alone; the
// encode loop on the controller's own thread for the pipeline, restarts,
// the no-signal picture, the HDMI output and the pipeline's start failures.
// The cases the two builds share run under both (Encoder7844Builds), with
// the HDCP build's differences in their tables.
#include "encodertestutil.h"

#include "adv7844model.h"
#include "audiocardmixer.h"
#include "inputdetect.h"
#include "boardtestutil.h"
#include "logcapture.h"
#include "pngfile.h"
#include "mpi_reg.h"
#include "baselib/mutexguard.h"
#include "ptyuart.h"
#include "registerchipmodel.h"
#include "registerspace.h"
#include "udptap.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <cstring>
#include <mutex>
#include "recordbuild.h"

namespace {
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = ::testing::AddGlobalTestEnvironment(new CRecordBuildEnv);
} // namespace

namespace
{
const uint32_t HD_GROUP = 0xE0123456;  // 224.18.52.86: video group of MAC 02:00:00:12:34:56
const char* const HD_TEXT = "224.18.52.86";
const char* const PRE_TEXT = "224.34.52.86";

std::string FileStamp(const char* i_pszPath)
{
    struct stat st;
    if (stat(i_pszPath, &st) != 0)
        return "";
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

UInt32 ReadReg(UInt32 i_u32Addr)
{
    UInt32 u32Value = 0;
    EXPECT_EQ(HI_MPI_SYS_GetReg(i_u32Addr, &u32Value), 0);
    return u32Value;
}

class Encoder7844 : public CEncoderTest
{
};

// The countdown values the controller drew ("Standby within N seconds"),
// in the order drawn.
std::vector<int> CountdownValues(const CLogCapture& i_objLog)
{
    const std::string strMark = "standby time line <Standby within ";
    std::vector<int> vecValues;
    for (const CLogCapture::Line& l : i_objLog.Lines()) {
        const size_t n = l.strText.find(strMark);
        if (n != std::string::npos)
            vecValues.push_back(atoi(l.strText.c_str() + n + strMark.size()));
    }
    return vecValues;
}

// The sink's RS-232 commands in the standby test, three bytes each.
const std::string SINK_ON("\xAA\x01\x00", 3);
const std::string SINK_STANDBY("\xAA\x01\xFF", 3);

// Whole commands, power-on and standby in turn from a power-on: the sink never
// gets the same command twice in a row. (A controller held up past the
// time-out on a loaded machine sees no picture for that long: the sink goes
// to standby and is woken again at the next pass, in that order.)
bool SinkCommandsAlternate(const std::string& i_strLine)
{
    if (i_strLine.size() % 3 != 0)
        return false;
    for (size_t i = 0; i < i_strLine.size(); i += 3) {
        if (i_strLine.compare(i, 3, (i / 3) % 2 == 0 ? SINK_ON : SINK_STANDBY) != 0)
            return false;
    }
    return true;
}

class Encoder7844Builds : public CEncoderBuildsTest
{
protected:
    // Sends a datagram of our own to the notice port: the next notice is
    // that one exactly when the controller sent none before it.
    static void ExpectNoNotice(CPortNotices& io_objNotices)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(1235);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char szMark[] = "kiv-mark";
        EXPECT_EQ(sendto(fd, szMark, strlen(szMark), 0, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)),
                  ssize_t(strlen(szMark)));
        close(fd);
        EXPECT_EQ(io_objNotices.Next(), szMark);
    }
};

// Each name of "source_select" chooses its detector, capture channel,
// audio input, analogue source and port notice. In the HDCP build every
// name that begins with "hdmi" is port 1 of the first receiver, and no
// notice is sent.
TEST_P(Encoder7844Builds, SelectInputFollowsTheInputTable)
{
    CPortNotices objNotices;
    ASSERT_TRUE(objNotices.Ok());
    const struct {
        const char* pszName;
        SInt32 s32Port;
        Bool bVga;
        SInt32 s32ViChn;
        SInt32 s32AiDev; // -1: left as it was (1, from construction)
        UInt32 u32SourceLine; // GPIO 0x20200200
        const char* pszNotice;
        SInt32 s32HdcpPort, s32HdcpViChn, s32HdcpAiDev;
    } astCases[] = {
        {"HDMI1", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},    {"hdmi2", 1, FALSE, 0, 0, 0, "e_port_2", 1, 0, 0},
        {"hdmi3", 2, FALSE, 0, 0, 0, "e_port_3", 1, 0, 0},    {"hdmi4", 3, FALSE, 0, 0, 0, "e_port_4", 1, 0, 0},
        {"HDMI5", 4, FALSE, 4, 1, 0, "e_port_5", 1, 0, 0},    {"hdmi6", 5, FALSE, 4, 1, 0, "e_port_6", 1, 0, 0},
        {"HDMI", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},     {"hdmix", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},
        {"VGA", 0, TRUE, 0, -1, 0x80, "e_port_5", 0, 0, -1},  {"vga2", 0, TRUE, 0, -1, 0x80, "e_port_5", 0, 0, -1},
        {"dp", 6, FALSE, 4, 1, 0, "e_port_9", 6, 4, 1},       {"DP", 6, FALSE, 4, 1, 0, "e_port_9", 6, 4, 1},
        {"dpx", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},      {"hdbt-in", 7, FALSE, 4, 1, 0, "e_port_10", 7, 4, 1},
        {"sdi", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},      {"hdm", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},
    };
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.pszName);
        CEncoder7844 objEnc(0);
        snprintf(g_szch_select[0], sizeof(g_szch_select[0]), "%s", c.pszName);
        objEnc.SelectInput();
        ASSERT_NE(objEnc.m_pInputDetect, nullptr);
        EXPECT_EQ(objEnc.m_pInputDetect->m_s32Port, Hdcp() ? c.s32HdcpPort : c.s32Port);
        EXPECT_EQ(objEnc.m_pInputDetect->m_bIsVGA != 0, c.bVga != 0);
        EXPECT_EQ(objEnc.m_objVI.m_ViChn, Hdcp() ? c.s32HdcpViChn : c.s32ViChn);
        EXPECT_EQ(objEnc.m_objVI.m_IntfMode, 3);
        const SInt32 s32AiDev = Hdcp() ? c.s32HdcpAiDev : c.s32AiDev;
        EXPECT_EQ(objEnc.m_objAI.m_AiDev, s32AiDev < 0 ? 1 : s32AiDev);
        EXPECT_EQ(objEnc.m_objAnalogAI.m_AiDev, 2);
        // Both builds select the analogue source through the same line.
        EXPECT_EQ(ReadReg(0x20200200), c.u32SourceLine);
        if (Hdcp())
            ExpectNoNotice(objNotices);
        else
            EXPECT_EQ(objNotices.Next(), c.pszNotice);
        delete objEnc.m_pInputDetect;
        objEnc.m_pInputDetect = nullptr;
    }
}

// The HDCP build's HDMI input takes its HDCP flag from "hdcp_enable",
// exactly "y" being on; a value too long for its two-byte buffer loads as
// the default "y" (the loader's rule: "yes" turns HDCP on, not off). The
// record build leaves every detector's flag at its default.
TEST_P(Encoder7844Builds, HdcpFlagOfTheHdmiInputFollowsItsSetting)
{
    const struct {
        const char* pszSource;
        const char* pszSetting;
        UInt8 u8HdcpFlag; // HDCP build
    } astCases[] = {
        {"HDMI", "y", TRUE},  {"hdmi3", "n", FALSE}, {"HDMI", "Y", FALSE}, {"hdmi1", "", TRUE},
        {"HDMI", "yes", TRUE}, {"HDMI", "0", FALSE}, {"dp", "n", TRUE},    {"VGA", "n", TRUE},
    };
    for (const auto& c : astCases) {
        SCOPED_TRACE(std::string(c.pszSource) + " " + c.pszSetting);
        ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", c.pszSource}, {"hdcp_enable", c.pszSetting}}));
        CEncoder7844 objEnc(0);
        objEnc.SelectInput();
        ASSERT_NE(objEnc.m_pInputDetect, nullptr);
        EXPECT_EQ(objEnc.m_pInputDetect->m_bHDCPEnable, Hdcp() ? c.u8HdcpFlag : TRUE);
        delete objEnc.m_pInputDetect;
        objEnc.m_pInputDetect = nullptr;
    }
}

// The rate control of both encoders from their own keys.
TEST_P(Encoder7844Builds, RateControlComesFromEachEncodersKeys)
{
    const struct {
        const char* pszMode;
        const char* pszLevel;
        UInt32 u32Code;
        Bool bLogged;
    } astCases[] = {
        {"vbr", "2", 14, FALSE},  {"VBR", "1", 2, FALSE},  {"cbr", "2", 13, FALSE}, {"Cbr", "1", 1, FALSE},
        {"fixqp", "2", 4, FALSE}, {"FIXQP", "1", 4, FALSE}, {"avbr", "2", 14, TRUE}, {"abr", "1", 2, TRUE},
    };
    for (const auto& c : astCases) {
        SCOPED_TRACE(std::string(c.pszMode) + "/" + c.pszLevel);
        ASSERT_NO_FATAL_FAILURE(SetParams({{"rc_mode", c.pszMode},
                                           {"rcmode_level", c.pszLevel},
                                           {"preview_rc_mode", c.pszMode},
                                           {"preview_rcmode_level", c.pszLevel},
                                           {"fixqp_iqp", "21"},
                                           {"fixqp_pqp", "23"},
                                           {"preview_fixqp_iqp", "31"},
                                           {"preview_fixqp_pqp", "33"},
                                           {"vbr_max_bit_rate", "9000"},
                                           {"vbr_max_qp", "44"},
                                           {"vbr_min_qp", "5"},
                                           {"preview_vbr_max_bit_rate", "1500"},
                                           {"preview_vbr_max_qp", "50"},
                                           {"preview_vbr_min_qp", "7"}}));
        CLogCapture objLog;
        CEncoder7844 objEnc(0);
        objEnc.m_objMainVENC.m_BitRate = 6000;
        objEnc.LoadVencConfig();
        const CVENC& objMain = objEnc.m_objMainVENC;
        const CVENC& objPre = objEnc.m_objPreviewVENC;
        EXPECT_EQ(objMain.m_RcMode, c.u32Code);
        EXPECT_EQ(objPre.m_RcMode, c.u32Code);
        if (c.u32Code == 4) {
            EXPECT_EQ(objMain.m_IQp, 21u);
            EXPECT_EQ(objMain.m_PQp, 23u);
            EXPECT_EQ(objPre.m_IQp, 31u);
            EXPECT_EQ(objPre.m_PQp, 33u);
        } else if (c.u32Code == 2 || c.u32Code == 14) {
            EXPECT_EQ(objMain.m_MaxBitRate, 9000u);
            EXPECT_EQ(objMain.m_MaxQp, 44u);
            EXPECT_EQ(objMain.m_MinQp, 5u);
            EXPECT_EQ(objPre.m_MaxBitRate, 1500u);
            EXPECT_EQ(objPre.m_MaxQp, 50u);
            EXPECT_EQ(objPre.m_MinQp, 7u);
        } else {
            EXPECT_EQ(objMain.m_BitRate, 6000u); // the bit rate attribute stays
        }
        std::string strLog = std::string("RC MODE ERR(<") + c.pszMode + ">) set default vbr.";
        EXPECT_EQ(objLog.Count(300, strLog), c.bLogged ? 1u : 0u);
    }
}

// The encoder texts of the status file without a running sender.
TEST_P(Encoder7844Builds, EncodeInfoWithoutASenderReadsNull)
{
    const struct {
        const char* pszMode;
        const char* pszPreMode;
        const char* pszBig;
        const char* pszSmall;
    } astCases[] = {
        {"vbr", "vbr", "ip: NULL, rc mode: vbr, bitrate: 20000 kbps, profile: hp",
         "ip: NULL, rc mode: vbr, bitrate: 2000 kbps, profile: mp"},
        {"fixqp", "cbr", "ip: NULL, rc mode: fixqp, bitrate: 0 kbps, profile: hp",
         "ip: NULL, rc mode: cbr, bitrate: 1800 kbps, profile: mp"},
        {"CBR", "odd", "ip: NULL, rc mode: CBR, bitrate: 12000 kbps, profile: hp",
         "ip: NULL, rc mode: odd, bitrate: 2000 kbps, profile: mp"},
    };
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.pszMode);
        ASSERT_NO_FATAL_FAILURE(SetParams({{"rc_mode", c.pszMode},
                                           {"preview_rc_mode", c.pszPreMode},
                                           {"venc_hd_cbr_bitrate_kbps", "12000"},
                                           {"venc_sd_cbr_bitrate_kbps", "1800"},
                                           {"preview_venc_h264_profile", "mp"}}));
        m_pEnc->WriteEncodeInfo();
        EXPECT_EQ(DeviceInfo("venc_big"), c.pszBig);
        EXPECT_EQ(DeviceInfo("venc_small"), c.pszSmall);
        EXPECT_EQ(DeviceInfo("master_loop"), "hdmi");
        EXPECT_EQ(DeviceInfo("force_output"), "AUTO");
    }
}

// The work mode entry is written only when it changes.
TEST_F(Encoder7844, WorkModeEntryIsSavedOnlyOnAChange)
{
    EXPECT_TRUE(m_pEnc->SetConfWorkMode(0));
    EXPECT_EQ(ParamValue("work_mode"), "encoder");
    std::string strStamp = FileStamp(KIV_PARAM_FILE);
    EXPECT_TRUE(m_pEnc->SetConfWorkMode(1));
    EXPECT_EQ(FileStamp(KIV_PARAM_FILE), strStamp);
    EXPECT_TRUE(m_pEnc->SetConfWorkMode(2));
    EXPECT_EQ(ParamValue("work_mode"), "playback");
}

// Audio output depth follows the work mode, restarting only what differs;
// the HDCP build's idle depth is 30 frames of 480 points.
TEST_P(Encoder7844Builds, AudioOutputsFollowTheWorkMode)
{
    for (CAO* pAo : m_pEnc->m_apAO) {
        pAo->m_SampleRate = 48000;
        pAo->m_BitWidth = 1;
        pAo->m_PtNumPerFrm = 240;
        pAo->m_FrmNum = 4;
        ASSERT_TRUE(pAo->Start());
    }
    struct T_Case {
        UInt32 u32Mode;
        UInt32 u32Frames;
        UInt32 u32Points;
        UInt32 u32Retries;
        size_t nRestarts;
    };
    const std::vector<T_Case> vecRecord = {
        {0, 4, 240, 0, 0}, {1, 7, 240, 1, 2}, {1, 7, 240, 1, 0}, {2, 7, 240, 1, 0}, {0, 4, 240, 0, 2}};
    const std::vector<T_Case> vecHdcp = {
        {0, 30, 480, 0, 2}, {0, 30, 480, 0, 0}, {1, 7, 240, 1, 2}, {2, 7, 240, 1, 0}, {0, 30, 480, 0, 2}};
    for (const T_Case& c : Hdcp() ? vecHdcp : vecRecord) {
        SCOPED_TRACE(c.u32Mode);
        CMediaPlatform::Instance().Journal().Clear();
        g_eWorkMode = c.u32Mode;
        m_pEnc->AdjustAudioOut();
        for (CAO* pAo : m_pEnc->m_apAO) {
            EXPECT_EQ(pAo->m_FrmNum, c.u32Frames);
            EXPECT_EQ(pAo->m_RetryCount, c.u32Retries);
            EXPECT_EQ(pAo->m_PtNumPerFrm, c.u32Points);
        }
        EXPECT_EQ(JournalCount("AO attr "), c.nRestarts);
        std::string strAo4 = StateLine(MediaState(), "audio output", "ao 4:");
        EXPECT_NE(strAo4.find(std::to_string(c.u32Frames) + "x" + std::to_string(c.u32Points)), std::string::npos)
            << strAo4;
    }
    for (CAO* pAo : m_pEnc->m_apAO)
        pAo->Stop();
}

// The whole encode path on the default HDMI input with a 1080p60 sink;
// the HDCP build's audio buffers are deeper and it sends no notice.
TEST_P(Encoder7844Builds, EncodesTheHdmiInputAndPublishesIt)
{
    CPortNotices objNotices;
    ASSERT_TRUE(objNotices.Ok());
    CUdpTap objTap(HD_GROUP, 12345);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    StartController();

    const std::string strAudio = Hdcp() ? "30x480" : "4x240";
    ASSERT_TRUE(WaitForStates({{"video encoders", "channel 0:", "H.264 1920x1080, receiving, rate 60 of 60"},
                               {"video encoders", "channel 1:", "H.264 720x480, receiving"},
                               {"video encoders", "channel 2:", "JPEG"},
                               {"video encoders", "channel 2:", "receiving"},
                               {"video input", "channel 0:", "enabled, 1920x1080"},
                               {"processing groups", "group 0:", "started"},
                               {"audio output", "ao 4:", strAudio},
                               {"audio output", "ao 5:", strAudio},
                               {"audio input", "ai 0:", "enabled"}}))
        << MediaState();
    if (Hdcp())
        ExpectNoNotice(objNotices);
    else
        EXPECT_EQ(objNotices.Next(), "e_port_1");
    std::vector<std::string> vecCreate =
        CMediaPlatform::Instance().Journal().EntriesStartingWith("VENC create 0 ");
    ASSERT_FALSE(vecCreate.empty());
    EXPECT_NE(vecCreate.back().find("1920x1080"), std::string::npos) << vecCreate.back();
    EXPECT_NE(vecCreate.back().find("profile 2 rc 14"), std::string::npos) << vecCreate.back();
    ASSERT_TRUE(WaitForState("outputs", "device 1:", "sync 10"));
    EXPECT_NE(StateLine(MediaState(), "outputs", "channel 0:").find("window 0,0 1920x1080"), std::string::npos);
    // Another process sees the same pipeline through the board tool.
    ASSERT_TRUE(WaitFor([&] {
        std::string strShown;
        return RunSimctl(CBoardFile::Instance().Path(), "media show", &strShown) == 0 &&
               StateLine(strShown, "video encoders", "channel 0:").find("H.264 1920x1080, receiving") !=
                   std::string::npos &&
               StateLine(strShown, "audio output", "ao 5:").find(strAudio) != std::string::npos;
    }));

    // Raw video datagrams carry the picture size in their header.
    ASSERT_TRUE(objTap.WaitForCount(20));
    bool bVideo = false;
    for (const CUdpTap::T_Datagram& d : objTap.Datagrams()) {
        if (d.vecPayload.size() < 36 || d.vecPayload[16] != 5)
            continue;
        bVideo = true;
        EXPECT_EQ((d.vecPayload[18] << 8) | d.vecPayload[19], 1920);
        EXPECT_EQ((d.vecPayload[20] << 8) | d.vecPayload[21], 1080);
    }
    EXPECT_TRUE(bVideo);

    ASSERT_TRUE(WaitFor([] { return DeviceInfo("venc_big").find(HD_TEXT) != std::string::npos; }));
    EXPECT_EQ(DeviceInfo("venc_big"), std::string("ip: ") + HD_TEXT + ", rc mode: vbr, bitrate: 20000 kbps, profile: hp");
    EXPECT_EQ(DeviceInfo("venc_small"), std::string("ip: ") + PRE_TEXT + ", rc mode: vbr, bitrate: 2000 kbps, profile: hp");
    EXPECT_EQ(DeviceInfo("master_loop"), "hdmi");
    EXPECT_EQ(DeviceInfo("force_output"), "AUTO");

    // The local output shows the captured test picture: its eight bars.
    const std::string strPng = "/var/tmpfs/vo1.png";
    ASSERT_EQ(RunSimctl(CBoardFile::Instance().Path(), "vo save 1 " + strPng), 0);
    T_RgbPicture stPicture;
    ASSERT_TRUE(ReadPngFile(strPng, &stPicture));
    ExpectTestBars(stPicture, 360, 24);
}

// Target frame rates of a 50 Hz input: 0 takes the input's, above 60 is
// refused and limited to the input's.
TEST_P(Encoder7844Builds, TargetFrameRateIsLimitedToTheInput)
{
    const struct {
        const char* pszTarget;
        const char* pszRate;
        bool bLogged;
    } astCases[] = {{"0", "rate 50 of 50", false}, {"75", "rate 50 of 50", true}, {"25", "rate 25 of 50", false}};
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p50 audio=48000"));
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.pszTarget);
        ASSERT_NO_FATAL_FAILURE(SetParams({{"venc_target_framerate", c.pszTarget}}));
        CLogCapture objLog;
        CEncoder7844 objEnc(0);
        objEnc.Start();
        EXPECT_TRUE(WaitForState("video encoders", "channel 0:", c.pszRate)) << MediaState();
        objEnc.StopAndJoin();
        CHDMI::DeInit();
        std::string strLog = std::string("venc target fps conf <") + c.pszTarget + "> err,set default 60";
        EXPECT_EQ(objLog.Count(300, strLog) > 0, c.bLogged);
    }
}

// A changed input restarts the encoders once at its size and rate; a
// steady input restarts nothing.
TEST_P(Encoder7844Builds, InputChangeRestartsTheEncodersOnce)
{
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    const size_t nCreates = JournalCount("VENC create 0 ");
    const UInt32 u32Start = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Start + 20; }, 30000));
    EXPECT_EQ(JournalCount("VENC create 0 "), nCreates);

    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1280x720p50 audio=48000"));
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "H.264 1280x720, receiving")) << MediaState();
    EXPECT_NE(StateLine(MediaState(), "video encoders", "channel 0:").find("rate 50 of 50"), std::string::npos);
    const UInt32 u32Changed = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Changed + 5; }, 15000));
    EXPECT_EQ(JournalCount("VENC create 0 "), nCreates + 1);
}

// The source changes while the controller measures it: the reads before a
// given one see the old timing, the rest the new one, and the mix matches a
// third standard. The encoders still restart once, at the new size and rate.
TEST_P(Encoder7844Builds, AChangeWithinAMeasurementRestartsTheEncodersOnce)
{
    using M = CAdv7844Model;
    const struct {
        UInt8 u8Reg;  // HDMI register of the measurement read the change comes before
        int s32Read;  // its n-th read since the measurement began
        const char* pszScenario;
        const char* pszEncoder;
        const char* pszRate;
    } astCases[] = {
        // (the blank check reads 0x1E first) 1080p60's picture with 720p50's
        // totals and clock: 1080p50
        {0x1E, 2, "1280x720p50 audio=48000", "H.264 1280x720, receiving", "rate 50 of 50"},
        // 720p50's at 1080p60's clock, 100 Hz: the size alone, 720p60
        {0x51, 1, "1920x1080p60 audio=48000", "H.264 1920x1080, receiving", "rate 60 of 60"},
        // 1080p60's at 720p50's clock: 1080p30
        {0x51, 1, "1280x720p50 audio=48000", "H.264 1280x720, receiving", "rate 50 of 50"},
    };
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "H.264 1920x1080, receiving")) << MediaState();
    // Set on the controller's thread under the board's lock, read here.
    std::atomic<bool> bMeasuring(false), bChanged(false);
    std::atomic<int> s32Reads(0);
    M& objChip = M::Instance(1);
    struct T_Unobserve {
        M& objChip;
        ~T_Unobserve() { objChip.SetReadObserver(nullptr); }
    } stUnobserve{objChip};
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.pszScenario);
        const size_t nCreates = JournalCount("VENC create 0 ");
        bMeasuring = false;
        bChanged = false;
        s32Reads = 0;
        objChip.SetReadObserver([&](M::E_Map i_eMap, uint8_t i_u8Reg) {
            if (i_eMap != M::MAP_HDMI || bChanged)
                return;
            if (i_u8Reg == 0x07) // only the measurement reads it, first
                bMeasuring = true;
            if (bMeasuring && i_u8Reg == c.u8Reg && ++s32Reads == c.s32Read) {
                SetSignal(MainInput(), c.pszScenario);
                bChanged = true;
            }
        });
        ASSERT_TRUE(WaitFor([&] { return bChanged.load(); }));
        objChip.SetReadObserver(nullptr);
        ASSERT_TRUE(WaitForStates({{"video encoders", "channel 0:", c.pszEncoder},
                                   {"video encoders", "channel 0:", c.pszRate}}))
            << MediaState();
        const UInt32 u32Pass = m_pEnc->GetPassCount();
        ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 5; }));
        EXPECT_EQ(JournalCount("VENC create 0 "), nCreates + 1);
    }
}

// The VGA measurement is several reads too: a change that falls between
// them mixes the two timings, and the cases' mixes match a third standard
// (1280x768's clock with 1024x768's lines and flags: 1366x768; 1360x768's
// clock and lines with 1280x800's flags: 1280x768). The encoders still
// restart once, at the new size.
TEST_P(Encoder7844Builds, AVgaChangeWithinAMeasurementRestartsTheEncodersOnce)
{
    using M = CAdv7844Model;
    const struct {
        const char* pszFrom;
        const char* pszFromEncoder;
        UInt8 u8Reg; // CP register of the measurement read the change comes before
        const char* pszTo;
        const char* pszToEncoder;
    } astCases[] = {
        {"1280x768p60", "H.264 1280x768, receiving", 0xB3, "1024x768p60", "H.264 1024x768, receiving"},
        {"1360x768p60", "H.264 1360x768, receiving", 0xB5, "1280x800p60", "H.264 1280x800, receiving"},
    };
    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "VGA"}}));
    ASSERT_NO_FATAL_FAILURE(SetSignal("vga", astCases[0].pszFrom));
    StartController();
    // Set on the controller's thread under the board's lock, read here.
    std::atomic<bool> bMeasuring(false), bChanged(false);
    M& objChip = M::Instance(1);
    struct T_Unobserve {
        M& objChip;
        ~T_Unobserve() { objChip.SetReadObserver(nullptr); }
    } stUnobserve{objChip};
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.pszTo);
        ASSERT_NO_FATAL_FAILURE(SetSignal("vga", c.pszFrom));
        ASSERT_TRUE(WaitForState("video encoders", "channel 0:", c.pszFromEncoder)) << MediaState();
        const size_t nCreates = JournalCount("VENC create 0 ");
        bMeasuring = false;
        bChanged = false;
        objChip.SetReadObserver([&](M::E_Map i_eMap, uint8_t i_u8Reg) {
            if (i_eMap != M::MAP_CP || bChanged)
                return;
            if (i_u8Reg == 0xB1) // the measurement's first read
                bMeasuring = true;
            if (bMeasuring && i_u8Reg == c.u8Reg) {
                SetSignal("vga", c.pszTo);
                bChanged = true;
            }
        });
        ASSERT_TRUE(WaitFor([&] { return bChanged.load(); }));
        objChip.SetReadObserver(nullptr);
        ASSERT_TRUE(WaitForState("video encoders", "channel 0:", c.pszToEncoder)) << MediaState();
        const UInt32 u32Pass = m_pEnc->GetPassCount();
        ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 5; }));
        EXPECT_EQ(JournalCount("VENC create 0 "), nCreates + 1);
    }
}

// No picture for more than two seconds: the no-signal picture, the fixed
// information and the front end's HDCP on; the picture back hides it.
TEST_P(Encoder7844Builds, LostInputShowsTheNoSignalPictureOnlyWithASink)
{
    UInt64 u64Seen = 0;
    FrontEndWrites(&u64Seen);
    {
        // No sink: a zero-size screen, nothing drawn.
        CLogCapture objLog;
        CEncoder7844 objEnc(0);
        objEnc.Start();
        ASSERT_TRUE(WaitFor([&] { return objEnc.GetPassCount() >= 12; }, 30000));
        EXPECT_EQ(JournalCount("VPSS user frame"), 0u);
        EXPECT_EQ(objLog.Count("display osd fix info on hdmi"), 0u);
        objEnc.StopAndJoin();
        CHDMI::DeInit();
    }
    CLogCapture objLog;
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("display osd fix info on hdmi"); }, 20000));
    EXPECT_EQ(objLog.Count(600, "display osd fix info on hdmi"), 1u);
    EXPECT_EQ(JournalCount("VPSS user frame 0 1920x1080"), 1u);
    EXPECT_TRUE(objLog.Contains("display fix info!"));
    EXPECT_EQ(CRegisterChipModel::Find("epf021a")->Get(0), 0x00);
    for (const std::string& strWrite : FrontEndWrites(&u64Seen))
        EXPECT_NE(strWrite, "00 11");

    const size_t nConcealed = objLog.Count("conceal fix info!");
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    EXPECT_TRUE(WaitFor([&] { return objLog.Count("conceal fix info!") > nConcealed; }));
    // Shown once only, however long it lasted.
    EXPECT_EQ(objLog.Count(600, "display osd fix info on hdmi"), 1u);
}

// The forced output format and colour, or the sink's own timing.
TEST_P(Encoder7844Builds, HdmiOutputFollowsTheForcedFormatOrTheSink)
{
    const struct {
        const char* pszFormat;
        const char* pszColor;
        bool bSink720;
        const char* pszSync;
        const char* pszWindow;
        const char* pszMode; // HDMI attributes' colour mode
    } astCases[] = {
        {"1280X720_60", "auto", false, "sync 6,", "window 0,0 1280x720", "mode 0"},
        {"AUTO", "yuv444", true, "sync 6,", "window 0,0 1280x720", "mode 2"},
        {"AUTO", "RGB888", false, "sync 10,", "window 0,0 1920x1080", "mode 0"},
        {"1920X1080_60", "YUV", false, "sync 10,", "window 0,0 1920x1080", "mode 2"},
    };
    for (const auto& c : astCases) {
        SCOPED_TRACE(std::string(c.pszFormat) + " " + c.pszColor);
        CHdmiSink::Unplug(CBoardFile::Instance());
        CEncoder7844 objEnc(0);
        if (c.bSink720) {
            ASSERT_NO_FATAL_FAILURE(PlugSink(Sink720p60()));
        }
        objEnc.Start();
        ASSERT_TRUE(WaitFor([&] { return objEnc.GetPassCount() >= 1; }));
        ASSERT_NO_FATAL_FAILURE(SetParams({{"hdmi_fource_output_format", c.pszFormat},
                                           {"fource_output_color_space", c.pszColor}}));
        CLogCapture objLog;
        CMediaPlatform::Instance().Journal().Clear();
        const UInt32 u32Events = objEnc.m_u32HdmiEventCount.load();
        {
            // Two requests before one pass: one re-configuration.
            CMutexGuard objGuard(&objEnc.m_objHdmiRequestMutex);
            objEnc.RequestHdmiReoutput();
            objEnc.RequestHdmiReoutput();
        }
        ASSERT_TRUE(WaitFor([&] { return objEnc.m_u32HdmiEventCount.load() > u32Events; }));
        const UInt32 u32Pass = objEnc.GetPassCount();
        ASSERT_TRUE(WaitFor([&] { return objEnc.GetPassCount() >= u32Pass + 3; }));
        EXPECT_EQ(objEnc.m_u32HdmiEventCount.load(), u32Events + 1);
        std::string strState = MediaState();
        EXPECT_NE(StateLine(strState, "outputs", "device 1:").find(c.pszSync), std::string::npos) << strState;
        EXPECT_NE(StateLine(strState, "outputs", "channel 0:").find(c.pszWindow), std::string::npos) << strState;
        std::vector<std::string> vecAttr = CMediaPlatform::Instance().Journal().EntriesStartingWith("HDMI attr");
        ASSERT_FALSE(vecAttr.empty());
        EXPECT_NE(vecAttr.back().find(c.pszMode), std::string::npos) << vecAttr.back();
        EXPECT_TRUE(objLog.Contains("hdmi screen rect old[")) ;
        objEnc.StopAndJoin();
        CHDMI::DeInit();
    }
}

// The recreated OSD names the old and the new screen.
TEST_F(Encoder7844, ForcedFormatChangeRecreatesTheOsd)
{
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    StartController();
    ASSERT_TRUE(WaitForState("outputs", "channel 0:", "window 0,0 1920x1080"));
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= 2; }));
    CLogCapture objLog;
    ASSERT_NO_FATAL_FAILURE(SetParams({{"hdmi_fource_output_format", "1280X720_60"}}));
    m_pEnc->RequestHdmiReoutput();
    EXPECT_TRUE(WaitFor([&] { return objLog.Contains("hdmi screen rect old[w:1920,h:1080], new[w:1280,h720]"); }));
    EXPECT_TRUE(objLog.Contains("got the hdmi force output format <0x6>(<720P_60>)."));
}

// A protected source is marked within a pass in every work mode; in record
// the REC/PLAY line says so.
TEST_F(Encoder7844, ProtectedSourceIsMarkedInEveryWorkMode)
{
    for (UInt32 u32Mode : {0u, 1u}) {
        SCOPED_TRACE(u32Mode);
        g_eWorkMode = u32Mode;
        g_u32SrcHDCPStatus = 0;
        UInt64 u64Seen = 0;
        FrontEndWrites(&u64Seen);
        ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
        ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60 audio=48000 hdcp"));
        CEncoder7844 objEnc(0);
        objEnc.Start();
        ASSERT_TRUE(WaitFor([&] { return (g_u32SrcHDCPStatus.load() & 1) != 0; }));
        EXPECT_TRUE(WaitFor([] { return CRegisterChipModel::Find("epf021a")->Get(0) == 0x11; }));
        if (u32Mode == 1) {
            EXPECT_TRUE(WaitFor([&] {
                CMutexGuard objGuard(&objEnc.m_objOsdInfoMutex);
                return std::string(objEnc.m_stRecPlayInfo.szText) == "HDCP";
            }));
        }
        objEnc.StopAndJoin();
        CHDMI::DeInit();
    }
}

// A start that keeps failing is retried about once a second and writes
// the work mode entry once.
TEST_F(Encoder7844, FailingStartBacksOffAndSavesTheModeOnce)
{
    CMediaPlatform::Instance().Faults().FailAlways("HI_MPI_HDMI_Init", 0xA0238006);
    CLogCapture objLog;
    const auto tStart = std::chrono::steady_clock::now();
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Count(300, "start encoder <0> failed.") >= 1; }));
    EXPECT_EQ(ParamValue("work_mode"), "encoder");
    const std::string strStamp = FileStamp(KIV_PARAM_FILE);
    ASSERT_TRUE(WaitFor([&] { return objLog.Count(300, "start encoder <0> failed.") >= 3; }));
    const auto tEnd = std::chrono::steady_clock::now();
    EXPECT_EQ(FileStamp(KIV_PARAM_FILE), strStamp);
    // Two back-offs of a second lie between the first and the third try.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tStart).count(), 2000);
    EXPECT_LE(objLog.Count(300, "start encoder <0> failed."), 4u);
}

// Encode starts and stops in a row with a sink plugged all along: every
// start initialises the HDMI output again and the sink's report re-configures
// it, never against an output that is not open; nothing is left held.
TEST_P(Encoder7844Builds, RepeatedStartsWithAPluggedSinkStayClean)
{
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    // A fresh controller each time: a joined thread object is not started
    // again, but the HDMI output is initialised again at every start.
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        CEncoder7844 objEnc(0);
        objEnc.Start();
        ASSERT_TRUE(WaitFor([&] { return objEnc.m_u32HdmiEventCount.load() > 0; }));
        objEnc.StopAndJoin();
    }
    // The last run's pipeline comes up in full and goes down clean.
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    m_pEnc->StopAndJoin();
    std::string strState = MediaState();
    EXPECT_NE(strState.find("program holds 0 blocks"), std::string::npos) << strState;
    EXPECT_EQ(StateLine(strState, "video encoders", "channel 0:"), "");
    EXPECT_EQ(StateLine(strState, "bindings", "vi "), "");
}

// IDR requests from another thread while input changes replace the sender.
TEST_P(Encoder7844Builds, FrameRequestsWhileTheSenderIsReplaced)
{
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Requests(0);
    std::thread objRequester([&] {
        while (!bStop) {
            m_pEnc->RequestFrame();
            ++u32Requests;
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // leave the lock to the controller
        }
    });
    struct T_Join {
        std::atomic<bool>& bStop;
        std::thread& objThread;
        ~T_Join()
        {
            bStop = true;
            objThread.join();
        }
    } stJoin{bStop, objRequester};
    const char* const apszScenarios[] = {"1280x720p60 audio=48000", "1920x1080p60 audio=48000"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const size_t nCreates = JournalCount("VENC create 0 ");
        ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), apszScenarios[i % 2]));
        ASSERT_TRUE(WaitFor([&] { return JournalCount("VENC create 0 ") > nCreates; }, 30000));
        ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    }
    EXPECT_GT(u32Requests.load(), 0u);
}

// An input with a clock but no usable picture asks for a reselect after
// its eleventh poll (the HDCP build: its 41st); the next initialisation
// resets its receiver only. "HDMI5" is port 4 on the second receiver, in
// the HDCP build port 1 on the first.
TEST_P(Encoder7844Builds, UnlockedInputIsReselectedWithItsReceiverReset)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "HDMI5"}}));
    ASSERT_NO_FATAL_FAILURE(SetSignal(Hdcp() ? "hdmi2" : "hdmi5", "1920x1080p60 unlocked"));
    // The passes and the journals are read on the encoder's thread as it
    // logs each reselect, before that reselect does anything: a test thread
    // that sees the line later would find more passes and writes.
    const std::string strReselect = "detected a change for user select the input <HDMI5>.";
    struct T_AtReselect {
        UInt32 u32Pass;
        UInt64 u64I2cSeq;
        UInt64 u64RegSeq;
    };
    std::mutex objAtMutex;
    std::vector<T_AtReselect> vecAt;
    CLogCapture objLog;
    objLog.SetWatcher([&](const CLogCapture::Line& i_stLine) {
        if (i_stLine.s32Priority != 600 || i_stLine.strText.find(strReselect) == std::string::npos)
            return;
        T_AtReselect stAt{m_pEnc->GetPassCount(), 0, 0};
        for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0))
            stAt.u64I2cSeq = e.u64Seq;
        for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes())
            stAt.u64RegSeq = w.u64Seq;
        std::lock_guard<std::mutex> objLock(objAtMutex);
        vecAt.push_back(stAt);
    });
    StartController();
    auto Reselects = [&] {
        std::lock_guard<std::mutex> objLock(objAtMutex);
        return vecAt;
    };
    ASSERT_TRUE(WaitFor([&] { return Reselects().size() >= 2; }, 30000));
    const T_AtReselect stFirst = Reselects()[0];
    const T_AtReselect stSecond = Reselects()[1];
    const UInt32 u32Polls = stSecond.u32Pass - stFirst.u32Pass;
    const UInt32 u32Tolerated = Hdcp() ? 40 : 10;
    EXPECT_GE(u32Polls, u32Tolerated);
    EXPECT_LE(u32Polls, u32Tolerated + 2);
    // That pass's initialisation done.
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() > stSecond.u32Pass; }));
    // The input stays unlocked, so a third reselect follows: what it writes
    // is not this one's. It logs before it writes, so journals taken first
    // hold none of its writes unless it is already on the list.
    const std::vector<CRegisterSpace::T_Write> vecWrites = CRegisterSpace::Instance().Writes();
    const std::vector<CI2cWriteLog::T_Entry> vecI2c = CI2cWriteLog::Entries(CBoardFile::Instance(), 0);
    T_AtReselect stEnd{0, ~UInt64(0), ~UInt64(0)};
    if (Reselects().size() >= 3)
        stEnd = Reselects()[2];

    std::vector<UInt32> vecLine;
    for (const CRegisterSpace::T_Write& w : vecWrites)
        if (w.u64Seq > stSecond.u64RegSeq && w.u64Seq <= stEnd.u64RegSeq && w.u32Addr == 0x201C0004)
            vecLine.push_back(w.u32Value);
    EXPECT_EQ(vecLine, (std::vector<UInt32>{0, 1}));
    size_t nReset[2] = {0, 0};
    for (const CI2cWriteLog::T_Entry& e : vecI2c) {
        if (e.u64Seq <= stSecond.u64I2cSeq || e.u64Seq > stEnd.u64I2cSeq || e.u8Addr != 0x20 ||
            e.vecData.size() < 2 || e.vecData[0] != 0xFF || e.vecData[1] != 0x80)
            continue;
        if (e.strPath == "0x70:0")
            ++nReset[0];
        else if (e.strPath == "0x70:1")
            ++nReset[1];
    }
    EXPECT_EQ(nReset[Hdcp() ? 1 : 0], 0u);
    EXPECT_GE(nReset[Hdcp() ? 0 : 1], 1u);
}

// The sink goes to standby one time-out after the no-signal picture, with
// CEC and the RS-232 command, and the output stops; a picture back wakes it
// once and restarts the output through the hot-plug path.
TEST_F(Encoder7844, SinkStandbyAfterTheTimeOutAndWakeUp)
{
    // Line settings a pty holds whole, so every command's open sets the line
    // as on a UART: a pty keeps neither parity nor 7 data bits and refuses to
    // set such a line again (ptyuart.h), which would lose any command sent
    // before the test could reset the line. The RS-232 tests parse the others.
    CPtyUart objUart("/dev/ttyAMA1");
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "3"},
                                       {"rs232_hex_cmd_enable", "y"},
                                       {"rs232_standby_cmd", "AA 01 FF"},
                                       {"rs232_poweron_cmd", "AA 01 00"},
                                       {"rs232_param", "9600-8n2"}}));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    UInt64 u64Seen = 0;
    FrontEndWrites(&u64Seen);
    CLogCapture objLog;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("display osd fix info on hdmi"); }, 20000));
    // Which values the countdown shows depends on when the passes run. A pass
    // that begins after the no-signal picture and ends while time is left
    // has drawn a value above 0; a machine too slow for that sees only the
    // run-out.
    CStandbyMonitor* const pMonitor = m_pEnc->m_pStandbyMonitor;
    ASSERT_NE(pMonitor, nullptr);
    const UInt32 u32Shown = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Shown + 2; }));
    const bool bPassInTime = pMonitor->GetTimeLeft() > 0;
    // The grace before the no-signal picture is activity: the sink is woken
    // once at the start, then put to standby.
    std::string strLine; // every byte the sink got, in order
    const auto LineEndsWith = [&](const std::string& i_strCommand) {
        strLine += objUart.Read(1, 100);
        return strLine.size() % 3 == 0 && !strLine.empty() &&
               strLine.compare(strLine.size() - 3, 3, i_strCommand) == 0;
    };
    ASSERT_TRUE(WaitFor([&] { return LineEndsWith(SINK_STANDBY); }, 20000)) << ::testing::PrintToString(strLine);
    EXPECT_TRUE(SinkCommandsAlternate(strLine)) << ::testing::PrintToString(strLine);
    const termios stLine = objUart.LineSettings();
    EXPECT_EQ(cfgetospeed(&stLine), static_cast<speed_t>(B9600));
    EXPECT_TRUE(stLine.c_cflag & CSTOPB);
    std::vector<std::string> vecWrites = FrontEndWrites(&u64Seen);
    EXPECT_NE(std::find(vecWrites.begin(), vecWrites.end(), "01 36"), vecWrites.end());
    EXPECT_NE(std::find(vecWrites.begin(), vecWrites.end(), "02 36"), vecWrites.end());
    ASSERT_TRUE(WaitForState("outputs", "device 1:", "disabled")) << MediaState();
    // The countdown from at most the time-out down, never up, to one 0
    // drawn as the output stops.
    const std::vector<int> vecCount = CountdownValues(objLog);
    ASSERT_FALSE(vecCount.empty());
    EXPECT_LE(vecCount.front(), 3);
    if (bPassInTime) {
        EXPECT_GE(vecCount.front(), 1);
    }
    EXPECT_TRUE(std::is_sorted(vecCount.rbegin(), vecCount.rend()));
    EXPECT_EQ(vecCount.back(), 0);
    EXPECT_EQ(std::count(vecCount.begin(), vecCount.end(), 0), 1);

    objLog.Clear();
    const size_t uAsleep = strLine.size();
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60 audio=48000"));
    ASSERT_TRUE(WaitFor([&] { return LineEndsWith(SINK_ON) && strLine.size() > uAsleep; }, 20000))
        << ::testing::PrintToString(strLine);
    ASSERT_TRUE(WaitForStates({{"outputs", "device 1:", "enabled"}, {"outputs", "device 1:", "sync 10"},
                               {"outputs", "channel 0:", "enabled, window 0,0 1920x1080"}}))
        << MediaState();
    vecWrites = FrontEndWrites(&u64Seen);
    EXPECT_NE(std::find(vecWrites.begin(), vecWrites.end(), "01 0d"), vecWrites.end());
    EXPECT_NE(std::find(vecWrites.begin(), vecWrites.end(), "02 0d"), vecWrites.end());
    // Woken once: never a second power-on while the picture stays.
    const UInt32 u32Pass = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 5; }));
    strLine += objUart.ReadRest();
    EXPECT_TRUE(SinkCommandsAlternate(strLine)) << ::testing::PrintToString(strLine);
    EXPECT_GE(objLog.Count(600, "now send cec to sink for power on."), 1u);
    EXPECT_FALSE(objLog.Contains("standby time line <")); // the line is gone
}

// The local control sets playback before it asks the loop for the change,
// and the loop runs on meanwhile: hot plugs then make the HDMI event thread
// remake the OSD while the loop draws the no-signal state and the standby
// line on it (each OSD is used only under its lock: a ThreadSanitizer build
// of this test sees any other use). Afterwards the last OSD carries the PLAY line and the no-signal
// picture comes back on it.
TEST_F(Encoder7844, HotPlugsRemakeTheOsdWhilePlaybackIsEntered)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "0"}}));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    CLogCapture objLog;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("display osd fix info on hdmi"); }, 20000));
    g_eWorkMode = WORK_MODE_PLAYBACK;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const UInt32 u32Events = m_pEnc->m_u32HdmiEventCount.load();
        CHdmiSink::Unplug(CBoardFile::Instance());
        ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
        ASSERT_TRUE(WaitFor([&] { return m_pEnc->m_u32HdmiEventCount.load() > u32Events; }));
        const UInt32 u32Pass = m_pEnc->GetPassCount();
        ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 2; }));
    }
    // The no-signal picture drawn on the last OSD: the line after the last
    // remake's (on a loaded machine it may come before the passes above end).
    const auto NoSignalAfterLastRemake = [&] {
        const std::vector<CLogCapture::Line> vecLines = objLog.Lines();
        size_t uRemake = 0, uShown = 0;
        for (size_t i = 0; i < vecLines.size(); ++i) {
            if (vecLines[i].strText.find("hdmi screen rect old") != std::string::npos)
                uRemake = i + 1;
            if (vecLines[i].strText.find("display osd fix info on hdmi") != std::string::npos)
                uShown = i + 1;
        }
        return uShown > uRemake;
    };
    EXPECT_TRUE(WaitFor(NoSignalAfterLastRemake, 20000));
    {
        CMutexGuard objGuard(&m_pEnc->m_objOsdInfoMutex);
        EXPECT_TRUE(m_pEnc->m_bNoSignalShown);
        EXPECT_NE(m_pEnc->m_pOsd, nullptr);
        EXPECT_STREQ(m_pEnc->m_stRecPlayInfo.szText, "PLAY");
    }
}

// Without a time-out the line stays blank and the sink is left alone.
TEST_F(Encoder7844, NoStandbyWithoutATimeOut)
{
    CPtyUart objUart("/dev/ttyAMA1");
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "0"}, {"rs232_standby_cmd", "sleep"}}));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    UInt64 u64Seen = 0;
    FrontEndWrites(&u64Seen);
    CLogCapture objLog;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("display osd fix info on hdmi"); }, 20000));
    const UInt32 u32Pass = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 10; }, 20000));
    EXPECT_TRUE(objLog.Contains("standby time line < >"));
    EXPECT_FALSE(objLog.Contains("standby time line <Standby"));
    for (const std::string& strWrite : FrontEndWrites(&u64Seen))
        EXPECT_TRUE(strWrite.compare(0, 2, "00") == 0) << strWrite;
    EXPECT_EQ(objUart.ReadRest(), "");
    EXPECT_NE(StateLine(MediaState(), "outputs", "device 1:").find("enabled"), std::string::npos);
}

// The mix sender carries the selected port's audio: HDMI1's tone (500 Hz
// at the input; HDMI2's, 600 Hz, in the HDCP build), the analogue input
// silent.
TEST_P(Encoder7844Builds, MixStreamCarriesTheSelectedInputsAudio)
{
    CUdpTap objTap(0, 12346);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 0:", "receiving"));
    objTap.Clear();
    ASSERT_TRUE(objTap.WaitForCount(100, 20000));
    // Left samples of each audio datagram; the spacing of the zero
    // crossings within the datagrams that carry sound gives the frequency
    // (the first frames after the start may still be silence).
    // (The pure-audio group gets the same frames: one destination only.)
    const std::vector<CUdpTap::T_Datagram> vecAll = objTap.Datagrams();
    size_t nSpan = 0;        // samples from first to last crossing
    size_t nHalfPeriods = 0; // crossings in that span, less one
    size_t nSounding = 0;
    for (const CUdpTap::T_Datagram& d : vecAll) {
        const std::vector<uint8_t>& v = d.vecPayload;
        if (v.size() <= 36 || v[16] != 4 || d.u32Dst != vecAll.front().u32Dst)
            continue;
        const size_t nBytes = v.size() - 36;
        std::vector<SInt32> vecLeft;
        if (v[32] & 0x20) { // interleaved, big-endian
            for (size_t o = 36; o + 3 < v.size(); o += 4)
                vecLeft.push_back(static_cast<int16_t>(v[o] << 8 | v[o + 1]));
        } else { // planar, left half first, little-endian
            for (size_t o = 36; o + 1 < 36 + nBytes / 2; o += 2)
                vecLeft.push_back(static_cast<int16_t>(v[o + 1] << 8 | v[o]));
        }
        SInt32 s32Peak = 0;
        for (SInt32 s32 : vecLeft)
            s32Peak = std::max(s32Peak, std::abs(s32));
        if (s32Peak < 1000)
            continue;
        std::vector<size_t> vecAt;
        for (size_t i = 1; i < vecLeft.size(); ++i)
            if ((vecLeft[i - 1] < 0) != (vecLeft[i] < 0))
                vecAt.push_back(i);
        if (vecAt.size() < 2)
            continue;
        ++nSounding;
        nSpan += vecAt.back() - vecAt.front();
        nHalfPeriods += vecAt.size() - 1;
    }
    // A tone, not the silence of a stopped input nor the stand-in's
    // default 1 kHz of an input nobody selected.
    ASSERT_GT(nSounding, 20u);
    const double dHz = nHalfPeriods / 2.0 / (nSpan / 48000.0);
    const double dTone = Hdcp() ? 600.0 : 500.0;
    EXPECT_GT(dHz, dTone - 25.0);
    EXPECT_LT(dHz, dTone + 25.0);
}

// HDMI audio at the source's rate: the HDCP build runs the audio input and
// both outputs at 44.1, 48 or 32 kHz and its frames carry the rate (byte 33
// of the raw audio datagrams: 0 32 kHz, 1 44.1 kHz, 2 48 kHz); the record
// build takes 48 kHz only and leaves the outputs at 48 kHz.
TEST_P(Encoder7844Builds, AudioRunsAtTheRateTheBuildTakes)
{
    const struct {
        UInt32 u32Rate;
        UInt8 u8Code;
    } astCases[] = {{44100, 1}, {32000, 0}, {48000, 2}};
    CUdpTap objTap(0, 12346);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=44100"));
    StartController();
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.u32Rate);
        const std::string strRate = std::to_string(c.u32Rate);
        ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=" + strRate));
        const bool bTaken = Hdcp() || c.u32Rate == 48000;
        const std::string strOut = (Hdcp() ? strRate : std::string("48000")) + "Hz";
        std::vector<std::vector<std::string>> vecStates = {{"audio output", "ao 4:", strOut + " 16bit"},
                                                           {"audio output", "ao 5:", strOut + " 16bit"},
                                                           {"video encoders", "channel 0:", "receiving"}};
        if (bTaken) {
            vecStates.push_back({"audio input", "ai 0:", strRate + "Hz"});
            vecStates.push_back({"audio input", "ai 0:", "enabled"});
        }
        ASSERT_TRUE(WaitForStates(vecStates)) << MediaState();
        if (!bTaken) {
            // The restart that starts the video would have started the audio.
            EXPECT_EQ(StateLine(MediaState(), "audio input", "ai 0:").find("enabled"), std::string::npos);
            continue;
        }
        objTap.Clear();
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<CUdpTap::T_Datagram> vec = objTap.Datagrams();
            return std::count_if(vec.begin(), vec.end(), [&](const CUdpTap::T_Datagram& d) {
                       return d.vecPayload.size() > 36 && d.vecPayload[16] == 4 && d.vecPayload[33] == c.u8Code;
                   }) >= 10;
        })) << objTap.Datagrams().size() << " datagrams";
    }
}

// "venc_big_stream_enable" "n": the HDCP build starts no main encoder and
// keeps the audio off the main stream, from the start, while the pure-audio
// stream carries it; the record build encodes and sends its audio on the
// main group. (The mix sender starts as a main stream switched on before
// leaves it.)
TEST_P(Encoder7844Builds, MainStreamSwitchedOff)
{
    const UInt32 u32PureGroup = 0xE0323456; // 224.50.52.86
    ASSERT_NO_FATAL_FAILURE(SetParams({{"venc_big_stream_enable", "n"}, {"pure_audio_stream_enable", "y"}}));
    g_objAudioMixSender.SetMainStreamEnable(TRUE);
    CUdpTap objTap(0, 12346);
    ASSERT_TRUE(objTap.Ok());
    ASSERT_NO_FATAL_FAILURE(SetSignal(MainInput(), "1920x1080p60 audio=48000"));
    StartController();
    ASSERT_TRUE(WaitForState("video encoders", "channel 1:", "receiving")) << MediaState();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<CUdpTap::T_Datagram> vec = objTap.Datagrams();
        return std::count_if(vec.begin(), vec.end(),
                             [&](const CUdpTap::T_Datagram& d) { return d.u32Dst == u32PureGroup; }) >= 20;
    }));
    const std::vector<CUdpTap::T_Datagram> vec = objTap.Datagrams();
    const size_t nMain = std::count_if(vec.begin(), vec.end(),
                                       [](const CUdpTap::T_Datagram& d) { return d.u32Dst == HD_GROUP; });
    if (Hdcp()) {
        EXPECT_EQ(nMain, 0u);
        EXPECT_EQ(StateLine(MediaState(), "video encoders", "channel 0:").find("receiving"), std::string::npos);
        EXPECT_EQ(JournalCount("VENC start 0"), 0u);
    } else {
        EXPECT_GT(nMain, 0u);
        EXPECT_NE(StateLine(MediaState(), "video encoders", "channel 0:").find("receiving"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Encoder7844Builds, ::testing::Values(E_ENCREC_BUILD_RECORD, E_ENCREC_BUILD_HDCP),
                         EncRecBuildName);

class Encoder7844Hdcp : public CEncoderTest
{
protected:
    E_ENCREC_BUILD Build() const override { return E_ENCREC_BUILD_HDCP; }
};

// A VGA source: the outputs at 48 kHz, the analogue input started with the
// microphone reader on it, whose frames leave whole (480 points, 960 bytes
// a channel); a change to the HDMI input ends the reader and stops the
// analogue input again.
TEST_F(Encoder7844Hdcp, VgaSourceRunsTheMicrophonePath)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "VGA"}}));
    ASSERT_NO_FATAL_FAILURE(SetSignal("vga", "1024x768p60"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi2", "1920x1080p60 audio=32000"));
    CUdpTap objTap(HD_GROUP, 12346);
    ASSERT_TRUE(objTap.Ok());
    StartController();
    ASSERT_TRUE(WaitForStates({{"audio output", "ao 4:", "48000Hz 16bit"},
                               {"audio output", "ao 4:", "enabled"},
                               {"audio output", "ao 5:", "enabled"},
                               {"audio input", "ai 2:", "48000Hz"},
                               {"audio input", "ai 2:", "enabled"},
                               {"video encoders", "channel 0:", "H.264 1024x768, receiving"}}))
        << MediaState();
    objTap.Clear();
    ASSERT_TRUE(objTap.WaitForCount(10));
    for (const CUdpTap::T_Datagram& d : objTap.Datagrams()) {
        ASSERT_EQ(d.vecPayload.size(), 36u + 2 * 960u);
        EXPECT_EQ(d.vecPayload[33], 2);
    }

    ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", "HDMI"}}));
    m_pEnc->RequestReselect();
    ASSERT_TRUE(WaitForStates({{"audio input", "ai 2:", "disabled"},
                               {"audio input", "ai 0:", "32000Hz"},
                               {"audio input", "ai 0:", "enabled"},
                               {"audio output", "ao 4:", "32000Hz"}}))
        << MediaState();
}

// No standby monitor: however long the input stays away, no countdown is
// drawn and the sink is never put to standby.
TEST_F(Encoder7844Hdcp, NoSinkStandby)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "1"}}));
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    UInt64 u64Seen = 0;
    FrontEndWrites(&u64Seen);
    CLogCapture objLog;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("display osd fix info on hdmi"); }, 20000));
    // Well past the time-out: 50 passes of 100 ms.
    const UInt32 u32Pass = m_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() >= u32Pass + 50; }, 30000));
    EXPECT_EQ(m_pEnc->m_pStandbyMonitor, nullptr);
    EXPECT_FALSE(objLog.Contains("standby time line"));
    for (const std::string& strWrite : FrontEndWrites(&u64Seen))
        EXPECT_EQ(strWrite.find("36"), std::string::npos) << strWrite;
    EXPECT_NE(StateLine(MediaState(), "outputs", "device 1:").find("enabled"), std::string::npos);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);
    return RUN_ALL_TESTS();
}
