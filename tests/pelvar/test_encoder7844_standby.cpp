// The sink's standby: the countdown and the RS-232 commands after the
// time-out and at wake-up, none without a time-out or in the HDCP build.
#include "encoder7844test.h"

namespace {

// A 1080p60 sink plugged and the controller started without input, until
// its no-signal picture is up and i_u32Passes more passes have run (within
// i_s32PassesMs). *o_pu64Seen: the front-end writes made before the start.
void RunWithoutInput(CEncoder7844* i_pEnc, const CLogCapture& i_objLog, UInt32 i_u32Passes, int i_s32PassesMs,
                     UInt64* o_pu64Seen)
{
    ASSERT_NO_FATAL_FAILURE(PlugSink(Sink1080p60()));
    *o_pu64Seen = 0;
    FrontEndWrites(o_pu64Seen);
    i_pEnc->Start();
    ASSERT_TRUE(WaitFor([&] { return i_objLog.Contains("display osd fix info on hdmi"); }, 20000));
    const UInt32 u32Pass = i_pEnc->GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return i_pEnc->GetPassCount() >= u32Pass + i_u32Passes; }, i_s32PassesMs));
}

} // namespace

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
        return strLine.size() % 3 == 0 && !strLine.empty() && strLine.compare(strLine.size() - 3, 3, i_strCommand) == 0;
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
    ASSERT_TRUE(WaitForStates({{"outputs", "device 1:", "enabled"},
                               {"outputs", "device 1:", "sync 10"},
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

// Without a time-out the line stays blank and the sink is left alone.
TEST_F(Encoder7844, NoStandbyWithoutATimeOut)
{
    CPtyUart objUart("/dev/ttyAMA1");
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "0"}, {"rs232_standby_cmd", "sleep"}}));
    CLogCapture objLog;
    UInt64 u64Seen = 0;
    ASSERT_NO_FATAL_FAILURE(RunWithoutInput(m_pEnc, objLog, 10, 20000, &u64Seen));
    EXPECT_TRUE(objLog.Contains("standby time line < >"));
    EXPECT_FALSE(objLog.Contains("standby time line <Standby"));
    for (const std::string& strWrite : FrontEndWrites(&u64Seen))
        EXPECT_TRUE(strWrite.compare(0, 2, "00") == 0) << strWrite;
    EXPECT_EQ(objUart.ReadRest(), "");
    EXPECT_NE(StateLine(MediaState(), "outputs", "device 1:").find("enabled"), std::string::npos);
}

// No standby monitor: however long the input stays away, no countdown is
// drawn and the sink is never put to standby.
TEST_F(Encoder7844Hdcp, NoSinkStandby)
{
    ASSERT_NO_FATAL_FAILURE(SetParams({{"standby_timeout_s", "1"}}));
    CLogCapture objLog;
    UInt64 u64Seen = 0;
    // Well past the time-out: 50 passes of 100 ms.
    ASSERT_NO_FATAL_FAILURE(RunWithoutInput(m_pEnc, objLog, 50, 30000, &u64Seen));
    EXPECT_EQ(m_pEnc->m_pStandbyMonitor, nullptr);
    EXPECT_FALSE(objLog.Contains("standby time line"));
    for (const std::string& strWrite : FrontEndWrites(&u64Seen))
        EXPECT_EQ(strWrite.find("36"), std::string::npos) << strWrite;
    EXPECT_NE(StateLine(MediaState(), "outputs", "device 1:").find("enabled"), std::string::npos);
}
