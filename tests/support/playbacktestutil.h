// Fixture of the playback chain's end-to-end tests: the chain as the
// encoder-recorder's playback controller builds it (a parse handler, a send
// handler with the decoder channel and the first audio output, a second one
// with the second audio output only), the decoder bound through a
// processing group to an HDMI output, and the checks of what reached the
// devices against a transport stream file judged by ffprobe and ffmpeg.
#ifndef TESTS_COMMON_PLAYBACKTESTUTIL_H
#define TESTS_COMMON_PLAYBACKTESTUTIL_H

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/vdec.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "common/parse_handler.h"
#include "common/send_handler.h"

#include "commandrun.h"
#include "handlertestutil.h"
#include "logcapture.h"
#include "mediaao.h"
#include "mediavdec.h"
#include "mediavo.h"
#include "pipelinetestutil.h"
#include "pngfile.h"
#include "waitfor.h"

class PlaybackChainTest : public PipelineTest
{
protected:
    static const AUDIO_DEV AO_FIRST = 4;
    static const AUDIO_DEV AO_SECOND = 5;
    static const VO_DEV VO_HDMI = 1;

    void SetUp() override
    {
        char szTemplate[] = "/tmp/kivplayback.XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_strDir = szTemplate;
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        m_objVdec.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(m_objVdec.Start(FALSE, TRUE));
        ASSERT_TRUE(m_objVpss.Start(TRUE));
        ASSERT_TRUE(CVO::StartDev(VO_HDMI, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
        m_objVo.m_stRect = RECT_S{0, 0, 1280, 720};
        ASSERT_TRUE(m_objVo.Start());
        BindVDEC2VPSS(&m_objVdec, &m_objVpss);
        BindVPSS2VO(&m_objVpss, &m_objVo, 0);
        for (CAO* pAo : {&m_objAoFirst, &m_objAoSecond}) {
            // Already at the stream's rate, so no restart ends the recording.
            pAo->m_SampleRate = 48000;
            pAo->m_BitWidth = AUDIO_BIT_WIDTH_16;
            pAo->m_FrmNum = AIO_MAX_FRAME_NUM;
            ASSERT_TRUE(pAo->Start());
            ASSERT_EQ(CMediaAo::Instance().StartRecord(pAo->m_AoDev, 0), HI_SUCCESS);
        }
        CMediaVdec::Instance().SetCapture(0, true);
        m_objFirst.SetDst(CSendHandler::VIDEO_DST_VDEC, &m_objVdec, CSendHandler::AUDIO_DST_AO, &m_objAoFirst);
        m_objSecond.SetAudioDst(CSendHandler::AUDIO_DST_AO, &m_objAoSecond);
        m_objParse.AddNextHandler(&m_objFirst);
        m_objParse.AddNextHandler(&m_objSecond);
    }
    void TearDown() override
    {
        UnBindVPSSFromVO(&m_objVpss, &m_objVo, 0);
        UnBindVDECFromVpss(&m_objVdec, &m_objVpss);
        m_objAoFirst.Stop();
        m_objAoSecond.Stop();
        m_objVo.Stop();
        CVO::StopDev(VO_HDMI);
        m_objVpss.Stop();
        m_objVdec.Stop();
        PipelineTest::TearDown();
        if (getenv("KIV_KEEP_PLAYBACK") == nullptr)
            std::filesystem::remove_all(m_strDir);
    }

    std::string Path(const std::string& i_strName) const { return m_strDir + "/" + i_strName; }
    static std::string Run(const std::string& i_strCmd)
    {
        int s32Status = -1;
        std::string strOut = RunCapture(i_strCmd, &s32Status, false);
        EXPECT_EQ(s32Status, 0) << i_strCmd;
        return strOut;
    }

    // Feeds the file through the chain as the playback controller does,
    // keeping the audio outputs' queues from overflowing the way its pacing
    // does; every read must be taken whole.
    void Play(const std::string& i_strTs)
    {
        Bytes vecTs = ReadWholeFile(i_strTs);
        ASSERT_FALSE(vecTs.empty()) << i_strTs;
        ASSERT_EQ(vecTs.size() % 188, 0u);
        stDataDescInfo stInfo{DATA_DESC_TS, nullptr, 0};
        std::vector<SInt32> vecResults = FeedChain(m_objParse, vecTs, &stInfo, [this] {
            ASSERT_TRUE(WaitFor([this] { return Queued(m_objAoFirst) < 40 && Queued(m_objAoSecond) < 40; }));
        });
        for (size_t i = 0; i < vecResults.size(); ++i)
            ASSERT_EQ(vecResults[i], SInt32(std::min<size_t>(940, vecTs.size() - i * 940))) << "read " << i;
    }
    static UInt32 Queued(CAO& i_objAo)
    {
        AO_CHN_STATE_S stState{};
        return i_objAo.QueryChnStat(&stState) == HI_SUCCESS ? stState.u32ChnBusyNum : 0;
    }

    // Every video access unit of the file but the last reached the decoder,
    // whole and in order with its time stamp; returns how many did.
    size_t ExpectVideoOfFile(const std::string& i_strTs)
    {
        size_t u32Count = std::stoul(Run("ffprobe -v error -count_packets -select_streams v -show_entries "
                                         "stream=nb_read_packets -of csv=p=0 " +
                                         i_strTs));
        std::vector<std::pair<size_t, UInt64>> vecPackets; // size, PTS in microseconds
        std::istringstream objLines(
            Run("ffprobe -v error -select_streams v -show_entries packet=pts,size -of csv=p=0 " + i_strTs));
        std::string strLine;
        while (std::getline(objLines, strLine)) {
            size_t u32Comma = strLine.find(',');
            if (u32Comma != std::string::npos)
                vecPackets.push_back(
                    {std::stoul(strLine.substr(u32Comma + 1)), std::stoull(strLine.substr(0, u32Comma)) * 100 / 9});
        }
        Run("ffmpeg -nostdin -v error -y -i " + i_strTs + " -map 0:v -c copy -f h264 " + Path("video.h264"));
        Bytes vecEs = ReadWholeFile(Path("video.h264"));

        EXPECT_GE(u32Count, 10u);
        EXPECT_EQ(vecPackets.size(), u32Count);
        std::vector<T_VdecChunk> vecGot = CMediaVdec::Instance().Captured(0);
        EXPECT_EQ(vecGot.size(), u32Count - 1);
        EXPECT_EQ(m_objParse.m_u32VideoFrmCnt, u32Count - 1);
        size_t u32Pos = 0;
        for (size_t i = 0; i < vecGot.size() && i < vecPackets.size(); ++i) {
            EXPECT_EQ(vecGot[i].vecData.size(), vecPackets[i].first) << "unit " << i;
            EXPECT_EQ(vecGot[i].u64Pts, vecPackets[i].second) << "unit " << i;
            bool bSame = u32Pos + vecGot[i].vecData.size() <= vecEs.size() &&
                         std::equal(vecGot[i].vecData.begin(), vecGot[i].vecData.end(), vecEs.begin() + u32Pos);
            EXPECT_TRUE(bSame) << "unit " << i;
            u32Pos += vecGot[i].vecData.size();
        }
        return vecGot.size();
    }

    // Both outputs played the interleaved 16-bit stereo PCM given, but for
    // its last i_u32LastFrame samples per channel.
    void ExpectAudio(const std::vector<int16_t>& i_vecPcm, size_t i_u32LastFrame)
    {
        ASSERT_GT(i_vecPcm.size(), 2 * i_u32LastFrame);
        std::vector<int16_t> vecWant(i_vecPcm.begin(), i_vecPcm.end() - 2 * i_u32LastFrame);
        for (AUDIO_DEV s32Dev : {AO_FIRST, AO_SECOND}) {
            SCOPED_TRACE(s32Dev);
            EXPECT_TRUE(WaitFor([&] { return CMediaAo::Instance().Recorded(s32Dev, 0).size() >= vecWant.size(); }));
            std::vector<int16_t> vecGot = CMediaAo::Instance().Recorded(s32Dev, 0);
            EXPECT_EQ(vecGot.size(), vecWant.size());
            EXPECT_TRUE(vecGot == vecWant);
        }
    }

    // The output shows the last picture the decoder got: frame i_u32Frame
    // of the file as ffmpeg decodes it, scaled to the output.
    void ExpectPicture(const std::string& i_strTs, size_t i_u32Frame)
    {
        ASSERT_TRUE(WaitFor([&] { return CMediaVdec::Instance().Pictures(0) >= i_u32Frame + 1; }))
            << CMediaVdec::Instance().Pictures(0);
        std::string strPng = Path("output.png");
        CVideoPictureRef pShown;
        ASSERT_TRUE(WaitFor([&] { return (pShown = CMediaVo::Instance().Composed(VO_HDMI)) != nullptr; }));
        // The board the process opened (a sandboxed host names its own).
        ASSERT_EQ(RunSimctl(CBoardFile::Instance().Path(), "vo save " + std::to_string(VO_HDMI) + " " + strPng), 0);
        T_RgbPicture stShown;
        ASSERT_TRUE(ReadPngFile(strPng, &stShown));
        ASSERT_EQ(stShown.u32Width, 1280u);
        ASSERT_EQ(stShown.u32Height, 720u);
        Run("ffmpeg -nostdin -v error -y -i " + i_strTs + " -map 0:v -vf \"select=eq(n\\," +
            std::to_string(i_u32Frame) + "),scale=1280:720\" -frames:v 1 -f rawvideo -pix_fmt rgb24 " +
            Path("want.rgb"));
        Bytes vecWant = ReadWholeFile(Path("want.rgb"));
        ASSERT_EQ(vecWant.size(), stShown.vecRgb.size());
        double f64Diff = 0;
        for (size_t i = 0; i < vecWant.size(); ++i)
            f64Diff += std::abs(int(vecWant[i]) - int(stShown.vecRgb[i]));
        EXPECT_LT(f64Diff / vecWant.size(), 6.0);
    }

    std::string m_strDir;
    CVDEC m_objVdec{0};
    CVPSS m_objVpss{1, 0, MPP_PIC_1920x1200, 99};
    CVO m_objVo{VO_HDMI, 0};
    CAO m_objAoFirst{AO_FIRST};
    CAO m_objAoSecond{AO_SECOND};
    CParseHandler m_objParse{0};
    CSendHandler m_objFirst;
    CSendHandler m_objSecond;
};

// Interleaved 16-bit samples of a raw PCM file.
inline std::vector<int16_t> ReadPcmFile(const std::string& i_strPath)
{
    Bytes vecRaw = ReadWholeFile(i_strPath);
    std::vector<int16_t> vecPcm(vecRaw.size() / 2);
    memcpy(vecPcm.data(), vecRaw.data(), vecPcm.size() * 2);
    return vecPcm;
}

#endif
