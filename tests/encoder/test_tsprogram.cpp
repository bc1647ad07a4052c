// Runs inside a sandboxed host: the HD program as the network sees it.
// H.264 made by ffmpeg at test time and a 48 kHz stereo tone handed over
// through the audio hand-over sender go to 224.19.68.85:12345; the tap's
// datagrams without their headers must be a transport stream that ffprobe
// and ffmpeg read without complaint.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/mpp_glofun.h"

#include "aud2tsstreamproxysender.h"
#include "commandrun.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 kGroup = 0xE0134455;
const UInt16 kPort = 12345;
const UInt32 kFrames = 150;       // 2.5 s at 60 fps
const UInt32 kAudioSamples = 320; // per channel and frame, as small audio inputs deliver

// The HD sender, counting what the hand-over gave it.
class CHdSender : public CTSStreamSender
{
public:
    CHdSender() : CTSStreamSender(kStreams, 2, 60) {}
    SInt32 SendAudioFrame(SInt32 i_s32Idx, T_AudioFrm* i_pFrame) override
    {
        SInt32 s32Ret = CTSStreamSender::SendAudioFrame(i_s32Idx, i_pFrame);
        ++m_u32Audio;
        return s32Ret;
    }
    std::atomic<UInt32> m_u32Audio{0};
    static const T_TSStreamListEntry kStreams[2];
};
const T_TSStreamListEntry CHdSender::kStreams[2] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};

// NAL units of an Annex B stream, each with its start code.
std::vector<std::vector<UInt8>> SplitNals(const std::vector<UInt8>& i_vecEs)
{
    std::vector<size_t> vecStarts;
    for (size_t i = 0; i + 3 < i_vecEs.size(); ++i) {
        if (i_vecEs[i] == 0 && i_vecEs[i + 1] == 0 && i_vecEs[i + 2] == 1) {
            vecStarts.push_back(i > 0 && i_vecEs[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<std::vector<UInt8>> vecNals;
    for (size_t k = 0; k < vecStarts.size(); ++k) {
        size_t nEnd = k + 1 < vecStarts.size() ? vecStarts[k + 1] : i_vecEs.size();
        vecNals.emplace_back(i_vecEs.begin() + vecStarts[k], i_vecEs.begin() + nEnd);
    }
    return vecNals;
}

UInt32 NalType(const std::vector<UInt8>& i_vecNal)
{
    size_t nHead = i_vecNal[2] == 1 ? 3 : 4;
    return i_vecNal[nHead] & 0x1F;
}

std::string Field(const std::string& i_strText, const std::string& i_strKey)
{
    size_t nPos = i_strText.find("\n" + i_strKey + "=");
    if (nPos == std::string::npos)
        return "";
    nPos += i_strKey.size() + 2;
    return i_strText.substr(nPos, i_strText.find('\n', nPos) - nPos);
}

} // namespace

TEST(TSProgram, HdProgramIsReadByFfprobeAndDecodesCleanly)
{
    char szDir[] = "/tmp/kivtsprogXXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strDir = szDir;
    int s32Status = -1;
    std::string strOut =
        RunCapture("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=60 -frames:v " + std::to_string(kFrames) +
                       " -c:v libx264 -bf 0 -g 60 -pix_fmt yuv420p -f h264 " + strDir + "/in.h264",
                   &s32Status);
    ASSERT_EQ(s32Status, 0) << strOut;
    std::vector<std::vector<UInt8>> vecNals = SplitNals(ReadWholeFile(strDir + "/in.h264"));
    ASSERT_FALSE(vecNals.empty());

    CUdpTap objTap(kGroup, kPort);
    CHdSender* pHd = new CHdSender;
    ASSERT_EQ(pHd->InitSender(kGroup, kPort, MPP_PIC_VGA, 1, TRUE, FALSE), 0);
    CAud2TSStreamProxySender* pHandOver = new CAud2TSStreamProxySender(pHd);

    // A 1 kHz tone, left and right a little apart.
    std::vector<CTestAudio*> vecAudio;
    UInt64 u64AudioPts = 1000000, u64Sample = 0;
    UInt32 u32Picture = 0, u32Wrapped = 0;
    size_t k = 0;
    while (k < vecNals.size()) {
        // One picture: parameter sets and SEI, then its slice.
        const UInt64 u64Pts = 1000000 + static_cast<UInt64>(u32Picture) * 1000000 / 60;
        CTestFrame objFrame;
        for (; k < vecNals.size(); ++k) {
            UInt32 u32Type = NalType(vecNals[k]);
            bool bSlice = u32Type == 1 || u32Type == 5;
            // Every fifth slice lies wrapped in the encoder's ring.
            UInt32 u32Wrap = (bSlice && u32Picture % 5 == 2) ? static_cast<UInt32>(vecNals[k].size() / 3) : 0;
            u32Wrapped += u32Wrap > 0 ? 1 : 0;
            objFrame.Pack(u32Type, vecNals[k], u64Pts, u32Wrap);
            if (bSlice) {
                ++k;
                break;
            }
        }
        // The audio up to this picture's time goes through the hand-over first.
        UInt32 u32Queued = 0;
        while (u64AudioPts <= u64Pts) {
            CTestAudio* pAudio = new CTestAudio(kAudioSamples * 2, u64AudioPts);
            for (UInt32 s = 0; s < kAudioSamples; ++s, ++u64Sample) {
                SInt16 s16L = static_cast<SInt16>(8000 * std::sin(2 * M_PI * 1000 * u64Sample / 48000.0));
                SInt16 s16R = static_cast<SInt16>(s16L / 2);
                memcpy(&pAudio->m_vecLeft[s * 2], &s16L, 2);
                memcpy(&pAudio->m_vecRight[s * 2], &s16R, 2);
            }
            EXPECT_EQ(pHandOver->SendAudioFrame(1, pAudio->Frm()), 0);
            vecAudio.push_back(pAudio);
            u64AudioPts += kAudioSamples * 1000000ull / 48000;
            ++u32Queued;
        }
        const UInt32 u32Want = static_cast<UInt32>(vecAudio.size());
        ASSERT_TRUE(WaitFor([&] { return pHd->m_u32Audio.load() == u32Want; }));
        ASSERT_EQ(pHd->SendVideoFrame(0, objFrame.Desc()), 0);
        ++u32Picture;
    }
    EXPECT_EQ(u32Picture, kFrames);
    EXPECT_GT(u32Wrapped, 0u);
    pHandOver->Stop();

    // A marker behind the stream shows when the tap has seen everything.
    const std::vector<UInt8> vecMark{'K', 'I', 'V', 'E', 'N', 'D'};
    ASSERT_EQ(pHd->SendData(vecMark.data(), static_cast<UInt32>(vecMark.size())), 0);
    ASSERT_TRUE(WaitFor([&] {
        TDatagrams v = objTap.Datagrams();
        return !v.empty() && v.back().vecPayload == vecMark;
    }));
    TDatagrams vecGot = objTap.Datagrams();
    vecGot.pop_back();
    // Every datagram arrived: the chunk sequence has no gap.
    for (size_t i = 1; i < vecGot.size(); ++i)
        ASSERT_EQ(BE16(vecGot[i].vecPayload, 2), (BE16(vecGot[i - 1].vecPayload, 2) + 1) & 0xFFFF) << i;
    {
        std::vector<UInt8> vecTs = StripHeaders(vecGot);
        std::ofstream objFile(strDir + "/x.ts", std::ios::binary);
        objFile.write(reinterpret_cast<const char*>(vecTs.data()), static_cast<std::streamsize>(vecTs.size()));
    }
    delete pHd;
    for (CTestAudio* p : vecAudio)
        delete p;

    strOut = RunCapture("ffprobe -v error -show_programs -show_streams -of flat=s=_ -count_frames " + strDir + "/x.ts",
                        &s32Status, false);
    ASSERT_EQ(s32Status, 0);
    const std::string strProbe = "\n" + strOut;
    EXPECT_EQ(Field(strProbe, "programs_program_0_program_num"), "1") << strOut;
    EXPECT_EQ(Field(strProbe, "programs_program_0_pmt_pid"), "33");
    EXPECT_EQ(Field(strProbe, "programs_program_0_pcr_pid"), "4112");
    EXPECT_EQ(Field(strProbe, "streams_stream_0_codec_name"), "\"h264\"");
    EXPECT_EQ(Field(strProbe, "streams_stream_0_width"), "640");
    EXPECT_EQ(Field(strProbe, "streams_stream_0_height"), "360");
    EXPECT_EQ(Field(strProbe, "streams_stream_0_nb_read_frames"), "\"" + std::to_string(kFrames) + "\"");
    EXPECT_EQ(Field(strProbe, "streams_stream_1_codec_name"), "\"pcm_bluray\"");
    EXPECT_EQ(Field(strProbe, "streams_stream_1_sample_rate"), "\"48000\"");
    EXPECT_EQ(Field(strProbe, "streams_stream_1_channels"), "2");
    EXPECT_EQ(Field(strProbe, "streams_stream_1_sample_fmt"), "\"s16\"");

    strOut = RunCapture("ffmpeg -v error -i " + strDir + "/x.ts -f null -", &s32Status);
    EXPECT_EQ(s32Status, 0);
    EXPECT_EQ(strOut, "") << "the stream decodes without a complaint";
    RunCapture("rm -rf " + strDir);
}
