// The media stand-in's state published in the shared board file and shown
// by "simctl media show [UNIT]" from another process: what a program set up
// appears (and a change replaces it) within a bounded wait, one section on
// request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "boardfile.h"
#include "boardtestutil.h"
#include "mediaplatform.h"
#include "mediatestutil.h"
#include "mpi_ao.h"
#include "mpi_venc.h"
#include "waitfor.h"

namespace {
// The whole test program shares one board file with the simctl it runs;
// KIV_BOARD must name it before the board is first used.
CTempBoardDir g_objBoardDir;
const bool g_bBoardSet = setenv("KIV_BOARD", g_objBoardDir.Board().c_str(), 1) == 0;

std::string Show(const std::string& i_strArgs, int* o_ps32Status = nullptr)
{
    std::string strOut;
    int s32Status = RunSimctl(g_objBoardDir.Board(), "media show " + i_strArgs, &strOut);
    if (o_ps32Status != nullptr)
        *o_ps32Status = s32Status;
    return strOut;
}

bool Shows(const std::string& i_strArgs, const std::string& i_strPiece)
{
    return Show(i_strArgs).find(i_strPiece) != std::string::npos;
}

AIO_ATTR_S AoAttr(HI_U32 i_u32Frames)
{
    AIO_ATTR_S stAttr{};
    stAttr.enSamplerate = AUDIO_SAMPLE_RATE_48000;
    stAttr.enBitwidth = AUDIO_BIT_WIDTH_16;
    stAttr.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stAttr.u32FrmNum = i_u32Frames;
    stAttr.u32PtNumPerFrm = 240;
    stAttr.u32ChnCnt = 2;
    return stAttr;
}

VENC_CHN_ATTR_S VbrAttr()
{
    VENC_CHN_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.stVeAttr.enType = PT_H264;
    VENC_ATTR_H264_S& stH264 = stAttr.stVeAttr.stAttrH264e;
    stH264.u32MaxPicWidth = stH264.u32PicWidth = 1920;
    stH264.u32MaxPicHeight = stH264.u32PicHeight = 1080;
    stH264.u32BufSize = 1920 * 1080 * 2;
    stH264.u32Profile = 2;
    stAttr.stRcAttr.enRcMode = VENC_RC_MODE_H264VBRv2;
    VENC_ATTR_H264_VBR_S& stVbr = stAttr.stRcAttr.stAttrH264Vbr;
    stVbr.u32Gop = 60;
    stVbr.u32StatTime = 1;
    stVbr.u32ViFrmRate = 60;
    stVbr.fr32TargetFrmRate = 60;
    stVbr.u32MaxBitRate = 20000;
    stVbr.u32MinQp = 0;
    stVbr.u32MaxQp = 40;
    return stAttr;
}
} // namespace

TEST(MediaState, PublishedForSimctlAndReplacedOnAChange)
{
    ASSERT_TRUE(g_bBoardSet);
    int s32Status = 0;
    Show("", &s32Status);
    EXPECT_EQ(s32Status, 1) << "nothing published yet";

    CMediaPlatform::Instance().Reset();
    ASSERT_NO_FATAL_FAILURE(StartMediaSystem(16));
    AIO_ATTR_S stAttr = AoAttr(4);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(4, &stAttr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(4), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_EnableChn(4, 0), HI_SUCCESS);
    ASSERT_TRUE(WaitFor([] { return Shows("ao", "ao 4: 48000Hz 16bit master stereo 4x240 2ch, enabled"); }))
        << Show("");
    std::string strAll = Show("", &s32Status);
    EXPECT_EQ(s32Status, 0);
    EXPECT_NE(strAll.find("media state of pid " + std::to_string(getpid())), std::string::npos) << strAll;
    EXPECT_NE(strAll.find("media system: initialised"), std::string::npos) << strAll;

    // One section only, by short name or heading.
    std::string strAo = Show("ao");
    EXPECT_EQ(strAo.compare(0, 13, "audio output:"), 0) << strAo;
    EXPECT_EQ(strAo.find("media system"), std::string::npos) << strAo;
    EXPECT_EQ(Show("audio output"), strAo);
    Show("nosuch", &s32Status);
    EXPECT_EQ(s32Status, 1);

    // A restart with other values replaces what was shown.
    ASSERT_EQ(HI_MPI_AO_DisableChn(4, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Disable(4), HI_SUCCESS);
    stAttr = AoAttr(7);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(4, &stAttr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(4), HI_SUCCESS);
    ASSERT_TRUE(WaitFor([] { return Shows("ao", "ao 4: 48000Hz 16bit master stereo 7x240 2ch, enabled"); }))
        << Show("ao");

    // Encoder channels with their size, rates, GOP and rate control.
    VENC_CHN_ATTR_S stVenc = VbrAttr();
    ASSERT_EQ(HI_MPI_VENC_CreateChn(0, &stVenc), HI_SUCCESS);
    ASSERT_TRUE(WaitFor([] {
        return Shows("venc", "channel 0: H.264 1920x1080, not receiving, rate 60 of 60, gop 60, rc 14 20000 kbps qp 0-40");
    })) << Show("venc");
    EXPECT_TRUE(Shows("venc", "profile 2")) << Show("venc");
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(0), HI_SUCCESS);
    CMediaPlatform::Instance().Reset();
}
