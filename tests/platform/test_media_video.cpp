// The video units of the media stand-in through their HI_MPI_* calls: the
// state rules, the capture threads at the board's port timing, cropping
// and scaling in the processing groups, composition of the outputs, and the
// binder that passes pictures to any unit kind that plugs in.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "boardfile.h"
#include "consolefont.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavi.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "mpi_sys.h"
#include "mpi_vb.h"
#include "mpi_vi.h"
#include "mpi_vo.h"
#include "mpi_vpss.h"
#include "registerspace.h"
#include "testpicture.h"
#include "voregion.h"
#include "waitfor.h"

namespace {
// A receiver of another kind (as the encoder will be): it keeps what it
// gets and may ask for a picture size.
class CRecordingSink : public IMediaFrameSink
{
public:
    void ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture) override
    {
        m_vecDest.push_back(i_stDest);
        m_vecPictures.push_back(i_pPicture);
    }
    bool WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize) override
    {
        (void)i_stDest;
        if (m_stWant.u32Width == 0)
            return false;
        *o_pstSize = m_stWant;
        return true;
    }
    // Copies under the platform lock (capture threads push into it).
    std::vector<CVideoPictureRef> Pictures()
    {
        std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
        return m_vecPictures;
    }
    size_t Count() { return Pictures().size(); }
    SIZE_S m_stWant = {0, 0};
    std::vector<MPP_CHN_S> m_vecDest;
    std::vector<CVideoPictureRef> m_vecPictures;
};

// A user picture of i_u32W × i_u32H in a video buffer: luma from i_fnLuma,
// neutral chroma. The caller releases the block.
VB_BLK MakeUserFrame(HI_U32 i_u32W, HI_U32 i_u32H, const std::function<HI_U8(HI_U32, HI_U32)>& i_fnLuma,
                     VIDEO_FRAME_INFO_S* o_pstFrame)
{
    HI_U32 u32Size = i_u32W * i_u32H * 3 / 2;
    VB_BLK hBlock = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, u32Size, nullptr);
    HI_U32 u32Phys = HI_MPI_VB_Handle2PhysAddr(hBlock);
    HI_U8* pBuf = static_cast<HI_U8*>(HI_MPI_SYS_Mmap(u32Phys, u32Size));
    for (HI_U32 y = 0; y < i_u32H; ++y)
        for (HI_U32 x = 0; x < i_u32W; ++x)
            pBuf[y * i_u32W + x] = i_fnLuma(x, y);
    memset(pBuf + i_u32W * i_u32H, 128, i_u32W * i_u32H / 2);
    HI_MPI_SYS_Munmap(pBuf, u32Size);
    memset(o_pstFrame, 0, sizeof(*o_pstFrame));
    VIDEO_FRAME_S& stV = o_pstFrame->stVFrame;
    stV.u32Width = i_u32W;
    stV.u32Height = i_u32H;
    stV.u32Field = VIDEO_FIELD_FRAME;
    stV.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    stV.u32PhyAddr[0] = u32Phys;
    stV.u32PhyAddr[1] = u32Phys + i_u32W * i_u32H;
    stV.u32Stride[0] = stV.u32Stride[1] = i_u32W;
    return hBlock;
}

class MediaVideoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(4, 1024 * 1024, 4));
        CMediaBind::Instance().RegisterSink(HI_ID_GROUP, &m_objSink);
        Media().Journal().Clear();
    }
    void TearDown() override
    {
        Media().Reset();
        CMediaBind::Instance().RegisterSink(HI_ID_GROUP, nullptr);
        CBoardFile::Instance().Clear();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static HI_S32 Bind(MPP_CHN_S i_stSrc, MPP_CHN_S i_stDest)
    {
        return CMediaBind::Instance().Bind(&i_stSrc, &i_stDest);
    }
    static void CreateGroup(VPSS_GRP i_s32Grp, HI_U32 i_u32MaxW, HI_U32 i_u32MaxH)
    {
        VPSS_GRP_ATTR_S stAttr;
        memset(&stAttr, 0, sizeof(stAttr));
        stAttr.u32MaxW = i_u32MaxW;
        stAttr.u32MaxH = i_u32MaxH;
        stAttr.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        ASSERT_EQ(HI_MPI_VPSS_CreateGrp(i_s32Grp, &stAttr), HI_SUCCESS);
    }
    static void StartOutput(VO_DEV i_s32Dev, HI_U32 i_u32W, HI_U32 i_u32H)
    {
        VO_PUB_ATTR_S stPub;
        memset(&stPub, 0, sizeof(stPub));
        stPub.enIntfType = VO_INTF_HDMI;
        stPub.enIntfSync = VO_OUTPUT_PAL;
        ASSERT_EQ(HI_MPI_VO_SetPubAttr(i_s32Dev, &stPub), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VO_Enable(i_s32Dev), HI_SUCCESS);
        VO_VIDEO_LAYER_ATTR_S stLayer = {{0, 0, i_u32W, i_u32H}, {i_u32W, i_u32H}, 25, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
        ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(i_s32Dev, &stLayer), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(i_s32Dev), HI_SUCCESS);
    }
    CRecordingSink m_objSink;
};
} // namespace

TEST_F(MediaVideoTest, UnitsWaitForTheMediaSystem)
{
    Media().Reset();
    EXPECT_EQ(HI_MPI_VI_EnableDev(0), HI_ERR_VI_SYS_NOTREADY);
    EXPECT_EQ(HI_MPI_VPSS_StartGrp(0), HI_ERR_VPSS_SYS_NOTREADY);
    EXPECT_EQ(HI_MPI_VO_Enable(0), HI_ERR_VO_SYS_NOTREADY);
    VO_PUB_ATTR_S stPub;
    memset(&stPub, 0, sizeof(stPub));
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(0, &stPub), HI_ERR_VO_SYS_NOTREADY);
}

TEST_F(MediaVideoTest, InputStateRules)
{
    VI_DEV_ATTR_S stDev;
    memset(&stDev, 0, sizeof(stDev));
    stDev.enIntfMode = VI_MODE_BT1120_STANDARD;
    stDev.au32CompMask[0] = 0xFF000000;
    EXPECT_EQ(HI_MPI_VI_SetDevAttr(0, &stDev), HI_ERR_VI_ILLEGAL_PARAM); // both lanes needed
    stDev.au32CompMask[1] = 0x00FF0000;
    EXPECT_EQ(HI_MPI_VI_EnableDev(0), HI_ERR_VI_NOT_CONFIG);
    ASSERT_EQ(HI_MPI_VI_SetDevAttr(0, &stDev), HI_SUCCESS);
    VI_CHN_ATTR_S stChn;
    memset(&stChn, 0, sizeof(stChn));
    stChn.stCapRect = RECT_S{0, 0, 1920, 1080};
    stChn.stDestSize = SIZE_S{1920, 1080};
    stChn.enPixFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    EXPECT_EQ(HI_MPI_VI_SetChnAttr(1, &stChn), HI_ERR_VI_NOT_PERM); // its device is off
    EXPECT_EQ(HI_MPI_VI_EnableChn(1), HI_ERR_VI_NOT_CONFIG);
    ASSERT_EQ(HI_MPI_VI_EnableDev(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VI_SetDevAttr(0, &stDev), HI_ERR_VI_NOT_PERM);
    ASSERT_EQ(HI_MPI_VI_SetChnAttr(1, &stChn), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VI_EnableChn(1), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VI_SetChnAttr(2, &stChn), HI_ERR_VI_NOT_PERM); // device 1
    EXPECT_EQ(HI_MPI_VI_SetChnAttr(VIU_MAX_CHN_NUM, &stChn), HI_ERR_VI_INVALID_CHNID);
    // The channel counts the port's frames without anyone bound to it.
    ASSERT_TRUE(WaitFor([] { return CMediaVi::Instance().Frames(1) >= 2; }));
    // Disabling the device stops its channels.
    ASSERT_EQ(HI_MPI_VI_DisableDev(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VI_DisableChn(1), HI_ERR_VI_NOT_PERM);
    EXPECT_EQ(HI_MPI_VI_DisableDev(0), HI_ERR_VI_NOT_PERM);
}

TEST_F(MediaVideoTest, InputDeliversTheTestPictureAtTheBoardsTiming)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    objBoard.SetInput("vi.1.timing", "640x360@50");
    // The right half of the port's picture, halved.
    ASSERT_NO_FATAL_FAILURE(SetUpCapture(1, 3, RECT_S{320, 0, 320, 360}, SIZE_S{160, 180}));
    ASSERT_EQ(Bind({HI_ID_VIU, 0, 3}, {HI_ID_GROUP, 5, 0}), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VI_EnableChn(3), HI_SUCCESS);
    ASSERT_TRUE(WaitFor([this] { return m_objSink.Count() >= 3; }));

    std::vector<CVideoPictureRef> vecPics = m_objSink.Pictures();
    const CVideoPicture& objPic = *vecPics[2];
    EXPECT_EQ(objPic.Width(), 160u);
    EXPECT_EQ(objPic.Height(), 180u);
    EXPECT_EQ(vecPics[0]->m_u32TimeRef, 2u);
    EXPECT_EQ(vecPics[2]->m_u32TimeRef, 6u);
    EXPECT_GT(vecPics[2]->m_u64Pts, vecPics[0]->m_u64Pts);
    // Bars 4 to 7 of the port picture: magenta first, black last.
    T_BarColour stMagenta = TestPictureBar(4), stBlack = TestPictureBar(7);
    HI_U8 u8U = 0, u8V = 0;
    objPic.ChromaAt(20, 40, &u8U, &u8V);
    EXPECT_NEAR(objPic.LumaAt(20, 40), stMagenta.u8Y, 3);
    EXPECT_NEAR(u8U, stMagenta.u8U, 3);
    EXPECT_NEAR(u8V, stMagenta.u8V, 3);
    EXPECT_NEAR(objPic.LumaAt(150, 40), stBlack.u8Y, 3);

    // No signal: the port delivers nothing until the signal comes back.
    objBoard.SetInput("vi.1.timing", "none");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a frame under way may still come
    size_t u32Before = m_objSink.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_objSink.Count(), u32Before);
    objBoard.SetInput("vi.1.timing", "320x180@25");
    ASSERT_TRUE(WaitFor([this, u32Before] { return m_objSink.Count() >= u32Before + 2; }));
    EXPECT_EQ(m_objSink.Pictures().back()->Width(), 160u);
    ASSERT_EQ(HI_MPI_VI_DisableChn(3), HI_SUCCESS);
    u32Before = m_objSink.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_objSink.Count(), u32Before);
}

TEST_F(MediaVideoTest, TestPictureWritesWithTheConsoleFont)
{
    ASSERT_TRUE(CConsoleFont::Instance().Loaded());
    CVideoPicture objPic(64, 32);
    DrawText(objPic, 8, 4, 1, "A", 235);
    const HI_U8 au8A[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0};
    for (HI_U32 y = 0; y < 16; ++y)
        for (HI_U32 x = 0; x < 8; ++x)
            EXPECT_EQ(objPic.LumaAt(8 + x, 4 + y), (au8A[y] & (0x80 >> x)) ? 235 : 16) << x << "," << y;
    // The frame number moves with the picture: two frames differ in the band.
    CVideoPicture objFirst(320, 240), objSecond(320, 240);
    DrawTestPicture(objFirst, "in", 1);
    DrawTestPicture(objSecond, "in", 2);
    EXPECT_NE(memcmp(objFirst.Luma() + 180 * 320, objSecond.Luma() + 180 * 320, 60 * 320), 0);
    EXPECT_NE(memcmp(objFirst.Luma() + 160 * 320, objSecond.Luma() + 160 * 320, 20 * 320), 0);
}

TEST_F(MediaVideoTest, GroupCropsAndScalesForEachChannel)
{
    CreateGroup(0, 128, 64);
    VPSS_CHN_MODE_S stFixed = {VPSS_CHN_MODE_USER, 32, 16, HI_FALSE, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    ASSERT_EQ(HI_MPI_VPSS_SetChnMode(0, 1, &stFixed), HI_SUCCESS);
    for (VPSS_CHN s32Chn : {0, 1, 2})
        ASSERT_EQ(HI_MPI_VPSS_EnableChn(0, s32Chn), HI_SUCCESS);
    m_objSink.m_stWant = SIZE_S{16, 8};
    ASSERT_EQ(Bind({HI_ID_VPSS, 0, 0}, {HI_ID_GROUP, 0, 0}), HI_SUCCESS); // takes the wanted size
    ASSERT_EQ(Bind({HI_ID_VPSS, 0, 1}, {HI_ID_GROUP, 1, 0}), HI_SUCCESS); // fixed size
    // Channel 2 has nobody bound: no work is done for it.

    // Left half dark, right half bright.
    VIDEO_FRAME_INFO_S stFrame;
    VB_BLK hBlock = MakeUserFrame(
        64, 32, [](HI_U32 x, HI_U32) { return x < 32 ? 50 : 200; }, &stFrame);
    // A stopped group takes the frame in (and keeps it) but passes nothing on.
    ASSERT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_SUCCESS);
    EXPECT_EQ(m_objSink.Count(), 0u);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_SUCCESS);
    ASSERT_EQ(m_objSink.Count(), 2u);
    EXPECT_EQ(m_objSink.m_vecDest[0].s32DevId, 0);
    EXPECT_EQ(m_objSink.m_vecPictures[0]->Width(), 16u);
    EXPECT_EQ(m_objSink.m_vecPictures[0]->Height(), 8u);
    EXPECT_EQ(m_objSink.m_vecPictures[0]->LumaAt(2, 4), 50u);
    EXPECT_EQ(m_objSink.m_vecPictures[0]->LumaAt(13, 4), 200u);
    EXPECT_EQ(m_objSink.m_vecPictures[1]->Width(), 32u);
    EXPECT_EQ(m_objSink.m_vecPictures[1]->Height(), 16u);

    // Crop the bright half in pixels, then the dark half in thousandths.
    VPSS_CROP_INFO_S stCrop = {HI_TRUE, VPSS_CROP_ABS_COOR, {32, 0, 32, 32}};
    ASSERT_EQ(HI_MPI_VPSS_SetCropCfg(0, &stCrop), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_SUCCESS);
    EXPECT_EQ(m_objSink.m_vecPictures[2]->LumaAt(0, 0), 200u);
    EXPECT_EQ(m_objSink.m_vecPictures[2]->LumaAt(15, 7), 200u);
    stCrop = VPSS_CROP_INFO_S{HI_TRUE, VPSS_CROP_RATIO_COOR, {0, 0, 500, 1000}};
    ASSERT_EQ(HI_MPI_VPSS_SetCropCfg(0, &stCrop), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_SUCCESS);
    EXPECT_EQ(m_objSink.m_vecPictures[4]->LumaAt(15, 7), 50u);
    stCrop.stCropRect.s32X = 500;
    stCrop.stCropRect.u32Width = 600; // past the picture
    EXPECT_EQ(HI_MPI_VPSS_SetCropCfg(0, &stCrop), HI_ERR_VPSS_ILLEGAL_PARAM);
    EXPECT_EQ(CMediaVpss::Instance().UserFrames(0).size(), 4u);
    HI_MPI_VB_ReleaseBlock(hBlock);

    // Larger than the group's maximum: dropped.
    hBlock = MakeUserFrame(
        256, 32, [](HI_U32, HI_U32) { return 90; }, &stFrame);
    ASSERT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_SUCCESS);
    EXPECT_EQ(m_objSink.Count(), 6u);
    HI_MPI_VB_ReleaseBlock(hBlock);

    // Frame records the units cannot carry are refused.
    stFrame.stVFrame.u32PhyAddr[0] = 0x1000;
    EXPECT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_DEF_ERR(HI_ID_VPSS, HI_ERR_LEVEL_ERROR, EN_ERR_BADADDR));
    stFrame.stVFrame.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_422;
    EXPECT_EQ(HI_MPI_VPSS_UserSendFrame(0, &stFrame), HI_ERR_VPSS_ILLEGAL_PARAM);
    EXPECT_EQ(m_objSink.Count(), 6u);
}

TEST_F(MediaVideoTest, GroupStateRules)
{
    EXPECT_EQ(HI_MPI_VPSS_StartGrp(2), HI_ERR_VPSS_UNEXIST);
    CreateGroup(2, 1920, 1080);
    VPSS_GRP_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(2, &stAttr), HI_ERR_VPSS_EXIST);
    EXPECT_EQ(HI_MPI_VPSS_CreateGrp(3, &stAttr), HI_ERR_VPSS_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_VPSS_DisableChn(2, 0), HI_ERR_VPSS_NOT_PERM);
    EXPECT_EQ(HI_MPI_VPSS_EnableChn(2, VPSS_MAX_CHN_NUM), HI_ERR_VPSS_INVALID_CHNID);
    EXPECT_EQ(HI_MPI_VPSS_StopGrp(2), HI_ERR_VPSS_NOT_PERM);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_DestroyGrp(2), HI_ERR_VPSS_NOT_PERM);
    VPSS_GRP_PARAM_S stParam;
    ASSERT_EQ(HI_MPI_VPSS_GetGrpParam(2, &stParam), HI_SUCCESS);
    stParam.u32IeStrength = 256;
    EXPECT_EQ(HI_MPI_VPSS_SetGrpParam(2, &stParam), HI_ERR_VPSS_ILLEGAL_PARAM);
    ASSERT_EQ(HI_MPI_VPSS_StopGrp(2), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_DestroyGrp(2), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VPSS_GetGrpParam(2, &stParam), HI_ERR_VPSS_UNEXIST);
}

TEST_F(MediaVideoTest, OutputComposesWindowsByPriority)
{
    auto NowUs = [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    const uint64_t u64StartUs = NowUs();
    StartOutput(0, 64, 32);
    VO_CHN_ATTR_S stBack = {1, {0, 0, 64, 32}, HI_FALSE};
    VO_CHN_ATTR_S stInset = {0, {16, 8, 32, 16}, HI_FALSE};
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 0, &stBack), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 1, &stInset), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_SendFrame(0, 0, nullptr), HI_ERR_VO_NULL_PTR);
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_EnableChn(0, 1), HI_SUCCESS);
    VIDEO_FRAME_INFO_S stDark, stBright;
    VB_BLK hDark = MakeUserFrame(
        16, 16, [](HI_U32, HI_U32) { return 60; }, &stDark);
    VB_BLK hBright = MakeUserFrame(
        16, 16, [](HI_U32, HI_U32) { return 220; }, &stBright);
    ASSERT_EQ(HI_MPI_VO_SendFrame(0, 0, &stDark), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VO_SendFrame(0, 1, &stBright), HI_SUCCESS);
    HI_MPI_VB_ReleaseBlock(hDark);
    HI_MPI_VB_ReleaseBlock(hBright);
    // The inset lies under the higher-priority background.
    CVideoPictureRef pLayer = CMediaVo::Instance().Composed(0);
    ASSERT_TRUE(pLayer);
    EXPECT_EQ(pLayer->LumaAt(32, 16), 60u);
    // Raised above it, the inset shows in its window only.
    stInset.u32Priority = 2;
    ASSERT_EQ(HI_MPI_VO_SetChnAttr(0, 1, &stInset), HI_SUCCESS);
    pLayer = CMediaVo::Instance().Composed(0);
    EXPECT_EQ(pLayer->LumaAt(32, 16), 220u);
    EXPECT_EQ(pLayer->LumaAt(16, 8), 220u);
    EXPECT_EQ(pLayer->LumaAt(14, 8), 60u);
    EXPECT_EQ(pLayer->LumaAt(48, 24), 60u);

    // The same picture is in the board file for simctl.
    CBoardFile& objBoard = CBoardFile::Instance();
    uint32_t u32Size = 0;
    const uint8_t* pRegion = objBoard.FindRegion(VoRegionName(0), &u32Size);
    ASSERT_NE(pRegion, nullptr);
    T_VoPictureHeader stHeader;
    memcpy(&stHeader, pRegion, sizeof(stHeader));
    EXPECT_EQ(memcmp(stHeader.acMagic, VO_REGION_MAGIC, 8), 0);
    EXPECT_EQ(stHeader.u32Width, 64u);
    EXPECT_EQ(stHeader.u32Height, 32u);
    EXPECT_EQ(pRegion[sizeof(stHeader) + 16 * stHeader.u32Stride + 32], 220u);
    // With the monotonic time of its composition, for measuring from outside.
    EXPECT_GE(stHeader.u64ComposedUs, u64StartUs);
    EXPECT_LE(stHeader.u64ComposedUs, NowUs());

    // Clearing everything on a channel takes its picture off.
    ASSERT_EQ(HI_MPI_VO_ClearChnBuffer(0, 1, HI_FALSE), HI_SUCCESS);
    EXPECT_EQ(CMediaVo::Instance().Composed(0)->LumaAt(32, 16), 220u);
    ASSERT_EQ(HI_MPI_VO_ClearChnBuffer(0, 1, HI_TRUE), HI_SUCCESS);
    EXPECT_EQ(CMediaVo::Instance().Composed(0)->LumaAt(32, 16), 60u);
    EXPECT_EQ(CMediaVo::Instance().UserFrames(0, 1).size(), 1u);

    // Without its layer the device shows nothing, also to simctl.
    ASSERT_EQ(HI_MPI_VO_DisableVideoLayer(0), HI_SUCCESS);
    EXPECT_FALSE(CMediaVo::Instance().Composed(0));
    memcpy(&stHeader, pRegion, sizeof(stHeader));
    EXPECT_EQ(stHeader.u32Width, 0u);
}

TEST_F(MediaVideoTest, OutputStateRules)
{
    VO_PUB_ATTR_S stPub;
    memset(&stPub, 0, sizeof(stPub));
    stPub.enIntfType = VO_INTF_HDMI;
    stPub.enIntfSync = VO_OUTPUT_BUTT;
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(1, &stPub), HI_ERR_VO_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_VO_Enable(1), HI_ERR_VO_NOT_CONFIG);
    // A user timing runs on the pixel clock the program set up: none yet.
    for (HI_U32 u32Addr = 0x20030008; u32Addr <= 0x20030014; u32Addr += 4)
        CRegisterSpace::Instance().Poke(u32Addr, 0);
    stPub.enIntfSync = VO_OUTPUT_USER;
    stPub.stSyncInfo.u16Hact = 1280;
    stPub.stSyncInfo.u16Vact = 768;
    EXPECT_EQ(HI_MPI_VO_SetPubAttr(1, &stPub), HI_ERR_VO_NOT_CONFIG);
    EXPECT_EQ(Media().JournalText().find("user 1280x768 bg 0x0 double 0 clock 0x00000000 0x00000000 -> ") !=
                  std::string::npos,
              true)
        << Media().JournalText();

    StartOutput(1, 720, 576);
    EXPECT_EQ(HI_MPI_VO_SetDispBufLen(1, 4), HI_ERR_VO_NOT_PERM); // device running
    VO_CHN_ATTR_S stChn = {0, {600, 0, 200, 100}, HI_FALSE};
    EXPECT_EQ(HI_MPI_VO_SetChnAttr(1, 0, &stChn), HI_ERR_VO_ILLEGAL_PARAM); // past the layer
    stChn = VO_CHN_ATTR_S{64, {0, 0, 200, 100}, HI_FALSE};
    EXPECT_EQ(HI_MPI_VO_SetChnAttr(1, 0, &stChn), HI_ERR_VO_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_VO_EnableChn(1, 0), HI_ERR_VO_NOT_CONFIG);
    EXPECT_EQ(HI_MPI_VO_DisableChn(1, 0), HI_ERR_VO_NOT_PERM);
    EXPECT_EQ(HI_MPI_VO_SetChnFrameRate(1, 0, 30), HI_ERR_VO_NOT_PERM);
    EXPECT_EQ(HI_MPI_VO_SetAttrEnd(1), HI_ERR_VO_NOT_PERM);
    // A layer larger than the largest output timing is refused.
    ASSERT_EQ(HI_MPI_VO_DisableVideoLayer(1), HI_SUCCESS);
    VO_VIDEO_LAYER_ATTR_S stLayer = {{0, 0, 2560, 1600}, {2560, 1600}, 60, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
    EXPECT_EQ(HI_MPI_VO_SetVideoLayerAttr(1, &stLayer), HI_ERR_VO_ILLEGAL_PARAM);
    ASSERT_EQ(HI_MPI_VO_Disable(1), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_VO_Disable(1), HI_ERR_VO_NOT_PERM);
}

TEST_F(MediaVideoTest, BindingsJoinOneSourceToManyDestinations)
{
    MPP_CHN_S stVi = {HI_ID_VIU, 0, 0}, stGrp0 = {HI_ID_VPSS, 0, 0}, stGrp1 = {HI_ID_VPSS, 1, 0};
    MPP_CHN_S stAudio = {HI_ID_AI, 0, 0}, stOther = {HI_ID_VIU, 0, 4};
    CMediaBind& objBind = CMediaBind::Instance();
    EXPECT_EQ(objBind.Bind(&stVi, nullptr), HI_ERR_SYS_NULL_PTR);
    EXPECT_EQ(objBind.Bind(&stAudio, &stGrp0), HI_ERR_SYS_ILLEGAL_PARAM);
    ASSERT_EQ(objBind.Bind(&stVi, &stGrp0), HI_SUCCESS);
    ASSERT_EQ(objBind.Bind(&stVi, &stGrp1), HI_SUCCESS);
    EXPECT_EQ(objBind.Bind(&stOther, &stGrp1), HI_ERR_SYS_NOT_PERM); // one source per destination
    EXPECT_EQ(objBind.DestinationsOf(stVi).size(), 2u);
    MPP_CHN_S stSrc = {HI_ID_BUTT, -1, -1};
    ASSERT_TRUE(objBind.SourceOf(stGrp1, &stSrc));
    EXPECT_EQ(stSrc.s32ChnId, 0);
    EXPECT_EQ(objBind.UnBind(&stOther, &stGrp1), HI_ERR_SYS_NOT_PERM);
    ASSERT_EQ(objBind.UnBind(&stVi, &stGrp1), HI_SUCCESS);
    EXPECT_FALSE(objBind.SourceOf(stGrp1, nullptr));
    ASSERT_EQ(objBind.Bind(&stOther, &stGrp1), HI_SUCCESS);
    EXPECT_NE(Media().DumpState().find("vi 0:4 -> vpss 1:0"), std::string::npos);

    // A picture pushed from a source reaches each of its destinations'
    // units; here the group chain ends in the recording sink.
    CreateGroup(0, 64, 64);
    ASSERT_EQ(HI_MPI_VPSS_StartGrp(0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VPSS_EnableChn(0, 3), HI_SUCCESS);
    MPP_CHN_S stGrpChn = {HI_ID_VPSS, 0, 3}, stEnc = {HI_ID_GROUP, 7, 7};
    ASSERT_EQ(objBind.Bind(&stGrpChn, &stEnc), HI_SUCCESS);
    auto pPic = std::make_shared<CVideoPicture>(32, 32);
    objBind.Push(stVi, pPic);
    ASSERT_EQ(m_objSink.Count(), 1u);
    EXPECT_EQ(m_objSink.m_vecDest[0].s32ChnId, 7);
    EXPECT_EQ(m_objSink.m_vecPictures[0], pPic); // nothing to change: the same picture
    EXPECT_EQ(objBind.PushedFrom(stVi), 1u);
    EXPECT_EQ(CMediaVpss::Instance().FramesIn(0), 1u);
    // A system restart forgets every binding.
    Media().Reset();
    EXPECT_FALSE(objBind.HasDestinations(stVi));
}

// Picture memory is used again once a picture dies: a new picture must
// still start black, and one its maker writes whole keeps the black padding
// column of an odd width, whatever the memory held before.
TEST(VideoPictureMemory, UsedAgainItStartsBlackAndKeepsItsPaddingBlack)
{
    struct T_Size {
        HI_U32 u32W, u32H;
    };
    for (T_Size stSize : {T_Size{32, 16}, T_Size{33, 17}}) {
        SCOPED_TRACE(std::to_string(stSize.u32W) + "x" + std::to_string(stSize.u32H));
        for (int i = 0; i < 3; ++i) {
            CVideoPicture objOld(stSize.u32W, stSize.u32H);
            objOld.Fill(200, 50, 60);
        }
        CVideoPicture objNew(stSize.u32W, stSize.u32H);
        for (size_t i = 0; i < static_cast<size_t>(objNew.Stride()) * objNew.Height(); ++i)
            ASSERT_EQ(objNew.Luma()[i], 16) << "luma byte " << i;
        for (size_t i = 0; i < static_cast<size_t>(objNew.Stride()) * objNew.ChromaRows(); ++i)
            ASSERT_EQ(objNew.Chroma()[i], 128) << "chroma byte " << i;
    }
    for (int i = 0; i < 3; ++i) {
        CVideoPicture objOld(33, 17);
        objOld.Fill(200, 50, 60);
    }
    // A port's picture, which the test picture covers but for the padding.
    {
        CVideoPicture objPort(33, 17, CVideoPicture::E_CONTENT_WRITTEN_BY_CALLER);
        DrawTestPicture(objPort, "HDMI1", 5);
        for (HI_U32 y = 0; y < objPort.Height(); ++y)
            EXPECT_EQ(objPort.Luma()[y * objPort.Stride() + 33], 16) << "padding of row " << y;
    }
    for (int i = 0; i < 3; ++i) {
        CVideoPicture objOld(33, 17);
        objOld.Fill(200, 50, 60);
    }
    // A scaled picture: nothing of the memory's last picture shows,
    // padding included.
    auto pSrc = std::make_shared<CVideoPicture>(64, 34);
    pSrc->Fill(90, 100, 110);
    CVideoPictureRef pScaled = CVideoPicture::Scale(pSrc, 33, 17);
    ASSERT_EQ(pScaled->Stride(), 34u);
    for (size_t i = 0; i < static_cast<size_t>(pScaled->Stride()) * pScaled->Height(); ++i)
        ASSERT_TRUE(pScaled->Luma()[i] == 16 || std::abs(pScaled->Luma()[i] - 90) <= 2) << "luma byte " << i;
    for (size_t i = 0; i < static_cast<size_t>(pScaled->Stride()) * pScaled->ChromaRows(); ++i)
        ASSERT_NEAR(pScaled->Chroma()[i], i % 2 == 0 ? 110 : 100, 2) << "chroma byte " << i;
}
