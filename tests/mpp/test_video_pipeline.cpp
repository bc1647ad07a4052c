// A video input bound to a processing group bound to an output: the
// output's composed picture, saved as a PNG by simctl from another process,
// shows the input's moving test picture scaled (and cropped) on the way.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mpp/mpp.h"
#include "mpp/vi.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "boardfile.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediavi.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "pipelinetestutil.h"
#include "pngfile.h"

namespace {
struct T_Rgb {
    int r, g, b;
};

// The eight bars of the test picture in RGB, left to right.
const T_Rgb BAR_RGB[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

struct T_Png : T_RgbPicture {
    T_Rgb At(unsigned x, unsigned y) const
    {
        const unsigned char* p = &vecRgb[(static_cast<size_t>(y) * u32Width + x) * 3];
        return T_Rgb{p[0], p[1], p[2]};
    }
};

::testing::AssertionResult Near(const T_Rgb& i_stGot, const T_Rgb& i_stWant)
{
    // Studio-range YUV through scaling and back: a few steps off at most.
    const int TOLERANCE = 24;
    if (abs(i_stGot.r - i_stWant.r) <= TOLERANCE && abs(i_stGot.g - i_stWant.g) <= TOLERANCE &&
        abs(i_stGot.b - i_stWant.b) <= TOLERANCE)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << i_stGot.r << "," << i_stGot.g << "," << i_stGot.b << ") want ("
                                         << i_stWant.r << "," << i_stWant.g << "," << i_stWant.b << ")";
}

// Waits (generously) until the output has composed i_u32More new pictures.
bool WaitForPictures(VO_DEV i_s32Dev, HI_U32 i_u32AfterRef, HI_U32 i_u32More)
{
    for (int i = 0; i < 1000; ++i) {
        CVideoPictureRef pPic = CMediaVo::Instance().Composed(i_s32Dev);
        if (pPic && pPic->m_u32TimeRef >= i_u32AfterRef + 2 * i_u32More)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class VideoPipelineTest : public PipelineTest
{
protected:
    static void TearDownTestSuite()
    {
        for (const std::string& strPath : s_vecSaved)
            unlink(strPath.c_str());
        PipelineTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 2));
    }
    std::string SavePng(const char* i_pszName, T_Png* o_pstPng)
    {
        std::string strPath = s_pDir->Board() + "." + i_pszName + ".png";
        s_vecSaved.push_back(strPath);
        std::string strOut;
        EXPECT_EQ(RunSimctl(s_pDir->Board(), "vo save 1 " + strPath, &strOut), 0);
        EXPECT_TRUE(ReadPngFile(strPath, o_pstPng)) << strPath;
        return strPath;
    }
    static std::vector<std::string> s_vecSaved;
};
std::vector<std::string> VideoPipelineTest::s_vecSaved;
} // namespace

TEST_F(VideoPipelineTest, OutputShowsTheScaledAndCroppedTestPicture)
{
    CBoardFile::Instance().SetInput("vi.0.timing", "1920x1080@60");
    CBoardFile::Instance().SetInput("vi.0.name", "HDMI1");
    CVI objVi(0);
    objVi.m_PicSize = MPP_PIC_HD1080;
    ASSERT_TRUE(objVi.Start());
    CVPSS objVpss(0, 2, MPP_PIC_1920x1200, 99);
    ASSERT_TRUE(objVpss.Start(TRUE));
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_720P60, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 1280, 720};
    ASSERT_TRUE(objVo.Start());
    MPP_CHN_S stVi = {HI_ID_VIU, 0, 0}, stGrp = {HI_ID_VPSS, 0, 0};
    MPP_CHN_S stGrpChn = {HI_ID_VPSS, 0, 2}, stVo = {HI_ID_VOU, 1, 0};
    ASSERT_EQ(CMediaBind::Instance().Bind(&stVi, &stGrp), HI_SUCCESS);
    ASSERT_EQ(CMediaBind::Instance().Bind(&stGrpChn, &stVo), HI_SUCCESS);

    ASSERT_TRUE(WaitForPictures(1, 0, 3));
    T_Png stPng;
    std::string strPath = SavePng("full", &stPng);
    ASSERT_EQ(stPng.u32Width, 1280u);
    ASSERT_EQ(stPng.u32Height, 720u);
    // The bars fill the top two thirds, 160 pixels each after scaling.
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_TRUE(Near(stPng.At(k * 160 + 80, 240), BAR_RGB[k])) << "bar " << k << " in " << strPath;
    // The band at the bottom is black with the white text in it.
    unsigned u32White = 0, u32Black = 0;
    for (unsigned y = 560; y < 720; ++y)
        for (unsigned x = 0; x < 1280; ++x) {
            T_Rgb stPx = stPng.At(x, y);
            u32White += Near(stPx, BAR_RGB[0]) ? 1 : 0;
            u32Black += Near(stPx, BAR_RGB[7]) ? 1 : 0;
        }
    EXPECT_GT(u32White, 1000u);
    EXPECT_GT(u32Black, 100000u);

    // The picture moves on: later pictures carry later frame numbers.
    HI_U32 u32Ref = CMediaVo::Instance().Composed(1)->m_u32TimeRef;
    ASSERT_TRUE(WaitForPictures(1, u32Ref, 2));
    EXPECT_GT(CMediaVi::Instance().Frames(0), u32Ref / 2);

    // Cropping the top-left quarter shows bars 0 to 3, twice as wide.
    RECT_S stCrop = {0, 0, 960, 540};
    ASSERT_TRUE(objVpss.EnableCrop(&stCrop));
    u32Ref = CMediaVo::Instance().Composed(1)->m_u32TimeRef;
    ASSERT_TRUE(WaitForPictures(1, u32Ref, 2));
    strPath = SavePng("crop", &stPng);
    for (unsigned k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(stPng.At(k * 320 + 160, 360), BAR_RGB[k])) << "bar " << k << " in " << strPath;

    EXPECT_TRUE(objVo.Stop());
    CVO::StopDev(1);
    EXPECT_TRUE(objVpss.Stop());
    EXPECT_TRUE(objVi.Stop());
    // A device without its layer has nothing to save.
    s_vecSaved.push_back(s_pDir->Board() + ".none.png");
    EXPECT_EQ(RunSimctl(s_pDir->Board(), "vo save 1 " + s_vecSaved.back()), 1);
}
