// Runs inside a sandboxed host: the encoder side's TS stream sender to the
// decoder side's TS receiver. The stand-in input's picture is encoded by
// libx264 (1280x720, GOP 30) and sent by the video read task through the TS
// sender, with a 48 kHz stereo tone sent between the pictures; a tap on eth0
// takes the datagrams, which then go through the format detection and the
// TS receiver into a stream writer whose decoder channel captures. Per access
// unit the decoder gets the size and time stamp that ffprobe reports for the
// same transport stream, and decodes it; the tone comes out of the audio
// output sample for sample.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/avstreamwriter.h"

#include "autodetectstreamhandler.h"
#include "commandrun.h"
#include "encoderchain.h"
#include "mediaao.h"
#include "readtasktestutil.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsstreamreceiver.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "waitfor.h"
#include "writertestutil.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 kGroup = 0xE0134466;
const UInt16 kPort = 12350;
const T_TSStreamListEntry kHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
const UInt32 kUnitSamples = 480; // the sender's LPCM unit, a channel
const UInt32 kToneUnits = 20;    // fits the audio output's queue when fed at once
const size_t kPictures = 40;     // a GOP and some

// The HD program's sender, counting the encoder frames it is given.
class CCountingTSSender : public CTSStreamSender
{
public:
    CCountingTSSender() : CTSStreamSender(kHd, 2, 30) {}
    SInt32 SendVideoFrame(SInt32 i_s32Idx, T_VideoFrameDesc* i_pFrame) override
    {
        SInt32 s32Ret = CTSStreamSender::SendVideoFrame(i_s32Idx, i_pFrame);
        if (i_pFrame != nullptr && i_pFrame->pstStream != nullptr && i_pFrame->pstStream->u32PackCount > 0)
            m_u64LastPts = i_pFrame->pstStream->pstPack[0].u64PTS;
        ++m_nFrames;
        return s32Ret;
    }
    std::atomic<size_t> m_nFrames{0};
    std::atomic<UInt64> m_u64LastPts{0};
};

class TSSendersTest : public SenderChainTest
{
protected:
    void SetUp() override
    {
        SenderChainTest::SetUp();
        SetSetting(g_szDelayPlayMs, "0");
        char szWork[] = "/tmp/kivtest-tsrx.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szWork));
        m_strDir = szWork;
    }
    void TearDown() override
    {
        SenderChainTest::TearDown();
        std::system(("rm -rf " + m_strDir).c_str());
    }
    std::string m_strDir;
};

// Everything the sender sent, up to a marker datagram sent behind it.
TDatagrams TakeAll(CUdpTap& io_objTap, CStreamSender& io_objSender)
{
    static const std::vector<UInt8> s_vecMark{'K', 'I', 'V', 'M', 'A', 'R', 'K'};
    EXPECT_EQ(io_objSender.SendData(s_vecMark.data(), static_cast<UInt32>(s_vecMark.size())), 0);
    TDatagrams vecOut;
    EXPECT_TRUE(WaitFor([&] {
        TDatagrams v = io_objTap.Datagrams();
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].vecPayload == s_vecMark) {
                vecOut.assign(v.begin(), v.begin() + i);
                return true;
            }
        }
        return false;
    }));
    return vecOut;
}

// ffprobe's video packets of a transport stream file: PTS (90 kHz), size.
std::vector<std::pair<UInt64, size_t>> ProbeVideoPackets(const std::string& i_strTs)
{
    int s32Status = -1;
    std::istringstream objProbe(RunCapture(
        "ffprobe -v error -select_streams v -show_entries packet=pts,size -of csv=p=0 " + i_strTs, &s32Status, false));
    EXPECT_EQ(s32Status, 0);
    std::vector<std::pair<UInt64, size_t>> vecOut;
    std::string strLine;
    while (std::getline(objProbe, strLine)) {
        size_t nComma = strLine.find(',');
        if (nComma != std::string::npos)
            vecOut.emplace_back(std::stoull(strLine.substr(0, nComma)), std::stoul(strLine.substr(nComma + 1)));
    }
    return vecOut;
}

} // namespace

TEST_F(TSSendersTest, AccessUnitsAsFfprobeSeesThemAndTheToneSampleExact)
{
    // 440 Hz on the left, 750 Hz at another level on the right.
    std::vector<SInt16> vecLeft(kUnitSamples * kToneUnits), vecRight(kUnitSamples * kToneUnits);
    for (size_t i = 0; i < vecLeft.size(); ++i) {
        vecLeft[i] = static_cast<SInt16>(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
        vecRight[i] = static_cast<SInt16>(std::lround(-7000 * std::sin(2 * M_PI * 750 * i / 48000.0)));
    }
    TDatagrams vecDatagrams;
    {
        CUdpTap objTap(kGroup, kPort);
        CCountingTSSender objSender;
        ASSERT_EQ(objSender.InitSender(kGroup, kPort, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
        CTestEncoderChain objChain;
        ASSERT_NO_FATAL_FAILURE(objChain.Start(&objSender));
        // One unit of tone behind each of the first pictures, stamped with
        // the picture's time, as the audio task would send it.
        for (UInt32 u = 0; u < kToneUnits; ++u) {
            ASSERT_TRUE(WaitFor([&] { return objSender.m_nFrames >= u + 1; }, 30000)) << u;
            AUDIO_FRAME_S stFrame{};
            stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
            stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
            stFrame.pVirAddr[0] = &vecLeft[u * kUnitSamples];
            stFrame.pVirAddr[1] = &vecRight[u * kUnitSamples];
            stFrame.u32Len = 2 * kUnitSamples;
            T_AudioFrm stFrm{objSender.m_u64LastPts, 1, &stFrame, 48000, 0};
            ASSERT_EQ(objSender.SendAudioFrame(1, &stFrm), 0);
        }
        const bool bEnough = WaitFor([&] { return objSender.m_nFrames >= kPictures; }, 30000);
        objChain.Stop();
        ASSERT_TRUE(bEnough) << objSender.m_nFrames;
        vecDatagrams = TakeAll(objTap, objSender);
    }
    ASSERT_GT(vecDatagrams.size(), 100u);

    // What ffprobe reads of the same stream, headers stripped.
    const std::string strTs = m_strDir + "/tx.ts";
    const std::vector<UInt8> vecTs = StripHeaders(vecDatagrams);
    std::ofstream(strTs, std::ios::binary).write(reinterpret_cast<const char*>(vecTs.data()), vecTs.size());
    const std::vector<std::pair<UInt64, size_t>> vecWant = ProbeVideoPackets(strTs);
    ASSERT_GE(vecWant.size(), kPictures - 1); // the first may come before a key picture

    // The writer's audio output restarts for the stream's rate once, before
    // the record starts.
    CAO* apAO[2] = {&m_objAo, nullptr};
    CAVStreamWriter objWriter;
    ASSERT_EQ(objWriter.Init(apAO, &m_objVdec, 0, nullptr, 0, 0), 0);
    T_TestAudio stPrime(960, 48000);
    UInt8 u8CheckOnly = 1;
    objWriter.WriteAudioStream(&stPrime.stFrm, &u8CheckOnly);
    ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);

    CTSStreamReceiver objRx;
    ASSERT_EQ(objRx.SetStreamWriter(&objWriter, nullptr), 0);
    CAutoDetectStreamHandler objDetect(&objRx, nullptr, &objWriter);
    // Each access unit reaches the decoder with the last chunk of its
    // output (header byte 17: video type, place 4 last or 7 only), not
    // before and without waiting for the next one.
    size_t nUnitsEnded = 0;
    for (size_t i = 0; i < vecDatagrams.size(); ++i) {
        std::vector<UInt8> vec = vecDatagrams[i].vecPayload;
        objDetect.InputData(vec.data(), static_cast<UInt32>(vec.size()));
        ASSERT_GT(vec.size(), 36u);
        const UInt8 u8Type = vec[17] >> 4, u8Place = vec[17] & 0x0F;
        if (u8Type >= 1 && u8Type <= 4 && (u8Place == 4 || u8Place == 7))
            ++nUnitsEnded;
        ASSERT_EQ(CMediaVdec::Instance().Captured(0).size(), nUnitsEnded) << "datagram " << i;
    }
    EXPECT_EQ(objRx.m_stBitRate.s64TotalLostPktNum, 0);
    EXPECT_EQ(objRx.m_stBitRate.s64TotalPktNum, static_cast<SInt64>(vecDatagrams.size()));

    const std::vector<T_VdecChunk> vecSent = CMediaVdec::Instance().Captured(0);
    ASSERT_EQ(vecSent.size(), vecWant.size());
    for (size_t i = 0; i < vecSent.size(); ++i) {
        EXPECT_EQ(vecSent[i].vecData.size(), vecWant[i].second) << i;
        EXPECT_EQ(vecSent[i].u64Pts * 9 / 100, vecWant[i].first) << i;
    }
    EXPECT_TRUE(WaitFor([] { return CMediaVdec::Instance().Pictures(0) >= 30; }, 20000))
        << CMediaVdec::Instance().Pictures(0);
    EXPECT_EQ(CMediaVdec::Instance().Errors(0), 0u);

    // Every LPCM unit of the sender holds 960 bytes a channel: none passed
    // through the re-chunking buffer. All but the last, which waits for a
    // next PES start, reach the output.
    EXPECT_EQ(objRx.m_stAudioFrmBuf.u32DataLen, 0u);
    const size_t nWant = 2 * kUnitSamples * (kToneUnits - 1); // interleaved
    std::vector<HI_S16> vecPlayed;
    EXPECT_TRUE(WaitFor([&] {
        vecPlayed = CMediaAo::Instance().Recorded(0, 0);
        return vecPlayed.size() >= nWant;
    }));
    ASSERT_EQ(vecPlayed.size(), nWant);
    for (size_t i = 0; i < nWant / 2; ++i) {
        ASSERT_EQ(vecPlayed[2 * i], vecLeft[i]) << i;
        ASSERT_EQ(vecPlayed[2 * i + 1], vecRight[i]) << i;
    }
    objRx.Stop();
}
