// The controller's HDMI output: the no-signal picture, the forced format or
// the sink's, the on-screen display made again on a format change or a hot
// plug, and the protected source's mark.
#include "encoder7844test.h"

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
        ASSERT_NO_FATAL_FAILURE(
            SetParams({{"hdmi_fource_output_format", c.pszFormat}, {"fource_output_color_space", c.pszColor}}));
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
        EXPECT_TRUE(objLog.Contains("hdmi screen rect old["));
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
