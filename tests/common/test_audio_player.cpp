// Audio player on a real output of the media stand-in: levels from the
// delay, the fill phase, and the compensation from scripted queue levels.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/ao.h"
#include "mpp/mpp.h"

#include "common/audio_player.h"

#include "logcapture.h"
#include "mediaao.h"
#include "mediaplatform.h"

namespace {
// Fixture for the player tests. Each test starts on a freshly reset platform with outputs 0 and 1
// running and m_objPlayer bound to output 0. Results are read in two ways: from the player's own
// fields, and from the platform's journal of output calls.
class AudioPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1, 0));
        // Two outputs are started because the thread test plays on both; the other tests use only
        // output 0.
        for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev) {
            m_aobjAo[s32Dev].m_AoDev = s32Dev;
            m_aobjAo[s32Dev].m_SampleRate = 48000;
            m_aobjAo[s32Dev].m_BitWidth = 1;
            ASSERT_TRUE(m_aobjAo[s32Dev].Start());
        }
        m_objPlayer.m_pAO = &m_aobjAo[0];
        m_stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        m_stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        m_stFrame.pVirAddr[0] = m_vecLeft.data();
        m_stFrame.pVirAddr[1] = m_vecRight.data();
        // Length of one channel in bytes: 480 samples of 2 bytes. It must match the vectors that
        // pVirAddr points into, and those must not be resized afterwards.
        m_stFrame.u32Len = 960;
        // Cleared last, so that the calls made while starting the outputs are not counted by a
        // test.
        Media().Journal().Clear();
    }
    void TearDown() override { Media().Reset(); }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    // Journal entries that start with one of the given pieces.
    static std::vector<std::string> Calls(const std::vector<std::string>& i_vecPieces)
    {
        // Entries keep the journal's order, so a test can compare sequences. An entry is added
        // once per matching piece; pieces that are prefixes of one another would list it twice.
        std::vector<std::string> vecOut;
        for (const std::string& strEntry : Media().Journal().Entries())
            for (const std::string& strPiece : i_vecPieces)
                if (strEntry.rfind(strPiece, 0) == 0)
                    vecOut.push_back(strEntry);
        return vecOut;
    }
    static size_t Count(const std::string& i_strPiece) { return Calls({i_strPiece}).size(); }

    CAO m_aobjAo[2];
    CAudioPlayer m_objPlayer;
    std::vector<SInt16> m_vecLeft = std::vector<SInt16>(480, 100);
    std::vector<SInt16> m_vecRight = std::vector<SInt16>(480, -100);
    AUDIO_FRAME_S m_stFrame{};
};
} // namespace

TEST_F(AudioPlayerTest, LevelsFollowTheDelayAndTheFrameDuration)
{
    // With 480 points at 48000 Hz a frame lasts 10 ms, so 500 ms x 6/10 = 300 ms gives a target of
    // 30 frames. With 240 points it lasts 5 ms, and 1000 ms gives 200. The band reaches 20 ms to
    // each side: 2 frames in the first case, 4 in the second. The 100 ms minimum holds for the
    // product, as the row with multiplier 0 still gets 10 frames.
    struct {
        const char* pszDelay;
        SInt32 s32Multiplier;
        SInt32 s32Rate;
        UInt32 u32Points;
        SInt32 s32MultiplierAfter;
        UInt32 u32Target, u32Upper, u32Lower;
    } astCases[] = {
        {"0", 0, 48000, 480, 0, 10, 12, 8},      // below 100 ms counts as 100 ms
        {"500", 6, 48000, 480, 6, 30, 32, 28},   // 6 tenths of 500 ms
        {"100", 255, 48000, 480, 10, 10, 12, 8}, // 255 keeps the multiplier
        {"1000", 10, 48000, 240, 10, 200, 204, 196}, {"300", 11, 48000, 480, 10, 30, 32, 28}, // above 10 keeps it too
        {"abc", 10, 48000, 480, 10, 10, 12, 8},      {"500", 10, 0, 480, 10, 0, 0, 0},        // no rate: levels kept
        {"500", 10, 48000, 40, 10, 0, 0, 0}, // frames under 1 ms: levels kept
    };
    for (const auto& stCase : astCases) {
        // A new player for each case, so that "kept" shows as the initial values: levels of 0 and
        // a multiplier of 10.
        CAudioPlayer objPlayer;
        objPlayer.m_pAO = &m_aobjAo[0];
        m_aobjAo[0].m_SampleRate = stCase.s32Rate;
        m_aobjAo[0].m_PtNumPerFrm = stCase.u32Points;
        Media().Journal().Clear();
        objPlayer.SetAudioDelay(stCase.pszDelay, stCase.s32Multiplier);
        SCOPED_TRACE(std::string(stCase.pszDelay) + " x " + std::to_string(stCase.s32Multiplier));
        EXPECT_EQ(objPlayer.m_s32Multiplier, stCase.s32MultiplierAfter);
        EXPECT_EQ(objPlayer.m_u32TargetLevel, stCase.u32Target);
        EXPECT_EQ(objPlayer.m_u32UpperLevel, stCase.u32Upper);
        EXPECT_EQ(objPlayer.m_u32LowerLevel, stCase.u32Lower);
        // The fill phase starts over on an emptied output.
        EXPECT_EQ(objPlayer.m_s32Compensation, static_cast<SInt32>(stCase.u32Target));
        // The output is cleared exactly once in every case, also where the levels are kept.
        EXPECT_EQ(Count("AO clear 0:0"), 1u);
    }
}

TEST_F(AudioPlayerTest, WithoutAnOutputNothingHappens)
{
    // m_pAO is left unset here. The multiplier stays 10 although 6 is passed, so SetAudioDelay
    // must give up before it stores anything.
    CAudioPlayer objPlayer;
    objPlayer.SetAudioDelay("500", 6);
    objPlayer.PlayFrame(&m_stFrame);
    objPlayer.CheckBufferLevel();
    EXPECT_EQ(objPlayer.m_s32Multiplier, 10);
    EXPECT_EQ(objPlayer.m_u32TargetLevel, 0u);
    EXPECT_TRUE(Media().Journal().Entries().empty());
}

TEST_F(AudioPlayerTest, FillPhaseSendsTheTargetPausedThenResumes)
{
    // 255 keeps the initial multiplier of 10 and the delay of 0 is raised to 100 ms, which makes
    // 10 frames of 10 ms.
    m_objPlayer.SetAudioDelay("0", 255);
    ASSERT_EQ(m_objPlayer.m_u32TargetLevel, 10u);
    Media().Journal().Clear();
    for (int i = 0; i < 11; ++i)
        m_objPlayer.PlayFrame(&m_stFrame);
    // SetAudioDelay leaves the compensation at 10. The first frame pauses the output, ten frames
    // are queued while it counts down to 0, and the output resumes before the eleventh is sent.
    std::vector<std::string> vecExpected = {"AO pause 0:0"};
    vecExpected.insert(vecExpected.end(), 10, "AO send 0:0 960");
    vecExpected.push_back("AO resume 0:0");
    vecExpected.push_back("AO send 0:0 960");
    EXPECT_EQ(Calls({"AO pause", "AO resume", "AO send"}), vecExpected);
    EXPECT_EQ(m_objPlayer.m_s32Compensation, 0);
}

TEST_F(AudioPlayerTest, ElevenReadingsOutOfTheBandSetTheCompensation)
{
    // The compensation is the target less the sum of the eleven readings divided by ten. Eleven
    // times 3 gives 33 / 10 = 3, and 10 - 3 = 7; eleven times 20 gives 220 / 10 = 22, and 10 - 22
    // = -12. For the large target 1067 / 10 = 106 would give -6, which a low queue turns into 0.
    // Readings equal to the upper or lower level are still in the band.
    struct {
        const char* pszName;
        const char* pszDelay;
        std::vector<HI_U32> vecBusy;
        SInt32 s32Compensation;
        const char* pszLog; // INFO line expected once, or null for none
    } astCases[] = {
        {"eleven low", "100", std::vector<HI_U32>(11, 3), 7,
         "@@@@@@@ audio underflow 10 times, need compensate <7> times --["},
        {"ten low", "100", std::vector<HI_U32>(10, 3), 0, nullptr},
        {"eleven high", "100", std::vector<HI_U32>(11, 20), -12,
         "@@@@@@@ audio overflow 10 times, need compensate <12> times --["},
        {"on the band's edges", "100", {8, 12, 8, 12, 8, 12, 8, 12, 8, 12, 8, 12}, 0, nullptr},
        {"in-band reading restarts the count", "100", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 10, 3}, 0, nullptr},
        {"in-band reading clears a pending compensation",
         "100",
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 10},
         0,
         "audio underflow"},
        {"high reading restarts the low count",
         "100",
         {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
         -12,
         "audio overflow"},
        // Target 100, lower 98: eleven readings of 97 over ten exceed the
        // target; a low queue is not drained further.
        {"low against a large target", "1000", std::vector<HI_U32>(11, 97), 0, "audio underflow"},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszName);
        m_objPlayer.SetAudioDelay(stCase.pszDelay, 10);
        m_objPlayer.m_s32Compensation = 0; // past the fill phase
        // One scripted level for each CheckBufferLevel call below, so no level is left over for
        // the next case.
        ASSERT_EQ(CMediaAo::Instance().ScriptBusy(0, 0, stCase.vecBusy), HI_SUCCESS);
        CLogCapture objLog;
        for (size_t i = 0; i < stCase.vecBusy.size(); ++i)
            m_objPlayer.CheckBufferLevel();
        EXPECT_EQ(m_objPlayer.m_s32Compensation, stCase.s32Compensation);
        // Counts underflow and overflow lines together, so a case fails if it also logs the
        // opposite kind.
        EXPECT_EQ(objLog.Count(600, "@@@@@@@ audio"), stCase.pszLog ? 1u : 0u);
        if (stCase.pszLog) {
            EXPECT_EQ(objLog.Count(600, stCase.pszLog), 1u);
        }
    }
}

TEST_F(AudioPlayerTest, NegativeCompensationDropsThatManyFrames)
{
    m_objPlayer.SetAudioDelay("100", 10);
    m_objPlayer.m_s32Compensation = 0;
    // Eleven readings of 20 against a target of 10 leave -12, as in the table of the test above.
    ASSERT_EQ(CMediaAo::Instance().ScriptBusy(0, 0, std::vector<HI_U32>(11, 20)), HI_SUCCESS);
    for (int i = 0; i < 11; ++i)
        m_objPlayer.CheckBufferLevel();
    ASSERT_EQ(m_objPlayer.m_s32Compensation, -12);
    Media().Journal().Clear();
    // Each dropped frame brings the compensation one step nearer to 0, so the thirteenth frame is
    // the first to reach the output.
    for (int i = 0; i < 12; ++i)
        m_objPlayer.PlayFrame(&m_stFrame);
    EXPECT_EQ(Count("AO send"), 0u);
    m_objPlayer.PlayFrame(&m_stFrame);
    EXPECT_EQ(Count("AO send 0:0"), 1u);
}

// Readings come every tenth frame sent at compensation 0, counted over all
// players of the process: two threads playing at once lose no count.
TEST_F(AudioPlayerTest, ReadingsCountFramesOfAllPlayers)
{
    CAudioPlayer objSecond;
    objSecond.m_pAO = &m_aobjAo[1];
    CAudioPlayer* apPlayers[2] = {&m_objPlayer, &objSecond};
    // Both players must be at compensation 0, since frames of the fill phase are not counted. A
    // script of 200 levels is enough however the 100 readings are split between the two outputs.
    for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev) {
        apPlayers[s32Dev]->SetAudioDelay("100", 10);
        apPlayers[s32Dev]->m_s32Compensation = 0;
        // In the band, so the compensation stays 0 throughout.
        ASSERT_EQ(CMediaAo::Instance().ScriptBusy(s32Dev, 0, std::vector<HI_U32>(200, 10)), HI_SUCCESS);
    }
    Media().Journal().Clear();
    const int FRAMES = 500;
    std::vector<std::thread> vecThreads;
    for (CAudioPlayer* pPlayer : apPlayers)
        vecThreads.emplace_back([this, pPlayer] {
            // Each thread passes its own copy of the frame header; both copies still point to the
            // fixture's sample buffers.
            AUDIO_FRAME_S stFrame = m_stFrame;
            for (int i = 0; i < FRAMES; ++i)
                pPlayer->PlayFrame(&stFrame);
        });
    for (std::thread& objThread : vecThreads)
        objThread.join();
    // The count may start anywhere, as earlier tests have advanced it: any 1000 frames in a row
    // contain exactly 100 tenth ones. A lost increment would show as a missing query.
    EXPECT_EQ(Count("AO query"), 2u * FRAMES / 10);
    EXPECT_EQ(Count("AO send"), 2u * FRAMES);
}

// Checks the scripting that the player tests rely on. It does not use the fixture, so it resets
// and initialises the platform itself.
TEST(AudioOutputScript, ScriptedLevelsComeInTurnThenTheRealOne)
{
    CMediaPlatform::Instance().Reset();
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1, 0));
    CAO objAo(2);
    objAo.m_SampleRate = 48000;
    objAo.m_BitWidth = 1;
    // The free number is what remains of these 5 frames: 3 busy leave 2 free, while 20 busy give 0
    // rather than wrapping below zero.
    objAo.m_FrmNum = 5;
    ASSERT_TRUE(objAo.Start());
    ASSERT_EQ(CMediaAo::Instance().ScriptBusy(2, 0, {3, 20}), HI_SUCCESS);
    AO_CHN_STATE_S stState{};
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnBusyNum, 3u);
    EXPECT_EQ(stState.u32ChnFreeNum, 2u);
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnBusyNum, 20u);
    EXPECT_EQ(stState.u32ChnFreeNum, 0u);
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnBusyNum, 0u); // nothing queued
    EXPECT_EQ(stState.u32ChnFreeNum, 5u);
    // AIO_MAX_DEV_NUM is one past the last device number, so the script must be refused.
    EXPECT_NE(CMediaAo::Instance().ScriptBusy(AIO_MAX_DEV_NUM, 0, {1}), HI_SUCCESS);
    // A reset of the platform drops a pending script.
    ASSERT_EQ(CMediaAo::Instance().ScriptBusy(2, 0, {7}), HI_SUCCESS);
    // The level 7 is still unread at this point. The reset also undoes the initialisation and the
    // start, so both are repeated before the query, which must then report the real, empty queue.
    CMediaPlatform::Instance().Reset();
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1, 0));
    ASSERT_TRUE(objAo.Start());
    ASSERT_EQ(objAo.QueryChnStat(&stState), HI_SUCCESS);
    EXPECT_EQ(stState.u32ChnBusyNum, 0u);
    CMediaPlatform::Instance().Reset();
}
