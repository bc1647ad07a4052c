// The timed frame writer in front of a real stream writer whose decoder
// channel captures: pass-through, release at time stamp plus play delay
// (the test runs the task body itself, so each release is bracketed by
// clock readings), the switch to pass-through, the queue limit, the first
// frame's priming pass, and Stop on real task threads.
#include <atomic>
#include <chrono>
#include <ctime>

#include "baselib/taskthreadpool.h"

#include "decoder/avstreamwriter.h"

#include "frametimewriter.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {
SInt64 NowUs()
{
    struct timespec stNow;
    clock_gettime(CLOCK_REALTIME, &stNow);
    return static_cast<SInt64>(stNow.tv_sec) * 1000000 + stNow.tv_nsec / 1000;
}

class TimedWriterTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        SetSetting(g_szEnableFrmCtrl, "n");
        m_objWriter.Init(nullptr, &m_objVdec, 0, nullptr, 0, 0);
    }
    static void Input(CFrameTimeWriter& io_objTimed, char i_cTag, SInt64 i_s64PTS, SInt32 i_s32Expected = 0)
    {
        T_TestVideo stFrame(VIDEO_FRM_TYPE_I, static_cast<UInt8>(i_cTag), 1920, 1080, static_cast<UInt64>(i_s64PTS));
        EXPECT_EQ(io_objTimed.InputVedioStream(&stFrame.stFrm), i_s32Expected);
    }

    CAVStreamWriter m_objWriter;
};

// Deleted by its task thread; says so.
class CWatchedTimedWriter : public CFrameTimeWriter
{
public:
    CWatchedTimedWriter(CAVStreamWriter* i_pWriter, std::atomic<bool>* o_pbDeleted)
        : CFrameTimeWriter(i_pWriter, 900), m_pbDeleted(o_pbDeleted)
    {
    }
    ~CWatchedTimedWriter() override { m_pbDeleted->store(true); }
    std::atomic<bool>* m_pbDeleted;
};
} // namespace

TEST_F(TimedWriterTest, DelayZeroWritesInTheCallersThreadAndTheFirstFramePrimes)
{
    CFrameTimeWriter objTimed(&m_objWriter, 0);
    Input(objTimed, 'a', NowUs());
    EXPECT_EQ(Log().Count(400, "first frame discard, frame type<I>"), 1u);
    EXPECT_EQ(SentTags(), "a");
    Input(objTimed, 'b', 0);
    Input(objTimed, 'c', NowUs() + 10000000);
    EXPECT_EQ(SentTags(), "abc");
    EXPECT_TRUE(objTimed.m_listVideo.empty());
    EXPECT_EQ(Log().Count(400, "first frame discard"), 1u);
    // The first audio frame's priming pass restarts the output at its rate,
    // so the frame itself is then played rather than lost to the restart.
    CAO* apAO[2] = {&m_objAo, nullptr};
    m_objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
    T_TestAudio stAudio(960, 44100);
    objTimed.InputAudioStream(&stAudio.stFrm);
    EXPECT_EQ(m_objAo.m_SampleRate, 44100);
    EXPECT_EQ(Count("AO disable 0"), 1u);
    EXPECT_EQ(Count("AO send"), 1u);
    objTimed.PutMixedAudio(&stAudio.stFrm);
    EXPECT_EQ(Count("AO send"), 2u);
    EXPECT_EQ(Count("AO disable 0"), 1u);
}

TEST_F(TimedWriterTest, FramesAreReleasedWhenLessThanFiveMillisecondsRemain)
{
    CFrameTimeWriter objTimed(&m_objWriter, 200);
    std::vector<SInt64> vecDue;
    for (char c = 'a'; c <= 'c'; ++c) {
        SInt64 s64Stamp = NowUs();
        vecDue.push_back(s64Stamp + 200000);
        Input(objTimed, c, s64Stamp);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(SentTags(), "");
    ASSERT_EQ(objTimed.m_listVideo.size(), 3u);
    // Each run of the task is one signal; a frame goes at the first run
    // that begins less than 5 ms before its due time, never earlier.
    size_t nReleased = 0;
    while (nReleased < vecDue.size()) {
        SInt64 s64Before = NowUs();
        objTimed.PostEvents(TASK_EVENT_START);
        EXPECT_EQ(objTimed.Run(), 0);
        SInt64 s64After = NowUs();
        size_t nNow = SentTags().size();
        for (size_t k = nReleased; k < nNow; ++k)
            EXPECT_GT(s64After, vecDue[k] - 5000) << "frame " << k << " early";
        if (nNow < vecDue.size()) {
            EXPECT_LT(s64Before, vecDue[nNow] - 4000) << "frame " << nNow << " late";
        }
        nReleased = nNow;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(SentTags(), "abc");
    EXPECT_EQ(objTimed.m_s64PlayDelayMs, 200);
}

TEST_F(TimedWriterTest, AFrameASecondOffSwitchesToPassThrough)
{
    CFrameTimeWriter objTimed(&m_objWriter, 200);
    Input(objTimed, 'a', NowUs() - 2000000);
    EXPECT_EQ(SentTags(), "");
    objTimed.Run();
    EXPECT_EQ(SentTags(), "a");
    EXPECT_EQ(objTimed.m_s64PlayDelayMs, 0);
    Input(objTimed, 'b', NowUs() + 150000);
    EXPECT_EQ(SentTags(), "ab");
    EXPECT_TRUE(objTimed.m_listVideo.empty());
}

TEST_F(TimedWriterTest, TheFiveHundredAndFirstQueuedFrameIsRefused)
{
    CFrameTimeWriter objTimed(&m_objWriter, 200);
    SInt64 s64Stamp = NowUs() + 500000;
    for (int i = 0; i < 500; ++i)
        Input(objTimed, 'q', s64Stamp);
    Input(objTimed, 'r', s64Stamp, CFrameTimeWriter::ERR_QUEUE_FULL);
    EXPECT_EQ(objTimed.m_listVideo.size(), 500u);
    EXPECT_EQ(Log().Count(600, "Vedio Stream Size<500> too bigger"), 1u);
    T_TestAudio stAudio(960, 48000);
    stAudio.stFrm.u64PTS = static_cast<UInt64>(s64Stamp);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(objTimed.InputAudioStream(&stAudio.stFrm), 0);
    EXPECT_EQ(objTimed.InputAudioStream(&stAudio.stFrm), CFrameTimeWriter::ERR_QUEUE_FULL);
    EXPECT_EQ(Log().Count(600, "Audio Stream Size<500> too bigger"), 1u);
}

TEST_F(TimedWriterTest, StopReleasesNothingAndFreesTheQueue)
{
    CTaskThreadPool::AddThreadPools(1);
    CTaskThreadPool::AddThreads(0, 2, 0, 0);
    std::atomic<bool> bDeleted(false);
    CWatchedTimedWriter* pTimed = new CWatchedTimedWriter(&m_objWriter, &bDeleted);
    SInt64 s64Stamp = NowUs();
    for (char c = 'a'; c <= 'e'; ++c)
        Input(*pTimed, c, s64Stamp);
    T_TestAudio stAudio(960, 48000);
    stAudio.stFrm.u64PTS = static_cast<UInt64>(s64Stamp);
    pTimed->InputAudioStream(&stAudio.stFrm);
    pTimed->Stop();
    ASSERT_TRUE(WaitFor([&] { return bDeleted.load(); }));
    // The first frame's priming pass sends nothing; the queued ones were
    // freed unsent (AddressSanitizer's leak check covers the rest).
    EXPECT_EQ(SentTags(), "");
}

// A queue never holds an empty entry; the check stays in the release build.
TEST(TimedWriterDeathTest, AnEmptyQueueEntryAborts)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            CFrameTimeWriter objTimed(nullptr, 900);
            objTimed.m_listVideo.push_back(nullptr);
            objTimed.CheckAndWriteVedioStream();
        },
        "fatal check failed: pFrm != nullptr, file .*frametimewriter.cpp");
}
