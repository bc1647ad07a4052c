// User pictures: loading a planar YUV file into a video buffer as the
// platform's semi-planar picture, sending it to processing groups and
// outputs (where the stand-in keeps it for inspection), and the glyph font.
// Runs in a sandboxed host: the second picture lives under /usr/local/share.
#include <cstring>

#include <unistd.h>

#include "mpp/userpic.h"
#include "mpp/vo.h"
#include "mpp/vpss.h"

#include "mediavb.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "mpi_sys.h"
#include "mpi_vpss.h"
#include "videotestutil.h"

namespace {
const char* const NOVIDEO_PATH = "/usr/local/share/pic_704_576_p420_novideo01.yuv";

// A 4 × 2 picture: luma 0 to 7, U bytes A, B, V bytes C, D.
const unsigned char A = 0xA1, B = 0xB2, C = 0xC3, D = 0xD4;
const unsigned char PIC_4X2[12] = {0, 1, 2, 3, 4, 5, 6, 7, A, B, C, D};

class UserPicTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        char szPath[] = "/tmp/kivuserpic.XXXXXX";
        int fd = mkstemp(szPath);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, PIC_4X2, sizeof(PIC_4X2)), static_cast<ssize_t>(sizeof(PIC_4X2)));
        close(fd);
        m_strPic = szPath;
    }
    void TearDown() override
    {
        unlink(m_strPic.c_str());
        unlink(NOVIDEO_PATH);
        VideoTest::TearDown();
    }
    static void StartGroup(VPSS_GRP i_s32Grp)
    {
        CVPSS objVpss(i_s32Grp, 0, MPP_PIC_1920x1200, 99);
        ASSERT_TRUE(objVpss.Start(FALSE));
        Media().Journal().Clear();
    }
    std::string m_strPic;
};
} // namespace

TEST_F(UserPicTest, PlanarChromaBecomesVUPairs)
{
    FILE* pFile = fopen(m_strPic.c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    VIDEO_FRAME_INFO_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    VB_BLK hBlock = VB_INVALID_HANDLE;
    ASSERT_EQ(LoadUserPicToVB(pFile, 4, 2, 4, &stFrame, &hBlock), 0);
    fclose(pFile);
    const VIDEO_FRAME_S& stV = stFrame.stVFrame;
    EXPECT_EQ(stV.u32Width, 4u);
    EXPECT_EQ(stV.u32Height, 2u);
    EXPECT_EQ(stV.u32Field, 3u);
    EXPECT_EQ(stV.enPixelFormat, PIXEL_FORMAT_YUV_SEMIPLANAR_420);
    EXPECT_EQ(stV.u32PhyAddr[1], stV.u32PhyAddr[0] + 8);
    EXPECT_EQ(stV.u32PhyAddr[2], stV.u32PhyAddr[0] + 10);
    EXPECT_EQ(stV.u32Stride[0] + stV.u32Stride[1] + stV.u32Stride[2], 12u);
    EXPECT_EQ(stV.u32TimeRef, 0u);
    EXPECT_EQ(stFrame.u32PoolId, HI_MPI_VB_Handle2PoolId(hBlock));
    // The mapping is gone, the block is held until the frame is sent.
    EXPECT_EQ(Calls("SYS munmap").empty(), false);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 1u);
    HI_U8* pBuf = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(stV.u32PhyAddr[0], 12));
    ASSERT_NE(pBuf, nullptr);
    const unsigned char au8Want[12] = {0, 1, 2, 3, 4, 5, 6, 7, C, A, D, B};
    EXPECT_EQ(memcmp(pBuf, au8Want, sizeof(au8Want)), 0);
    HI_MPI_SYS_Munmap(pBuf, 12);
    EXPECT_EQ(HI_MPI_VB_ReleaseBlock(hBlock), HI_SUCCESS);

    // A row wider than the stride is refused before a block is taken.
    Media().Journal().Clear();
    pFile = fopen(m_strPic.c_str(), "rb");
    EXPECT_NE(LoadUserPicToVB(pFile, 8, 1, 4, &stFrame, &hBlock), 0);
    fclose(pFile);
    EXPECT_EQ(Calls("VB get"), "");
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
}

TEST_F(UserPicTest, PictureArrivesInTheGroupAsCADB)
{
    StartGroup(0);
    StartGroup(3);
    SetUserPic2VPSS(m_strPic.c_str(), 4, 2, 4, 0);
    EXPECT_EQ(Calls("VPSS user"), "VPSS user frame 0 4x2 ref 0");
    auto dqFrames = CMediaVpss::Instance().UserFrames(0);
    ASSERT_EQ(dqFrames.size(), 1u);
    const CVideoPicture& objPic = *dqFrames.back();
    EXPECT_EQ(objPic.Width(), 4u);
    EXPECT_EQ(objPic.Height(), 2u);
    EXPECT_EQ(objPic.LumaAt(3, 1), 7u);
    EXPECT_EQ(objPic.Chroma()[0], C);
    EXPECT_EQ(objPic.Chroma()[1], A);
    EXPECT_EQ(objPic.Chroma()[2], D);
    EXPECT_EQ(objPic.Chroma()[3], B);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
    EXPECT_EQ(Log().Count(300, ""), 0u);

    // A group number asks for the "no video" picture on that group too.
    std::vector<unsigned char> vecNoVideo(704 * 576 * 3 / 2, 0x50);
    FILE* pFile = fopen(NOVIDEO_PATH, "wb");
    ASSERT_NE(pFile, nullptr) << "runs in a sandboxed host";
    fwrite(vecNoVideo.data(), 1, vecNoVideo.size(), pFile);
    fclose(pFile);
    Media().Journal().Clear();
    SetUserPic2VPSS(m_strPic.c_str(), 4, 2, 4, 3);
    EXPECT_EQ(Calls("VPSS user"), "VPSS user frame 0 4x2 ref 0, VPSS user frame 3 704x576 ref 0");
    dqFrames = CMediaVpss::Instance().UserFrames(3);
    ASSERT_EQ(dqFrames.size(), 1u);
    EXPECT_EQ(dqFrames.back()->LumaAt(700, 570), 0x50u);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);

    // A refused send is logged with the group; the block still goes back.
    Media().Faults().FailAlways("HI_MPI_VPSS_UserSendFrame", HI_ERR_VPSS_NOT_PERM, "vpss grp 3");
    SetUserPic2VPSS(m_strPic.c_str(), 4, 2, 4, 3);
    EXPECT_EQ(Log().Count(300, "send user frame failed <0xA0088009><3>"), 1u);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
}

TEST_F(UserPicTest, MissingPicturesTakeNoBlock)
{
    StartGroup(0);
    SetUserPic2VPSS("/nonexistent.yuv", 4, 2, 4, 0);
    EXPECT_EQ(Log().Count(300, "fopen /nonexistent.yuv err"), 1u);
    SetUserPic2VO(1, 0, "/nonexistent.yuv", 4, 2, 4);
    EXPECT_EQ(Log().Count(300, "SetUserPic2VO open /nonexistent.yuv err"), 1u);
    // The second picture is missing: the first one is still sent.
    unlink(NOVIDEO_PATH);
    SetUserPic2VPSS(m_strPic.c_str(), 4, 2, 4, 5);
    EXPECT_EQ(Log().Count(300, "fopen /usr/local/share/pic_704_576_p420_novideo01.yuv err"), 1u);
    EXPECT_EQ(Media().JournalText().find("VB get 12"), 0u);
    EXPECT_EQ(Calls("VPSS user"), "VPSS user frame 0 4x2 ref 0");
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
    EXPECT_EQ(CMediaVb::Instance().BackedBlocks(), 1u);
}

TEST_F(UserPicTest, PictureShowsOnAnOutputChannel)
{
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_PAL, 3, FALSE, 0));
    CVO objVo(1, 0);
    objVo.m_stRect = RECT_S{0, 0, 720, 576};
    ASSERT_TRUE(objVo.Start());
    SetUserPic2VO(1, 0, m_strPic.c_str(), 4, 2, 4);
    auto dqFrames = CMediaVo::Instance().UserFrames(1, 0);
    ASSERT_EQ(dqFrames.size(), 1u);
    EXPECT_EQ(dqFrames.back()->Chroma()[0], C);
    EXPECT_EQ(dqFrames.back()->Chroma()[3], B);
    // Scaled up to the window on the composed output.
    CVideoPictureRef pShown = CMediaVo::Instance().Composed(1);
    ASSERT_TRUE(pShown);
    EXPECT_EQ(pShown->Width(), 720u);
    EXPECT_EQ(CMediaVb::Instance().UserHeldBlocks(), 0u);
    // An output that refuses the picture is fatal. The platform's threads
    // may hold its lock when a plain fork copies it, so the dying child
    // starts afresh.
    EXPECT_TRUE(objVo.Stop());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(SetUserPic2VO(1, 0, m_strPic.c_str(), 4, 2, 4),
                 "0 == HI_MPI_VO_SendFrame\\(i_VoDev, i_VoChn, &stUserFrame\\)");
}

TEST(GlyphFont, HandsOutTheCodePageGlyphs)
{
    CLogCapture objLog;
    char acGlyph[16];
    ASSERT_EQ(get_ascii(65, acGlyph), 0);
    const unsigned char au8A[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                    0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(acGlyph, au8A, 16), 0);
    // Code page 437 beyond ASCII: the light shade block.
    ASSERT_EQ(get_ascii(0xB0, acGlyph), 0);
    EXPECT_EQ(static_cast<unsigned char>(acGlyph[0]), 0x11u);
    EXPECT_EQ(static_cast<unsigned char>(acGlyph[1]), 0x44u);
    ASSERT_EQ(get_ascii(255, acGlyph), 0);
    for (SInt32 s32Bad : {-1, 256}) {
        memset(acGlyph, 0x5A, sizeof(acGlyph));
        EXPECT_EQ(get_ascii(s32Bad, acGlyph), -1);
        EXPECT_EQ(acGlyph[0], 0x5A);
    }
    EXPECT_EQ(get_ascii(65, nullptr), -1);
    EXPECT_EQ(objLog.Count(300, "get_ascii param err"), 3u);
}
