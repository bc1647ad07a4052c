// Output wrapper: device start with the user timings (clock registers
// first), channel start and frame rates, checked against the media
// stand-in's journal and the board's register log; a channel restarted on
// one thread while another sets its display rate.
#include <atomic>
#include <thread>

#include "mpp/vo.h"

#include "mpi_vo.h"
#include "registerspace.h"
#include "videotestutil.h"

namespace {
const HI_S32 FAULT = HI_ERR_VO_NOT_PERM;

std::string RegisterWrites()
{
    std::string strOut;
    char szWrite[40];
    for (const CRegisterSpace::T_Write& stWrite : CRegisterSpace::Instance().Writes()) {
        snprintf(szWrite, sizeof(szWrite), "%s0x%08X=0x%08X", strOut.empty() ? "" : " ", stWrite.u32Addr,
                 stWrite.u32Value);
        strOut += szWrite;
    }
    return strOut;
}

class OutputTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        CRegisterSpace::Instance().ClearWrites();
        // The pixel clock of an earlier test must not make a user timing work.
        for (HI_U32 u32Addr = 0x20030008; u32Addr <= 0x20030014; u32Addr += 4)
            CRegisterSpace::Instance().Poke(u32Addr, 0);
    }
};
} // namespace

TEST_F(OutputTest, DeviceStartsWithTheTimingsLayer)
{
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
    EXPECT_EQ(Media().JournalText(),
              "VO buflen 1 3, VO pubattr 1 type 0x20 sync 10 bg 0x0 double 0, VO enable 1, "
              "VO layer 1 disp 0,0 1920x1080 image 1920x1080 rate 60 fmt 19, VO enable layer 1, VO get buflen 1");
    EXPECT_EQ(RegisterWrites(), "");
    EXPECT_EQ(Log().Count(600, "get vo device <1> DispBufLen <3> ok."), 1u);
    EXPECT_EQ(Log().Count(600, "initialize vo device <1> ok."), 1u);

    Media().Journal().Clear();
    CVO::StopDev(1);
    EXPECT_EQ(Media().JournalText(), "VO disable layer 1, VO disable 1");
    EXPECT_EQ(Log().Count(600, "disable vo device <1> video layer ok."), 1u);
    EXPECT_EQ(Log().Count(600, "disable vo device <1> ok."), 1u);

    // Double frame and a layer rate of its own.
    Media().Journal().Clear();
    ASSERT_TRUE(CVO::StartDev(0, VO_INTF_VGA, VO_OUTPUT_1080P50, 5, TRUE, 25));
    EXPECT_EQ(Calls("VO pubattr"), "VO pubattr 0 type 0x4 sync 9 bg 0x0 double 1");
    EXPECT_EQ(Calls("VO layer"), "VO layer 0 disp 0,0 1920x1080 image 1920x1080 rate 25 fmt 19");
}

TEST_F(OutputTest, UserTimingsWriteTheClockRegistersFirst)
{
    // 1280 × 768: the platform's user timing.
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_USER, 3, FALSE, 0));
    EXPECT_EQ(RegisterWrites(),
              "0x20030010=0x23000000 0x20030014=0x006C209F 0x20030008=0x23000000 0x2003000C=0x006C2050");
    // The device saw the clock when it took the timing: the writes came first.
    std::vector<std::string> vecCalls = Journal();
    ASSERT_GE(vecCalls.size(), 2u);
    EXPECT_EQ(vecCalls[0], "VO buflen 1 3");
    EXPECT_EQ(vecCalls[1], "VO pubattr 1 type 0x20 user 1280x768 bg 0x0 double 0 clock 0x23000000 0x006c2050");
    EXPECT_EQ(Calls("VO layer"), "VO layer 1 disp 0,0 1280x768 image 1280x768 rate 60 fmt 19");
    CVO::StopDev(1);

    // 1920 × 1200 on the 16-bit interface is programmed by hand as well.
    CRegisterSpace::Instance().ClearWrites();
    Media().Journal().Clear();
    ASSERT_TRUE(CVO::StartDev(0, 16, VO_OUTPUT_1920x1200_60, 3, FALSE, 0));
    EXPECT_EQ(RegisterWrites(),
              "0x20030010=0x13000000 0x20030014=0x006C204D 0x20030008=0x13000000 0x2003000C=0x006C204D");
    EXPECT_EQ(Calls("VO pubattr"), "VO pubattr 0 type 0x10 user 1920x1200 bg 0x0 double 0 clock 0x13000000 0x006c204d");
    EXPECT_EQ(Calls("VO layer"), "VO layer 0 disp 0,0 1920x1200 image 1920x1200 rate 60 fmt 19");
    CVO::StopDev(0);

    // On other interfaces the platform's own 1920 × 1200 timing serves.
    CRegisterSpace::Instance().ClearWrites();
    Media().Journal().Clear();
    ASSERT_TRUE(CVO::StartDev(0, VO_INTF_HDMI, VO_OUTPUT_1920x1200_60, 3, FALSE, 0));
    EXPECT_EQ(RegisterWrites(), "");
    EXPECT_EQ(Calls("VO pubattr"), "VO pubattr 0 type 0x20 sync 21 bg 0x0 double 0");
}

TEST_F(OutputTest, RefusedClockWritesStopTheStart)
{
    // Only the last two writes are checked.
    CRegisterSpace::Instance().Faults().FailNth("SetReg", 0x1234, 1);
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_USER, 3, FALSE, 0));
    CVO::StopDev(1);
    Media().Journal().Clear();
    CRegisterSpace::Instance().Faults().FailNth("SetReg", 0x1234, 4);
    EXPECT_FALSE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_USER, 3, FALSE, 0));
    EXPECT_EQ(Log().Count(300, "HI_MPI_SYS_SetReg failed <0x0>, <0x1234>"), 1u);
    EXPECT_EQ(Media().JournalText(), "");
}

TEST_F(OutputTest, DeviceStartStopsAtTheFirstFailure)
{
    Media().Faults().FailNth("HI_MPI_VO_Enable", FAULT, 1);
    EXPECT_FALSE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
    EXPECT_EQ(Media().JournalText(),
              "VO buflen 1 3, VO pubattr 1 type 0x20 sync 6 bg 0x0 double 0, VO enable 1 -> " + Hex(FAULT));
    EXPECT_EQ(Log().Count(300, "enable vo device <1> failed <" + Hex(FAULT) + ">."), 1u);

    // An unknown timing is logged and the layer gets no size, which the
    // platform refuses.
    Media().Journal().Clear();
    EXPECT_FALSE(CVO::StartDev(2, VO_INTF_HDMI, VO_OUTPUT_BUTT, 3, FALSE, 0));
    EXPECT_EQ(Calls("VO pubattr"), "VO pubattr 2 type 0x20 sync 24 bg 0x0 double 0 -> " + Hex(HI_ERR_VO_ILLEGAL_PARAM));
    EXPECT_EQ(Log().Count(300, "set vo device <2> public attributes failed"), 1u);

    // Stopping a device that never started logs both refusals.
    CVO::StopDev(3);
    EXPECT_EQ(Log().Count(300, "disable vo device <3> video layer failed"), 1u);
    EXPECT_EQ(Log().Count(300, "disable vo device <3> failed"), 1u);
}

TEST_F(OutputTest, ChannelStartUsesItsSettings)
{
    ASSERT_TRUE(CVO::StartDev(9, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
    ASSERT_TRUE(CVO::StartDev(10, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
    Media().Journal().Clear();
    CVO objOn9(9, 1), objOn10(10, 2);
    objOn9.m_stRect = RECT_S{0, 0, 960, 540};
    objOn10.m_stRect = RECT_S{960, 540, 960, 540};
    objOn9.SetPriority(64); // out of range: sent as 0
    objOn10.SetPriority(5);
    EXPECT_TRUE(objOn9.Start());
    EXPECT_TRUE(objOn10.Start());
    EXPECT_TRUE(objOn9.m_bStarted);
    EXPECT_EQ(Media().JournalText(),
              "VO chnattr 9:1 priority 0 window 0,0 960x540 deflicker 0, VO enable chn 9:1, "
              "VO chnattr 10:2 priority 5 window 960,540 960x540 deflicker 1, VO enable chn 10:2");
    EXPECT_EQ(Log().Count(600, "start vo channel <10:2> fps <-1> ok."), 1u);

    // A rate set while stopped is only kept, then applied by the start.
    EXPECT_TRUE(objOn9.Stop());
    EXPECT_FALSE(objOn9.m_bStarted);
    Media().Journal().Clear();
    objOn9.SetSourceFrameRate(30);
    EXPECT_EQ(Log().Count(600, " SetSourceFrameRate <30> ,vo dev<9> chn<1> not start"), 1u);
    EXPECT_EQ(Media().JournalText(), "");
    EXPECT_TRUE(objOn9.Start());
    EXPECT_EQ(Calls("VO chn rate"), "VO chn rate 9:1 30");
    EXPECT_EQ(Log().Count(600, "start vo channel <9:1> fps <30> ok."), 1u);

    // On a started channel: applied at once; the display rate only when it changes.
    Media().Journal().Clear();
    objOn9.SetDispFrameRate(30);
    EXPECT_EQ(Media().JournalText(), "");
    objOn9.SetDispFrameRate(25);
    objOn9.SetSourceFrameRate(50);
    EXPECT_EQ(Media().JournalText(), "VO chn rate 9:1 25, VO chn rate 9:1 50");
    EXPECT_EQ(Log().Count(600, "set the channel disp <9:1> frame rate <25> OK."), 1u);
    EXPECT_EQ(Log().Count(600, "set the channel source <9:1> frame rate <50> OK."), 1u);

    // A refused rate still leaves the channel started, with a false result.
    EXPECT_TRUE(objOn10.Stop());
    objOn10.SetSourceFrameRate(500);
    EXPECT_FALSE(objOn10.Start());
    EXPECT_TRUE(objOn10.m_bStarted);
    EXPECT_EQ(Log().Count(300, "set the channel source <10:2> frame rate <500> failed <" +
                                   Hex(HI_ERR_VO_ILLEGAL_PARAM) + ">."),
              1u);

    // A refused stop keeps the channel started.
    Media().Faults().FailNth("HI_MPI_VO_DisableChn", FAULT, 1);
    EXPECT_FALSE(objOn10.Stop());
    EXPECT_TRUE(objOn10.m_bStarted);
    EXPECT_EQ(Log().Count(300, "disable vo channel <10:2> failed <" + Hex(FAULT) + ">."), 1u);
}

TEST_F(OutputTest, ChannelAttributesAndBuffers)
{
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1280, 720};
    ASSERT_TRUE(objVo.Start());
    Media().Journal().Clear();
    RECT_S stRect = objVo.m_stRect;
    EXPECT_FALSE(objVo.SetVoChnAttr(64, &stRect));
    EXPECT_FALSE(objVo.SetVoChnAttr(3, nullptr));
    EXPECT_EQ(Log().Count(300, "SetVoChnAttr <64> <"), 1u);
    EXPECT_EQ(Media().JournalText(), "");
    CVO::SetAttrBegin(1);
    EXPECT_TRUE(objVo.SetVoChnAttr(63, &stRect));
    CVO::SetAttrEnd(1);
    EXPECT_EQ(objVo.m_u32Priority, 63u);
    EXPECT_EQ(Media().JournalText(),
              "VO attr begin 1, VO chnattr 1:0 priority 63 window 0,0 1280x720 deflicker 0, VO attr end 1");

    Media().Journal().Clear();
    objVo.ClearChnBuf();
    EXPECT_TRUE(objVo.ClearChnBufAll());
    EXPECT_EQ(Media().JournalText(), "VO clear 1:0, VO clear 1:0 all");
    EXPECT_EQ(Log().Count(700, "clear vo channel buffer <1:0> ok."), 1u);
    Media().Faults().FailNth("HI_MPI_VO_ClearChnBuffer", FAULT, 1);
    EXPECT_FALSE(objVo.ClearChnBufAll());
    EXPECT_EQ(Log().Count(300, "clear vo channel buffer <1:0> failed <" + Hex(FAULT) + ">."), 1u);
}

TEST_F(OutputTest, RefusedAttributeBracketIsFatal)
{
    EXPECT_DEATH(CVO::SetAttrBegin(4), "0 == HI_MPI_VO_SetAttrBegin\\(i_VoDev\\)");
}

namespace {
// The rate the stand-in's channel runs at, from its state dump; -1 when the
// channel is not listed.
int ChannelRate(VO_DEV i_s32Dev, VO_CHN i_s32Chn)
{
    const std::string strState = CMediaPlatform::Instance().DumpState();
    const std::string strDev = "  device " + std::to_string(i_s32Dev) + ":";
    size_t uPos = strState.find(strDev);
    if (uPos == std::string::npos)
        return -1;
    uPos = strState.find("    channel " + std::to_string(i_s32Chn) + ":", uPos);
    if (uPos == std::string::npos)
        return -1;
    uPos = strState.find(", rate ", uPos);
    return uPos == std::string::npos ? -1 : atoi(strState.c_str() + uPos + 7);
}
} // namespace

// The owner restarts the channel (an HDMI event on the controller's thread)
// while the stream's receiver sets the display rate on its own: whichever
// comes first, the channel ends each round at the rate the receiver set.
TEST_F(OutputTest, RestartAndDisplayRateOnTwoThreadsLoseNoRate)
{
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1920, 1080};
    objVo.SetSourceFrameRate(60);
    ASSERT_TRUE(objVo.Start());
    const SInt32 as32Rates[] = {24, 25, 30, 50};
    std::atomic<int> s32Round(0), s32Done(0);
    std::thread objController([&] {
        for (int n = 1; n <= 1000; ++n) {
            while (s32Round.load() < n)
                std::this_thread::yield();
            objVo.Stop();
            objVo.Start();
            s32Done.store(n);
        }
    });
    int s32Lost = 0;
    for (int n = 1; n <= 1000; ++n) {
        const SInt32 s32Rate = as32Rates[n % 4];
        s32Round.store(n);
        objVo.SetDispFrameRate(s32Rate);
        while (s32Done.load() < n)
            std::this_thread::yield();
        if (ChannelRate(1, 0) != s32Rate)
            ++s32Lost;
    }
    objController.join();
    EXPECT_EQ(s32Lost, 0) << "rounds whose rate the channel lost";
    EXPECT_TRUE(objVo.m_bStarted);
    EXPECT_EQ(Log().Count(300, "frame rate"), 0u);
}
