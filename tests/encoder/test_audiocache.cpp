// The audio cache: its depth from the delay settings, the frames it holds
// back and sends, the pure-audio layout flag of its second sender.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "mpp/ai.h"

#include "encoder/audiocache.h"

#include "readtasktestutil.h"
#include "waitfor.h"

namespace {
// A 480-point stereo frame whose samples all carry its number.
struct T_TestFrame {
    // The vectors are declared before stFrame, so they are already filled when the body stores
    // their data pointers. stFrm points to this object's own stFrame and stFrame to its vectors,
    // so use the object in place: a member-wise copy would still point into the original.
    explicit T_TestFrame(UInt64 i_u64Number) : vecLeft(480, static_cast<SInt16>(i_u64Number)), vecRight(480, -1)
    {
        memset(&stFrame, 0, sizeof(stFrame));
        stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        stFrame.pVirAddr[0] = vecLeft.data();
        stFrame.pVirAddr[1] = vecRight.data();
        // Bytes per channel, not for the pair: 480 samples of 2 bytes are 960.
        stFrame.u32Len = 960;
        // The number also goes in as the time stamp, which is how SentNumbers tells the frames
        // apart at the sender.
        stFrm = T_AudioFrm{i_u64Number, 0, &stFrame, 48000, 0};
    }
    std::vector<SInt16> vecLeft, vecRight;
    AUDIO_FRAME_S stFrame;
    T_AudioFrm stFrm;
};

// The input is never started; the tests only set its rate and frame size. The caches are locals of
// the test bodies and so end before the input and senders they point to.
class AudioCacheTest : public testing::Test
{
protected:
    // The delay and mode settings are globals that outlive a test, so each test starts again from
    // no delay and "y".
    void SetUp() override
    {
        m_objAi.m_SampleRate = 48000;
        m_objAi.m_PtNumPerFrm = 480; // 10 ms frames
        SetDelay("0", "0");
        strcpy(g_szPureAudioInterMode, "y");
    }
    // Changes only the settings; the tests call UpdateDelay afterwards to make a cache take them
    // up.
    static void SetDelay(const char* i_pszAudio, const char* i_pszLipSync)
    {
        strcpy(g_szAudioDelayMs, i_pszAudio);
        strcpy(g_szLipSyncAudioDelayMs, i_pszLipSync);
    }
    // Pushes the frames numbered first to last, both included. Each frame and its samples die at
    // the end of their round, so the cache must not keep pointers into them.
    void Push(CAudioCache& io_objCache, UInt64 i_u64First, UInt64 i_u64Last)
    {
        for (UInt64 n = i_u64First; n <= i_u64Last; ++n) {
            T_TestFrame stFrame(n);
            io_objCache.PushFrame(&stFrame.stFrm);
        }
    }
    static std::vector<UInt64> SentNumbers(const CNotingSender& i_objSender)
    {
        std::vector<UInt64> vecOut;
        for (const T_Noted& stNoted : i_objSender.Noted())
            vecOut.push_back(stNoted.u64PTS);
        return vecOut;
    }
    static std::vector<UInt64> Range(UInt64 i_u64First, UInt64 i_u64Last)
    {
        std::vector<UInt64> vecOut;
        for (UInt64 n = i_u64First; n <= i_u64Last; ++n)
            vecOut.push_back(n);
        return vecOut;
    }

    CAI m_objAi;
    CNotingSender m_objFirst;
    CNotingSender m_objSecond;
};
} // namespace

// One frame lasts points * 1000 / rate ms, so 480 at 48000 is 10 ms. The depth is the sum of both
// delays divided by that, rounded down: 30 + 25 = 55 ms gives 5. 700 + 500 is cut to 1000 ms,
// giving 100, and text that is no number counts as 0.
TEST_F(AudioCacheTest, DepthIsTheDelayInFramesOfTheInput)
{
    struct {
        const char* pszAudio;
        const char* pszLipSync;
        SInt32 s32Rate;
        UInt32 u32Points;
        UInt32 u32Depth;
    } astCases[] = {
        {"50", "0", 48000, 480, 5},      {"30", "25", 48000, 480, 5}, // 55 ms of 10 ms frames
        {"50", "0", 48000, 240, 10},                                  // 5 ms frames
        {"700", "500", 48000, 480, 100},                              // at most 1000 ms
        {"-5000", "0", 48000, 480, 100},                              // a negative sum counts as the most
        {"50", "0", 0, 480, 0},                                       // no rate: no delay
        {"50", "0", 48000, 40, 0},                                    // frames under 1 ms: no delay
        {"abc", "", 48000, 480, 0},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.pszAudio) + "+" + stCase.pszLipSync);
        CAudioCache objCache;
        m_objAi.m_SampleRate = stCase.s32Rate;
        m_objAi.m_PtNumPerFrm = stCase.u32Points;
        objCache.Init(&m_objAi, &m_objFirst, nullptr, 0);
        SetDelay(stCase.pszAudio, stCase.pszLipSync);
        objCache.UpdateDelay();
        EXPECT_EQ(objCache.GetDepth(), stCase.u32Depth);
    }
    // Without an input the depth stays.
    CAudioCache objCache;
    SetDelay("50", "0");
    m_objAi.m_SampleRate = 48000;
    m_objAi.m_PtNumPerFrm = 480;
    objCache.Init(&m_objAi, &m_objFirst, nullptr, 0);
    objCache.UpdateDelay();
    // With the input still set, 100 ms would give a depth of 10; the 5 from before shows that
    // UpdateDelay left it alone.
    objCache.Init(nullptr, &m_objFirst, nullptr, 0);
    SetDelay("100", "0");
    objCache.UpdateDelay();
    EXPECT_EQ(objCache.GetDepth(), 5u);
}

// Ten pushes less the five held back make five sent: the sixth push releases frame 1, and pushes 7
// to 10 release 2 to 5.
TEST_F(AudioCacheTest, DepthFiveSendsFromTheSixthPushOneFramePerPush)
{
    CAudioCache objCache;
    objCache.Init(&m_objAi, &m_objFirst, nullptr, 7);
    SetDelay("50", "0");
    objCache.UpdateDelay();
    objCache.Start();
    Push(objCache, 1, 6);
    ASSERT_TRUE(WaitFor([&] { return m_objFirst.Count() >= 1; }));
    Push(objCache, 7, 10);
    ASSERT_TRUE(WaitFor([&] { return m_objFirst.Count() >= 5; }));
    // Joined before the checks, so neither the sent list nor the queue can still move.
    objCache.StopAndJoin();
    // The thread only takes a frame while more than the depth are queued.
    EXPECT_EQ(SentNumbers(m_objFirst), Range(1, 5));
    EXPECT_EQ(objCache.GetQueuedCount(), 5u);
    EXPECT_EQ(m_objFirst.Noted()[0].s32Chn, 7);
}

// Depth 10 holds all eight frames although the thread runs, and depth 20 changes nothing. Depth 3
// leaves 6, 7 and 8, so pushing 9 makes four queued and releases 6, the oldest left.
TEST_F(AudioCacheTest, RaisingTheDelayKeepsTheQueueLoweringItDropsTheOldest)
{
    CAudioCache objCache;
    objCache.Init(&m_objAi, &m_objFirst, nullptr, 0);
    SetDelay("100", "0");
    objCache.UpdateDelay();
    objCache.Start();
    Push(objCache, 1, 8);
    SetDelay("100", "100");
    objCache.UpdateDelay();
    EXPECT_EQ(objCache.GetQueuedCount(), 8u);
    SetDelay("30", "0");
    objCache.UpdateDelay();
    EXPECT_EQ(objCache.GetQueuedCount(), 3u); // 1 to 5 dropped at once
    Push(objCache, 9, 9);
    ASSERT_TRUE(WaitFor([&] { return m_objFirst.Count() >= 1; }));
    objCache.StopAndJoin();
    EXPECT_EQ(SentNumbers(m_objFirst), std::vector<UInt64>{6});
}

// "yes" counts like "y" here, unlike in the mixer's output, whose test expects flag 0 for it. The
// first sender's flag stays 0 in every mode.
TEST_F(AudioCacheTest, SecondSenderIsInterleavedOnlyForALowerCaseY)
{
    struct {
        const char* pszMode;
        UInt16 u16Flag;
    } astCases[] = {{"y", 1}, {"yes", 1}, {"Y", 0}, {"n", 0}, {"", 0}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszMode);
        // Declared before the cache, so they are destroyed after it and its thread never outlives
        // its senders.
        CNotingSender objFirst, objSecond;
        strcpy(g_szPureAudioInterMode, stCase.pszMode);
        CAudioCache objCache;
        objCache.Init(&m_objAi, &objFirst, &objSecond, 1);
        objCache.Start();
        Push(objCache, 1, 2);
        // Both frames go out because the delays are 0 and nothing is held back.
        ASSERT_TRUE(WaitFor([&] { return objSecond.Count() >= 2; }));
        objCache.StopAndJoin();
        for (const T_Noted& stNoted : objFirst.Noted())
            EXPECT_EQ(stNoted.u16Flag, 0u);
        for (const T_Noted& stNoted : objSecond.Noted()) {
            EXPECT_EQ(stNoted.u16Flag, stCase.u16Flag);
            EXPECT_EQ(stNoted.s32Chn, 1);
        }
        EXPECT_EQ(SentNumbers(objFirst), Range(1, 2));
    }
}

TEST_F(AudioCacheTest, QueuedFramesAreCopiesAndTheCacheFreesThem)
{
    CNotingSender objSender;
    std::unique_ptr<CAudioCache> pCache(new CAudioCache);
    pCache->Init(&m_objAi, &objSender, nullptr, 0);
    SetDelay("10", "0"); // depth 1
    pCache->UpdateDelay();
    T_TestFrame stFrame(3);
    pCache->PushFrame(&stFrame.stFrm);
    // The same size as before, so the vector keeps its buffer and the frame's data pointer stays
    // valid for the second push.
    stFrame.vecLeft.assign(480, 99); // the caller reuses its buffer
    pCache->PushFrame(&stFrame.stFrm);
    pCache->PushFrame(nullptr);
    // Frames queue up before the thread is started, and the null push adds nothing.
    EXPECT_EQ(pCache->GetQueuedCount(), 2u);
    pCache->Start();
    ASSERT_TRUE(WaitFor([&] { return objSender.Count() >= 1; }));
    // Two queued at depth 1 release one, the older. Samples of 3 rather than 99 prove it was
    // copied at the push.
    EXPECT_EQ(objSender.Noted()[0].vecLeft, std::vector<SInt16>(480, 3));
    pCache.reset(); // joins the thread, frees the frame still queued
    // Destroying the cache does not flush it: the frame still held back is never sent.
    EXPECT_EQ(objSender.Count(), 1u);
}
