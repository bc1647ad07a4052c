// The capture and encode controller in an appliance host against the media
// stand-in, the board's receivers, front end and HDMI sink. This source:
// the encode loop on the controller's own thread (the pipeline, restarts on
// input changes, reselection, start failures, frame requests, the main
// stream switched off); the other topics are the test_encoder7844_*.cpp
// sources of the same program. The cases the two builds share run under
// both (Encoder7844Builds), with the HDCP build's differences in their
// tables.
#include "encoder7844test.h"
#include "recordbuild.h"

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
    std::vector<std::string> vecCreate = CMediaPlatform::Instance().Journal().EntriesStartingWith("VENC create 0 ");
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
    EXPECT_EQ(DeviceInfo("venc_big"),
              std::string("ip: ") + HD_TEXT + ", rc mode: vbr, bitrate: 20000 kbps, profile: hp");
    EXPECT_EQ(DeviceInfo("venc_small"),
              std::string("ip: ") + PRE_TEXT + ", rc mode: vbr, bitrate: 2000 kbps, profile: hp");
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
        UInt8 u8Reg; // HDMI register of the measurement read the change comes before
        int s32Read; // its n-th read since the measurement began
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
        ASSERT_TRUE(WaitForStates(
            {{"video encoders", "channel 0:", c.pszEncoder}, {"video encoders", "channel 0:", c.pszRate}}))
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
        if (e.u64Seq <= stSecond.u64I2cSeq || e.u64Seq > stEnd.u64I2cSeq || e.u8Addr != 0x20 || e.vecData.size() < 2 ||
            e.vecData[0] != 0xFF || e.vecData[1] != 0x80)
            continue;
        if (e.strPath == "0x70:0")
            ++nReset[0];
        else if (e.strPath == "0x70:1")
            ++nReset[1];
    }
    EXPECT_EQ(nReset[Hdcp() ? 1 : 0], 0u);
    EXPECT_GE(nReset[Hdcp() ? 0 : 1], 1u);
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
    const size_t nMain =
        std::count_if(vec.begin(), vec.end(), [](const CUdpTap::T_Datagram& d) { return d.u32Dst == HD_GROUP; });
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The streaming modules as the encoder-recorder's record build has them,
    // selected before the encoder's environment starts anything.
    ::testing::AddGlobalTestEnvironment(new CRecordBuildEnv);
    ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);
    return RUN_ALL_TESTS();
}
