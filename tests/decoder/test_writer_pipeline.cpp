// The stream writer at the end of a real decoding path, in a sandboxed
// host: H.264 made by ffmpeg (a 1920 × 1080 picture in four coloured
// quarters) written frame by frame into decoder -> processing group ->
// output; the output's picture saved by simctl as a PNG shows the stream,
// then one video-wall tile of it, then, after ten time-outs, the no-source
// picture. The statistics task answers queries on UDP 10004 with the
// stream's size along the way.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/paramtable.h"
#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/vdec.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "decoder/avstreamwriter.h"
#include "decoder/displayowner.h"

#include "h264pictures.h"
#include "logcapture.h"
#include "mediavdec.h"
#include "mediavo.h"
#include "pipelinetestutil.h"
#include "pngfile.h"
#include "stattestutil.h"
#include "waitfor.h"

namespace {
struct T_Colour {
    int r, g, b;
};
const T_Colour RED{255, 0, 0}, BLUE{0, 0, 255}, GREEN{0, 255, 0}, YELLOW{255, 255, 0}, GREY{48, 48, 48};

class COwner : public CDisplayOwner
{
public:
    COwner(CVDEC* i_pVdec, CVPSS* i_pVpss) : m_pVdec(i_pVdec), m_pVpss(i_pVpss) {}
    CVDEC* DisplayVDEC() override { return m_pVdec; }
    CVPSS* DisplayVPSS() override { return m_pVpss; }
    CVDEC* m_pVdec;
    CVPSS* m_pVpss;
};

class WriterPipelineTest : public PipelineTest
{
protected:
    static void SetUpTestSuite()
    {
        PipelineTest::SetUpTestSuite();
        StartBaseRuntime();
        CStatistics::Create();
    }
    void SetUp() override
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "n");
        snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "0");
        snprintf(g_szCropParam[0], sizeof g_szCropParam[0], "0:0:0:0");
        snprintf(g_szMonParam[0], sizeof g_szMonParam[0], "0:0:0:0");
        MakeStream();
    }
    // Six pictures, the first a key picture: red, blue / green, yellow.
    void MakeStream()
    {
        char szDir[] = "/tmp/kivwriter.XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        std::string strEs = std::string(szDir) + "/q.h264";
        std::string strCmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=1920x1080:r=30 -vf "
            "drawbox=x=960:y=0:w=960:h=540:color=blue:t=fill,drawbox=x=0:y=540:w=960:h=540:color=lime:t=fill,"
            "drawbox=x=960:y=540:w=960:h=540:color=yellow:t=fill -frames:v 6 -c:v libx264 -preset ultrafast "
            "-bf 0 -g 30 -pix_fmt yuv420p -f h264 " +
            strEs;
        ASSERT_EQ(system(strCmd.c_str()), 0);
        FILE* pFile = fopen(strEs.c_str(), "rb");
        ASSERT_NE(pFile, nullptr);
        std::vector<UInt8> vecEs;
        UInt8 au8Buf[65536];
        size_t n;
        while ((n = fread(au8Buf, 1, sizeof au8Buf, pFile)) > 0)
            vecEs.insert(vecEs.end(), au8Buf, au8Buf + n);
        fclose(pFile);
        unlink(strEs.c_str());
        rmdir(szDir);
        m_vecAus.clear();
        for (const TH264Picture& vecPicture : H264Pictures(vecEs)) {
            std::vector<UInt8> vecAu;
            for (const auto& stNal : vecPicture)
                vecAu.insert(vecAu.end(), stNal.second.begin(), stNal.second.end());
            m_vecAus.push_back(vecAu);
        }
        ASSERT_EQ(m_vecAus.size(), 6u);
    }
    // Writes the stream; true once the decoder has shown all of it.
    bool WriteStream(CAVStreamWriter& io_objWriter, CVDEC& i_objVdec)
    {
        HI_U32 u32Before = CMediaVdec::Instance().Pictures(i_objVdec.m_VdecChn);
        for (size_t i = 0; i < m_vecAus.size(); ++i) {
            VDEC_STREAM_S stStream = {m_vecAus[i].data(), static_cast<HI_U32>(m_vecAus[i].size()), 40000 * i};
            T_VideoFrm stFrm{};
            stFrm.u64PTS = stStream.u64PTS;
            stFrm.pstStream = &stStream;
            stFrm.u8FrameType = i == 0 ? VIDEO_FRM_TYPE_I : VIDEO_FRM_TYPE_P;
            stFrm.u16Width = 1920;
            stFrm.u16Height = 1080;
            stFrm.u8FrameRate = 30;
            io_objWriter.WriteVedioStream(&stFrm, 0);
        }
        return WaitFor(
            [&] { return CMediaVdec::Instance().Pictures(i_objVdec.m_VdecChn) >= u32Before + m_vecAus.size(); });
    }
    // The output's picture as simctl saves it.
    static bool SaveOutput(T_RgbPicture* o_pstPic)
    {
        std::string strPath = s_pDir->Board() + ".writer.png";
        if (RunSimctl(s_pDir->Board(), "vo save 1 " + strPath) != 0)
            return false;
        bool bOk = ReadPngFile(strPath, o_pstPic);
        unlink(strPath.c_str());
        return bOk && o_pstPic->u32Width == 1280 && o_pstPic->u32Height == 720;
    }
    static bool Near(const T_RgbPicture& i_stPic, unsigned x, unsigned y, const T_Colour& i_stColour)
    {
        const unsigned char* pPx = &i_stPic.vecRgb[(y * i_stPic.u32Width + x) * 3];
        return abs(pPx[0] - i_stColour.r) < 48 && abs(pPx[1] - i_stColour.g) < 48 && abs(pPx[2] - i_stColour.b) < 48;
    }
    // Waits until the saved output shows the colours at the points.
    static bool OutputShows(const std::vector<std::pair<std::pair<unsigned, unsigned>, T_Colour>>& i_vecPoints)
    {
        T_RgbPicture stPic;
        return WaitFor([&] {
            if (!SaveOutput(&stPic))
                return false;
            for (const auto& stPoint : i_vecPoints)
                if (!Near(stPic, stPoint.first.first, stPoint.first.second, stPoint.second))
                    return false;
            return true;
        });
    }
    // Asks until the answer holds both lines (the task applies queued
    // values one run at a time).
    static bool QueryShows(const std::string& i_strFirst, const std::string& i_strSecond)
    {
        CStatSocket objQuery;
        std::string strReply;
        return WaitFor([&] {
            objQuery.SendTo(INADDR_LOOPBACK, STAT_QUERY_PORT, "?");
            return objQuery.Receive(&strReply, 1000) && strReply.find(i_strFirst) != std::string::npos &&
                   strReply.find(i_strSecond) != std::string::npos;
        });
    }

    std::vector<std::vector<UInt8>> m_vecAus;
};
} // namespace

TEST_F(WriterPipelineTest, StreamTileAndNoSourcePictureOnTheOutput)
{
    CVDEC objVdec(0);
    objVdec.m_PicSize = MPP_PIC_1920x1200;
    ASSERT_TRUE(objVdec.Start(FALSE, TRUE));
    CVPSS objVpss(0, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(TRUE));
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1280, 720};
    ASSERT_TRUE(objVo.Start());
    BindVDEC2VPSS(&objVdec, &objVpss);
    BindVPSS2VO(&objVpss, &objVo, 0);
    COwner objOwner(&objVdec, &objVpss);
    CAVStreamWriter objWriter;
    objWriter.Init(nullptr, &objVdec, 0, &objOwner, 0, 0);
    CLogCapture objLog;

    // The whole picture.
    ASSERT_TRUE(WriteStream(objWriter, objVdec));
    EXPECT_TRUE(OutputShows({{{320, 180}, RED}, {{960, 180}, BLUE}, {{320, 540}, GREEN}, {{960, 540}, YELLOW}}));
    EXPECT_TRUE(QueryShows("stream resolution: 1920x1080\r\n", "stream frame rate: 30\r\n"));

    // The top-right tile of a 2 × 2 wall fills the output.
    snprintf(g_szCropParam[0], sizeof g_szCropParam[0], "1:1:0:1");
    objWriter.SetCropParam();
    ASSERT_TRUE(WriteStream(objWriter, objVdec));
    EXPECT_TRUE(OutputShows({{{100, 100}, BLUE}, {{640, 360}, BLUE}, {{1180, 600}, BLUE}}));

    // A new size resets the decoder once and is reported.
    size_t nResets = objLog.Count(600, "VDEC RESET.");
    T_VideoFrm stFrm{};
    UInt8 au8Junk[8] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
    VDEC_STREAM_S stJunk = {au8Junk, sizeof au8Junk, 0};
    stFrm.pstStream = &stJunk;
    stFrm.u8FrameType = VIDEO_FRM_TYPE_I;
    stFrm.u16Width = 1280;
    stFrm.u16Height = 720;
    stFrm.u8FrameRate = 50;
    objWriter.WriteVedioStream(&stFrm, 0);
    objWriter.WriteVedioStream(&stFrm, 0);
    EXPECT_EQ(objLog.Count(600, "VDEC RESET."), nResets + 1);
    EXPECT_TRUE(QueryShows("stream resolution: 1280x720\r\n", "stream frame rate: 50\r\n"));

    // Ten time-outs: the crop goes and the no-source picture is shown.
    for (int i = 0; i < 10; ++i)
        objWriter.OnStreamTimeout();
    EXPECT_FALSE(objVpss.m_bCropEnabled);
    EXPECT_TRUE(OutputShows({{{640, 360}, RED}, {{300, 150}, GREY}, {{900, 600}, GREY}}));
    EXPECT_TRUE(QueryShows("stream resolution: 0x0\r\n", "stream frame rate: 0\r\n"));
    EXPECT_EQ(objLog.Count(300, "fopen"), 0u);

    UnBindVPSSFromVO(&objVpss, &objVo, 0);
    UnBindVDECFromVpss(&objVdec, &objVpss);
    EXPECT_TRUE(objVo.Stop());
    CVO::StopDev(1);
    EXPECT_TRUE(objVpss.Stop());
    EXPECT_TRUE(objVdec.Stop());
}
