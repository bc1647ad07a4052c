// The whole video path through the coders: input -> processing group ->
// H.264 encoder -> (the coded bytes, fetched in a select() loop) ->
// decoder -> processing group -> output. The output's picture, saved as a
// PNG by simctl, shows the input's test picture; the pipeline is bound
// with the binding functions and taken apart twice.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/select.h>

#include "mpp/mpp.h"
#include "mpp/mpp_bind.h"
#include "mpp/vdec.h"
#include "mpp/venc.h"
#include "mpp/vi.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "boardfile.h"
#include "logcapture.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediavdec.h"
#include "mediavo.h"
#include "pipelinetestutil.h"
#include "pngfile.h"

namespace {
// Moves coded frames from the encoder to the decoder until the output has
// shown i_u32Pictures decoded pictures (or a generous time has passed).
bool Relay(CVENC& io_objVenc, CVDEC& io_objVdec, VO_DEV i_s32Dev, HI_U32 i_u32Pictures, HI_U32* o_pu32Frames)
{
    HI_U32 u32Start = CMediaVdec::Instance().Pictures(io_objVdec.m_VdecChn);
    std::vector<HI_U8> vecAu;
    for (int i = 0; i < 600; ++i) {
        CVideoPictureRef pShown = CMediaVo::Instance().Composed(i_s32Dev);
        if (pShown && CMediaVdec::Instance().Pictures(io_objVdec.m_VdecChn) >= u32Start + i_u32Pictures)
            return true;
        SInt32 s32Fd = io_objVenc.GetFd();
        fd_set stRead;
        FD_ZERO(&stRead);
        FD_SET(s32Fd, &stRead);
        struct timeval stWait = {0, 50000};
        if (select(s32Fd + 1, &stRead, nullptr, nullptr, &stWait) != 1)
            continue;
        VENC_STREAM_S stStream;
        memset(&stStream, 0, sizeof(stStream));
        if (!io_objVenc.GetStream(&stStream))
            return false;
        vecAu.clear();
        HI_U64 u64Pts = 0;
        for (HI_U32 k = 0; k < stStream.u32PackCount; ++k) {
            const VENC_PACK_S& stPack = stStream.pstPack[k];
            for (int s = 0; s < 2; ++s) {
                if (stPack.u32Len[s] != 0)
                    vecAu.insert(vecAu.end(), stPack.pu8Addr[s], stPack.pu8Addr[s] + stPack.u32Len[s]);
            }
            u64Pts = stPack.u64PTS;
        }
        io_objVenc.ReleaseStream(&stStream);
        VDEC_STREAM_S stAu = {vecAu.data(), static_cast<HI_U32>(vecAu.size()), u64Pts};
        if (!io_objVdec.SendStream(&stAu))
            return false;
        ++*o_pu32Frames;
    }
    return false;
}

class CodecPipelineTest : public PipelineTest
{
protected:
    void SetUp() override
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
    }
};
} // namespace

TEST_F(CodecPipelineTest, OutputShowsTheInputAfterEncodingAndDecoding)
{
    CBoardFile::Instance().SetInput("vi.0.timing", "640x480@30");
    CBoardFile::Instance().SetInput("vi.0.name", "CODEC");
    CVI objVi(0);
    objVi.m_PicSize = MPP_PIC_VGA;
    ASSERT_TRUE(objVi.Start());
    CVPSS objCapture(0, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objCapture.Start(TRUE));
    CVENC objVenc(1, 1);
    objVenc.SetEncAttr(VIDEO_ENCODING_MODE_PAL, MPP_PIC_VGA, 2, 30, 30, 30, 1);
    objVenc.SetCBR(VENC_RC_MODE_H264CBR, 3000);
    ASSERT_TRUE(objVenc.Start());
    CVDEC objVdec(0);
    objVdec.m_PicSize = MPP_PIC_1920x1200;
    ASSERT_TRUE(objVdec.Start(FALSE, TRUE));
    CVPSS objPlayback(1, 0, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objPlayback.Start(TRUE));
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1280, 720};
    ASSERT_TRUE(objVo.Start());

    CLogCapture objLog;
    for (int s32Round = 0; s32Round < 2; ++s32Round) {
        BindVI2VPSS(&objVi, &objCapture);
        BindVPSS2VENC(&objCapture, &objVenc, 0);
        BindVDEC2VPSS(&objVdec, &objPlayback);
        BindVPSS2VO(&objPlayback, &objVo, 0);
        HI_U32 u32Frames = 0;
        ASSERT_TRUE(Relay(objVenc, objVdec, 1, 5, &u32Frames)) << "round " << s32Round;
        EXPECT_GE(u32Frames, 5u);

        // The last picture into the board file without waiting for the
        // output's display period.
        ASSERT_TRUE(CMediaVo::Instance().Composed(1));
        std::string strPath = s_pDir->Board() + ".codec" + std::to_string(s32Round) + ".png";
        ASSERT_EQ(RunSimctl(s_pDir->Board(), "vo save 1 " + strPath), 0);
        T_RgbPicture stPic;
        ASSERT_TRUE(ReadPngFile(strPath, &stPic)) << strPath;
        if (getenv("KIV_KEEP_PNG") == nullptr)
            unlink(strPath.c_str());
        ASSERT_EQ(stPic.u32Width, 1280u);
        ASSERT_EQ(stPic.u32Height, 720u);
        const std::vector<unsigned char>& vecRgb = stPic.vecRgb;
        // Eight bars across the top two thirds: white, yellow, cyan, green,
        // magenta, red, blue, black (through H.264 they stay near).
        const int aas32Bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned char* pPx = &vecRgb[(240 * 1280 + k * 160 + 80) * 3];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pPx[c], aas32Bars[k][c], 40) << "bar " << k << " round " << s32Round;
        }
        // White text in the black band at the bottom.
        unsigned u32White = 0;
        for (unsigned y = 560; y < 720; ++y)
            for (unsigned x = 0; x < 1280; ++x)
                u32White += vecRgb[(y * 1280 + x) * 3 + 1] > 200 ? 1 : 0;
        EXPECT_GT(u32White, 1000u);

        UnBindVPSSFromVO(&objPlayback, &objVo, 0);
        UnBindVDECFromVpss(&objVdec, &objPlayback);
        UnBindVENCFromVpss(&objCapture, &objVenc, 0);
        UnBindVIFromVPSS(&objVi, &objCapture);
        EXPECT_EQ(objLog.Count(300, ""), 0u);
        MPP_CHN_S stVi = {HI_ID_VIU, 0, 0}, stGrp = {HI_ID_VPSS, 0, 0}, stDec = {HI_ID_VDEC, 0, 0};
        EXPECT_FALSE(CMediaBind::Instance().HasDestinations(stVi));
        EXPECT_FALSE(CMediaBind::Instance().HasDestinations(stGrp));
        EXPECT_FALSE(CMediaBind::Instance().HasDestinations(stDec));
    }
    EXPECT_TRUE(objVo.Stop());
    CVO::StopDev(1);
    EXPECT_TRUE(objPlayback.Stop());
    EXPECT_TRUE(objVdec.Stop());
    EXPECT_TRUE(objVenc.Stop());
    EXPECT_TRUE(objCapture.Stop());
    EXPECT_TRUE(objVi.Stop());
}
