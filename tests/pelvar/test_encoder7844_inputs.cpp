// The capture and encode controller alone: input selection, the HDCP flag,
// rate control, the status texts, the work mode's entry and the audio
// outputs per work mode.
#include "encoder7844test.h"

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
        SInt32 s32AiDev;      // -1: left as it was (1, from construction)
        UInt32 u32SourceLine; // GPIO 0x20200200
        const char* pszNotice;
        SInt32 s32HdcpPort, s32HdcpViChn, s32HdcpAiDev;
    } astCases[] = {
        {"HDMI1", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},   {"hdmi2", 1, FALSE, 0, 0, 0, "e_port_2", 1, 0, 0},
        {"hdmi3", 2, FALSE, 0, 0, 0, "e_port_3", 1, 0, 0},   {"hdmi4", 3, FALSE, 0, 0, 0, "e_port_4", 1, 0, 0},
        {"HDMI5", 4, FALSE, 4, 1, 0, "e_port_5", 1, 0, 0},   {"hdmi6", 5, FALSE, 4, 1, 0, "e_port_6", 1, 0, 0},
        {"HDMI", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},    {"hdmix", 0, FALSE, 0, 0, 0, "e_port_1", 1, 0, 0},
        {"VGA", 0, TRUE, 0, -1, 0x80, "e_port_5", 0, 0, -1}, {"vga2", 0, TRUE, 0, -1, 0x80, "e_port_5", 0, 0, -1},
        {"dp", 6, FALSE, 4, 1, 0, "e_port_9", 6, 4, 1},      {"DP", 6, FALSE, 4, 1, 0, "e_port_9", 6, 4, 1},
        {"dpx", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},     {"hdbt-in", 7, FALSE, 4, 1, 0, "e_port_10", 7, 4, 1},
        {"sdi", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},     {"hdm", 0, FALSE, 0, 0, 0, "e_port_1", 0, 0, 0},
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
        {"HDMI", "y", TRUE},   {"hdmi3", "n", FALSE}, {"HDMI", "Y", FALSE}, {"hdmi1", "", TRUE},
        {"HDMI", "yes", TRUE}, {"HDMI", "0", FALSE},  {"dp", "n", TRUE},    {"VGA", "n", TRUE},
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
        {"vbr", "2", 14, FALSE},  {"VBR", "1", 2, FALSE},   {"cbr", "2", 13, FALSE}, {"Cbr", "1", 1, FALSE},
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
