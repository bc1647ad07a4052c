// The media stand-in's state published in the shared board file and shown
// by "simctl media show [UNIT]" from another process: what a program set up
// appears (and a change replaces it) within a bounded wait, one section on
// request.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boardfile.h"
#include "boardtestutil.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavi.h"
#include "mpi_ao.h"
#include "mpi_hdmi.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "testselect.h"
#include "viregion.h"
#include "waitfor.h"

namespace {
// The whole test program shares one board file with the simctl it runs;
// KIV_BOARD must name it before the board is first used.
CTempBoardDir g_objBoardDir;
// At start-up of a run of this source's tests only (testselect.h).
const bool g_bBoardSet =
    kivtest::SourceSelected(__FILE__) && setenv("KIV_BOARD", g_objBoardDir.Board().c_str(), 1) == 0;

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

} // namespace

// A program that tears down and exits at once leaves the torn-down state
// published, not what ran a moment before; also when its tear-down is the
// first user of a unit (as a program that closes an HDMI transmitter it
// never opened). The children must be this test program's first users of
// the platform: a forked copy of a publishing process does not publish.
TEST(MediaState, StateAtExitPublished)
{
    ASSERT_TRUE(g_bBoardSet);
    int s32Status = 0;
    Show("", &s32Status);
    EXPECT_EQ(s32Status, 1) << "nothing published yet";

    // How the child ends: after a published set-up and its tear-down, with
    // a unit first made by the tear-down, or at once, before the publishing
    // thread's first round (its exit handler must already stop it).
    enum E_Exit { PLAIN, UNIT_AT_EXIT, AT_ONCE };
    const struct {
        E_Exit eExit;
        const char* pszName;
    } astCases[] = {{PLAIN, "plain exit"},
                    {UNIT_AT_EXIT, "a unit made just before the exit"},
                    {AT_ONCE, "exit before the first publication"}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszName);
        pid_t s32Child = fork();
        ASSERT_NE(s32Child, -1);
        if (s32Child == 0) {
            StartMediaSystem(16);
            AIO_ATTR_S stAttr = AoAttr(4);
            bool bUp = HI_MPI_AO_SetPubAttr(4, &stAttr) == HI_SUCCESS && HI_MPI_AO_Enable(4) == HI_SUCCESS;
            if (stCase.eExit == AT_ONCE)
                exit(bUp && HI_MPI_AO_Disable(4) == HI_SUCCESS ? 0 : 3);
            bUp = bUp && WaitFor([] { return Shows("ao", "ao 4: 48000Hz 16bit master stereo 4x240 2ch, enabled"); });
            bool bDown = HI_MPI_AO_Disable(4) == HI_SUCCESS;
            if (stCase.eExit == UNIT_AT_EXIT)
                HI_MPI_HDMI_DeInit();
            exit(bUp && bDown ? 0 : 3);
        }
        int s32Wait = 0;
        ASSERT_EQ(waitpid(s32Child, &s32Wait, 0), s32Child);
        ASSERT_TRUE(WIFEXITED(s32Wait) && WEXITSTATUS(s32Wait) == 0) << s32Wait;
        std::string strAll = Show("", &s32Status);
        EXPECT_EQ(s32Status, 0);
        EXPECT_NE(strAll.find("media state of pid " + std::to_string(s32Child)), std::string::npos) << strAll;
        EXPECT_EQ(Show("ao").find("enabled"), std::string::npos) << strAll;
    }
}

TEST(MediaState, PublishedForSimctlAndReplacedOnAChange)
{
    ASSERT_TRUE(g_bBoardSet);
    int s32Status = 0;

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
        return Shows("venc",
                     "channel 0: H.264 1920x1080, not receiving, rate 60 of 60, gop 60, rc 14 20000 kbps qp 0-40");
    })) << Show("venc");
    EXPECT_TRUE(Shows("venc", "profile 2")) << Show("venc");
    EXPECT_EQ(HI_MPI_VENC_DestroyChn(0), HI_SUCCESS);
    CMediaPlatform::Instance().Reset();
}

// Each capture channel keeps its last frames' numbers and capture times in
// the board file; simctl shows the newest.
TEST(MediaState, CaptureRingOfFrameNumbersAndTimes)
{
    ASSERT_TRUE(g_bBoardSet);
    const uint64_t u64StartUs = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    std::string strOut;
    EXPECT_EQ(RunSimctl(g_objBoardDir.Board(), "vi show", &strOut), 1) << "nothing captured yet";
    CMediaPlatform::Instance().Reset();
    ASSERT_NO_FATAL_FAILURE(StartMediaSystem(16));
    CBoardFile::Instance().SetInput("vi.0.timing", "320x180@200");
    ASSERT_NO_FATAL_FAILURE(SetUpCapture(0, 1, RECT_S{0, 0, 320, 180}, SIZE_S{320, 180}));
    ASSERT_EQ(HI_MPI_VI_EnableChn(1), HI_SUCCESS);
    // More frames than the ring holds.
    ASSERT_TRUE(WaitFor([] { return CMediaVi::Instance().Frames(1) >= VI_CAPTURE_RING + 20; }, 20000));
    ASSERT_EQ(HI_MPI_VI_DisableChn(1), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_VI_DisableDev(0), HI_SUCCESS);
    const HI_U32 u32Frames = CMediaVi::Instance().Frames(1);

    T_ViCaptureRing stRing;
    ASSERT_TRUE(ReadViCapture(CBoardFile::Instance(), 1, &stRing));
    T_ViCaptureRing stIdle;
    EXPECT_FALSE(ReadViCapture(CBoardFile::Instance(), 0, &stIdle)) << "channel 0 never captured";
    ASSERT_EQ(stRing.u64Count, u32Frames);
    // Oldest to newest: consecutive frame numbers, the newest the channel's
    // count, times in order and within the test.
    for (uint64_t i = 1; i < VI_CAPTURE_RING; ++i) {
        const T_ViCapture& stPrev = stRing.astEntries[(stRing.u64Count - VI_CAPTURE_RING + i - 1) % VI_CAPTURE_RING];
        const T_ViCapture& stNext = stRing.astEntries[(stRing.u64Count - VI_CAPTURE_RING + i) % VI_CAPTURE_RING];
        ASSERT_EQ(stNext.u32Frame, stPrev.u32Frame + 1) << i;
        ASSERT_GT(stNext.u64CaptureUs, stPrev.u64CaptureUs) << i;
    }
    const T_ViCapture& stNewest = stRing.astEntries[(stRing.u64Count - 1) % VI_CAPTURE_RING];
    EXPECT_EQ(stNewest.u32Frame, u32Frames);
    EXPECT_GE(stRing.astEntries[stRing.u64Count % VI_CAPTURE_RING].u64CaptureUs, u64StartUs);

    ASSERT_EQ(RunSimctl(g_objBoardDir.Board(), "vi show", &strOut), 0);
    char szWant[120];
    snprintf(szWant, sizeof(szWant), "vi 1: frame %u captured at %llu us, %u frames\n", u32Frames,
             (unsigned long long)stNewest.u64CaptureUs, u32Frames);
    EXPECT_EQ(strOut, szWant);
    CMediaPlatform::Instance().Reset();
}
