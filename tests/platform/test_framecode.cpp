// The frame code of the test picture: drawn, coded by the stand-in's H.264
// encoder, decoded, scaled and composed, it still reads back as the source
// id and frame number it was drawn with; simctl reads it from an output's
// composed picture in another process.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "avcdecoder.h"
#include "boardfile.h"
#include "boardtestutil.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavo.h"
#include "mpi_vo.h"
#include "testpicture.h"
#include "testpicturecode.h"
#include "vencoder.h"

namespace {

// Searches the whole picture for the code by passing its full size as the rectangle. False means
// no code was found, so callers check the result before they use *o_pstCode.
bool ReadWhole(const CVideoPicture& i_objPic, T_FrameCode* o_pstCode)
{
    return ReadFrameCode(i_objPic.Luma(), i_objPic.Stride(), i_objPic.Width(), i_objPic.Height(), 0, 0,
                         i_objPic.Width(), i_objPic.Height(), o_pstCode);
}

// One id and frame number pair, drawn into a picture and expected back after coding and scaling.
struct T_Case {
    HI_U32 u32Id;
    HI_U32 u32Frame;
};
// Each of the ids 0, 1 and 255 with each of the frame numbers 0, 1 and 65535, so that codes with
// all bits clear, one bit set and many bits set are covered.
const T_Case CASES[] = {{0, 0}, {0, 1}, {0, 65535}, {1, 0}, {1, 1}, {1, 65535}, {255, 0}, {255, 1}, {255, 65535}};

} // namespace

TEST(FrameCode, SurvivesCodingDecodingAndScaling)
{
    T_VencConfig stConfig;
    stConfig.u32Width = 1280;
    stConfig.u32Height = 720;
    stConfig.u32BufSize = 1280 * 720 * 2;
    stConfig.u32Gop = 30;
    stConfig.u32SrcRate = stConfig.u32DstRate = 30;
    stConfig.u32BitRate = 4000;
    std::unique_ptr<IVencCoder> pCoder = IVencCoder::Create(stConfig);
    ASSERT_TRUE(pCoder);
    CAvcDecoder objDecoder;
    ASSERT_TRUE(objDecoder.Open(false));

    std::vector<HI_U8> vecStream;
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i) {
        CVideoPicture objPic(1280, 720);
        DrawTestPicture(objPic, "code", CASES[i].u32Frame, CASES[i].u32Id);
        T_FrameCode stDrawn;
        // Read back before coding, so that a mark drawn wrongly is told apart from one damaged by
        // the encoder, the decoder or the scaler.
        ASSERT_TRUE(ReadWhole(objPic, &stDrawn));
        EXPECT_EQ(stDrawn.u32Id, CASES[i].u32Id);
        std::vector<T_CodedUnit> vecUnits;
        // The argument is true for the first picture only. All pictures go through one coder and
        // are appended to one stream, so their order here is the order in which vecOut is compared
        // with CASES.
        ASSERT_TRUE(pCoder->Encode(objPic, i == 0, &vecUnits));
        for (const T_CodedUnit& stUnit : vecUnits)
            vecStream.insert(vecStream.end(), stUnit.vecData.begin(), stUnit.vecData.end());
    }
    // Flushed by a repeat of the last picture, so every case comes out.
    std::vector<CVideoPictureRef> vecOut;
    // These three carry id 7 and frame 7, which no case uses, so one of them turning up in place
    // of a case would fail the comparison.
    for (int i = 0; i < 3; ++i) {
        CVideoPicture objPic(1280, 720);
        DrawTestPicture(objPic, "code", 7, 7);
        std::vector<T_CodedUnit> vecUnits;
        ASSERT_TRUE(pCoder->Encode(objPic, false, &vecUnits));
        for (const T_CodedUnit& stUnit : vecUnits)
            vecStream.insert(vecStream.end(), stUnit.vecData.begin(), stUnit.vecData.end());
    }
    // The whole stream of 9 + 3 = 12 pictures is decoded in one call.
    ASSERT_TRUE(objDecoder.Decode(vecStream.data(), vecStream.size(), 0, &vecOut));
    // A lower bound, since the decoder may still hold some of the flush pictures; only the first
    // nine are compared.
    ASSERT_GE(vecOut.size(), sizeof(CASES) / sizeof(CASES[0]));

    const RECT_S stWhole = {0, 0, 1280, 720};
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i) {
        // Shrinks 1280x720 by four to 320x180 and enlarges it by one and a half to 1920x1080, so
        // the code is read both smaller and larger than it was drawn.
        for (HI_U32 u32Width : {320u, 1920u}) {
            CVideoPictureRef pScaled = CVideoPicture::CropScale(vecOut[i], stWhole, u32Width, u32Width * 9 / 16);
            ASSERT_TRUE(pScaled);
            T_FrameCode stCode;
            ASSERT_TRUE(ReadWhole(*pScaled, &stCode)) << "case " << i << " at width " << u32Width;
            EXPECT_EQ(stCode.u32Id, CASES[i].u32Id) << "case " << i << " at width " << u32Width;
            EXPECT_EQ(stCode.u32Frame, CASES[i].u32Frame) << "case " << i << " at width " << u32Width;
        }
    }
}

TEST(FrameCode, FrameNumberWrapsAndPicturesWithoutTheMarkHaveNoCode)
{
    CVideoPicture objPic(640, 360);
    // The code holds the frame number modulo 65536, so 65548 reads back as 12.
    DrawTestPicture(objPic, "wrap", 65536 + 12, 3);
    T_FrameCode stCode;
    ASSERT_TRUE(ReadWhole(objPic, &stCode));
    EXPECT_EQ(stCode.u32Frame, 12u);
    EXPECT_EQ(stCode.u32Id, 3u);
    // Small pictures keep a band of at least 16 rows.
    CVideoPicture objSmall(96, 54);
    DrawTestPicture(objSmall, "s", 300, 9);
    ASSERT_TRUE(ReadWhole(objSmall, &stCode));
    EXPECT_EQ(stCode.u32Frame, 300u);
    EXPECT_EQ(stCode.u32Id, 9u);

    // objBlack stays as constructed and objGrey is one flat colour; neither went through
    // DrawTestPicture(), so neither may yield a code by accident.
    CVideoPicture objBlack(640, 360), objGrey(640, 360);
    objGrey.Fill(128, 128, 128);
    EXPECT_FALSE(ReadWhole(objBlack, &stCode));
    EXPECT_FALSE(ReadWhole(objGrey, &stCode));
    // A rectangle outside the picture is refused, not read.
    EXPECT_FALSE(ReadFrameCode(objPic.Luma(), objPic.Stride(), 640, 360, 600, 0, 640, 360, &stCode));
    // Lies inside the picture and starts where the readable code does, but is only 10 pixels wide,
    // too narrow to give a code.
    EXPECT_FALSE(ReadFrameCode(objPic.Luma(), objPic.Stride(), 640, 360, 0, 0, 10, 360, &stCode));
}

// An output's composed picture read by simctl in another process: the
// window with the test picture gives its code, the empty rest none.
TEST(FrameCode, SimctlReadsTheCodeOfAnOutputWindow)
{
    // KIV_BOARD is set before the board is asked for, and IsShared() confirms that this process
    // uses a board simctl can open as well.
    CTempBoardDir objDir;
    setenv("KIV_BOARD", objDir.Board().c_str(), 1);
    ASSERT_TRUE(CBoardFile::Instance().IsShared());
    CMediaPlatform::Instance().Reset();
    ASSERT_NO_FATAL_FAILURE(StartMediaSystem(4, 1024 * 1024, 4));

    VO_PUB_ATTR_S stPub;
    memset(&stPub, 0, sizeof(stPub));
    stPub.enIntfType = VO_INTF_HDMI;
    stPub.enIntfSync = VO_OUTPUT_1080P60;
    ASSERT_EQ(HI_MPI_VO_SetPubAttr(1, &stPub), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_Enable(1), HI_SUCCESS);
    VO_VIDEO_LAYER_ATTR_S stLayer = {{0, 0, 1920, 1080}, {1920, 1080}, 60, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(1, &stLayer), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(1), HI_SUCCESS);
    // The window fills x 960 to 1599 and y 540 to 899 of the 1920x1080 layer, which leaves the top
    // left quarter empty for the last lookup.
    VO_CHN_ATTR_S stWindow = {0, {960, 540, 640, 360}, HI_FALSE};
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(1, 0, &stWindow), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableChn(1, 0), HI_SUCCESS);

    std::string strOut;
    // The window is enabled but no picture has reached it yet, so even the full output has no
    // code.
    EXPECT_EQ(RunSimctl(objDir.Board(), "vo code 1 0 0 1920 1080", &strOut), 1);
    EXPECT_EQ(strOut, "no code\n");

    // Binds channel 6 of the video input to window 0 of output 1, so that a picture pushed for the
    // source arrives in the window.
    MPP_CHN_S stSrc = {HI_ID_VIU, 0, 6}, stDest = {HI_ID_VOU, 1, 0};
    ASSERT_EQ(CMediaBind::Instance().Bind(&stSrc, &stDest), HI_SUCCESS);
    auto pPic = std::make_shared<CVideoPicture>(1280, 720);
    DrawTestPicture(*pPic, "TX", 4660, 200);
    {
        // The platform's mutex is held around the push and released at the end of the block,
        // before the picture is composed and simctl is run.
        std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
        CMediaBind::Instance().Push(stSrc, pPic);
    }
    ASSERT_TRUE(CMediaVo::Instance().Composed(1));
    // The rectangle is the window's own. The 1280x720 picture is shown there at half size, and its
    // code must still be readable.
    EXPECT_EQ(RunSimctl(objDir.Board(), "vo code 1 960 540 640 360", &strOut), 0);
    EXPECT_EQ(strOut, "id 200 frame 4660\n");
    EXPECT_EQ(RunSimctl(objDir.Board(), "vo code 1 0 0 960 540", &strOut), 1);
    EXPECT_EQ(strOut, "no code\n");
    // Bad arguments are refused, not read.
    EXPECT_EQ(RunSimctl(objDir.Board(), "vo code 1 0 0 x 540"), 2);
    // Well-formed numbers, but 1900 + 960 runs past the width of 1920, so the status is 1 and not
    // the 2 given for "x".
    EXPECT_EQ(RunSimctl(objDir.Board(), "vo code 1 1900 0 960 540"), 1);
    CMediaPlatform::Instance().Reset();
}
