// Runs inside a sandboxed host: the encoder side's raw sender to the
// decoder side's raw receivers. The stand-in input's picture is encoded by
// libx264 (1280x720, GOP 30) and sent by the video read task through the raw
// sender; a 48 kHz stereo tone goes through the same sender. The datagrams
// are captured as they leave "eth0", then fed in order through the format
// detection into the raw receivers and a real stream writer, whose decoder
// channel captures (and decodes) what it is sent and whose audio output
// records what it plays.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "decoder/avstreamwriter.h"
#include "encoder/rawstreamsender.h"

#include "autodetectstreamhandler.h"
#include "encoderchain.h"
#include "mediaao.h"
#include "rawaudiostreamreceiver.h"
#include "rawvediostreamreceiver.h"
#include "readtasktestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);

typedef std::vector<UInt8> Bytes;
typedef std::pair<UInt64, Bytes> AccessUnit; // PTS, bytes

const UInt32 kVideoGroup = 0xE0134455; // 224.19.68.85
const UInt32 kAudioGroup = 0xE0134456;
const UInt16 kPort = 12345;

// The raw sender, noting each encoder frame it is given as one access unit
// (its packs' bytes in order, the first pack's PTS).
class CNotingRawSender : public CRawStreamSender
{
public:
    SInt32 SendVideoFrame(SInt32 i_s32Chn, T_VideoFrameDesc* i_pFrame) override
    {
        if (i_pFrame != nullptr && i_pFrame->pstStream != nullptr && i_pFrame->pstStream->u32PackCount > 0) {
            const VENC_STREAM_S& stStream = *i_pFrame->pstStream;
            AccessUnit stUnit(stStream.pstPack[0].u64PTS, Bytes());
            size_t nDatagrams = 0;
            for (UInt32 i = 0; i < stStream.u32PackCount; ++i)
                for (int k = 0; k < 2; ++k) {
                    const VENC_PACK_S& stPack = stStream.pstPack[i];
                    if (stPack.pu8Addr[k] == nullptr || stPack.u32Len[k] == 0)
                        continue;
                    stUnit.second.insert(stUnit.second.end(), stPack.pu8Addr[k], stPack.pu8Addr[k] + stPack.u32Len[k]);
                    nDatagrams += (stPack.u32Len[k] + 1399) / 1400; // each segment in pieces of 1400
                }
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_vecUnits.push_back(stUnit);
            m_nDatagrams += nDatagrams;
        }
        return CRawStreamSender::SendVideoFrame(i_s32Chn, i_pFrame);
    }
    std::vector<AccessUnit> Units() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecUnits;
    }
    size_t Datagrams() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_nDatagrams;
    }

private:
    mutable std::mutex m_objMutex;
    std::vector<AccessUnit> m_vecUnits;
    size_t m_nDatagrams = 0;
};

class CCountingHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8*, UInt32) override { ++m_nCalls; }
    size_t m_nCalls = 0;
};

class RawSendersTest : public SenderChainTest
{
protected:
    void SetUp() override
    {
        SenderChainTest::SetUp();
        CAO* apAO[2] = {&m_objAo, nullptr};
        m_objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
        m_objVideo.SetStreamWriter(&m_objWriter, nullptr);
        m_objAudio.SetStreamWriter(&m_objWriter, nullptr);
    }
    // Each datagram in a buffer of its own size, in the order captured.
    static void FeedAll(CStreamDataHandler& io_objHandler, const std::vector<CUdpTap::T_Datagram>& i_vec)
    {
        for (const CUdpTap::T_Datagram& stGot : i_vec) {
            Bytes vec = stGot.vecPayload;
            io_objHandler.InputData(vec.data(), static_cast<UInt32>(vec.size()));
        }
    }

    CAVStreamWriter m_objWriter;
    CRawVedioStreamReceiver m_objVideo;
    CRawAudioStreamReceiver m_objAudio;
    CCountingHandler m_objTS;
    CAutoDetectStreamHandler m_objDetect{&m_objTS, &m_objVideo, &m_objWriter};
};

} // namespace

TEST_F(RawSendersTest, EncodedAccessUnitsArriveByteForByteWithTheirPTS)
{
    CUdpTap objTap(kVideoGroup, kPort);
    CNotingRawSender* pSender = new CNotingRawSender;
    ASSERT_EQ(pSender->InitSender(kVideoGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
    CTestEncoderChain objChain;
    ASSERT_NO_FATAL_FAILURE(objChain.Start(pSender));
    // Two GOPs and a bit.
    const bool bEnough = WaitFor([&] { return pSender->Units().size() >= 65; }, 60000);
    objChain.Stop();
    const std::vector<AccessUnit> vecWant = pSender->Units();
    ASSERT_TRUE(bEnough) << vecWant.size();
    const size_t nSent = pSender->Datagrams();
    ASSERT_TRUE(objTap.WaitForCount(nSent, 20000)) << nSent;
    delete pSender;

    FeedAll(m_objDetect, objTap.Datagrams());
    EXPECT_EQ(m_objTS.m_nCalls, 0u);
    EXPECT_EQ(objTap.Datagrams().size(), nSent);
    EXPECT_EQ(Log().Count("video packet lost"), 1u) << "only the first datagram, sequence 0";
    // One chunk per pack, the units' packs in order: joined by PTS they are
    // the encoder's units.
    std::vector<AccessUnit> vecGot;
    for (const T_VdecChunk& stChunk : CMediaVdec::Instance().Captured(0)) {
        if (vecGot.empty() || vecGot.back().first != stChunk.u64Pts)
            vecGot.emplace_back(stChunk.u64Pts, Bytes());
        vecGot.back().second.insert(vecGot.back().second.end(), stChunk.vecData.begin(), stChunk.vecData.end());
    }
    ASSERT_EQ(vecGot.size(), vecWant.size());
    for (size_t i = 0; i < vecWant.size(); ++i) {
        EXPECT_EQ(vecGot[i].first, vecWant[i].first) << "unit " << i;
        ASSERT_EQ(vecGot[i].second, vecWant[i].second) << "unit " << i;
    }
    // Parameter sets come as units of their own, which decode to no picture.
    EXPECT_TRUE(WaitFor([&] { return CMediaVdec::Instance().Pictures(0) >= 30; }, 20000))
        << CMediaVdec::Instance().Pictures(0);
}

TEST_F(RawSendersTest, ToneArrivesSampleExactInBothAudioLayouts)
{
    const UInt32 u32Points = 480, u32Frames = 20;
    for (UInt16 u16Flag : {0, 1}) {
        SCOPED_TRACE(u16Flag);
        // 1 kHz on the left, 750 Hz at another level on the right.
        std::vector<SInt16> vecLeft(u32Points * u32Frames), vecRight(u32Points * u32Frames);
        for (size_t i = 0; i < vecLeft.size(); ++i) {
            vecLeft[i] = static_cast<SInt16>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / 48000.0)));
            vecRight[i] = static_cast<SInt16>(std::lround(-7000 * std::sin(2 * M_PI * 750 * i / 48000.0)));
        }
        CUdpTap objTap(kAudioGroup, kPort);
        {
            CRawStreamSender objSender;
            ASSERT_EQ(objSender.InitSender(kAudioGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
            for (UInt32 f = 0; f < u32Frames; ++f) {
                AUDIO_FRAME_S stFrame{};
                stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
                stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
                stFrame.pVirAddr[0] = &vecLeft[f * u32Points];
                stFrame.pVirAddr[1] = &vecRight[f * u32Points];
                stFrame.u32Len = 2 * u32Points;
                T_AudioFrm stFrm{1000 + f, 1, &stFrame, 48000, u16Flag};
                ASSERT_EQ(objSender.SendAudioFrame(0, &stFrm), 0);
            }
            ASSERT_TRUE(objTap.WaitForCount(u32Frames));
        }
        // The first frame sets the output's rate and is not played; the
        // rest is played as sent.
        CAVStreamWriter objWriter;
        CAO* apAO[2] = {&m_objAo, nullptr};
        objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0);
        CRawAudioStreamReceiver objAudio;
        objAudio.SetStreamWriter(&objWriter, nullptr);
        std::vector<CUdpTap::T_Datagram> vecGot = objTap.Datagrams();
        ASSERT_EQ(vecGot.size(), u32Frames);
        FeedAll(objAudio, {vecGot[0]});
        ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);
        FeedAll(objAudio, std::vector<CUdpTap::T_Datagram>(vecGot.begin() + 1, vecGot.end()));
        std::vector<HI_S16> vecPlayed;
        const size_t nWant = 2 * u32Points * (u32Frames - 1);
        EXPECT_TRUE(WaitFor([&] {
            vecPlayed = CMediaAo::Instance().Recorded(0, 0);
            return vecPlayed.size() >= nWant;
        }));
        ASSERT_GE(vecPlayed.size(), nWant);
        for (size_t i = 0; i < nWant / 2; ++i) {
            ASSERT_EQ(vecPlayed[2 * i], vecLeft[u32Points + i]) << i;
            ASSERT_EQ(vecPlayed[2 * i + 1], vecRight[u32Points + i]) << i;
        }
        EXPECT_EQ(Log().Count("audio packet lost"), u16Flag == 0 ? 1u : 2u) << "only each sender's first";
    }
}
