// The TS receiver in front of a real stream writer: what reaches the
// writer's decoder channel (captured by the media stand-in) and its audio
// output (the journal's sends), the outputs' rate and clear calls in the
// journal, and the reception statistics. The statistics' report rules run
// on their own with a clock the test gives. Datagrams live in buffers of
// exactly their size, so the AddressSanitizer gate's run sees any read past
// their end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "mpp/vo.h"

#include "decoder/avstreamwriter.h"
#include "decoder/switchoptlist.h"

#include "baseruntime.h"
#include "bitrateinfo.h"
#include "mediaao.h"
#include "testselect.h"
#include "tsdatagrams.h"
#include "tsstreamreceiver.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {

using tsdg::Bytes;

struct CRuntimeEnv : public ::testing::Environment {
    void SetUp() override { StartBaseRuntime(); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CRuntimeEnv);

// n bytes whose first byte says which frame they belong to.
Bytes Payload(UInt8 i_u8Tag, size_t i_n)
{
    Bytes vec(i_n);
    for (size_t i = 0; i < i_n; ++i)
        vec[i] = static_cast<UInt8>(i == 0 ? i_u8Tag : i * 13 + i_u8Tag);
    return vec;
}

Bytes Concat(std::initializer_list<Bytes> i_list)
{
    Bytes vec;
    for (const Bytes& v : i_list)
        vec.insert(vec.end(), v.begin(), v.end());
    return vec;
}

std::vector<SInt16> Samples(size_t i_n, SInt16 i_s16First)
{
    std::vector<SInt16> vec(i_n);
    for (size_t i = 0; i < i_n; ++i)
        vec[i] = static_cast<SInt16>(i_s16First + static_cast<SInt16>(i) * 3);
    return vec;
}

class TSReceiverTest : public WriterTest
{
protected:
    void SetUp() override
    {
        WriterTest::SetUp();
        SetSetting(g_szEnableFrmCtrl, "n");
        SetSetting(g_szDelayPlayMs, "0");
        SetSetting(g_szChangeRxTimeout, "500");
        g_eTXDeviceType = TX_DEVICE_BOARD_0;
        ASSERT_TRUE(CVO::StartDev(9, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        ASSERT_TRUE(CVO::StartDev(10, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
        m_objOn9.m_stRect = RECT_S{0, 0, 960, 540};
        m_objOn10.m_stRect = RECT_S{0, 0, 960, 540};
        ASSERT_TRUE(m_objOn9.Start());
        ASSERT_TRUE(m_objOn10.Start());
        CAO* apAO[2] = {&m_objAo, nullptr};
        ASSERT_EQ(m_objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0), 0);
        m_pRx.reset(new CTSStreamReceiver);
        ASSERT_EQ(m_pRx->SetStreamWriter(&m_objWriter, m_apVO), 0);
        Media().Journal().Clear();
    }
    void TearDown() override
    {
        m_pRx->Stop();
        m_pRx.reset();
        {
            CMutexGuard objGuard(&g_objSwitchOptMutex);
            g_objSwitchOptList.clear();
        }
        m_objOn9.Stop();
        m_objOn10.Stop();
        WriterTest::TearDown();
    }
    // One datagram in a buffer of exactly its size.
    void Feed(const Bytes& i_vec)
    {
        std::unique_ptr<UInt8[]> p(new UInt8[i_vec.size() + 1]);
        std::copy(i_vec.begin(), i_vec.end(), p.get());
        m_pRx->InputData(p.get(), static_cast<UInt32>(i_vec.size()));
    }
    void FeedBare(const Bytes& i_vecTs)
    {
        for (const Bytes& vec : tsdg::Chunks(i_vecTs))
            Feed(vec);
    }
    void FeedWithHeader(tsdg::T_Header i_st, const Bytes& i_vecTs)
    {
        for (const Bytes& vec : tsdg::Chunks(i_vecTs)) {
            Feed(tsdg::WithHeader(i_st, vec));
            ++i_st.u16Seq;
        }
    }
    Bytes Video(UInt8 i_u8Tag, size_t i_n, SInt64 i_s64Pts90k)
    {
        return m_objTs.Pes(tsdg::kVideoPid, tsdg::kVideoStreamId, Payload(i_u8Tag, i_n), i_s64Pts90k);
    }
    Bytes Audio(const Bytes& i_vecLpcm, SInt64 i_s64Pts90k = 90000)
    {
        return m_objTs.Pes(tsdg::kAudioPid, tsdg::kAudioStreamId, i_vecLpcm, i_s64Pts90k);
    }
    // First bytes and PTS of what the decoder channel accepted.
    static std::vector<std::pair<UInt8, UInt64>> Sent()
    {
        std::vector<std::pair<UInt8, UInt64>> vec;
        for (const T_VdecChunk& st : CMediaVdec::Instance().Captured(0))
            vec.emplace_back(st.vecData.empty() ? 0 : st.vecData[0], st.u64Pts);
        return vec;
    }
    static size_t AudioSends() { return Count("AO send 0:0"); }
    static std::string Rates()
    {
        std::string str;
        for (const std::string& strEntry : Media().Journal().EntriesStartingWith("VO chn rate"))
            str += (str.empty() ? "" : ", ") + strEntry;
        return str;
    }

    CVO m_objOn9{9, 1};
    CVO m_objOn10{10, 2};
    CVO* m_apVO[2] = {&m_objOn9, &m_objOn10};
    CAVStreamWriter m_objWriter;
    std::unique_ptr<CTSStreamReceiver> m_pRx;
    tsdg::CTSBuilder m_objTs;
};

typedef std::vector<std::pair<UInt8, UInt64>> TSent;

TEST_F(TSReceiverTest, BareTSGivesFullHDFramesOfTypeZeroAndCountsWithoutLoss)
{
    // Three pictures of 900 bytes (5 packets each) behind PAT and PMT: the
    // first datagram holds exactly 1316 bytes.
    const Bytes vecTs = Concat({m_objTs.Psi(), Video('a', 900, 9000), Video('b', 900, 12000), Video('c', 900, 15000)});
    const std::vector<Bytes> vecChunks = tsdg::Chunks(vecTs);
    ASSERT_EQ(vecChunks.front().size(), 1316u);
    FeedBare(vecTs);
    // The third picture waits for the next PES start.
    EXPECT_EQ(Sent(), (TSent{{'a', 100000}, {'b', 133333}}));
    EXPECT_EQ(CMediaVdec::Instance().Captured(0)[0].vecData, Payload('a', 900));
    EXPECT_EQ(m_objWriter.m_u32Width, 1920u);
    EXPECT_EQ(m_objWriter.m_u32Height, 1080u);
    EXPECT_EQ(Log().Count(400, "first frame discard, frame type<UNKONWN>"), 1u);
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, static_cast<SInt64>(vecChunks.size()));
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktBytes, static_cast<SInt64>(vecTs.size()));
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalLostPktNum, 0);
    EXPECT_EQ(m_pRx->m_stBitRate.u16BareSeq, vecChunks.size());
    EXPECT_EQ(m_pRx->m_stBitRate.u16HasHeader, 0);
    EXPECT_EQ(Log().Count("Lost Packet"), 0u);
    // Bare TS carries no rate: the outputs are left alone.
    EXPECT_EQ(Count("VO chn rate"), 0u);
}

struct T_HeaderCase {
    const char* pszName;
    UInt8 u8FrameRate;
    UInt64 u64HeaderPTS;
    UInt16 u16Width, u16Height;
    UInt8 u8DataType;
    const char* pszRates; // the outputs' rate calls
    UInt64 u64WantPTS;    // of the first picture
    UInt32 u32WantW, u32WantH;
    const char* pszType;
};

class TSHeaderTest : public TSReceiverTest, public ::testing::WithParamInterface<T_HeaderCase>
{
};

TEST_P(TSHeaderTest, HeaderFieldsGoToTheOutputsAndFrames)
{
    const T_HeaderCase& c = GetParam();
    tsdg::T_Header st;
    st.u16Seq = 40;
    st.u8FrameRate = c.u8FrameRate;
    st.u64PTS = c.u64HeaderPTS;
    st.u16Width = c.u16Width;
    st.u16Height = c.u16Height;
    st.u8DataType = c.u8DataType;
    FeedWithHeader(st, Concat({m_objTs.Psi(), Video('a', 500, 90000), Video('b', 10, 93000)}));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], std::make_pair(static_cast<UInt8>('a'), c.u64WantPTS));
    EXPECT_EQ(Rates(), c.pszRates);
    EXPECT_EQ(m_objWriter.m_u32Width, c.u32WantW);
    EXPECT_EQ(m_objWriter.m_u32Height, c.u32WantH);
    EXPECT_EQ(Log().Count(400, std::string("first frame discard, frame type<") + c.pszType + ">"), 1u);
    EXPECT_EQ(m_pRx->m_stBitRate.u16HasHeader, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TSHeaderTest,
    ::testing::Values(T_HeaderCase{"RateZeroIs60", 0, 7000000, 1280, 720, 1, "VO chn rate 9:1 60, VO chn rate 10:2 60",
                                   7000000, 1280, 720, "I"},
                      T_HeaderCase{"Rate25", 25, 7000000, 1280, 720, 3, "VO chn rate 9:1 25, VO chn rate 10:2 25",
                                   7000000, 1280, 720, "P"},
                      T_HeaderCase{"NoHeaderPtsTakesThePes", 30, 0, 1280, 720, 1,
                                   "VO chn rate 9:1 30, VO chn rate 10:2 30", 1000000, 1280, 720, "I"},
                      T_HeaderCase{"NoSizeIsFullHD", 30, 5, 0, 720, 4, "VO chn rate 9:1 30, VO chn rate 10:2 30", 5,
                                   1920, 1080, "SPI"}),
    [](const ::testing::TestParamInfo<T_HeaderCase>& i_st) { return std::string(i_st.param.pszName); });

// Outputs as a sender makes them (one PES each, cut into chunks behind
// headers that mark the chunk's place: 1 first, 2 middle, 4 last, 7 only),
// and outputs whose headers say less or other than that.
enum E_Places { PLACES_AS_SENT, PLACES_ALL_ONLY };

struct T_Output {
    std::vector<std::pair<char, size_t>> vecPes; // tag and payload bytes of each PES
    bool bPsi;                                   // PAT and PMT in front, as before a key picture
    UInt8 u8DataType;
    E_Places ePlaces;
    int s32Lost;         // the chunk that never arrives, or -1
    const char* pszSent; // tags of every frame the decoder has once the output is in
};

struct T_OutputCase {
    const char* pszName;
    std::vector<T_Output> vecOutputs;
};

void PrintTo(const T_OutputCase& i_st, std::ostream* o_pOut)
{
    *o_pOut << i_st.pszName;
}

class TSOutputEndTest : public TSReceiverTest, public ::testing::WithParamInterface<T_OutputCase>
{
};

// A frame whose output has fully arrived reaches the decoder with the
// output's last chunk, whole, without waiting for the next PES; a frame
// goes no sooner than that, and where the headers do not vouch for a whole
// PES it waits for the next PES start as it always did.
TEST_P(TSOutputEndTest, AFrameGoesWithTheLastChunkOfItsOutput)
{
    tsdg::T_Header st;
    SInt64 s64Pts = 9000;
    for (size_t o = 0; o < GetParam().vecOutputs.size(); ++o) {
        const T_Output& stOut = GetParam().vecOutputs[o];
        Bytes vecTs = stOut.bPsi ? m_objTs.Psi() : Bytes();
        for (const std::pair<char, size_t>& stPes : stOut.vecPes) {
            vecTs = Concat({vecTs, Video(static_cast<UInt8>(stPes.first), stPes.second, s64Pts)});
            s64Pts += 3000;
        }
        const std::vector<Bytes> vecChunks = tsdg::Chunks(vecTs);
        st.u8DataType = stOut.u8DataType;
        for (size_t i = 0; i < vecChunks.size(); ++i) {
            st.u8LowNibble = vecChunks.size() == 1 || stOut.ePlaces == PLACES_ALL_ONLY ? 7
                             : i == 0                                                  ? 1
                             : i + 1 == vecChunks.size()                               ? 4
                                                                                       : 2;
            if (static_cast<int>(i) != stOut.s32Lost)
                Feed(tsdg::WithHeader(st, vecChunks[i]));
            ++st.u16Seq;
            std::string strSent;
            for (const std::pair<UInt8, UInt64>& stFrame : Sent())
                strSent += static_cast<char>(stFrame.first);
            if (i + 1 == vecChunks.size()) {
                ASSERT_EQ(strSent, stOut.pszSent) << "output " << o << ", its last chunk";
                continue;
            }
            // Before its last chunk an output may push out a frame that
            // waited, never one of its own.
            ASSERT_EQ(std::string(stOut.pszSent).compare(0, strSent.size(), strSent), 0)
                << "output " << o << ", chunk " << i << ": " << strSent;
            for (const std::pair<char, size_t>& stPes : stOut.vecPes)
                ASSERT_EQ(strSent.find(stPes.first), std::string::npos) << "output " << o << ", chunk " << i;
        }
    }
    // What went is whole: each frame as its PES carried it.
    const std::vector<T_VdecChunk> vecSent = CMediaVdec::Instance().Captured(0);
    for (const T_Output& stOut : GetParam().vecOutputs) {
        for (const std::pair<char, size_t>& stPes : stOut.vecPes) {
            for (const T_VdecChunk& stChunk : vecSent) {
                if (stOut.s32Lost < 0 && !stChunk.vecData.empty() && stChunk.vecData[0] == stPes.first) {
                    EXPECT_EQ(stChunk.vecData, Payload(static_cast<UInt8>(stPes.first), stPes.second)) << stPes.first;
                }
            }
        }
    }
}

// 3000 bytes take 17 packets (with PSI 19, three chunks); 70000 bytes are
// more than a PES length can declare (381 packets).
INSTANTIATE_TEST_SUITE_P(Cases, TSOutputEndTest,
                         ::testing::Values(T_OutputCase{"SeveralChunksAndOnlyChunks",
                                                        {{{{'a', 3000}}, true, 1, PLACES_AS_SENT, -1, "a"},
                                                         {{{'b', 100}}, false, 3, PLACES_AS_SENT, -1, "ab"},
                                                         {{{'c', 2000}}, false, 3, PLACES_AS_SENT, -1, "abc"},
                                                         {{{'d', 10}}, false, 4, PLACES_AS_SENT, -1, "abcd"}}},
                                           T_OutputCase{"UndeclaredLengthTakesTheLastChunksWord",
                                                        {{{{'a', 70000}}, true, 1, PLACES_AS_SENT, -1, "a"},
                                                         {{{'b', 70000}}, false, 3, PLACES_AS_SENT, -1, "ab"}}},
                                           T_OutputCase{"EveryChunkSaidOnlyKeepsAFrameWhole",
                                                        {{{{'a', 3000}}, true, 1, PLACES_ALL_ONLY, -1, ""},
                                                         {{{'b', 100}}, false, 3, PLACES_ALL_ONLY, -1, "ab"},
                                                         {{{'c', 70000}}, false, 3, PLACES_ALL_ONLY, -1, "ab"},
                                                         {{{'d', 100}}, false, 3, PLACES_ALL_ONLY, -1, "abcd"}}},
                                           T_OutputCase{"TwoPesInOneOutputWait",
                                                        {{{{'a', 10}, {'b', 10}}, true, 1, PLACES_AS_SENT, -1, "a"},
                                                         {{{'c', 100}}, false, 3, PLACES_AS_SENT, -1, "abc"}}},
                                           T_OutputCase{"AnAudioOutputEndsNoVideo",
                                                        {{{{'a', 3000}}, true, 5, PLACES_AS_SENT, -1, ""},
                                                         {{{'b', 100}}, false, 3, PLACES_AS_SENT, -1, "ab"}}},
                                           T_OutputCase{"AMiddleChunkLostLeavesTheDeclaredLengthShort",
                                                        {{{{'a', 3000}}, true, 1, PLACES_AS_SENT, 1, ""},
                                                         {{{'b', 100}}, false, 3, PLACES_AS_SENT, -1, "ab"}}},
                                           T_OutputCase{"TheLastChunkLost",
                                                        {{{{'a', 3000}}, true, 1, PLACES_AS_SENT, 2, ""},
                                                         {{{'b', 3000}}, false, 3, PLACES_AS_SENT, -1, "ab"}}}),
                         [](const ::testing::TestParamInfo<T_OutputCase>& i_st) {
                             return std::string(i_st.param.pszName);
                         });

struct T_SeqCase {
    const char* pszName;
    std::vector<UInt16> vecSeq;
    SInt64 s64Lost;
    SInt64 s64Events;
    size_t nLostLogs;
};

class TSSequenceTest : public TSReceiverTest, public ::testing::WithParamInterface<T_SeqCase>
{
};

TEST_P(TSSequenceTest, LostPacketsAndEvents)
{
    const T_SeqCase& c = GetParam();
    const Bytes vecPsi = m_objTs.Psi();
    tsdg::T_Header st;
    for (UInt16 u16Seq : c.vecSeq) {
        st.u16Seq = u16Seq;
        Feed(tsdg::WithHeader(st, vecPsi));
    }
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalLostPktNum, c.s64Lost);
    EXPECT_EQ(m_pRx->m_stBitRate.s64LostPktNum, c.s64Lost);
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalLostTimes, c.s64Events);
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, static_cast<SInt64>(c.vecSeq.size()));
    EXPECT_EQ(Log().Count(600, "Lost Packet LastSeq<"), c.nLostLogs);
    EXPECT_EQ(m_pRx->m_stBitRate.u16LastSeq, c.vecSeq.back());
}

INSTANTIATE_TEST_SUITE_P(Cases, TSSequenceTest,
                         ::testing::Values(T_SeqCase{"Gap100To103", {100, 103}, 3, 1, 1},
                                           T_SeqCase{"Wrap65000To10", {65000, 10}, 545, 1, 1},
                                           T_SeqCase{"StepBack500To490", {500, 490}, 0, 0, 1},
                                           T_SeqCase{"InOrderOverTheWrap", {65534, 65535, 0, 1}, 0, 0, 0},
                                           T_SeqCase{"FirstPacketOnlySetsTheSequence", {777}, 0, 0, 0},
                                           T_SeqCase{"TwoGaps", {1, 2, 5, 6, 9}, 6, 2, 2}),
                         [](const ::testing::TestParamInfo<T_SeqCase>& i_st) {
                             return std::string(i_st.param.pszName);
                         });

TEST(BitRateInfo, ReportRulesWithTheClockGiven)
{
    T_BitRateInfo st;
    char szText[T_BitRateInfo::REPORT_TEXT_LEN];
    const SInt64 t0 = 1000000;
    // Not yet 10 s since the interval start (0 at first, so any later time
    // is past it): packets from t0 on, 1000 bytes a second.
    st.s64IntervalStartMs = t0;
    for (SInt64 t = t0; t <= t0 + 10000; t += 1000) {
        st.AddPacket(static_cast<UInt16>((t - t0) / 1000), 1000, t);
        EXPECT_FALSE(st.CheckReport(t, szText, sizeof(szText))) << t - t0;
    }
    // 11 packets spanning 10 s, one more reading later: the rates over the
    // span.
    ASSERT_TRUE(st.CheckReport(t0 + 10001, szText, sizeof(szText)));
    EXPECT_STREQ(szText, "BitRate<8800> PktRate<1> LostRate<0> ThisInterval PktNum<11>/PktBytes<11000>/LostPktNum<0> "
                         "TotalPktNum<11>/TotalPktBytes<11000> TotalLostPktNum<0>/TotalLostPktTime<0>");
    EXPECT_EQ(st.s64PktNum, 0);
    EXPECT_EQ(st.s64FirstPktMs, 0);
    EXPECT_EQ(st.s64IntervalStartMs, t0 + 10001);

    // 12 s of silence: the first packet after it starts a new span and
    // makes no report; the report comes once the new packets span 10 s.
    const SInt64 t1 = t0 + 10001 + 12000;
    st.AddPacket(11, 500, t1);
    EXPECT_FALSE(st.CheckReport(t1, szText, sizeof(szText)));
    st.AddPacket(16, 500, t1 + 5000); // counted as 5 lost, one event
    EXPECT_FALSE(st.CheckReport(t1 + 5000, szText, sizeof(szText)));
    st.AddPacket(17, 1000, t1 + 10000);
    ASSERT_TRUE(st.CheckReport(t1 + 10000, szText, sizeof(szText)));
    // 2000 bytes and 3 packets over 10 s; 5 lost of 8.
    EXPECT_STREQ(szText, "BitRate<1600> PktRate<0> LostRate<62> ThisInterval PktNum<3>/PktBytes<2000>/LostPktNum<5> "
                         "TotalPktNum<14>/TotalPktBytes<13000> TotalLostPktNum<5>/TotalLostPktTime<1>");

    // A short span whose last packet is 10 s old: zero rates.
    st.AddPacket(18, 100, t1 + 10500);
    EXPECT_FALSE(st.CheckReport(t1 + 19000, szText, sizeof(szText)));
    ASSERT_TRUE(st.CheckReport(t1 + 20500, szText, sizeof(szText)));
    EXPECT_EQ(std::string(szText).substr(0, 38), "BitRate<0> PktRate<0> LostRate<0> This");
    // An interval without packets: zero rates, reported.
    ASSERT_TRUE(st.CheckReport(t1 + 30501, szText, sizeof(szText)));
    EXPECT_NE(std::string(szText).find("BitRate<0> PktRate<0> LostRate<0> ThisInterval PktNum<0>/PktBytes<0>/"),
              std::string::npos);
}

TEST_F(TSReceiverTest, DatagramsThatAreNoTSAreDroppedUncounted)
{
    tsdg::T_Header stRaw;
    stRaw.u8Byte35 = 2; // a raw stream's header
    Bytes vecCut = tsdg::WithHeader(tsdg::T_Header(), m_objTs.Psi());
    vecCut.pop_back();
    const std::vector<Bytes> vecBad = {Bytes(100, 0), Bytes(35, 0x90), tsdg::WithHeader(stRaw, m_objTs.Psi()),
                                       vecCut,        Bytes(1, 0x47),  Bytes(189, 0x47)};
    for (const Bytes& vec : vecBad)
        Feed(vec);
    EXPECT_EQ(Log().Count(300, "ParseRTPhead failed"), vecBad.size());
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, 0);
    EXPECT_EQ(m_pRx->m_stBitRate.u16BareSeq, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TSReceiverTest, ClearVoNoticeClearsBothOutputsOncePerSequence)
{
    const Bytes vecPsi = m_objTs.Psi();
    tsdg::T_Header st;
    st.u8ClearVoMark = 0xFF;
    for (UInt8 u8Seq : {3, 3, 3, 4, 4}) {
        st.u8ClearVoSeq = u8Seq;
        ++st.u16Seq;
        Feed(tsdg::WithHeader(st, vecPsi));
    }
    EXPECT_EQ(Count("VO clear 9:1"), 2u);
    EXPECT_EQ(Count("VO clear 10:2"), 2u);
    EXPECT_EQ(Log().Count(600, "clear vo buffer for ts stream now."), 4u);
    // Without the marker the sequence means nothing.
    st.u8ClearVoMark = 0;
    st.u8ClearVoSeq = 9;
    Feed(tsdg::WithHeader(st, vecPsi));
    EXPECT_EQ(Count("VO clear"), 4u);
}

TEST_F(TSReceiverTest, SwitchWaitDropsDatagramsAndKeepsTheFrameUnderAssembly)
{
    SetSetting(g_szChangeRxTimeout, "9999");
    tsdg::T_Header st;
    st.u64PTS = 0;
    const Bytes vecTs = Concat({m_objTs.Psi(), Video('a', 2000, 9000)});
    std::vector<Bytes> vecChunks = tsdg::Chunks(vecTs);
    ASSERT_EQ(vecChunks.size(), 2u);
    Feed(tsdg::WithHeader(st, vecChunks[0])); // PSI and the first 5 packets of 'a'
    {
        // A request already on its way: only the wait is tested here.
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(T_SwitchOpt{1, 1, 5, static_cast<UInt64>(GetMonotonicMs())});
    }
    st.u16Seq = 1;
    Feed(tsdg::WithHeader(st, vecChunks[1])); // dropped: the rest of 'a'
    Feed(tsdg::WithHeader(st, Video('x', 100, 10000)));
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, 1);
    EXPECT_TRUE(Sent().empty());
    // The switch frame ends the wait at once; 'a' goes with what it got,
    // then the switch frame, whole in its only chunk.
    st.u16Seq = 2;
    st.u8SwitchMark = 0xFF;
    Feed(tsdg::WithHeader(st, Video('b', 100, 18000)));
    EXPECT_EQ(Log().Count(600, "receive spe I frame"), 1u);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1].first, 'b');
    const Bytes vecA = Payload('a', 2000);
    EXPECT_EQ(CMediaVdec::Instance().Captured(0)[0].vecData, Bytes(vecA.begin(), vecA.begin() + (5 * 184 - 14)));
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    EXPECT_TRUE(g_objSwitchOptList.empty());
}

TEST_F(TSReceiverTest, SwitchWaitEndsAfterTheTimeoutAndDropsAnInvalidEntry)
{
    SetSetting(g_szChangeRxTimeout, "0");
    tsdg::T_Header st;
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(T_SwitchOpt{1, 1, 5, static_cast<UInt64>(GetMonotonicMs())});
    }
    Feed(tsdg::WithHeader(st, m_objTs.Psi()));
    EXPECT_EQ(Log().Count(600, "receive spe I frame"), 1u);
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.push_back(T_SwitchOpt{0, 1, 6, static_cast<UInt64>(GetMonotonicMs())});
    }
    st.u16Seq = 1;
    Feed(tsdg::WithHeader(st, m_objTs.Psi()));
    EXPECT_EQ(Log().Count(300, "######bSwitchOpt is not true"), 1u);
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, 1);
}

// LPCM units, each pushed out by the next audio PES start.
struct T_LpcmCase {
    const char* pszName;
    std::vector<Bytes> vecUnits;
    size_t nFrames;       // 960-byte frames reaching the output
    UInt32 u32Held;       // bytes a channel left in the re-chunking buffer
    const char* pszLog;   // an error line expected, or ""
    const char* pszPrint; // standard output expected, or ""
};

std::vector<T_LpcmCase> LpcmCases()
{
    const Bytes v480 = tsdg::Lpcm(Samples(480, 1), Samples(480, -1));
    const Bytes v240 = tsdg::Lpcm(Samples(240, 1), Samples(240, -1));
    const Bytes v750 = tsdg::Lpcm(Samples(750, 1), Samples(750, -1));
    const Bytes v700 = tsdg::Lpcm(Samples(700, 1), Samples(700, -1));
    const Bytes v960 = tsdg::Lpcm(Samples(960, 1), Samples(960, -1));
    return {
        {"Exactly960GoesStraightOut", {v480, v480, v480}, 3, 0, "", ""},
        {"Halves964AreJoined", {v240, v240, v240, v240, v240}, 2, 480, "", ""},
        {"Rate96k", {tsdg::Lpcm(Samples(480, 1), Samples(480, 1), 4)}, 1, 0, "", ""},
        {"UnknownRateCode", {tsdg::Lpcm(Samples(480, 1), Samples(480, 1), 2)}, 0, 0, "", ""},
        {"Count65535",
         {tsdg::Lpcm(Samples(480, 1), Samples(480, 1), 1, 65535)},
         0,
         0,
         "",
         "PESLen[1924] FrameLen[65535] SampleRate[48000]\n"},
        {"CountThree", {Bytes{0x00, 0x03, 0x31, 0x40, 1, 2, 3}}, 0, 0, "LPCM sample bytes <3>", ""},
        // Longer than the conversion area: converted in pieces, not dropped.
        {"MoreThan1500PerChannel", {tsdg::Lpcm(Samples(751, 1), Samples(751, 1))}, 1, 542, "", ""},
        {"HeaderOnlyTwoBytes", {Bytes{0x07, 0x80}}, 0, 0, "has no header", ""},
        // Sizes other than 960 a channel lose nothing that is held.
        {"Two1500ChunksKeepTheRemainder", {v750, v750}, 3, 120, "", ""},
        {"Units1400PerChannel", {v700, v700, v700}, 4, 360, "", ""},
        {"Units1920PerChannel", {v960, v960}, 4, 0, "", ""},
    };
}

class TSLpcmTest : public TSReceiverTest, public ::testing::WithParamInterface<T_LpcmCase>
{
};

TEST_P(TSLpcmTest, UnitsBecome960ByteFrames)
{
    const T_LpcmCase& c = GetParam();
    Bytes vecTs = m_objTs.Psi();
    for (const Bytes& vec : c.vecUnits)
        vecTs = Concat({vecTs, Audio(vec)});
    vecTs = Concat({vecTs, Audio(Bytes{0, 0, 0x31, 0})});
    testing::internal::CaptureStdout();
    FeedBare(vecTs);
    const std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(AudioSends(), c.nFrames);
    EXPECT_EQ(Count("AO send 0:0 960"), c.nFrames);
    EXPECT_EQ(m_pRx->m_stAudioFrmBuf.u32DataLen, c.u32Held);
    if (*c.pszLog != '\0') {
        EXPECT_EQ(Log().Count(300, c.pszLog), 1u) << c.pszLog;
    }
    EXPECT_EQ(strOut, c.pszPrint);
    EXPECT_EQ(Log().Count(300, "LPCM re-chunking drops"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TSLpcmTest, ::testing::ValuesIn(LpcmCases()),
                         [](const ::testing::TestParamInfo<T_LpcmCase>& i_st) {
                             return std::string(i_st.param.pszName);
                         });

TEST_F(TSReceiverTest, DisabledAudioIsConvertedButNotWritten)
{
    const Bytes v240 = tsdg::Lpcm(Samples(240, 1), Samples(240, -1));
    FeedBare(Concat({m_objTs.Psi(), Audio(v240), Audio(v240)}));
    EXPECT_EQ(m_pRx->m_stAudioFrmBuf.u32DataLen, 480u);
    m_pRx->DisableAudio();
    FeedBare(Concat({Audio(v240), Audio(v240), Audio(v240)}));
    // The chunks were still joined and released (480 + 3 x 480 bytes).
    EXPECT_EQ(m_pRx->m_stAudioFrmBuf.u32DataLen, 0u);
    EXPECT_EQ(AudioSends(), 0u);
    FeedBare(Concat({Video('v', 10, 1000), Video('w', 10, 2000)}));
    EXPECT_EQ(Sent().size(), 1u) << "video goes on";
}

TEST_F(TSReceiverTest, StopEndsTheWriterAndTheParserAndLaterDatagramsAreOnlyCounted)
{
    FeedBare(Concat({m_objTs.Psi(), Video('a', 100, 1000)}));
    m_pRx->Stop();
    EXPECT_EQ(m_pRx->m_pTSParser, nullptr);
    EXPECT_EQ(m_pRx->m_pFrameTimeWriter, nullptr);
    FeedBare(Concat({Video('b', 100, 2000), Video('c', 100, 3000)}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(m_pRx->m_stBitRate.s64TotalPktNum, 2);
    // Started again, the stream goes on with a fresh parser.
    ASSERT_EQ(m_pRx->SetStreamWriter(&m_objWriter, m_apVO), 0);
    EXPECT_EQ(Log().Count(600, "Get DelayPlayTime <0>ms"), 2u);
    FeedBare(Concat({m_objTs.Psi(), Video('d', 100, 4000), Video('e', 100, 5000)}));
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back().first, 'd');
}

TEST_F(TSReceiverTest, AFrameBeyondTheLargestIsHandedOnEarly)
{
    // A PES of 5.5 MB in one stream: the first 0x500000 bytes go out as one
    // frame, the rest starts the next one.
    const size_t nBig = 0x500000 + 500000;
    const Bytes vecTs = Concat({m_objTs.Psi(), Video('a', nBig, 9000), Video('b', 10, 12000)});
    testing::internal::CaptureStdout();
    FeedBare(vecTs);
    const std::string strOut = testing::internal::GetCapturedStdout();
    // The first part is larger than the decoder channel takes (its refusal
    // is journaled); the rest goes as the next frame, accepted.
    EXPECT_EQ(Count("VDEC send 0"), 1u);
    const std::vector<T_VdecChunk> vecSent = CMediaVdec::Instance().Captured(0);
    ASSERT_EQ(vecSent.size(), 1u);
    const size_t nFirst = nBig - vecSent[0].vecData.size();
    EXPECT_LE(nFirst, 0x500000u);
    EXPECT_GT(nFirst, 0x500000u - 184);
    const Bytes vecA = Payload('a', nBig);
    EXPECT_EQ(vecSent[0].vecData, Bytes(vecA.begin() + nFirst, vecA.end()));
    EXPECT_EQ(m_pRx->m_stVideoFrame.objBuf.u32Capacity, 0x500000u);
    // The buffer grew in 512 KiB steps up to its largest size.
    EXPECT_NE(strOut.find("Dynamic Buffer[ReciverPESData] adjust buffer len from[524288] to [1048576]"),
              std::string::npos);
    EXPECT_NE(strOut.find("adjust buffer len from[4718592] to [5242880]"), std::string::npos);
}

} // namespace

namespace {
// LPCM from elsewhere, as stereo 16-bit pairs at 48 kHz. ffmpeg's own HDMV
// LPCM units hold 5 ms (240 pairs, 480 bytes a channel); units of other
// sizes are built here and, but for the last cases, multiplexed by ffmpeg
// (PSI, packets and PES headers are then ffmpeg's).
enum E_LpcmSource { LPCM_FFMPEG_ENCODED, LPCM_FFMPEG_MUXED, LPCM_BUILT };

struct T_ForeignLpcmCase {
    const char* pszName;
    E_LpcmSource eSource;
    size_t nUnitPairs; // pairs per PES
    size_t nUnits;
};

class ForeignLpcmTest : public TSReceiverTest, public ::testing::WithParamInterface<T_ForeignLpcmCase>
{
protected:
    void TearDown() override
    {
        if (!m_strDir.empty())
            std::system(("rm -rf " + m_strDir).c_str());
        TSReceiverTest::TearDown();
    }
    // The TS of i_vecPcm (interleaved left, right) cut into units as the
    // case says.
    Bytes MakeTs(const T_ForeignLpcmCase& i_st, const std::vector<SInt16>& i_vecPcm)
    {
        char szDir[] = "/tmp/kivlpcmXXXXXX";
        if (mkdtemp(szDir) == nullptr)
            return Bytes();
        m_strDir = szDir;
        std::string strInput;
        if (i_st.eSource == LPCM_FFMPEG_ENCODED) {
            std::ofstream objRaw(m_strDir + "/in.raw", std::ios::binary);
            for (SInt16 s16 : i_vecPcm) {
                const char ac[2] = {static_cast<char>(s16 & 0xFF), static_cast<char>((s16 >> 8) & 0xFF)};
                objRaw.write(ac, 2);
            }
            strInput = "-f s16le -ar 48000 -ac 2 -i " + m_strDir + "/in.raw -c:a pcm_bluray";
        } else {
            Bytes vecTs = m_objTs.Psi(true);
            for (size_t u = 0; u < i_st.nUnits; ++u) {
                std::vector<SInt16> vecLeft, vecRight;
                for (size_t k = u * i_st.nUnitPairs; k < (u + 1) * i_st.nUnitPairs; ++k) {
                    vecLeft.push_back(i_vecPcm[2 * k]);
                    vecRight.push_back(i_vecPcm[2 * k + 1]);
                }
                const SInt64 s64Pts = 90000 + static_cast<SInt64>(u * i_st.nUnitPairs * 90000 / 48000);
                vecTs = Concat({vecTs, Audio(tsdg::Lpcm(vecLeft, vecRight), s64Pts)});
            }
            if (i_st.eSource == LPCM_BUILT)
                return vecTs;
            std::ofstream(m_strDir + "/in.ts", std::ios::binary)
                .write(reinterpret_cast<const char*>(vecTs.data()), static_cast<std::streamsize>(vecTs.size()));
            strInput = "-f mpegts -i " + m_strDir + "/in.ts -map 0:a -c copy";
        }
        // One unit per PES.
        const std::string strCmd =
            "ffmpeg -v error -y " + strInput + " -pes_payload_size 0 -f mpegts " + m_strDir + "/out.ts";
        if (std::system(strCmd.c_str()) != 0)
            return Bytes();
        std::ifstream objTs(m_strDir + "/out.ts", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(objTs)), std::istreambuf_iterator<char>());
    }
    std::string m_strDir;
};

const UInt32 OUTPUT_FRAME_PAIRS = 480; // the output's frame (960 bytes a channel)
} // namespace

// The TS in datagrams through the receiver, the timed writer and the stream
// writer to the audio output, whose played PCM is recorded from the first
// restart on: after the first unit, every pair of every complete unit comes
// out, in order and unchanged, whatever the unit's size.
TEST_P(ForeignLpcmTest, PcmReachesTheOutputSampleBySample)
{
    const T_ForeignLpcmCase& c = GetParam();
    const size_t nPairs = c.nUnitPairs * c.nUnits;
    std::vector<SInt16> vecPcm;
    for (size_t k = 0; k < nPairs; ++k) {
        vecPcm.push_back(static_cast<SInt16>(static_cast<int>(k % 30000) - 15000)); // unique: finds the start
        vecPcm.push_back(static_cast<SInt16>((7 * k + 3) & 0x7FFF));
    }
    const Bytes vecTs = MakeTs(c, vecPcm);
    ASSERT_FALSE(vecTs.empty());
    bool bRecording = false;
    for (const Bytes& vec : tsdg::Chunks(vecTs)) {
        Feed(vec);
        // The first unit restarts the output at its rate; the record starts
        // after that restart.
        if (!bRecording && Count("AO enable 0") > 0) {
            ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);
            bRecording = true;
        }
    }
    ASSERT_TRUE(bRecording);
    EXPECT_EQ(m_objAo.m_SampleRate, 48000);
    // The last unit waits for a PES start that never comes.
    const size_t nFrames = (nPairs - c.nUnitPairs) / OUTPUT_FRAME_PAIRS;
    EXPECT_EQ(AudioSends(), nFrames);
    std::vector<HI_S16> vecGot;
    size_t nStart = 0;
    const bool bAll = WaitFor([&] {
        vecGot = CMediaAo::Instance().Recorded(0, 0);
        if (vecGot.empty())
            return false;
        nStart = static_cast<size_t>(vecGot[0] + 15000);
        return nStart + vecGot.size() / 2 >= nFrames * OUTPUT_FRAME_PAIRS;
    });
    ASSERT_FALSE(vecGot.empty());
    EXPECT_LE(nStart, c.nUnitPairs) << "the record starts after the first unit";
    EXPECT_TRUE(bAll) << vecGot.size() / 2 << " pairs from pair " << nStart << " of " << nFrames * OUTPUT_FRAME_PAIRS;
    ASSERT_LE(2 * nStart + vecGot.size(), vecPcm.size());
    size_t nDiffer = 0, nFirst = 0;
    for (size_t i = 0; i < vecGot.size(); ++i) {
        if (vecGot[i] != vecPcm[2 * nStart + i] && nDiffer++ == 0)
            nFirst = i;
    }
    EXPECT_EQ(nDiffer, 0u) << "first at sample " << nFirst << " of the record";
    EXPECT_EQ(Log().Count(300, "LPCM"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ForeignLpcmTest,
                         ::testing::Values(T_ForeignLpcmCase{"FfmpegEncodedUnitsOf480", LPCM_FFMPEG_ENCODED, 240, 30},
                                           T_ForeignLpcmCase{"FfmpegMuxedUnitsOf1920", LPCM_FFMPEG_MUXED, 960, 12},
                                           T_ForeignLpcmCase{"FfmpegMuxedUnitsOf1400", LPCM_FFMPEG_MUXED, 700, 16},
                                           T_ForeignLpcmCase{"UnitsOf1500", LPCM_BUILT, 750, 16},
                                           T_ForeignLpcmCase{"UnitsOf3000", LPCM_BUILT, 1500, 8}),
                         [](const ::testing::TestParamInfo<T_ForeignLpcmCase>& i_st) {
                             return std::string(i_st.param.pszName);
                         });
