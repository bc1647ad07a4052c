// Runs inside a sandboxed host: the raw video and audio receivers fed with
// crafted datagrams of both layouts, into a real stream writer whose decoder
// channel captures what it is sent, with two started outputs and one audio
// output that records what it plays. Switch requests go to the request
// group of this host only; the audio-mix board is the stand-in on
// 128.0.0.1. Every datagram lives in a buffer of exactly its size, so the
// AddressSanitizer gate's run (with UBSan) sees any read past its end.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "mpp/vo.h"

#include "common/speiframereq.h"
#include "common/statistics.h"

#include "decoder/avstreamwriter.h"
#include "decoder/streamwriterhooks.h"
#include "decoder/switchoptlist.h"

#include "baseruntime.h"
#include "mediaao.h"
#include "mixboard.h"
#include "rawaudiostreamreceiver.h"
#include "rawdatagrams.h"
#include "rawvediostreamreceiver.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {

class CRawEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(2, 1); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CRawEnv);

typedef std::vector<UInt8> Bytes;

const SInt64 kAhead = 10000;

// Feeds a copy of the datagram in a buffer of exactly its size.
void Feed(CStreamDataHandler& io_objHandler, const Bytes& i_vec)
{
    std::unique_ptr<UInt8[]> pCopy(new UInt8[i_vec.size() + (i_vec.empty() ? 1 : 0)]);
    std::copy(i_vec.begin(), i_vec.end(), pCopy.get());
    io_objHandler.InputData(pCopy.get(), static_cast<UInt32>(i_vec.size()));
}

Bytes Pattern(size_t i_n, UInt8 i_u8Seed)
{
    Bytes vec(i_n);
    for (size_t i = 0; i < i_n; ++i)
        vec[i] = static_cast<UInt8>(i * 13 + i_u8Seed);
    return vec;
}

// Every frame the writer takes at a new size is noted here with all its
// fields (a display owner is set, so the writer resets the display first).
struct T_SeenFrame {
    UInt64 u64PTS;
    UInt8 u8FrameType;
    UInt16 u16Width, u16Height;
    UInt8 u8FrameRate;
    Bytes vecData;
};

class CNotingHooks : public CStreamWriterHooks
{
public:
    void ResetDisplay(CAVStreamWriter& io_objWriter, const T_VideoFrm& i_stFrm) override
    {
        const UInt8* pu8Data = i_stFrm.pstStream->pu8Addr;
        m_vecFrames.push_back(T_SeenFrame{i_stFrm.u64PTS, i_stFrm.u8FrameType, i_stFrm.u16Width, i_stFrm.u16Height,
                                          i_stFrm.u8FrameRate, Bytes(pu8Data, pu8Data + i_stFrm.pstStream->u32Len)});
        CStreamWriterHooks::ResetDisplay(io_objWriter, i_stFrm);
    }
    std::vector<T_SeenFrame> m_vecFrames; // the test's thread only
};

class RawReceiverTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        SetSetting(g_szEnableFrmCtrl, "n"); // every frame reaches the decoder channel
        SetSetting(g_szChangeRxTimeout, "500");
        g_eTXDeviceType = TX_DEVICE_CORVAN;
        ASSERT_TRUE(CVO::StartDev(9, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        ASSERT_TRUE(CVO::StartDev(10, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        m_objOn9.m_stRect = RECT_S{0, 0, 960, 540};
        m_objOn10.m_stRect = RECT_S{0, 0, 960, 540};
        ASSERT_TRUE(m_objOn9.Start());
        ASSERT_TRUE(m_objOn10.Start());
        CAVStreamWriter::SetHooks(&m_objHooks);
        CAO* apAO[2] = {&m_objAo, nullptr};
        m_objWriter.Init(apAO, &m_objVdec, 0, &m_objOwner, 0, 0);
        m_objVideo.SetStreamWriter(&m_objWriter, m_apVO);
        m_objAudio.SetStreamWriter(&m_objWriter, m_apVO);
        m_u32LostBefore = CStatistics::GetPacketLost();
        Media().Journal().Clear();
    }
    void TearDown() override
    {
        {
            CMutexGuard objGuard(&g_objSwitchOptMutex);
            g_objSwitchOptList.clear();
        }
        CAVStreamWriter::SetHooks(nullptr);
        m_objOn10.Stop();
        m_objOn9.Stop();
        WriterTest::TearDown();
    }
    UInt32 Lost() const { return CStatistics::GetPacketLost() - m_u32LostBefore; }
    // What the decoder channel was sent, as (PTS, bytes).
    static std::vector<std::pair<UInt64, Bytes>> Sent()
    {
        std::vector<std::pair<UInt64, Bytes>> vec;
        for (const T_VdecChunk& stChunk : CMediaVdec::Instance().Captured(0))
            vec.emplace_back(stChunk.u64Pts, stChunk.vecData);
        return vec;
    }
    static std::string Rates()
    {
        std::string str;
        for (const std::string& strEntry : Media().Journal().EntriesStartingWith("VO chn rate"))
            str += strEntry + "|";
        return str;
    }
    static void QueueSwitches(const std::vector<UInt32>& i_vecSeqs, SInt64 i_s64AgeMs = 0)
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        for (UInt32 u32Seq : i_vecSeqs)
            g_objSwitchOptList.push_back(T_SwitchOpt{1, 0, u32Seq, static_cast<UInt64>(GetMonotonicMs() - i_s64AgeMs)});
    }
    static void AgePendingSwitch(SInt64 i_s64Ms)
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        for (T_SwitchOpt& stOpt : g_objSwitchOptList)
            stOpt.u64QueueTimeMs -= static_cast<UInt64>(i_s64Ms);
    }
    static size_t PendingSwitches()
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        return g_objSwitchOptList.size();
    }

    CVO m_objOn9{9, 1};
    CVO m_objOn10{10, 2};
    CVO* m_apVO[2] = {&m_objOn9, &m_objOn10};
    CNotingHooks m_objHooks;
    CAVStreamWriter m_objWriter;
    CRawVedioStreamReceiver m_objVideo;
    CRawAudioStreamReceiver m_objAudio;
    UInt32 m_u32LostBefore = 0;
};

// ---- Sequences ----------------------------------------------------------

enum E_Layout { VIDEO_INFO, VIDEO_RAW, AUDIO_INFO, AUDIO_RAW };

Bytes Packet(E_Layout i_eLayout, UInt16 i_u16Seq)
{
    switch (i_eLayout) {
    case VIDEO_INFO: return T_RawVideoDgram().Seq(i_u16Seq).Payload(Pattern(8, 1)).FrameInfo();
    case VIDEO_RAW: return T_RawVideoDgram().Seq(i_u16Seq).Payload(Pattern(8, 1)).Raw();
    case AUDIO_INFO: return T_RawAudioDgram().Seq(i_u16Seq).Payload(Pattern(16, 1)).FrameInfo();
    case AUDIO_RAW: return T_RawAudioDgram().Seq(i_u16Seq).Payload(Pattern(16, 1)).Raw(1);
    }
    return Bytes();
}

TEST_F(RawReceiverTest, SequenceGapsAreLoggedAndCountedInAllFourLayouts)
{
    struct {
        std::vector<UInt16> vecSeqs;
        std::vector<std::pair<UInt32, UInt32>> vecLogged; // from, to
        UInt32 u32Lost;
    } astCases[] = {
        {{7, 8, 10}, {{0, 7}, {8, 10}}, 2},
        {{1, 2, 3}, {}, 0},
        {{0, 5}, {{0, 0}, {0, 5}}, 0},
        {{65535, 0, 1}, {{0, 65535}}, 0},
        {{65529, 65530, 3}, {{0, 65529}, {65530, 3}}, 9},
        {{9, 10, 5}, {{0, 9}, {10, 5}}, 65531},
        {{9, 10, 0}, {{0, 9}, {10, 0}}, 0},
    };
    for (E_Layout eLayout : {VIDEO_INFO, VIDEO_RAW, AUDIO_INFO, AUDIO_RAW}) {
        const bool bVideo = eLayout == VIDEO_INFO || eLayout == VIDEO_RAW;
        for (const auto& stCase : astCases) {
            SCOPED_TRACE(std::to_string(eLayout) + " from " + std::to_string(stCase.vecSeqs.front()));
            CRawVedioStreamReceiver objVideo;
            CRawAudioStreamReceiver objAudio;
            CStreamDataHandler& objHandler = bVideo ? static_cast<CStreamDataHandler&>(objVideo) : objAudio;
            const UInt32 u32Before = CStatistics::GetPacketLost();
            Log().Clear();
            for (UInt16 u16Seq : stCase.vecSeqs)
                Feed(objHandler, Packet(eLayout, u16Seq));
            std::vector<std::string> vecWant, vecGot;
            for (const auto& stPair : stCase.vecLogged)
                vecWant.push_back(std::string(bVideo ? "video" : "audio") + " packet lost from <" +
                                  std::to_string(stPair.first) + "> to <" + std::to_string(stPair.second) + ">. --[");
            for (const CLogCapture::Line& stLine : Log().Lines())
                if (stLine.strText.find("packet lost") != std::string::npos) {
                    EXPECT_EQ(stLine.s32Priority, 400);
                    vecGot.push_back(stLine.strText.substr(0, stLine.strText.find("--[") + 3));
                }
            EXPECT_EQ(vecGot, vecWant);
            EXPECT_EQ(CStatistics::GetPacketLost() - u32Before, stCase.u32Lost);
            EXPECT_EQ(bVideo ? objVideo.m_u16LastVideoSeq : objAudio.m_u16LastAudioSeq, stCase.vecSeqs.back());
        }
    }
}

// ---- Frame assembly ---------------------------------------------------------

TEST_F(RawReceiverTest, PacketsMakeOneFrameWithTheFirstPacketsFields)
{
    const Bytes vecA = Pattern(1400, 1), vecB = Pattern(1400, 2), vecC = Pattern(300, 3);
    // Later packets carry other fields; only the first packet's count. A
    // packet lost in between (sequence 3) leaves the frame going.
    Feed(m_objVideo,
         T_RawVideoDgram().Seq(1).Type(5).Last(0).Size(1280, 720).PTS(40000).Rate(25).Payload(vecA).FrameInfo());
    Feed(m_objVideo, T_RawVideoDgram().Seq(2).Type(1).Last(0).Size(640, 480).PTS(1).Rate(50).Payload(vecB).FrameInfo());
    EXPECT_TRUE(Sent().empty());
    Feed(m_objVideo, T_RawVideoDgram().Seq(4).Type(1).Last(1).Size(640, 480).PTS(2).Rate(50).Payload(vecC).FrameInfo());
    Bytes vecWant = vecA;
    vecWant.insert(vecWant.end(), vecB.begin(), vecB.end());
    vecWant.insert(vecWant.end(), vecC.begin(), vecC.end());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].first, 40000u);
    EXPECT_EQ(Sent()[0].second, vecWant);
    ASSERT_EQ(m_objHooks.m_vecFrames.size(), 1u);
    const T_SeenFrame& st = m_objHooks.m_vecFrames[0];
    EXPECT_EQ(st.u64PTS, 40000u);
    EXPECT_EQ(st.u8FrameType, VIDEO_FRM_TYPE_I);
    EXPECT_EQ(st.u16Width, 1280);
    EXPECT_EQ(st.u16Height, 720);
    EXPECT_EQ(st.u8FrameRate, 25);
    EXPECT_EQ(st.vecData, vecWant);
    EXPECT_EQ(Lost(), 2u);
    // The frame was emptied: the next packet starts a new one.
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 0u);
    EXPECT_EQ(m_objVideo.m_u32FrameType, 6u);

    // The old layout: type 1 without PTS, type 2 with; the rate is 60.
    Feed(m_objVideo, T_RawVideoDgram().Seq(5).Type(5).Last(0).Size(720, 576).PTS(777).Payload(vecA).Raw(1));
    Feed(m_objVideo, T_RawVideoDgram().Seq(6).Type(1).Last(1).Size(1, 1).PTS(888).Payload(vecC).Raw(2));
    ASSERT_EQ(m_objHooks.m_vecFrames.size(), 2u);
    EXPECT_EQ(m_objHooks.m_vecFrames[1].u64PTS, 0u);
    EXPECT_EQ(m_objHooks.m_vecFrames[1].u16Width, 720);
    EXPECT_EQ(m_objHooks.m_vecFrames[1].u8FrameRate, 60);
    Bytes vecWant2 = vecA;
    vecWant2.insert(vecWant2.end(), vecC.begin(), vecC.end());
    EXPECT_EQ(m_objHooks.m_vecFrames[1].vecData, vecWant2);
    // A datagram with neither header is payload as it is.
    Feed(m_objVideo, Pattern(100, 9));
    Feed(m_objVideo, T_RawVideoDgram().Seq(7).Last(1).Size(1, 2).Payload(vecC).Raw(2));
    ASSERT_EQ(Sent().size(), 3u);
    Bytes vecWant3 = Pattern(100, 9);
    vecWant3.insert(vecWant3.end(), vecC.begin(), vecC.end());
    EXPECT_EQ(Sent()[2].second, vecWant3);
}

TEST_F(RawReceiverTest, DataTypeGivesTheFrameType)
{
    struct {
        UInt8 u8DataType;
        UInt8 u8FrameType;
    } astCases[] = {{5, 1}, {1, 3}, {6, 4}, {7, 4}, {8, 4}, {2, 6}, {0, 6}, {9, 6}, {15, 6}};
    UInt16 u16Seq = 1, u16Width = 100;
    for (const auto& stCase : astCases) {
        // A new size per frame, so each one is noted.
        Feed(m_objVideo, T_RawVideoDgram()
                             .Seq(u16Seq++)
                             .Type(stCase.u8DataType)
                             .Size(++u16Width, 64)
                             .Payload(Pattern(10, stCase.u8DataType))
                             .FrameInfo());
        ASSERT_FALSE(m_objHooks.m_vecFrames.empty());
        EXPECT_EQ(m_objHooks.m_vecFrames.back().u8FrameType, stCase.u8FrameType) << int(stCase.u8DataType);
        EXPECT_EQ(m_objHooks.m_vecFrames.back().u16Width, u16Width);
    }
    EXPECT_EQ(m_objHooks.m_vecFrames.size(), sizeof(astCases) / sizeof(astCases[0]));
}

TEST_F(RawReceiverTest, FrameRateOfTheHeaderOnceAndSixtyForTheOldLayout)
{
    for (UInt16 u16Seq = 1; u16Seq <= 4; ++u16Seq)
        Feed(m_objVideo, T_RawVideoDgram().Seq(u16Seq).Rate(25).Payload(Pattern(4, 0)).FrameInfo());
    // Rate 0 in a header is no rate.
    Feed(m_objVideo, T_RawVideoDgram().Seq(5).Rate(0).Payload(Pattern(4, 0)).FrameInfo());
    EXPECT_EQ(Rates(), "VO chn rate 9:1 25|VO chn rate 10:2 25|");
    Media().Journal().Clear();
    Feed(m_objVideo, T_RawVideoDgram().Seq(6).Payload(Pattern(4, 0)).Raw());
    Feed(m_objVideo, T_RawVideoDgram().Seq(7).Payload(Pattern(4, 0)).Raw(1));
    EXPECT_EQ(Rates(), "VO chn rate 9:1 60|VO chn rate 10:2 60|");
}

TEST_F(RawReceiverTest, ClearVoNoticeClearsBothOutputsOncePerSequence)
{
    struct {
        UInt8 u8Mark, u8Seq;
        size_t nClears; // per output, so far
    } astSteps[] = {{0xFF, 3, 1}, {0xFF, 3, 1}, {0xFF, 3, 1}, {0x00, 4, 1},
                    {0xFE, 4, 1}, {0xFF, 4, 2}, {0xFF, 4, 2}, {0xFF, 3, 3}};
    UInt16 u16Seq = 1;
    for (const auto& stStep : astSteps) {
        Feed(m_objVideo,
             T_RawVideoDgram().Seq(u16Seq++).ClearVo(stStep.u8Mark, stStep.u8Seq).Payload(Pattern(4, 0)).FrameInfo());
        EXPECT_EQ(Count("VO clear 9:1"), stStep.nClears) << u16Seq;
        EXPECT_EQ(Count("VO clear 10:2"), stStep.nClears) << u16Seq;
    }
    EXPECT_EQ(Log().Count(600, "got a clear vo buffer notify for raw stream now."), 3u);
    EXPECT_EQ(Log().Count(600, "clear vo buffer for raw stream now."), 6u);
    // The old layout carries the notice too; one output only.
    CRawVedioStreamReceiver objOne;
    CVO* apOnlySecond[2] = {nullptr, &m_objOn10};
    objOne.SetStreamWriter(&m_objWriter, apOnlySecond);
    Media().Journal().Clear();
    Feed(objOne, T_RawVideoDgram().Seq(1).ClearVo(0xFF, 3).Payload(Pattern(4, 0)).Raw());
    EXPECT_EQ(Count("VO clear"), 1u);
    EXPECT_EQ(Count("VO clear 10:2"), 1u);
}

// ---- Switch wait ------------------------------------------------------------

TEST_F(RawReceiverTest, PendingSwitchDropsUntilTheWaitEndsThenAssembles)
{
    // A frame under way when the switch comes is given up. The switch is
    // queued ahead of the clock, so that a stalled machine cannot end the
    // wait early; aging it makes 500 ms pass.
    Feed(m_objVideo, T_RawVideoDgram().Seq(1).Last(0).Payload(Pattern(50, 1)).FrameInfo());
    QueueSwitches({21}, -kAhead);
    for (UInt16 u16Seq = 2; u16Seq <= 4; ++u16Seq)
        Feed(m_objVideo, T_RawVideoDgram().Seq(u16Seq).Last(u16Seq == 4).Payload(Pattern(50, 2)).FrameInfo());
    // The old layout never carries the mark: it waits the full time as well.
    Feed(m_objVideo, T_RawVideoDgram().Seq(5).Payload(Pattern(50, 3)).Raw());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 0u);
    EXPECT_EQ(PendingSwitches(), 1u);
    EXPECT_EQ(Log().Count("receive spe I fps"), 0u);

    // 500 ms after queueing, the next packet ends the wait and is taken.
    AgePendingSwitch(kAhead + 500);
    Feed(m_objVideo, T_RawVideoDgram().Seq(7).PTS(66).Payload(Pattern(50, 4)).FrameInfo());
    EXPECT_EQ(PendingSwitches(), 0u);
    EXPECT_EQ(Log().Count(600, "receive spe I fps 7 --["), 1u);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].first, 66u);
    EXPECT_EQ(Sent()[0].second, Pattern(50, 4));
}

TEST_F(RawReceiverTest, MarkedPacketEndsTheWaitAtOnceAndOnlyTheNewestSwitchIsAskedFor)
{
    CUdpTap objTap(SPE_IFRAME_REQ_GROUP, SPE_IFRAME_REQ_PORT);
    ASSERT_TRUE(objTap.Ok());
    QueueSwitches({31, 32}, -kAhead);
    Feed(m_objVideo, T_RawVideoDgram().Seq(1).Payload(Pattern(20, 1)).FrameInfo());
    EXPECT_EQ(PendingSwitches(), 1u);
    ASSERT_TRUE(objTap.WaitForCount(1));
    Feed(m_objVideo, T_RawVideoDgram().Seq(2).Special(0xFF).Type(7).PTS(5).Payload(Pattern(20, 2)).FrameInfo());
    EXPECT_EQ(PendingSwitches(), 0u);
    EXPECT_EQ(Log().Count(600, "receive spe I fps 2 --["), 1u);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].second, Pattern(20, 2));
    // One request, for the newer switch (its sequence at bytes 28-31).
    EXPECT_TRUE(WaitFor([&] { return Log().Count("Send Multicast to tx kKillEvent") >= 1; }));
    std::vector<CUdpTap::T_Datagram> vecReq = objTap.Datagrams();
    ASSERT_EQ(vecReq.size(), 1u);
    ASSERT_GE(vecReq[0].vecPayload.size(), 32u);
    EXPECT_EQ(vecReq[0].vecPayload[31], 32);
}

// An invalid entry in the switch list: the datagram that finds it is
// dropped and the frame under way given up with it, as during a switch's
// wait; the next packets make a frame of their own.
TEST_F(RawReceiverTest, InvalidSwitchEntryDropsTheFrameUnderWay)
{
    Feed(m_objVideo, T_RawVideoDgram().Seq(1).Last(0).PTS(11).Payload(Pattern(50, 1)).FrameInfo());
    ASSERT_EQ(m_objVideo.m_objFrameBuf.u32Length, 50u);
    {
        // Its request counted as sent: no request task is started for it.
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(T_SwitchOpt{0, 1, 41, static_cast<UInt64>(GetMonotonicMs())});
    }
    Feed(m_objVideo, T_RawVideoDgram().Seq(2).Last(0).PTS(22).Payload(Pattern(50, 2)).FrameInfo());
    EXPECT_EQ(Log().Count(300, "######bSwitchOpt is not true"), 1u);
    EXPECT_EQ(PendingSwitches(), 0u);
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 0u);
    Feed(m_objVideo, T_RawVideoDgram().Seq(3).Last(1).PTS(33).Payload(Pattern(50, 3)).FrameInfo());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].first, 33u);
    EXPECT_EQ(Sent()[0].second, Pattern(50, 3));
}

// ---- Audio ------------------------------------------------------------------

// Interleaved 16-bit pairs (left, right) as bytes, big- or little-endian.
Bytes Interleaved(const std::vector<SInt16>& i_vecLeft, const std::vector<SInt16>& i_vecRight, bool i_bBig)
{
    Bytes vec;
    for (size_t i = 0; i < i_vecLeft.size(); ++i)
        for (SInt16 s : {i_vecLeft[i], i_vecRight[i]}) {
            const UInt8 u8Hi = static_cast<UInt8>(static_cast<UInt16>(s) >> 8), u8Lo = static_cast<UInt8>(s);
            vec.push_back(i_bBig ? u8Hi : u8Lo);
            vec.push_back(i_bBig ? u8Lo : u8Hi);
        }
    return vec;
}

Bytes Planar(const std::vector<SInt16>& i_vecLeft, const std::vector<SInt16>& i_vecRight, bool i_bBig)
{
    Bytes vec;
    for (const std::vector<SInt16>* pvec : {&i_vecLeft, &i_vecRight})
        for (SInt16 s : *pvec) {
            const UInt8 u8Hi = static_cast<UInt8>(static_cast<UInt16>(s) >> 8), u8Lo = static_cast<UInt8>(s);
            vec.push_back(i_bBig ? u8Hi : u8Lo);
            vec.push_back(i_bBig ? u8Lo : u8Hi);
        }
    return vec;
}

TEST_F(RawReceiverTest, AudioLayoutsBecomeTwoPlanesAtTheirRate)
{
    // 480 samples per channel: one output frame per packet.
    std::vector<SInt16> vecLeft(480), vecRight(480);
    for (size_t i = 0; i < 480; ++i) {
        vecLeft[i] = static_cast<SInt16>(0x0102 + 3 * i);
        vecRight[i] = static_cast<SInt16>(-1000 - static_cast<int>(i));
    }
    struct {
        const char* pszName;
        Bytes vecDatagram;
        UInt32 u32Rate;
        const char* pszError; // logged at error priority
    } astCases[] = {
        {"info interleaved big-endian 44100",
         T_RawAudioDgram().Flags(0xE1).RateCode(1).Payload(Interleaved(vecLeft, vecRight, true)).FrameInfo(), 44100,
         ""},
        {"info interleaved host order 32000",
         T_RawAudioDgram().Flags(0x20).RateCode(0).Payload(Interleaved(vecLeft, vecRight, false)).FrameInfo(), 32000,
         ""},
        {"info planar big-endian 48000",
         T_RawAudioDgram().Flags(0x40).RateCode(2).Payload(Planar(vecLeft, vecRight, true)).FrameInfo(), 48000, ""},
        {"info unknown rate code",
         T_RawAudioDgram().Flags(0).RateCode(7).Payload(Planar(vecLeft, vecRight, false)).FrameInfo(), 48000,
         "decode audio packet, sample rate<7> err, set 480000 --["},
        {"old layout type 1", T_RawAudioDgram().Rate(44100).Payload(Planar(vecLeft, vecRight, false)).Raw(1), 44100,
         ""},
        {"old layout type 2", T_RawAudioDgram().Rate(32000).PTS(9).Payload(Planar(vecLeft, vecRight, false)).Raw(2),
         32000, ""},
        {"bare 00 00 BB 80", T_RawAudioDgram().Rate(48000).Payload(Planar(vecLeft, vecRight, false)).Bare(), 48000, ""},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszName);
        CAVStreamWriter objWriter;
        CAO* apAO[2] = {&m_objAo, nullptr};
        objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
        CRawAudioStreamReceiver objAudio;
        objAudio.SetStreamWriter(&objWriter, nullptr);
        Log().Clear();
        // The first frame sets the output's rate (and is not played).
        Feed(objAudio, stCase.vecDatagram);
        EXPECT_EQ(m_objAo.m_SampleRate, static_cast<SInt32>(stCase.u32Rate));
        if (*stCase.pszError != '\0')
            EXPECT_EQ(Log().Count(300, stCase.pszError), 1u);
        else
            EXPECT_EQ(Log().Count(300, "decode audio packet"), 0u);
        ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);
        // The player fills the output for ten frames before it plays.
        for (int i = 0; i < 12; ++i)
            Feed(objAudio, stCase.vecDatagram);
        std::vector<HI_S16> vecPlayed;
        EXPECT_TRUE(WaitFor([&] {
            vecPlayed = CMediaAo::Instance().Recorded(0, 0);
            return vecPlayed.size() >= 2 * 480;
        }));
        ASSERT_GE(vecPlayed.size(), 2 * 480u);
        for (size_t i = 0; i < 480; ++i) {
            ASSERT_EQ(vecPlayed[2 * i], vecLeft[i]) << i;
            ASSERT_EQ(vecPlayed[2 * i + 1], vecRight[i]) << i;
        }
    }
}

TEST_F(RawReceiverTest, ToPlanesRearrangesInPlace)
{
    std::vector<UInt8> vecTemp;
    struct {
        UInt8 u8Flags;
        Bytes vecIn, vecOut;
    } astCases[] = {
        {0x00, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x40, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 8, 7}},
        {0x20, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 6, 3, 4, 7, 8}},
        {0x60, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 6, 5, 4, 3, 8, 7}},
        {0xE1, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 6, 5, 4, 3, 8, 7}},
    };
    for (auto& stCase : astCases) {
        CRawAudioStreamReceiver::ToPlanes(stCase.vecIn.data(), static_cast<UInt32>(stCase.vecIn.size()), stCase.u8Flags,
                                          vecTemp);
        EXPECT_EQ(stCase.vecIn, stCase.vecOut) << std::hex << int(stCase.u8Flags);
    }
}

TEST_F(RawReceiverTest, DeviceTypeFourSendsThePlanesToTheMixBoard)
{
    ASSERT_EQ(CMixBoard::EnsureAddress(), "");
    CMixBoard objBoard{T_MixBoardOptions()};
    ASSERT_EQ(objBoard.Start(), "");
    g_eTXDeviceType = TX_DEVICE_MIXER;
    std::vector<SInt16> vecLeft(200), vecRight(200);
    for (size_t i = 0; i < 200; ++i) {
        vecLeft[i] = static_cast<SInt16>(i + 1);
        vecRight[i] = static_cast<SInt16>(-static_cast<int>(i) - 1);
    }
    {
        CAVStreamWriter objWriter;
        CAO* apAO[2] = {&m_objAo, nullptr};
        objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
        CRawAudioStreamReceiver objAudio;
        objAudio.SetStreamWriter(&objWriter, nullptr);
        ASSERT_NE(objAudio.m_pAudioMixer, nullptr);
        Media().Journal().Clear();
        // 200 samples per channel, twice: two whole board datagrams of 192
        // samples per channel leave.
        for (UInt16 u16Seq = 1; u16Seq <= 2; ++u16Seq)
            Feed(objAudio,
                 T_RawAudioDgram().Seq(u16Seq).Flags(0xE1).Payload(Interleaved(vecLeft, vecRight, true)).FrameInfo());
        EXPECT_TRUE(
            WaitFor([&] { return objBoard.ReceivedPcm(1).size() >= 384 && objBoard.ReceivedPcm(2).size() >= 384; }));
    }
    g_eTXDeviceType = TX_DEVICE_CORVAN;
    std::vector<int16_t> vecGotL = objBoard.ReceivedPcm(1), vecGotR = objBoard.ReceivedPcm(2);
    ASSERT_GE(vecGotL.size(), 384u);
    ASSERT_GE(vecGotR.size(), 384u);
    for (size_t i = 0; i < 384; ++i) {
        ASSERT_EQ(vecGotL[i], vecLeft[i % 200]) << i;
        ASSERT_EQ(vecGotR[i], vecRight[i % 200]) << i;
    }
}

// ---- Hostile input ----------------------------------------------------------

TEST_F(RawReceiverTest, ShortAndCutDatagramsAreDroppedOrTakenAsPayload)
{
    // Old-layout datagrams shorter than their header: nothing read, nothing
    // assembled, no sequence noted.
    Bytes vec20 = T_RawVideoDgram().Seq(9).Payload({}).Raw(2);
    vec20.resize(20);
    Bytes vec15 = T_RawVideoDgram().Seq(9).Payload({}).Raw(1);
    vec15.resize(15);
    Bytes vecA19 = T_RawAudioDgram().Seq(9).Payload({}).Raw(2);
    vecA19.resize(19);
    for (const Bytes& vec : {vec20, vec15}) {
        Feed(m_objVideo, vec);
        EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 0u);
        EXPECT_EQ(m_objVideo.m_u16LastVideoSeq, 0);
    }
    Feed(m_objAudio, vecA19);
    Feed(m_objAudio, Bytes{0, 0, 0xBB});
    EXPECT_EQ(m_objAudio.m_u16LastAudioSeq, 0);
    EXPECT_EQ(Count("AO"), 0u);
    EXPECT_EQ(Log().Count("packet lost"), 0u);

    // Every cut of a frame information header and of the old layouts, in
    // both receivers: no read beyond the datagram (AddressSanitizer).
    const Bytes vecInfo = T_RawVideoDgram().Seq(3).Last(0).Payload(Pattern(4, 0)).FrameInfo();
    const Bytes vecAInfo = T_RawAudioDgram().Seq(3).Flags(0x60).Payload(Pattern(4, 0)).FrameInfo();
    const Bytes vecRaw = T_RawVideoDgram().Seq(3).Last(0).Payload(Pattern(4, 0)).Raw(2);
    const Bytes vecARaw = T_RawAudioDgram().Seq(3).Payload(Pattern(4, 0)).Raw(2);
    for (size_t n = 0; n <= vecInfo.size(); ++n) {
        Feed(m_objVideo, Bytes(vecInfo.begin(), vecInfo.begin() + n));
        Feed(m_objVideo, Bytes(vecRaw.begin(), vecRaw.begin() + std::min(n, vecRaw.size())));
        Feed(m_objAudio, Bytes(vecAInfo.begin(), vecAInfo.begin() + n));
        Feed(m_objAudio, Bytes(vecARaw.begin(), vecARaw.begin() + std::min(n, vecARaw.size())));
    }
    // A header whose extension runs past the datagram is no header: the
    // datagram is payload.
    Bytes vecLong = T_RawVideoDgram().Seq(3).Last(1).Size(99, 99).Payload(Pattern(4, 0)).FrameInfo();
    vecLong[15] = 7;
    m_objVideo.ResetFrame();
    Feed(m_objVideo, vecLong);
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, vecLong.size());
    EXPECT_EQ(m_objVideo.m_u16FrameWidth, 0);
}

TEST_F(RawReceiverTest, OversizedFrameIsCutAtFiveMegabytesAndTheBufferGrowsInSteps)
{
    const UInt32 u32Piece = 60000;
    const Bytes vecPiece = Pattern(u32Piece, 5);
    testing::internal::CaptureStdout();
    // 90 pieces of one frame: 5.4 MB, never a last packet. (Frames this
    // large do not fit the decoder channel's stream buffer: they are seen
    // where the writer takes a new size, each piece carrying its own.)
    UInt16 u16Seq = 1;
    for (UInt16 i = 0; i < 90; ++i)
        Feed(m_objVideo,
             T_RawVideoDgram().Seq(u16Seq++).Last(0).Size(100 + i, 64).PTS(1000 + i).Payload(vecPiece).FrameInfo());
    fflush(stdout);
    const std::string strOut = testing::internal::GetCapturedStdout();
    // 87 pieces (5,220,000 bytes) fit below 0x500000; the 88th starts the next frame.
    const UInt32 u32First = 87 * u32Piece;
    const std::vector<T_SeenFrame>& vecSeen = m_objHooks.m_vecFrames;
    ASSERT_EQ(vecSeen.size(), 1u);
    EXPECT_EQ(vecSeen[0].u64PTS, 1000u);
    EXPECT_EQ(vecSeen[0].u16Width, 100u);
    ASSERT_EQ(vecSeen[0].vecData.size(), u32First);
    EXPECT_TRUE(std::equal(vecPiece.begin(), vecPiece.end(), vecSeen[0].vecData.end() - u32Piece));
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 3 * u32Piece);
    EXPECT_EQ(m_objVideo.m_u64FramePTS, 1087u);
    std::string strWant;
    for (UInt32 u32Cap = 0x80000; u32Cap < 0xA00000 && u32Cap <= u32First; u32Cap += 0x80000)
        strWant += "Dynamic Buffer[ReciverPESData] adjust buffer len from[" + std::to_string(u32Cap) + "] to [" +
                   std::to_string(u32Cap + 0x80000) + "]";
    EXPECT_EQ(strOut, strWant);
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Capacity, 0x500000u);

    // One payload larger than the maximum: the frame so far goes on, the
    // payload is dropped.
    Bytes vecHuge(CRawVedioStreamReceiver::MAX_FRAME_LEN + 1, 0x11);
    Feed(m_objVideo, Bytes(vecHuge.begin(), vecHuge.begin() + 8));
    Feed(m_objVideo, vecHuge);
    ASSERT_EQ(vecSeen.size(), 2u);
    EXPECT_EQ(vecSeen[1].u16Width, 187u);
    EXPECT_EQ(vecSeen[1].vecData.size(), 3 * u32Piece + 8);
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, 0u);
    // An exact fit is kept whole.
    Bytes vecExact(CRawVedioStreamReceiver::MAX_FRAME_LEN, 0x22);
    Feed(m_objVideo, vecExact);
    EXPECT_EQ(m_objVideo.m_objFrameBuf.u32Length, CRawVedioStreamReceiver::MAX_FRAME_LEN);
    Feed(m_objVideo, T_RawVideoDgram().Seq(u16Seq++).Last(1).Payload({}).FrameInfo());
    ASSERT_EQ(vecSeen.size(), 3u);
    EXPECT_EQ(vecSeen[2].vecData, vecExact);
}

} // namespace
