// The network audio mixer: the datagram layout, how a stream cuts the
// board's datagrams into blocks, how the output pairs them, and the whole
// mixer against the board stand-in on 128.0.0.1 in a sandboxed host (input
// from a PCM file, the mix on the line output, the sender and a writer).
// This file also runs built with AddressSanitizer (Stop and destruction
// while the board keeps sending).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"

#include "decoder/avstreamwriter.h"
#include "encoder/audiomixer.h"

#include "audiomixoutput.h"
#include "audiomixpacket.h"
#include "audiomixtestutil.h"
#include "frametimewriter.h"
#include "logcapture.h"
#include "mediaai.h"
#include "mediaao.h"
#include "mediaplatform.h"
#include "mixboard.h"
#include "readtasktestutil.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);

std::atomic<int> s_s32MixersGone{0};

class CTestMixer : public CAudioMixer
{
protected:
    ~CTestMixer() override { ++s_s32MixersGone; }
};

std::vector<UInt8> Bytes(std::initializer_list<int> i_lstBytes)
{
    std::vector<UInt8> vecOut;
    for (int s32Byte : i_lstBytes)
        vecOut.push_back(static_cast<UInt8>(s32Byte));
    return vecOut;
}

T_MixChnBlock* Block(UInt32 i_u32Tag, UInt32 i_u32Len, UInt8 i_u8Fill)
{
    T_MixChnBlock* pBlock = new T_MixChnBlock;
    memset(pBlock->au8Data, i_u8Fill, sizeof(pBlock->au8Data));
    pBlock->u32Len = i_u32Len;
    pBlock->u32Tag = i_u32Tag;
    return pBlock;
}
} // namespace

TEST(AudioMixPacket, HeaderLayout)
{
    struct {
        UInt16 u16Seq;
        UInt32 u32Value1, u32Value2;
        std::vector<UInt8> vecHeader;
    } astCases[] = {
        {0, 0, 0, Bytes({0x91, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4E, 0x8F, 0, 1, 0, 0, 0x10, 0})},
        {0x1234, 0xA1B2C3D4, 0x5678, Bytes({0x91, 0x60, 0x12, 0x34, 0,    0,    0, 0, 0,    0,    0,    0,
                                            0xA1, 0xB2, 0xC3, 0xD4, 0x4E, 0x8F, 0, 1, 0x56, 0x78, 0x10, 0})},
        // Only the low 16 bits of the second value fit.
        {0xFFFF, 1, 0x12345678,
         Bytes({0x91, 0x60, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x4E, 0x8F, 0, 1, 0x56, 0x78, 0x10, 0})},
    };
    for (const auto& stCase : astCases) {
        T_AudioMixPacket stPacket;
        memset(&stPacket, 0xEE, sizeof(stPacket));
        stPacket.SetHeader(stCase.u16Seq, stCase.u32Value1, stCase.u32Value2);
        EXPECT_EQ(std::vector<UInt8>(stPacket.au8Header, stPacket.au8Header + 24), stCase.vecHeader)
            << "seq " << stCase.u16Seq;
        EXPECT_EQ(T_AudioMixPacket::Sequence(stPacket.au8Header), stCase.u16Seq);
    }
    EXPECT_EQ(sizeof(T_AudioMixPacket), 408u);
}

// Datagrams of one channel (size, sequence; 0 = header only) and the blocks
// queued after each.
TEST(AudioMixStream, CutsDatagramsIntoBlocks)
{
    struct T_Dg {
        UInt32 u32Len;
        UInt16 u16Seq;
    };
    struct {
        const char* pszName;
        std::vector<T_Dg> vecDatagrams;
        std::vector<UInt32> vecBlocksAfter;
    } astCases[] = {
        {"408 bytes add 384 each", {{408, 0}, {408, 1}, {408, 2}, {408, 3}, {408, 4}, {408, 5}}, {0, 0, 1, 1, 2, 2}},
        {"header only is ignored", {{24, 0}, {408, 0}, {408, 1}, {24, 7}, {408, 2}}, {0, 0, 0, 0, 1}},
        {"25 bytes add one", {{25, 0}, {408, 1}, {408, 2}, {408, 3}}, {0, 0, 0, 1}},
        {"longer ones are cut to 408", {{600, 0}, {1000, 1}, {408, 2}}, {0, 0, 1}},
        // Joined in the middle of a group of five: wait for the next one.
        {"starts at a group", {{408, 3}, {408, 4}, {408, 5}, {408, 6}, {408, 7}}, {0, 0, 0, 0, 1}},
        // The group under way lost a datagram: it gives nothing.
        {"a gap drops the group",
         {{408, 0}, {408, 1}, {408, 3}, {408, 4}, {408, 5}, {408, 6}, {408, 7}},
         {0, 0, 0, 0, 0, 0, 1}},
        {"sequence wraps", {{408, 65535}, {408, 0}, {408, 1}, {408, 2}}, {0, 0, 0, 1}},
    };
    for (const auto& stCase : astCases) {
        CAudioMixOutput* pOutput = new CAudioMixOutput(static_cast<CMixedAudioSink*>(nullptr), 0);
        CFedMixStream* pStream = new CFedMixStream(MIX_CHN_LEFT, pOutput);
        for (size_t i = 0; i < stCase.vecDatagrams.size(); ++i) {
            pStream->Feed(MixDatagram(stCase.vecDatagrams[i].u16Seq, stCase.vecDatagrams[i].u32Len, 1));
            EXPECT_EQ(pOutput->QueuedBlocks(MIX_CHN_LEFT), stCase.vecBlocksAfter[i])
                << stCase.pszName << ", after datagram " << i;
        }
        delete pStream;
        pOutput->Release();
    }
}

TEST(AudioMixStream, TakesDatagramsOnlyFromTheBoard)
{
    CAudioMixOutput* pOutput = new CAudioMixOutput(static_cast<CMixedAudioSink*>(nullptr), 0);
    CFedMixStream* pStream = new CFedMixStream(MIX_CHN_LEFT, pOutput);
    in_addr stOther = {};
    inet_aton("10.0.0.5", &stOther);
    for (UInt16 i = 0; i < 5; ++i)
        pStream->Feed(MixDatagram(i, 408, 1), ntohl(stOther.s_addr));
    EXPECT_EQ(pOutput->QueuedBlocks(MIX_CHN_LEFT), 0u);
    for (UInt16 i = 0; i < 5; ++i)
        pStream->Feed(MixDatagram(i, 408, 1));
    EXPECT_EQ(pOutput->QueuedBlocks(MIX_CHN_LEFT), 2u);
    delete pStream;
    pOutput->Release();
}

// Pushes (channel, tag, length, fill) and the stereo blocks that come out
// (left fill, right fill), with the ERROR for unequal lengths.
TEST(AudioMixOutput, PairsLeftAndRightBlocks)
{
    struct T_Push {
        SInt32 s32Chn;
        UInt32 u32Tag, u32Len;
        UInt8 u8Fill;
    };
    struct {
        const char* pszName;
        std::vector<T_Push> vecPushes;
        std::vector<std::pair<UInt8, UInt8>> vecOut;
        size_t nLengthErrors;
    } astCases[] = {
        {"left waits for right", {{1, 0, 960, 1}, {2, 0, 960, 2}}, {{1, 2}}, 0},
        {"right first", {{2, 4, 960, 2}, {2, 5, 960, 4}, {1, 4, 960, 1}, {1, 5, 960, 3}}, {{1, 2}, {3, 4}}, 0},
        {"unequal lengths drop both", {{1, 0, 960, 1}, {2, 0, 480, 2}, {1, 1, 960, 3}, {2, 1, 960, 4}}, {{3, 4}}, 1},
        {"a left block without partner", {{1, 0, 960, 1}, {1, 1, 960, 3}, {2, 1, 960, 4}}, {{3, 4}}, 0},
        {"a right block without partner", {{2, 6, 960, 2}, {2, 7, 960, 4}, {1, 7, 960, 3}}, {{3, 4}}, 0},
        {"over the tag wrap", {{1, MIX_TAG_RING - 1, 960, 1}, {2, 0, 960, 2}, {1, 0, 960, 3}}, {{3, 2}}, 0},
        {"another channel type is freed", {{3, 0, 960, 9}, {1, 0, 960, 1}, {2, 0, 960, 2}}, {{1, 2}}, 0},
    };
    for (const auto& stCase : astCases) {
        CLogCapture objLog;
        CRecordingSink objSink;
        CAudioMixOutput* pOutput = new CAudioMixOutput(&objSink, 0);
        for (const T_Push& stPush : stCase.vecPushes)
            pOutput->PushChannelBlock(stPush.s32Chn, Block(stPush.u32Tag, stPush.u32Len, stPush.u8Fill));
        std::vector<std::pair<UInt8, UInt8>> vecOut;
        for (const T_MixedFrame& stFrame : objSink.Frames()) {
            ASSERT_EQ(stFrame.vecLeft.size(), 960u) << stCase.pszName;
            vecOut.push_back({stFrame.vecLeft[0], stFrame.vecRight[959]});
            EXPECT_EQ(stFrame.u32SampleRate, 48000u);
        }
        EXPECT_EQ(vecOut, stCase.vecOut) << stCase.pszName;
        EXPECT_EQ(objLog.Count(300, "Get LeftPktLen<960> RightPktLen<480>"), stCase.nLengthErrors) << stCase.pszName;
        pOutput->Release();
    }
}

TEST(AudioMixOutput, PureAudioSenderGetsInterleavedOnlyForExactlyY)
{
    struct {
        const char* pszMode;
        UInt16 u16Flag;
    } astCases[] = {{"y", 1}, {"Y", 0}, {"yes", 0}, {"n", 0}};
    for (const auto& stCase : astCases) {
        snprintf(g_szPureAudioInterMode, sizeof(g_szPureAudioInterMode), "%s", stCase.pszMode);
        CNotingSender objSender, objPure;
        CAudioMixOutput* pOutput = new CAudioMixOutput(nullptr, &objSender, 3, &objPure);
        pOutput->OutputBlock(std::vector<UInt8>(960, 7).data(), std::vector<UInt8>(960, 8).data(), 960);
        ASSERT_EQ(objSender.Count(), 1u);
        ASSERT_EQ(objPure.Count(), 1u);
        EXPECT_EQ(objSender.Noted()[0].u16Flag, 0) << stCase.pszMode;
        EXPECT_EQ(objPure.Noted()[0].u16Flag, stCase.u16Flag) << stCase.pszMode;
        EXPECT_EQ(objPure.Noted()[0].s32Chn, 3);
        EXPECT_EQ(objPure.Noted()[0].vecLeft, std::vector<SInt16>(480, 0x0707));
        pOutput->Release();
    }
    strcpy(g_szPureAudioInterMode, "y");
}

TEST(AudioMixOutput, BlocksOf1500BytesOrMoreAreRefused)
{
    CLogCapture objLog;
    CRecordingSink objSink;
    CAudioMixOutput* pOutput = new CAudioMixOutput(&objSink, 0);
    std::vector<UInt8> vecData(1500, 1);
    pOutput->OutputBlock(vecData.data(), vecData.data(), 1500);
    pOutput->OutputBlock(vecData.data(), vecData.data(), 1499);
    EXPECT_EQ(objLog.Count(300, "Mix Audio Packet get invalid pktlen <1500>."), 1u);
    EXPECT_EQ(objSink.Count(), 1u);
    pOutput->Release();
}

// The board lost one datagram of the left channel: the WARN, the group
// lost on both sides, and every later pair is of one moment again.
TEST(AudioMixStream, LossOnOneChannelKeepsTheChannelsInStep)
{
    CLogCapture objLog;
    CRecordingSink objSink;
    CAudioMixOutput* pOutput = new CAudioMixOutput(&objSink, 0);
    CFedMixStream* pLeft = new CFedMixStream(MIX_CHN_LEFT, pOutput);
    CFedMixStream* pRight = new CFedMixStream(MIX_CHN_RIGHT, pOutput);
    for (UInt16 u16Seq = 0; u16Seq < 20; ++u16Seq) {
        // Each datagram's payload says which one it is.
        UInt8 u8Fill = static_cast<UInt8>(u16Seq + 1);
        if (u16Seq != 7)
            pLeft->Feed(MixDatagram(u16Seq, 408, u8Fill));
        pRight->Feed(MixDatagram(u16Seq, 408, u8Fill));
    }
    std::vector<T_MixedFrame> vecFrames = objSink.Frames();
    EXPECT_EQ(vecFrames.size(), 6u); // 8 blocks, the two of group 5..9 lost
    for (const T_MixedFrame& stFrame : vecFrames)
        EXPECT_EQ(stFrame.vecLeft, stFrame.vecRight);
    EXPECT_EQ(objLog.Count(400, "detect a out of step, clear the list now."), 1u);
    EXPECT_EQ(pOutput->QueuedBlocks(MIX_CHN_LEFT) + pOutput->QueuedBlocks(MIX_CHN_RIGHT), 0u);
    delete pLeft;
    delete pRight;
    pOutput->Release();
}

// The mixer against the board stand-in: what the board hears, and the mix
// that comes back.
class AudioMixerBoardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        strcpy(g_szLineoutAudioDelayMs, "100");
        strcpy(g_szAudioDelayMs, "0");
        strcpy(g_szLipSyncAudioDelayMs, "0");
        s_s32MixersGone = 0;
        // Left: a ramp 0, 2, 4 .. 15998; right: its negative. Any shift
        // between the channels or any lost sample shows.
        // The host's own folder: tests in other hosts use the same name.
        m_strPcm = "/var/tmpfs/audiomix-ramp.pcm";
        FILE* pFile = fopen(m_strPcm.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        for (int i = 0; i < 8000; ++i) {
            SInt16 as16Pair[2] = {static_cast<SInt16>(2 * i), static_cast<SInt16>(-2 * i)};
            fwrite(as16Pair, sizeof(as16Pair), 1, pFile);
        }
        fclose(pFile);
        CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, m_strPcm});
    }
    void TearDown() override
    {
        Media().Reset();
        remove(m_strPcm.c_str());
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static void StartAi(CAI& io_objAi, UInt32 i_u32Samples)
    {
        io_objAi.m_SampleRate = 48000;
        io_objAi.m_BitWidth = 1;
        io_objAi.m_PtNumPerFrm = i_u32Samples;
        ASSERT_TRUE(io_objAi.Start());
    }
    static void StartAo(CAO& io_objAo)
    {
        io_objAo.m_SampleRate = 48000;
        io_objAo.m_BitWidth = 1;
        ASSERT_TRUE(io_objAo.Start());
        ASSERT_EQ(CMediaAo::Instance().StartRecord(io_objAo.m_AoDev, 0), 0);
    }
    // Samples that follow the ramp (step i_s32Step, wrapping at i_s32Top) from
    // their first one on; returns the number of breaks.
    static size_t RampBreaks(const std::vector<SInt16>& i_vecSamples, int i_s32Step, int i_s32Top)
    {
        size_t nBreaks = 0;
        for (size_t i = 1; i < i_vecSamples.size(); ++i) {
            if (i_vecSamples[i] != (i_vecSamples[i - 1] + i_s32Step) % i_s32Top)
                ++nBreaks;
        }
        return nBreaks;
    }
    // A mixer with the input, the first line output and the sender against
    // a board with these options, until 60 frames have been sent and 40
    // played; then stopped.
    void RunMixer(const T_MixBoardOptions& i_stOptions, SInt32 i_s32Chn)
    {
        m_pBoard.reset(new CMixBoard(i_stOptions));
        ASSERT_EQ(m_pBoard->Start(), "");
        ASSERT_NO_FATAL_FAILURE(StartAi(m_objAi, 480));
        ASSERT_NO_FATAL_FAILURE(StartAo(m_objAo));
        CAO* apLineOuts[2] = {&m_objAo, nullptr};
        CTestMixer* pMixer = new CTestMixer;
        ASSERT_EQ(pMixer->Init(&m_objAi, apLineOuts, &m_objSender, i_s32Chn), 0);
        bool bPlayed = WaitFor(
            [&] { return m_objSender.Count() >= 60 && CMediaAo::Instance().Recorded(0, 0).size() >= 2 * 480 * 40; },
            20000);
        // Read while the mixer still reads: once it stops, the input loses
        // every frame.
        m_objNoLoss = NoAudioInputLoss(0);
        pMixer->Stop();
        ASSERT_TRUE(WaitFor([] { return s_s32MixersGone == 1; }));
        ASSERT_TRUE(bPlayed);
    }
    std::string m_strPcm;
    std::unique_ptr<CMixBoard> m_pBoard;
    CAI m_objAi{0};
    CAO m_objAo{0};
    CNotingSender m_objSender;
    // Whether the input lost no frame while the mixer ran.
    ::testing::AssertionResult m_objNoLoss = ::testing::AssertionFailure() << "the mixer did not run";
};

TEST_F(AudioMixerBoardTest, SendsTheInputAndDeliversTheBoardsMix)
{
    CLogCapture objLog;
    ASSERT_NO_FATAL_FAILURE(RunMixer(T_MixBoardOptions(), 2));
    EXPECT_TRUE(objLog.Contains("Init AudioMixer OK"));
    EXPECT_TRUE(m_objNoLoss);
    CMixBoard& objBoard = *m_pBoard;

    // What the board heard: the input, left and right apart, from sequence 0.
    T_MixBoardCounters stCounters = objBoard.Counters();
    EXPECT_EQ(objBoard.FirstSequence(1), 0);
    EXPECT_EQ(objBoard.FirstSequence(2), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stCounters.au64BadHeader[i], 0u);
        EXPECT_EQ(stCounters.au64SeqErrors[i], 0u);
    }
    std::vector<SInt16> vecLeft = objBoard.ReceivedPcm(1);
    std::vector<SInt16> vecRight = objBoard.ReceivedPcm(2);
    ASSERT_GE(vecLeft.size(), 192u * 100);
    ASSERT_EQ(vecLeft.size(), vecRight.size());
    EXPECT_EQ(RampBreaks(vecLeft, 2, 16000), 0u);
    for (size_t i = 0; i < vecLeft.size(); ++i)
        ASSERT_EQ(vecRight[i], -vecLeft[i]) << i;

    // What came back: the board's half level, stereo, in step.
    std::vector<SInt16> vecPlayed = CMediaAo::Instance().Recorded(0, 0);
    for (size_t i = 0; i + 1 < vecPlayed.size(); i += 2)
        ASSERT_EQ(vecPlayed[i + 1], -vecPlayed[i]) << i;
    std::vector<SInt16> vecSentLeft;
    for (const T_Noted& stFrame : m_objSender.Noted()) {
        EXPECT_EQ(stFrame.s32Chn, 2);
        EXPECT_EQ(stFrame.u32Len, 960u);
        vecSentLeft.insert(vecSentLeft.end(), stFrame.vecLeft.begin(), stFrame.vecLeft.end());
    }
    EXPECT_EQ(RampBreaks(vecSentLeft, 1, 8000), 0u);
}

// The mixer falls behind while the machine is loaded (the input holds a
// backlog, or loses frames once the backlog is deeper than the input), and
// catches up once the load ends: the backlog goes, the input loses nothing
// more, and what the board hears from then on is the ramp without a break.
TEST_F(AudioMixerBoardTest, CatchesUpOnceALoadEnds)
{
    if (const char* pszWhy = WhyNoStarvingLoad())
        GTEST_SKIP() << pszWhy;
    m_pBoard.reset(new CMixBoard(T_MixBoardOptions()));
    ASSERT_EQ(m_pBoard->Start(), "");
    ASSERT_NO_FATAL_FAILURE(StartAi(m_objAi, 480));
    ASSERT_NO_FATAL_FAILURE(StartAo(m_objAo));
    CAO* apLineOuts[2] = {&m_objAo, nullptr};
    CTestMixer* pMixer = new CTestMixer;
    ASSERT_EQ(pMixer->Init(&m_objAi, apLineOuts, &m_objSender, 2), 0);
    ASSERT_TRUE(WaitFor([&] { return m_objSender.Count() >= 10; }, 20000));
    bool bBehind = LoadUntilAudioInputIsBehind();
    // The load ends, the machine stays busy: the mixer shares its CPU fairly
    // with two busy threads. Back in step: the backlog is gone; from then on
    // the input loses nothing more and, once what was sent before has
    // arrived (20 frames), the board hears an unbroken ramp for 50 frames.
    CCpuSqueeze objBusy(2, false);
    bool bCaughtUp = WaitFor([] { return AiChannelCount(0, "waiting") <= 2; }, 10000);
    long lLost = AiChannelCount(0, "lost");
    bool bSettled = WaitForAudioFrames(20);
    size_t nHeard = m_pBoard->ReceivedPcm(1).size();
    bool bLater = WaitForAudioFrames(50);
    ::testing::AssertionResult objNoLossLater = NoAudioInputLoss(0, lLost);
    std::vector<SInt16> vecLeft = m_pBoard->ReceivedPcm(1);
    pMixer->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32MixersGone == 1; }));
    EXPECT_TRUE(bBehind);
    EXPECT_TRUE(bCaughtUp) << "waiting " << AiChannelCount(0, "waiting");
    ASSERT_TRUE(bSettled && bLater);
    EXPECT_TRUE(objNoLossLater);
    ASSERT_GT(vecLeft.size(), nHeard + 192 * 20);
    EXPECT_EQ(RampBreaks(std::vector<SInt16>(vecLeft.begin() + static_cast<long>(nHeard), vecLeft.end()), 2, 16000),
              0u);
}

TEST_F(AudioMixerBoardTest, ALossAtTheBoardIsCaughtUp)
{
    T_MixBoardOptions stOptions;
    stOptions.s32DropChannel = 1;
    stOptions.u32DropIndex = 12;
    CLogCapture objLog;
    ASSERT_NO_FATAL_FAILURE(RunMixer(stOptions, 0));
    EXPECT_EQ(objLog.Count(400, "detect a out of step, clear the list now."), 1u);
    std::vector<SInt16> vecPlayed = CMediaAo::Instance().Recorded(0, 0);
    for (size_t i = 0; i + 1 < vecPlayed.size(); i += 2)
        ASSERT_EQ(vecPlayed[i + 1], -vecPlayed[i]) << i;
}

TEST_F(AudioMixerBoardTest, FramesOf1500BytesOrMoreAreNotSent)
{
    CMixBoard objBoard{T_MixBoardOptions()};
    ASSERT_EQ(objBoard.Start(), "");
    CAI objAi(0);
    ASSERT_NO_FATAL_FAILURE(StartAi(objAi, 750));
    CNotingSender objSender;
    CTestMixer* pMixer = new CTestMixer;
    ASSERT_EQ(pMixer->Init(&objAi, nullptr, &objSender, 0), 0);
    ASSERT_TRUE(WaitFor([] { return AiChannelCount(0, "delivered") >= 20; }, 20000));
    pMixer->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32MixersGone == 1; }));
    EXPECT_EQ(objBoard.Counters().au64Datagrams[0], 0u);
    EXPECT_EQ(objBoard.Counters().au64Datagrams[1], 0u);
    objAi.Stop();
}

// Five datagrams per two frames of 960 bytes, and the sequence wraps after
// 65536 datagrams.
TEST_F(AudioMixerBoardTest, StreamSendsWholeDatagramsAndWrapsItsSequence)
{
    CMixBoard objBoard{T_MixBoardOptions()};
    ASSERT_EQ(objBoard.Start(), "");
    CRecordingSink objSink;
    CAudioMixOutput* pOutput = new CAudioMixOutput(&objSink, 0);
    CAudioMixStream* pStream = new CAudioMixStream(MIX_CHN_LEFT, pOutput, "128.0.0.1", 9000, "0.0.0.0", 8000);
    pOutput->Release();
    std::unique_ptr<CAudioMixStream, void (*)(CAudioMixStream*)> pStop(pStream,
                                                                       [](CAudioMixStream* p) { p->StopStream(); });
    ASSERT_EQ(pStream->Open(), 0);
    std::vector<UInt8> vecFrame(960, 0);
    pStream->SendAudioStream(vecFrame.data(), 960, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return objBoard.Counters().au64Datagrams[0] >= 2; }));
    pStream->SendAudioStream(vecFrame.data(), 960, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return objBoard.Counters().au64Datagrams[0] >= 5; }));
    EXPECT_EQ(objBoard.Counters().au64Datagrams[0], 5u);
    // 65532 more in steps the board keeps up with.
    std::vector<UInt8> vecChunk(1920, 0);
    for (UInt64 u64Sent = 5; u64Sent < 65537;) {
        for (int i = 0; i < 30 && u64Sent < 65537; ++i) {
            UInt32 u32Len = 65537 - u64Sent >= 5 ? 1920 : static_cast<UInt32>((65537 - u64Sent) * 384);
            pStream->SendAudioStream(vecChunk.data(), u32Len, 0, 0);
            u64Sent += u32Len / 384;
        }
        if (!WaitFor([&] { return objBoard.Counters().au64Datagrams[0] >= u64Sent; })) {
            ADD_FAILURE() << "board got " << objBoard.Counters().au64Datagrams[0] << " of " << u64Sent;
            break;
        }
    }
    T_MixBoardCounters stCounters = objBoard.Counters();
    EXPECT_EQ(stCounters.au64Datagrams[0], 65537u);
    EXPECT_EQ(stCounters.au64SeqErrors[0], 0u); // ... 65535, 0
    EXPECT_EQ(stCounters.au64BadHeader[0], 0u);
    EXPECT_EQ(objBoard.FirstSequence(1), 0);
}

// The decoders' forms: only the mix, handed to the writer; datagrams from
// the host's own address are not the board's.
TEST_F(AudioMixerBoardTest, WriterFormsTakeOnlyTheBoardsDatagrams)
{
    ASSERT_EQ(CMixBoard::EnsureAddress(), "");
    CDatagramSource objBoard("128.0.0.1");
    CDatagramSource objStranger("10.0.0.5");
    ASSERT_TRUE(objBoard.Bound());
    ASSERT_TRUE(objStranger.Bound());
    for (int s32Form = 0; s32Form < 2; ++s32Form) {
        CRecordingSink objSink;
        CTestMixer* pMixer = new CTestMixer;
        ASSERT_EQ(s32Form == 0 ? pMixer->InitForStreamWriter(&objSink, 0) : pMixer->InitForFrameTimeWriter(&objSink, 0),
                  0);
        for (UInt16 u16Seq = 0; u16Seq < 5; ++u16Seq) {
            objStranger.SendTo(8000, MixDatagram(u16Seq, 408, 0xEE));
            objStranger.SendTo(8001, MixDatagram(u16Seq, 408, 0xEE));
        }
        // 24, 25 (one byte), 600 (cut), 408, 408: 1153 bytes, one block.
        std::vector<std::vector<UInt8>> vecDatagrams = {MixDatagram(9, 24, 0), MixDatagram(0, 25, 0x11),
                                                        MixDatagram(1, 600, 0x22), MixDatagram(2, 408, 0x33),
                                                        MixDatagram(3, 408, 0x44)};
        std::fill(vecDatagrams[2].begin() + 408, vecDatagrams[2].end(), 0x99);
        for (const std::vector<UInt8>& vecDatagram : vecDatagrams) {
            objBoard.SendTo(8000, vecDatagram);
            objBoard.SendTo(8001, vecDatagram);
        }
        ASSERT_TRUE(WaitFor([&] { return objSink.Count() >= 1; }));
        // The rest of the group and one more full group prove the first
        // block was cut at its place.
        for (UInt16 u16Seq = 4; u16Seq < 10; ++u16Seq) {
            objBoard.SendTo(8000, MixDatagram(u16Seq, 408, 0x55));
            objBoard.SendTo(8001, MixDatagram(u16Seq, 408, 0x55));
        }
        ASSERT_TRUE(WaitFor([&] { return objSink.Count() >= 3; }));
        pMixer->Stop();
        ASSERT_TRUE(WaitFor([&] { return s_s32MixersGone == s32Form + 1; }));
        std::vector<T_MixedFrame> vecFrames = objSink.Frames();
        ASSERT_EQ(vecFrames.size(), 3u);
        std::vector<UInt8> vecExpected(1, 0x11);
        vecExpected.resize(1 + 384, 0x22);
        vecExpected.resize(1 + 2 * 384, 0x33);
        vecExpected.resize(960, 0x44);
        EXPECT_EQ(vecFrames[0].vecLeft, vecExpected);
        EXPECT_EQ(vecFrames[0].vecRight, vecExpected);
        EXPECT_EQ(vecFrames[2].vecLeft, std::vector<UInt8>(960, 0x55));
    }
}

// Stop and destruction while the board keeps answering.
TEST_F(AudioMixerBoardTest, StopsCleanlyWhileTheBoardSends)
{
    CMixBoard objBoard{T_MixBoardOptions()};
    ASSERT_EQ(objBoard.Start(), "");
    CAI objAi(0);
    ASSERT_NO_FATAL_FAILURE(StartAi(objAi, 480));
    for (int s32Round = 0; s32Round < 3; ++s32Round) {
        CNotingSender* pSender = new CNotingSender;
        CTestMixer* pMixer = new CTestMixer;
        ASSERT_EQ(pMixer->Init(&objAi, nullptr, pSender, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return pSender->Count() >= 3; }, 20000));
        pMixer->Stop();
        // Nothing reaches the sender once Stop has returned.
        CNotingSender::s_bRetired = true;
        delete pSender;
        ASSERT_TRUE(WaitFor([&] { return s_s32MixersGone == s32Round + 1; }));
        CNotingSender::s_bRetired = false;
    }
    EXPECT_EQ(CNotingSender::s_s32Late, 0);
    objAi.Stop();
}

// The decoders' real writers behind the writer forms: the board's mix
// reaches the stream writer's output, directly and through the frame-time
// writer.
TEST_F(AudioMixerBoardTest, WriterFormsPlayOnTheDecodersOutput)
{
    ASSERT_EQ(CMixBoard::EnsureAddress(), "");
    CDatagramSource objBoard("128.0.0.1");
    ASSERT_TRUE(objBoard.Bound());
    for (int s32Form = 0; s32Form < 2; ++s32Form) {
        SCOPED_TRACE(s32Form);
        Media().Journal().Clear();
        CAO objAo(0);
        objAo.m_PtNumPerFrm = 480;
        ASSERT_NO_FATAL_FAILURE(StartAo(objAo));
        CAO* apAO[2] = {&objAo, nullptr};
        CAVStreamWriter objWriter;
        ASSERT_EQ(objWriter.Init(apAO, nullptr, 0, nullptr, 0, 0), 0);
        CFrameTimeWriter* pTimed = new CFrameTimeWriter(&objWriter, 0);
        CTestMixer* pMixer = new CTestMixer;
        ASSERT_EQ(s32Form == 0 ? pMixer->InitForStreamWriter(&objWriter, 0) : pMixer->InitForFrameTimeWriter(pTimed, 0),
                  0);
        auto fnSendGroups = [&](UInt16 i_u16From, UInt16 i_u16To) {
            for (UInt16 u16Seq = i_u16From; u16Seq < i_u16To; ++u16Seq) {
                std::vector<UInt8> vecLeft = MixDatagram(u16Seq, 408, 0), vecRight = vecLeft;
                for (int i = 0; i < 192; ++i) {
                    SInt16 s16Sample = static_cast<SInt16>(u16Seq * 192 + i);
                    SInt16 s16Negative = static_cast<SInt16>(-s16Sample);
                    memcpy(&vecLeft[24 + 2 * i], &s16Sample, 2);
                    memcpy(&vecRight[24 + 2 * i], &s16Negative, 2);
                }
                objBoard.SendTo(8000, vecLeft);
                objBoard.SendTo(8001, vecRight);
            }
        };
        // The writer restarts the output at the first frame's rate (which
        // ends a recording): record from then on.
        fnSendGroups(0, 5);
        ASSERT_TRUE(WaitFor([] { return !Media().Journal().EntriesStartingWith("AO send").empty(); }));
        ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), 0);
        // Twelve more groups (more than the output's fill level): a ramp,
        // left and its negative right.
        fnSendGroups(5, 65);
        bool bPlayed = WaitFor([] { return CMediaAo::Instance().Recorded(0, 0).size() >= 2 * 480 * 8; });
        pMixer->Stop();
        pTimed->Stop();
        ASSERT_TRUE(WaitFor([&] { return s_s32MixersGone == s32Form + 1; }));
        ASSERT_TRUE(bPlayed);
        std::vector<SInt16> vecPlayed = CMediaAo::Instance().Recorded(0, 0);
        std::vector<SInt16> vecLeft;
        for (size_t i = 0; i + 1 < vecPlayed.size(); i += 2) {
            ASSERT_EQ(vecPlayed[i + 1], -vecPlayed[i]) << i;
            vecLeft.push_back(vecPlayed[i]);
        }
        EXPECT_EQ(RampBreaks(vecLeft, 1, 32768), 0u);
        objAo.Stop();
    }
}
