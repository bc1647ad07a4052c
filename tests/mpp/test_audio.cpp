// Audio input and output wrappers against the media stand-in: call
// sequences and failure rules, real-time delivery through the input's
// descriptor, and a tone played back through an output.
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>

#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"

#include "logcapture.h"
#include "mediaai.h"
#include "mediaao.h"
#include "mediaplatform.h"
#include "mpi_ai.h"
#include "waitfor.h"

namespace {
// Fixture for the wrapper tests. The media platform is one object for the whole process, so it is
// reset before and after a test. A test configures a CAI or CAO, drives it, and then compares the
// platform's journal of calls, the captured log lines and the wrapper's own flags. Failures are
// provoked by arming a fault on a named platform call.
class AudioTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1, 0));
        // Tests compare the whole journal from its first entry, and some expect it to be empty, so
        // nothing from the set-up may remain in it.
        Media().Journal().Clear();
    }
    void TearDown() override { Media().Reset(); }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static std::vector<std::string> Journal() { return Media().Journal().Entries(); }
    // Start is refused while these two fields keep their initial values. Bit width 1 is the
    // setting that the journal shows as 16bit.
    static void Configure(CAI& io_objAi)
    {
        io_objAi.m_SampleRate = 48000;
        io_objAi.m_BitWidth = 1;
    }
    // The frame count becomes the depth of the output's queue: with 3, the channel state reports
    // three places in total and a fourth frame is refused while none has been played.
    static void Configure(CAO& io_objAo, UInt32 i_u32Frames)
    {
        io_objAo.m_SampleRate = 48000;
        io_objAo.m_BitWidth = 1;
        io_objAo.m_FrmNum = i_u32Frames;
    }
    // A timeout (0) and a poll error (-1) both count as not readable.
    static bool Readable(int i_s32Fd, int i_s32TimeoutMs)
    {
        struct pollfd stPoll = {i_s32Fd, POLLIN, 0};
        return poll(&stPoll, 1, i_s32TimeoutMs) == 1;
    }
    // A stereo frame of the caller's own buffers.
    static AUDIO_FRAME_S Frame(std::vector<HI_S16>& io_vecLeft, std::vector<HI_S16>& io_vecRight)
    {
        AUDIO_FRAME_S stFrame{};
        stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        // The frame only points into the vectors, so they must outlive it and must not be resized
        // while it is in use.
        stFrame.pVirAddr[0] = io_vecLeft.data();
        stFrame.pVirAddr[1] = io_vecRight.data();
        // The length is in bytes for one channel, not for both: 480 samples of 2 bytes give 960.
        stFrame.u32Len = static_cast<HI_U32>(io_vecLeft.size() * 2);
        return stFrame;
    }
};
} // namespace

TEST_F(AudioTest, InputStartSequenceAndStop)
{
    CAI objAi(2);
    Configure(objAi);
    CLogCapture objLog;
    ASSERT_TRUE(objAi.Start());
    EXPECT_TRUE(objAi.m_bDevEnabled);
    EXPECT_TRUE(objAi.m_bChnEnabled);
    // The order matters as much as the calls: attributes go in before the device is enabled, and
    // the channel's parameters are read and set only once the channel is enabled.
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"AI attr 2 48000Hz 16bit slave stereo 30x480 2ch", "AI enable 2",
                                        "AI enable chn 2:0", "AI get param 2:0", "AI set param 2:0 depth 30"}));
    EXPECT_EQ(objLog.Count(700, "start ai <2:0> ok."), 1u);
    Media().Journal().Clear();
    ASSERT_TRUE(objAi.Stop());
    // Stop undoes the start in reverse, the channel first and then its device.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"AI disable chn 2:0", "AI disable 2"}));
    EXPECT_FALSE(objAi.m_bDevEnabled || objAi.m_bChnEnabled);
    EXPECT_EQ(objLog.Count(700, "stop ai <2:0> ok."), 1u);
}

TEST_F(AudioTest, InputWithUnsetFormatIsRefusedBeforeAnyFlag)
{
    CAI objAi(0); // sample rate 48001, bit width 3: not set
    CLogCapture objLog;
    EXPECT_FALSE(objAi.Start());
    std::vector<CLogCapture::Line> vecLines = objLog.Lines();
    // Guards the access to the first line below; two lines are expected, the format that was tried
    // and the platform's refusal.
    ASSERT_GE(vecLines.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(vecLines[0].strText.rfind("ai sample rate:<48001>, bit width:<3>, sound mode:<1>.", 0), 0u);
    EXPECT_EQ(objLog.Count(300, "set the ai device <0> public attributes failed <0xa0158003>."), 1u);
    EXPECT_FALSE(objAi.m_bDevEnabled || objAi.m_bChnEnabled);
}

TEST_F(AudioTest, InputStopUndoesOnlyWhatStarted)
{
    CAI objNever(1);
    // With neither flag set, Stop makes no platform call and still succeeds.
    EXPECT_TRUE(objNever.Stop());
    EXPECT_TRUE(Journal().empty());

    CAI objAi(1);
    Configure(objAi);
    // The device is enabled before the channel, so failing the first channel enable leaves the
    // input half started.
    Media().Faults().FailNth("HI_MPI_AI_EnableChn", HI_ERR_AI_NOMEM, 1);
    CLogCapture objLog;
    EXPECT_FALSE(objAi.Start());
    EXPECT_EQ(objLog.Count(300, "enable ai channel <1:0> failed <0xa015800c>."), 1u);
    EXPECT_TRUE(objAi.m_bDevEnabled);
    EXPECT_FALSE(objAi.m_bChnEnabled);
    Media().Journal().Clear();
    EXPECT_TRUE(objAi.Stop());
    // The channel flag was never set, so only the device is disabled.
    EXPECT_EQ(Journal(), std::vector<std::string>{"AI disable 1"});
}

// Start does not roll back when a step fails. The flags tell how far it came: nothing is set if
// the device enable fails, while both are set if a parameter call fails, since those come after
// the channel enable.
TEST_F(AudioTest, InputStepFailuresStopWithTheirMessages)
{
    struct {
        const char* pszCall;
        const char* pszMessage;
        bool bDev;
        bool bChn;
    } astCases[] = {
        {"HI_MPI_AI_Enable", "enable the ai device <0> failed <0xa0158009>.", false, false},
        {"HI_MPI_AI_GetChnParam", "get ai channel <0:0> parameter failed <0xa0158009>.", true, true},
        {"HI_MPI_AI_SetChnParam", "set ai channel <0:0> parameter failed <0xa0158009>.", true, true},
    };
    for (const auto& stCase : astCases) {
        CAI objAi(0);
        Configure(objAi);
        Media().Faults().FailNth(stCase.pszCall, HI_ERR_AI_NOT_PERM, 1);
        CLogCapture objLog;
        EXPECT_FALSE(objAi.Start()) << stCase.pszCall;
        EXPECT_EQ(objLog.Count(300, stCase.pszMessage), 1u) << stCase.pszCall;
        EXPECT_EQ(objAi.m_bDevEnabled != 0, stCase.bDev) << stCase.pszCall;
        EXPECT_EQ(objAi.m_bChnEnabled != 0, stCase.bChn) << stCase.pszCall;
        // Every case uses device 0, so whatever this case left enabled is stopped before the next
        // one starts.
        objAi.Stop();
    }
}

TEST_F(AudioTest, InputDeliversToneFramesInRealTimeThroughItsDescriptor)
{
    CAI objAi(0);
    Configure(objAi);
    ASSERT_TRUE(objAi.Start());
    int s32Fd = objAi.GetFd();
    ASSERT_GE(s32Fd, 0);
    std::vector<AUDIO_FRAME_S> vecFrames;
    auto objStart = std::chrono::steady_clock::now();
    while (vecFrames.size() < 20) {
        ASSERT_TRUE(Readable(s32Fd, 5000));
        AUDIO_FRAME_S stFrame;
        ASSERT_TRUE(objAi.GetFrame(&stFrame));
        // Default source: 1 kHz at a quarter of full scale, both channels.
        const HI_S16* ps16Left = static_cast<const HI_S16*>(stFrame.pVirAddr[0]);
        const HI_S16* ps16Right = static_cast<const HI_S16*>(stFrame.pVirAddr[1]);
        ASSERT_EQ(stFrame.u32Len, 960u);
        for (HI_U32 i = 0; i < 480; ++i) {
            // The phase comes from the frame's sequence number, not from a running count, so a
            // skipped frame would not upset the check. A period is 48 samples: in frame 1, sample
            // 12 is number 492, or 10.25 periods, where the sine is 1 and the value 8192.
            double f64Phase = 2.0 * M_PI * 1000.0 * (stFrame.u32Seq * 480.0 + i) / 48000.0;
            ASSERT_EQ(ps16Left[i], static_cast<HI_S16>(lround(8192 * sin(f64Phase)))) << i;
            ASSERT_EQ(ps16Right[i], ps16Left[i]);
        }
        // This copies the frame's description only. Its sample pointers must not be followed after
        // the release below; just the time stamps are used later.
        vecFrames.push_back(stFrame);
        ASSERT_TRUE(objAi.ReleaseFrame(&stFrame));
    }
    // 20 frames of 10 ms cannot come faster than real time.
    EXPECT_GE(std::chrono::steady_clock::now() - objStart, std::chrono::milliseconds(150));
    // The stamps count microseconds. Twenty frames span 19 steps of 10 ms, about 190000, so the
    // bound leaves some slack.
    EXPECT_GE(vecFrames.back().u64TimeStamp - vecFrames.front().u64TimeStamp, 150000u);
    EXPECT_EQ(CMediaAi::Instance().HeldFrames(), 0u);

    // Readable exactly while a frame waits: with no frames kept for the
    // program the descriptor stays quiet; kept again, it wakes up.
    AI_CHN_PARAM_S stParam = {0};
    ASSERT_EQ(HI_MPI_AI_SetChnParam(0, 0, &stParam), HI_SUCCESS);
    // 50 ms is five frame periods, long enough for a frame to show up if any were still kept.
    EXPECT_FALSE(Readable(s32Fd, 50));
    AUDIO_FRAME_S stFrame;
    // The platform is asked directly and without blocking, to confirm that the quiet descriptor
    // really means an empty buffer.
    EXPECT_EQ(HI_MPI_AI_GetFrame(0, 0, &stFrame, nullptr, HI_FALSE), HI_ERR_AI_BUF_EMPTY);
    stParam.u32UsrFrmDepth = 30;
    ASSERT_EQ(HI_MPI_AI_SetChnParam(0, 0, &stParam), HI_SUCCESS);
    EXPECT_TRUE(Readable(s32Fd, 5000));
    objAi.Stop();
}

// The two calls treat a refusal differently: GetFrame returns false, but ReleaseFrame logs the
// error and still returns true, so only the log shows that a release failed.
TEST_F(AudioTest, InputGetWithoutFrameFailsWithItsMessage)
{
    CAI objAi(3);
    Configure(objAi);
    ASSERT_TRUE(objAi.Start());
    Media().Faults().FailNth("HI_MPI_AI_GetFrame", HI_ERR_AI_BUF_EMPTY, 1);
    Media().Faults().FailNth("HI_MPI_AI_ReleaseFrame", HI_ERR_AI_ILLEGAL_PARAM, 1);
    CLogCapture objLog;
    AUDIO_FRAME_S stFrame{};
    EXPECT_FALSE(objAi.GetFrame(&stFrame));
    EXPECT_EQ(objLog.Count(300, "get audio frame from ai <3:0> failed <0xa015800e>."), 1u);
    EXPECT_TRUE(objAi.ReleaseFrame(&stFrame));
    EXPECT_EQ(objLog.Count(300, "release audio frame to ai <3:0> failed <0xa0158003>."), 1u);
}

TEST_F(AudioTest, InputDevicesAlternateZones)
{
    ASSERT_TRUE(CAI::SetMemConfig());
    // Even devices get the default zone and odd ones ddr1.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"SYS memconf ai 0:0 default", "SYS memconf ai 1:0 ddr1",
                                                   "SYS memconf ai 2:0 default", "SYS memconf ai 3:0 ddr1"}));
    Media().Journal().Clear();
    Media().Faults().FailAlways("HI_MPI_SYS_SetMemConf", HI_ERR_SYS_NOTREADY, "ai 2:0");
    CLogCapture objLog;
    EXPECT_FALSE(CAI::SetMemConfig());
    // The refused call for device 2 is journaled too, and device 3 is not tried: the configuration
    // ends at the first failure.
    EXPECT_EQ(Journal().size(), 3u);
    EXPECT_EQ(objLog.Count(300, ""), 1u);
}

TEST_F(AudioTest, OutputStartStopAndFailedStart)
{
    CAO objAo(4);
    Configure(objAo, 4);
    CLogCapture objLog;
    ASSERT_TRUE(objAo.Start());
    EXPECT_EQ(objLog.Count(600, "start ao <4:0> ok, sample rate <48000>, bit width <1>."), 1u);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"AO attr 4 48000Hz 16bit master stereo 4x480 2ch", "AO enable 4",
                                                   "AO enable chn 4:0"}));
    ASSERT_TRUE(objAo.Stop());
    EXPECT_FALSE(objAo.m_bStarted);

    // A failed start still counts as started: frames are offered and the
    // platform's refusals reported.
    CAO objBad(5);
    Configure(objBad, 4);
    Media().Faults().FailNth("HI_MPI_AO_EnableChn", HI_ERR_AO_NOT_PERM, 1);
    EXPECT_FALSE(objBad.Start());
    EXPECT_EQ(objLog.Count(300, "enable ao channle <5:0> failed <0xa0168009>."), 1u);
    EXPECT_TRUE(objBad.m_bStarted);
    std::vector<HI_S16> vecLeft(480), vecRight(480);
    AUDIO_FRAME_S stFrame = Frame(vecLeft, vecRight);
    EXPECT_FALSE(objBad.SendFrame(&stFrame));
    EXPECT_EQ(objLog.Count(300, "send audio frame to ao <5:0> failed <0xa0168009>."), 1u);

    // Stop attempts both steps and reports the failure.
    Media().Faults().FailNth("HI_MPI_AO_DisableChn", HI_ERR_AO_NOT_PERM, 1);
    Media().Journal().Clear();
    EXPECT_FALSE(objBad.Stop());
    // Two entries show that the device was still disabled after the channel's disable had failed.
    EXPECT_EQ(Journal().size(), 2u);
    EXPECT_EQ(objLog.Count(300, "disable the ao channel <0> failed <0xa0168009>."), 1u);
}

TEST_F(AudioTest, OutputSendRulesPauseAndQueueDepth)
{
    CAO objAo(4);
    Configure(objAo, 3);
    // One retry means two attempts in all, which is the number of send entries expected for the
    // full queue below.
    objAo.m_RetryCount = 1;
    std::vector<HI_S16> vecLeft(480, 100), vecRight(480, -100);
    AUDIO_FRAME_S stFrame = Frame(vecLeft, vecRight);

    EXPECT_TRUE(objAo.SendFrame(&stFrame)); // not started: quietly not played
    EXPECT_TRUE(Journal().empty());

    ASSERT_TRUE(objAo.Start());
    objAo.Pause();
    objAo.Pause();
    objAo.Resume();
    objAo.Resume();
    objAo.Pause();
    // Repeated calls do not reach the platform. The five calls change the state three times:
    // pause, resume, pause.
    EXPECT_EQ(Media().Journal().EntriesStartingWith("AO pause").size(), 2u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("AO resume").size(), 1u);
    // The output has to stay paused for the next steps. If it played, frames would leave the queue
    // and the counts of 3 busy and 0 free would not hold.
    EXPECT_TRUE(objAo.m_bPaused);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(objAo.SendFrame(&stFrame)) << i;
    AO_CHN_STATE_S stState{};
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnTotalNum, 3u);
    EXPECT_EQ(stState.u32ChnFreeNum, 0u);
    EXPECT_EQ(stState.u32ChnBusyNum, 3u);

    // Full queue: one retry at once, then one error line.
    Media().Journal().Clear();
    CLogCapture objLog;
    EXPECT_FALSE(objAo.SendFrame(&stFrame));
    EXPECT_EQ(Media().Journal().EntriesStartingWith("AO send 4:0 960 -> 0xa016800f").size(), 2u);
    EXPECT_EQ(objLog.Count(300, "send audio frame to ao <4:0> failed <0xa016800f>."), 1u);
    EXPECT_EQ(objLog.Count(300, ""), 1u);

    objAo.ClearBuf();
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnBusyNum, 0u);
    objAo.Stop();
    EXPECT_TRUE(objAo.m_bPaused); // survives the stop
    EXPECT_NE(objAo.QueryChnStat(&stState), HI_SUCCESS);
}

// An output that keeps refusing frames is reported once a second at most,
// each line with the frames refused since the one before; the first at
// once. Two outputs report apart.
TEST_F(AudioTest, RefusedFramesAreCountedAndReportedAtMostOnceASecond)
{
    CAO aobjAo[2] = {CAO(4), CAO(5)};
    for (CAO& objAo : aobjAo) {
        Configure(objAo, 4);
        ASSERT_TRUE(objAo.Start());
    }
    // The fault names no channel, so it hits both outputs.
    Media().Faults().FailAlways("HI_MPI_AO_SendFrame", HI_ERR_AO_BUF_FULL);
    std::vector<HI_S16> vecLeft(240), vecRight(240);
    AUDIO_FRAME_S stFrame = Frame(vecLeft, vecRight);
    CLogCapture objLog;
    const std::string strFirst = "send audio frame to ao <4:0> failed <0xa016800f>.";
    auto objStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(aobjAo[0].SendFrame(&stFrame));
    EXPECT_FALSE(aobjAo[1].SendFrame(&stFrame));
    auto objEnd = std::chrono::steady_clock::now();
    // One line at once and at most one more for each full second that passed: 0.3 s allows 1 line,
    // 2.4 s allows 3.
    size_t nLimit =
        1 + static_cast<size_t>(std::chrono::duration_cast<std::chrono::seconds>(objEnd - objStart).count());
    // At least one, not exactly one, because a later report of, say, 15 frames would match this
    // text as well.
    EXPECT_GE(objLog.Count(300, strFirst + " frames refused since the last report: 1"), 1u);
    EXPECT_LE(objLog.Count(300, strFirst), nLimit);
    EXPECT_EQ(objLog.Count(300, "send audio frame to ao <5:0> failed <0xa016800f>. frames refused since the last "
                                "report: 1"),
              1u);
    // Refusals go on until the next report: the lines' counts then add up
    // to every frame refused.
    long lSent = 100;
    size_t nLines = objLog.Count(300, strFirst);
    // Each try sends one more refused frame and counts it. The wait ends on the very frame that
    // brings a new report, so no refusal is left unreported when the sums are compared. If the
    // first line said 1 and the next report comes n frames after the first hundred, it says 99 +
    // n.
    ASSERT_TRUE(WaitFor([&] {
        EXPECT_FALSE(aobjAo[0].SendFrame(&stFrame));
        ++lSent;
        return objLog.Count(300, strFirst) > nLines;
    }));
    long lReported = 0;
    const std::string strCount = strFirst + " frames refused since the last report: ";
    for (const CLogCapture::Line& stLine : objLog.Lines()) {
        if (stLine.strText.rfind(strCount, 0) == 0)
            lReported += strtol(stLine.strText.c_str() + strCount.size(), nullptr, 10);
    }
    EXPECT_EQ(lReported, lSent);
    // The other output was refused once and has its own count, so the long run of refusals here
    // adds no line for it.
    EXPECT_EQ(objLog.Count(300, "send audio frame to ao <5:0>"), 1u);
    Media().Faults().Clear();
    for (CAO& objAo : aobjAo)
        objAo.Stop();
}

TEST_F(AudioTest, ToneThroughInputAndOutputIsPlayedBitExact)
{
    CAI objAi(0);
    Configure(objAi);
    CAO objAo(4);
    Configure(objAo, 30);
    ASSERT_TRUE(objAi.Start());
    ASSERT_TRUE(objAo.Start());
    // Recording must begin before the first frame is sent, or the start of the tone would be
    // missing from the comparison.
    ASSERT_EQ(CMediaAo::Instance().StartRecord(4, 0), HI_SUCCESS);
    std::vector<HI_S16> vecSent;
    int s32Fd = objAi.GetFd();
    // 25 frames fit in the queue of 30 even if none has been played yet, so no send can meet a
    // full queue.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(Readable(s32Fd, 5000));
        AUDIO_FRAME_S stFrame;
        ASSERT_TRUE(objAi.GetFrame(&stFrame));
        const HI_S16* ps16Left = static_cast<const HI_S16*>(stFrame.pVirAddr[0]);
        const HI_S16* ps16Right = static_cast<const HI_S16*>(stFrame.pVirAddr[1]);
        // The samples are interleaved left, right to match the recording's layout. 960 bytes per
        // channel are 480 samples, so each frame adds 960 values.
        for (HI_U32 k = 0; k < stFrame.u32Len / 2; ++k) {
            vecSent.push_back(ps16Left[k]);
            vecSent.push_back(ps16Right[k]);
        }
        ASSERT_TRUE(objAo.SendFrame(&stFrame));
        objAi.ReleaseFrame(&stFrame);
    }
    // The output drains in real time; wait (generously) until it is empty.
    AO_CHN_STATE_S stState{};
    // Up to 500 waits of 10 ms, about 5 s, for 250 ms of sound. Running out of tries does not fail
    // here; the check after the loop does that.
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
        if (stState.u32ChnBusyNum == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(stState.u32ChnBusyNum, 0u);
    // Comparing whole vectors catches lost or extra samples as well as changed ones, so it must
    // wait until the queue is empty.
    EXPECT_EQ(CMediaAo::Instance().Recorded(4, 0), vecSent);
    objAi.Stop();
    objAo.Stop();
}
