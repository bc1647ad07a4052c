// The IP decoder's build of the stream writer: a window's writer (owner
// the decoder controller) on a new stream size and after ten time-outs, and
// against a re-seat of its window on another thread, with the media
// stand-in.
#include <atomic>
#include <thread>

#include "decoder/avstreamwriter.h"

#include "decoder_writer.h"
#include "decodertestutil.h"
#include "stattestutil.h"
#include "testselect.h"
#include "writertestutil.h"

namespace {
// The statistics task, whose query port shows what the writer publishes.
class CWriterEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartBaseRuntime();
        CStatistics::Create();
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CWriterEnv);

const char* const GRID = "1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;"
                         "1920_1080_960_540_960_540;";

class DecoderWriterTest : public DecoderTest
{
protected:
    void SetUp() override
    {
        DecoderTest::SetUp();
        SetSetting(g_szFrameCacheSize[0], "0");
        SetSetting(g_szEnableFrmCtrl, "y");
        SetSetting(g_szFrameCtrlPeriod, "10");
        SetSetting(g_szAudioDelayMs, "0");
        SetSetting(g_szLipSyncAudioDelayMs, "0");
        SetSetting(g_szSrcDisplayArea, GRID);
        // The wall's rows and columns as the writer reads them: the right
        // half of the picture.
        SetSetting(g_szCropParam[0], "0:1:0:1");
        Dec().m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
        ASSERT_TRUE(Dec().m_objVDEC.Start(FALSE, TRUE));
        ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
        for (UInt32 i = 0; i < 3; ++i) {
            ASSERT_TRUE(Dec().m_pVDEC[i]->Start(FALSE, TRUE));
            ASSERT_TRUE(Dec().m_pVPSS[i]->Start(TRUE));
        }
        Dec().m_s8SrcNum = 3;
        CAVStreamWriter::SetHooks(&g_objOskerinWriterHooks);
    }
    void TearDown() override
    {
        m_pWriter.reset();
        CAVStreamWriter::SetHooks(nullptr);
        Dec().m_objVPSS.Stop();
        Dec().m_objVDEC.Stop();
        DecoderTest::TearDown();
    }
    // The window of slot 2 at position 2 (channel index i_u8Chn), in the
    // wall (overlay on) or alone on the output (overlay off).
    void StartWriter(bool i_bOverlay, UInt8 i_u8Chn = 2)
    {
        SetSetting(g_szVideoOverlay, i_bOverlay ? "y" : "n");
        Dec().m_eWorkMode = i_bOverlay ? 1 : 0;
        Dec().GetVirtualVoIntfSync("1080P_30");
        // The output fits the mode, so no re-output is asked.
        Dec().m_objVO.SetDoubleFrame(i_bOverlay);
        Dec().m_objVO.SetLayerFrmRate(i_bOverlay ? 30 : 0);
        m_pWriter.reset(new CAVStreamWriter);
        ASSERT_EQ(m_pWriter->Init(nullptr, Dec().m_pVDEC[2], 2, &Dec(), 2, i_u8Chn), 0);
        Media().Journal().Clear();
        Log().Clear();
    }
    void Write(UInt8 i_u8Type, UInt16 i_u16Width, UInt16 i_u16Height)
    {
        T_TestVideo stFrame(i_u8Type, 'x', i_u16Width, i_u16Height);
        stFrame.stFrm.u8FrameRate = 25;
        EXPECT_EQ(m_pWriter->WriteVedioStream(&stFrame.stFrm, 0), 0);
    }
    static bool GroupCrop(VPSS_GRP i_s32Grp, RECT_S* o_pstRect)
    {
        VPSS_CROP_INFO_S stCrop;
        EXPECT_EQ(HI_MPI_VPSS_GetCropCfg(i_s32Grp, &stCrop), HI_SUCCESS);
        *o_pstRect = stCrop.stCropRect;
        return stCrop.bEnable;
    }

    std::unique_ptr<CAVStreamWriter> m_pWriter;
};
} // namespace

TEST_F(DecoderWriterTest, NewSizeOutsideTheWallResetsBothDecodersAndAppliesTheTile)
{
    StartWriter(false);
    Write(VIDEO_FRM_TYPE_I, 1280, 720);
    EXPECT_EQ(JournalCount("VDEC reset 3"), 1u);
    EXPECT_EQ(JournalCount("VDEC reset 0"), 1u);
    EXPECT_EQ(Log().Count(600, "Video overaly no enable <n>"), 1u) << "the window crop is the wall's";
    EXPECT_EQ(Log().Count(600, "SetVoDispFrameRate <25>"), 1u);
    EXPECT_EQ(Dec().m_objVO.m_s32SrcFrmRate, 25);
    EXPECT_EQ(Log().Count(600, "VDEC RESET."), 1u);
    RECT_S stRect;
    EXPECT_TRUE(GroupCrop(0, &stRect)) << "crop_param on the controller's group";
    EXPECT_EQ(stRect.s32X, 640);
    EXPECT_EQ(stRect.u32Width, 640u);
    EXPECT_FALSE(GroupCrop(3, &stRect));
    // The same size again changes nothing; a new one does it all again.
    Write(VIDEO_FRM_TYPE_P, 1280, 720);
    EXPECT_EQ(JournalCount("VDEC reset 3"), 1u);
    Write(VIDEO_FRM_TYPE_I, 1920, 1080);
    EXPECT_EQ(JournalCount("VDEC reset 3"), 2u);
    EXPECT_EQ(JournalCount("VDEC reset 0"), 2u);
    EXPECT_TRUE(GroupCrop(0, &stRect));
    EXPECT_EQ(stRect.s32X, 960);
}

TEST_F(DecoderWriterTest, NewSizeInTheWallCropsTheWindowAndLeavesTheMainDecoder)
{
    StartWriter(true);
    Write(VIDEO_FRM_TYPE_I, 1280, 720);
    EXPECT_EQ(JournalCount("VDEC reset 3"), 1u);
    EXPECT_EQ(JournalCount("VDEC reset 0"), 0u);
    RECT_S stRect;
    ASSERT_TRUE(GroupCrop(3, &stRect)) << "position 2's display area: the lower left quarter";
    EXPECT_EQ(stRect.s32X, 0);
    EXPECT_EQ(stRect.s32Y, 352);
    EXPECT_EQ(stRect.u32Width, 640u);
    EXPECT_EQ(stRect.u32Height, 368u);
    EXPECT_FALSE(GroupCrop(0, &stRect)) << "no crop_param in the wall";
    EXPECT_EQ(Log().Count(600, "SetVoDispFrameRate <25>"), 1u);
    EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), 30u);
    EXPECT_EQ(Log().Count(600, "VDEC RESET."), 1u);
}

TEST_F(DecoderWriterTest, ChannelIndexSixSkipsOnlyTheWindowReset)
{
    StartWriter(false, 6);
    Write(VIDEO_FRM_TYPE_I, 1280, 720);
    EXPECT_EQ(JournalCount("VDEC reset 3"), 0u);
    EXPECT_EQ(JournalCount("VDEC reset 0"), 1u);
    EXPECT_EQ(Log().Count(300, "SetSrcCropInfo para i_s32ChnIdx <6> i_u8SrcIdc<2> err"), 1u);
    EXPECT_EQ(Log().Count(600, "SetVoDispFrameRate <25>"), 1u);
}

TEST_F(DecoderWriterTest, TenTimeoutsShowNoPictureFromTheWriter)
{
    StartWriter(true);
    Write(VIDEO_FRM_TYPE_I, 1280, 720);
    ASSERT_TRUE(m_pWriter->m_bResolutionKnown);
    const std::string strShown = "stream resolution: 1280x720\r\nstream frame rate: 25\r\n";
    EXPECT_NE(QueryUntil(strShown).find(strShown), std::string::npos);
    for (int i = 1; i <= 11; ++i) {
        m_pWriter->OnStreamTimeout();
        EXPECT_EQ(m_pWriter->m_bResolutionKnown, i >= 10 ? 0 : 1) << i;
    }
    EXPECT_EQ(JournalCount("VPSS user frame"), 0u);
    EXPECT_EQ(JournalCount("VO send frame"), 0u);
    EXPECT_EQ(Log().Count(600, "stream timeout, now restart the stream receiver"), 1u);
    EXPECT_EQ(Log().Count("CAVStreamWriter timeout"), 0u);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VPSS crop 0").back(), "VPSS crop 0 off");
    const std::string strLost = "stream resolution: 0x0\r\nstream frame rate: 0\r\n";
    EXPECT_NE(QueryUntil(strLost).find(strLost), std::string::npos);
}

// A window's re-seat (its chain stopped, renumbered and started again) on the
// controller's thread while the window's stream writer sends frames to the
// same decoder, resets it after time-outs and, on a new stream size, has the
// display reset it, on its own thread: every send and reset finds the
// decoder running, none falls between the stop and the start.
TEST_F(DecoderWriterTest, AWindowReseatNeverComesBetweenItsWritersSendsAndResets)
{
    StartVirtualDevice();
    StartWriter(true);
    CVO* pVo = Dec().m_pVirtualVO[2];
    pVo->m_stRect = RECT_S{0, 0, 960, 540};
    ASSERT_TRUE(pVo->Start());
    BindVPSS2VO(Dec().m_pVPSS[2], pVo, -1);
    const UInt32 RESEATS = 200;
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Writes(0);
    std::thread objWriter([&] {
        // Key frames of two sizes in turn, each a new size.
        T_TestVideo astKey[2] = {{VIDEO_FRM_TYPE_I, 'x', 1280, 720}, {VIDEO_FRM_TYPE_I, 'x', 1920, 1080}};
        T_TestVideo astFrame[2] = {{VIDEO_FRM_TYPE_P, 'x', 1280, 720}, {VIDEO_FRM_TYPE_P, 'x', 1920, 1080}};
        for (UInt32 i = 0; i < 2; ++i) {
            astKey[i].stFrm.u8FrameRate = 25;
            astFrame[i].stFrm.u8FrameRate = 25;
        }
        m_pWriter->WriteVedioStream(&astKey[0].stFrm, 0);
        for (UInt32 n = 1; !bStop; ++n) {
            if (n % 8 == 0)
                m_pWriter->OnStreamTimeout();
            else if (n % 8 == 4)
                m_pWriter->WriteVedioStream(&astKey[n / 8 % 2].stFrm, 0);
            else
                m_pWriter->WriteVedioStream(&astFrame[n / 8 % 2].stFrm, 0);
            ++u32Writes;
        }
    });
    UInt32 u32Reseats = 0;
    for (; u32Reseats < RESEATS || u32Writes < RESEATS; ++u32Reseats)
        Dec().ReseatWindow(2, 5 + u32Reseats % 2, static_cast<SInt32>(5 + u32Reseats % 2));
    bStop = true;
    objWriter.join();
    // The last re-seat's channel (the journal keeps too few entries to count
    // them all behind the writer's).
    EXPECT_EQ(pVo->m_VoChn, static_cast<VO_CHN>(5 + (u32Reseats - 1) % 2));
    EXPECT_EQ(Log().Count("dec channel not start"), 0u);
    EXPECT_EQ(Log().Count(300, "vdec channel"), 0u);
    EXPECT_GE(Log().Count(600, "VDEC RESET."), RESEATS / 8) << "the display's resets";
    EXPECT_TRUE(Dec().m_pVDEC[2]->m_bStarted);
}
