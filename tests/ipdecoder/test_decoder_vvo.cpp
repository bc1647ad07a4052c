// The virtual output device of the video wall: its format, the stacking of
// the window channels (observed on the media stand-in's device 11), the
// display frame rate and the output check.
#include <cstdlib>

#include "boardtestutil.h"
#include "decodertestutil.h"
#include "mediabind.h"
#include "mediavo.h"
#include "mpi_vpss.h"
#include "testpicture.h"
#include "testpicturecode.h"

using ipdecoder::CDecoder;

namespace {
struct T_FmtCase {
    const char* pszName;
    int s32Code;
    UInt32 u32Width, u32Height, u32Rate;
    Bool bDoubleFrame;
    bool bDefault;
};
const T_FmtCase FORMATS[] = {
    {"720P_60", 6, 1280, 720, 60, FALSE, false},
    {"1080P_30", 4, 1920, 1080, 30, TRUE, false},
    {"PAL", 0, 720, 576, 25, TRUE, false},
    {"1080I_60", 8, 1920, 1080, 30, TRUE, false},
    {"1080p_60", 10, 1920, 1080, 60, FALSE, false},
    {"640X480_60", 22, 640, 480, 60, FALSE, false},
    {"1280X768_60", 4, 1920, 1080, 30, TRUE, true},
    {"NO_SUPPORT", 4, 1920, 1080, 30, TRUE, true},
    {"", 4, 1920, 1080, 30, TRUE, true},
    {"4K_60", 4, 1920, 1080, 30, TRUE, true},
    {nullptr, 4, 1920, 1080, 30, TRUE, true},
};
} // namespace

TEST_F(DecoderTest, VirtualFormatFromItsName)
{
    for (const T_FmtCase& stCase : FORMATS) {
        const char* pszShown = stCase.pszName != nullptr ? stCase.pszName : "(null)";
        CDecoder objDecoder(0);
        Log().Clear();
        EXPECT_TRUE(objDecoder.GetVirtualVoIntfSync(stCase.pszName)) << pszShown;
        EXPECT_EQ(objDecoder.m_eVirtualVoIntfSync, stCase.s32Code) << pszShown;
        EXPECT_EQ(objDecoder.m_u32VirtualVoWidth, stCase.u32Width) << pszShown;
        EXPECT_EQ(objDecoder.m_u32VirtualVoHeight, stCase.u32Height) << pszShown;
        EXPECT_EQ(objDecoder.m_u32VirtualVoFrameRate.load(), stCase.u32Rate) << pszShown;
        EXPECT_EQ(objDecoder.m_bVirtualVoDoubleFrame, stCase.bDoubleFrame) << pszShown;
        if (stCase.bDefault) {
            EXPECT_EQ(Log().Count(400, "config error, set virtual vo fmt default <4> <w:1920, h:1080> fps<30>"), 1u)
                << pszShown;
        } else {
            char szText[96];
            snprintf(szText, sizeof szText, "get virtual vo fmt <%d> <w:%u, h:%u> fps<%u>", stCase.s32Code,
                     stCase.u32Width, stCase.u32Height, stCase.u32Rate);
            EXPECT_EQ(Log().Count(600, szText), 1u) << pszShown;
        }
    }
}

// Raising and lowering one window among started ones, by the free
// priorities above and below the others.
TEST_F(DecoderTest, RaiseAndLowerTakeTheNextFreePriority)
{
    StartVirtualDevice();
    for (UInt32 i = 0; i < 3; ++i)
        StartSlot(i);
    ASSERT_TRUE(Dec().m_pVirtualVO[0]->SetVoChnAttr(29, &Dec().m_pVirtualVO[0]->m_stRect));
    ASSERT_EQ(Stack(), "30:29 31:31 32:32");
    Dec().m_pVirtualVO[1]->SetVoChnAttr(30, &Dec().m_pVirtualVO[1]->m_stRect);
    ASSERT_EQ(Stack(), "30:29 31:30 32:32");
    Dec().m_pVirtualVO[2]->SetVoChnAttr(31, &Dec().m_pVirtualVO[2]->m_stRect);

    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_TOP));
    EXPECT_EQ(Stack(), "30:32 31:30 32:31");
    EXPECT_EQ(Dec().m_pVirtualVO[0]->m_u32Priority, 32u);
    // Already on top: nothing changes.
    size_t uEntries = Media().Journal().Size();
    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_TOP));
    EXPECT_EQ(Media().Journal().Size(), uEntries);

    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_BOTTOM));
    EXPECT_EQ(Stack(), "30:29 31:30 32:31");
    // Channel numbers never changed.
    EXPECT_EQ(Dec().m_pVirtualVO[0]->m_VoChn, 30);
    EXPECT_EQ(JournalCount("VO disable chn"), 0u);
}

TEST_F(DecoderTest, RaiseBelowAWindowAt63RenumbersFrom30)
{
    StartVirtualDevice();
    for (UInt32 i = 0; i < 3; ++i)
        StartSlot(i);
    Dec().m_pVirtualVO[2]->SetVoChnAttr(63, &Dec().m_pVirtualVO[2]->m_stRect);
    ASSERT_EQ(Stack(), "30:30 31:31 32:63");
    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_TOP));
    EXPECT_EQ(Stack(), "30:32 31:30 32:31");
    // Lowering the top one renumbers downwards from 30 when 1 is taken.
    Dec().m_pVirtualVO[1]->SetVoChnAttr(1, &Dec().m_pVirtualVO[1]->m_stRect);
    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_BOTTOM));
    EXPECT_EQ(Stack(), "30:28 31:29 32:30");
}

// Two windows on one priority at the end of the range while a third goes
// past it: the renumbering gives each window a value of its own, the two
// keeping their order (ties in slot order).
TEST_F(DecoderTest, RenumberingGivesWindowsOnOnePriorityValuesOfTheirOwn)
{
    StartVirtualDevice();
    for (UInt32 i = 0; i < 3; ++i)
        StartSlot(i);
    const struct {
        E_VO_VIDEO_LAYER eLayer;
        UInt32 u32Shared; // the priority of slots 1 and 2
        const char* pszStack;
    } CASES[] = {
        {E_VO_VIDEO_LAYER_TOP, 63, "30:32 31:30 32:31"},
        {E_VO_VIDEO_LAYER_BOTTOM, 1, "30:28 31:30 32:29"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.u32Shared);
        ASSERT_TRUE(Dec().m_pVirtualVO[0]->SetVoChnAttr(30, &Dec().m_pVirtualVO[0]->m_stRect));
        for (UInt32 i = 1; i < 3; ++i)
            ASSERT_TRUE(Dec().m_pVirtualVO[i]->SetVoChnAttr(c.u32Shared, &Dec().m_pVirtualVO[i]->m_stRect));
        EXPECT_TRUE(Dec().AdjustVirtualVo(0, c.eLayer));
        EXPECT_EQ(Stack(), c.pszStack);
    }
}

TEST_F(DecoderTest, KeepChangesNothingAndOtherLayersAreRefused)
{
    StartVirtualDevice();
    StartSlot(0);
    StartSlot(1);
    const std::string strBefore = Stack();
    size_t uEntries = Media().Journal().Size();
    for (UInt32 u32Slot = 0; u32Slot < 6; ++u32Slot)
        EXPECT_TRUE(Dec().AdjustVirtualVo(u32Slot, E_VO_VIDEO_LAYER_KEEP)) << u32Slot;
    EXPECT_FALSE(Dec().AdjustVirtualVo(0, static_cast<E_VO_VIDEO_LAYER>(1)));
    EXPECT_FALSE(Dec().AdjustVirtualVo(1, static_cast<E_VO_VIDEO_LAYER>(2)));
    EXPECT_EQ(Log().Count(400, "AdjustVirtualVo fail --["), 2u);
    EXPECT_FALSE(Dec().AdjustVirtualVo(6, E_VO_VIDEO_LAYER_TOP));
    EXPECT_EQ(Log().Count(300, "AdjustVirtualVo para err <6>"), 1u);
    EXPECT_EQ(Media().Journal().Size(), uEntries);
    EXPECT_EQ(Stack(), strBefore);
    EXPECT_EQ(Dec().m_pVirtualVO[0]->m_u32Priority, 30u);
    EXPECT_EQ(Dec().m_pVirtualVO[1]->m_u32Priority, 31u);
}

// A window outside slots 0 to 3 goes to the bottom while all four are
// started and the lowest has priority and channel 1: every started window
// is re-seated with channel and priority + 30. A re-seat stops the chain,
// changes the channel number only while the channel is stopped, and keeps
// the group's crop.
TEST_F(DecoderTest, RenumberAllReseatsTheRunningWindowsAndKeepsTheirCrop)
{
    StartVirtualDevice();
    const SInt32 as32Chn[4] = {1, 2, 3, 4};
    const UInt32 au32Pri[4] = {1, 31, 32, 33};
    for (UInt32 i = 0; i < 4; ++i) {
        Dec().m_pVirtualVO[i]->m_VoChn = as32Chn[i];
        Dec().m_pVirtualVO[i]->SetPriority(au32Pri[i]);
        StartSlot(i, RECT_S{static_cast<HI_S32>(i * 480), 0, 480, 540});
    }
    ASSERT_EQ(Stack(), "1:1 2:31 3:32 4:33");
    RECT_S stCrop = {64, 32, 640, 352};
    ASSERT_TRUE(Dec().m_pVPSS[1]->EnableCrop(&stCrop));
    Media().Journal().Clear();

    EXPECT_TRUE(Dec().AdjustVirtualVo(4, E_VO_VIDEO_LAYER_BOTTOM));
    EXPECT_EQ(Log().Count(300, "AdjustVirtualVoPri src<4> err"), 1u);
    EXPECT_EQ(Log().Count(400, "AdjustVirtualVo1 fail MinPri<1> MinChnNo<1>, change all"), 1u);
    EXPECT_EQ(Stack(), "31:31 32:32 33:33 34:34");
    EXPECT_EQ(Dec().m_pVirtualVO[4]->m_VoChn, 29);
    EXPECT_EQ(Dec().m_pVirtualVO[4]->m_u32Priority, 29u);
    EXPECT_FALSE(Dec().m_pVirtualVO[4]->m_bStarted) << "a stopped slot is only renumbered";

    // Slot 1: decoder 2 and group 2 stopped and started again, channel 2
    // disabled before channel 32 got its attributes.
    std::vector<std::string> vecOrder;
    for (const std::string& strEntry : Media().Journal().Entries()) {
        for (const char* pszWanted : {"VDEC destroy 2", "VPSS stop 2", "VO disable chn 11:2", "VO chnattr 11:32",
                                      "VO enable chn 11:32", "VPSS start 2", "VDEC create 2"}) {
            if (strEntry.compare(0, strlen(pszWanted), pszWanted) == 0)
                vecOrder.push_back(pszWanted);
        }
    }
    EXPECT_EQ(vecOrder,
              (std::vector<std::string>{"VDEC destroy 2", "VPSS stop 2", "VO disable chn 11:2", "VO chnattr 11:32",
                                        "VO enable chn 11:32", "VPSS start 2", "VDEC create 2"}));
    VPSS_CROP_INFO_S stAfter;
    ASSERT_EQ(HI_MPI_VPSS_GetCropCfg(2, &stAfter), HI_SUCCESS);
    EXPECT_TRUE(stAfter.bEnable);
    EXPECT_EQ(stAfter.stCropRect.s32X, 64);
    EXPECT_EQ(stAfter.stCropRect.s32Y, 32);
    EXPECT_EQ(stAfter.stCropRect.u32Width, 640u);
    EXPECT_EQ(stAfter.stCropRect.u32Height, 352u);
    VPSS_CROP_INFO_S stOther;
    ASSERT_EQ(HI_MPI_VPSS_GetCropCfg(1, &stOther), HI_SUCCESS);
    EXPECT_FALSE(stOther.bEnable) << "a group without a crop gets none";
    for (UInt32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(Dec().m_pVDEC[i]->m_bStarted) << i;
        MPP_CHN_S stDest = {HI_ID_VOU, 11, 31 + static_cast<HI_S32>(i)};
        MPP_CHN_S stSrc;
        ASSERT_TRUE(CMediaBind::Instance().SourceOf(stDest, &stSrc)) << i;
        EXPECT_EQ(stSrc.s32DevId, static_cast<HI_S32>(i + 1)) << "group of slot " << i;
    }
}

// The top of the stack is what device 11 shows where windows overlap
// (here two windows on one rectangle):
// higher priority first, then higher channel number.
TEST_F(DecoderTest, TheRaisedWindowIsWhatTheDeviceShows)
{
    const char* pszBoard = getenv("KIV_BOARD");
    ASSERT_NE(pszBoard, nullptr) << "runs in a host with a board file";
    StartVirtualDevice();
    StartSlot(0, RECT_S{480, 272, 960, 540});
    StartSlot(1, RECT_S{480, 272, 960, 540});
    for (UInt32 i = 0; i < 2; ++i) {
        auto pPic = std::make_shared<CVideoPicture>(1280, 720);
        DrawTestPicture(*pPic, "W", 10 + i, 1 + i);
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VPSS, static_cast<HI_S32>(i + 1), 2}, pPic);
    }
    // simctl reads what the board file holds; Composed() puts the last
    // change there without waiting for the device's display period.
    const std::string strOverlap = "vo code 11 480 272 960 540";
    auto fnShown = [pszBoard, &strOverlap] {
        std::string strOut;
        EXPECT_TRUE(CMediaVo::Instance().Composed(11));
        EXPECT_EQ(RunSimctl(pszBoard, strOverlap, &strOut), 0);
        return strOut;
    };
    EXPECT_EQ(fnShown(), "id 2 frame 11\n");
    EXPECT_TRUE(Dec().AdjustVirtualVo(0, E_VO_VIDEO_LAYER_TOP));
    EXPECT_EQ(fnShown(), "id 1 frame 10\n");
    // Equal priorities: the higher channel number is on top.
    ASSERT_TRUE(Dec().m_pVirtualVO[1]->SetVoChnAttr(32, &Dec().m_pVirtualVO[1]->m_stRect));
    EXPECT_EQ(fnShown(), "id 2 frame 11\n");
    EXPECT_TRUE(Dec().AdjustVirtualVo(1, E_VO_VIDEO_LAYER_BOTTOM));
    EXPECT_EQ(fnShown(), "id 1 frame 10\n");
}

namespace {
struct T_RateCase {
    const char* pszName;
    SInt32 s32WorkMode;
    SInt8 s8SrcNum;
    SInt32 s32Rate;
    UInt32 u32WantRate;   // the display rate afterwards
    SInt32 s32WantVoRate; // the physical output's source rate (-1 untouched)
    SInt32 s32WantWindow; // window 0's source rate (-1 untouched)
    const char* pszError; // logged error, or null
};
const T_RateCase RATES[] = {
    {"0 refused", 1, 2, 0, 30, -1, -1, "SetVoDispFrameRate video frame rate<0> err"},
    {"61 refused", 0, 1, 61, 30, -1, -1, "SetVoDispFrameRate video frame rate<61> err"},
    {"single source 25", 0, 1, 25, 25, 25, -1, nullptr},
    {"wall 30 with 25", 1, 2, 25, 30, 30, -1, nullptr},
    {"wall 30 with 60", 1, 2, 60, 60, 60, -1, "SetVoDispFrameRate in overlay fps<60> err"},
    {"wall of one window", 1, 1, 24, 30, 30, 30, nullptr},
};
} // namespace

TEST_F(DecoderTest, DisplayRateFollowsTheReportedRates)
{
    StartVirtualDevice();
    StartSlot(0);
    for (const T_RateCase& stCase : RATES) {
        Dec().GetVirtualVoIntfSync("1080P_30");
        Dec().ForgetVirtualVoFmt();
        Dec().GetVirtualVoIntfSync("1080P_30");
        Dec().m_eWorkMode = stCase.s32WorkMode;
        Dec().m_s8SrcNum = stCase.s8SrcNum;
        // An output started to fit, so that no re-output is asked.
        Dec().m_objVO.SetDoubleFrame(stCase.s32WorkMode == 1);
        Dec().m_objVO.SetLayerFrmRate(stCase.s32WorkMode == 1 ? stCase.u32WantRate : 0);
        Dec().m_objVO.m_s32SrcFrmRate = -1;
        Dec().m_pVirtualVO[0]->SetSourceFrameRate(-1);
        Dec().FetchEvents();
        Log().Clear();
        Dec().SetVoDispFrameRate(stCase.s32Rate);
        EXPECT_EQ(Dec().m_u32VirtualVoFrameRate.load(), stCase.u32WantRate) << stCase.pszName;
        EXPECT_EQ(Dec().m_objVO.m_s32SrcFrmRate, stCase.s32WantVoRate) << stCase.pszName;
        EXPECT_EQ(Dec().m_pVirtualVO[0]->m_s32SrcFrmRate, stCase.s32WantWindow) << stCase.pszName;
        EXPECT_EQ(Log().Count(300, ""), stCase.pszError != nullptr ? 1u : 0u) << stCase.pszName;
        if (stCase.pszError != nullptr) {
            EXPECT_EQ(Log().Count(300, stCase.pszError), 1u) << stCase.pszName;
        }
        bool bRefused = stCase.s32Rate < 1 || stCase.s32Rate > 60;
        EXPECT_EQ(Log().Count("CheckVoStatus hpd<0>"), bRefused ? 0u : 1u) << stCase.pszName;
        EXPECT_EQ(Dec().FetchEvents(), 0u) << stCase.pszName;
    }
}

TEST_F(DecoderTest, CheckVoStatusRequestsAReoutputWhenTheOutputDoesNotFit)
{
    struct {
        SInt32 s32Mode;
        Bool bDouble;
        UInt32 u32VoRate;
        UInt32 u32Rate;
        const char* pszWarning; // null: no request
    } astCase[] = {
        {1, FALSE, 0, 30, "work mode <overlay>, virtual fps<30>, vo fps<0> double frame<no>, hotplug restart"},
        {1, TRUE, 30, 30, nullptr},
        {1, FALSE, 60, 60, nullptr},
        {1, TRUE, 30, 60, "work mode <overlay>, virtual fps<60>, vo fps<30> double frame<yes>, hotplug restart"},
        {0, FALSE, 0, 25, nullptr},
        {0, TRUE, 0, 25, "work mode <normal>, virtual fps<25>, vo fps<0> double frame<yes>, hotplug restart"},
        {2, TRUE, 5, 30, nullptr},
    };
    for (const auto& stCase : astCase) {
        Dec().m_objVO.SetDoubleFrame(stCase.bDouble);
        Dec().m_objVO.SetLayerFrmRate(stCase.u32VoRate);
        Dec().m_u32VirtualVoFrameRate = stCase.u32Rate;
        Dec().m_bOutputRestartPending = FALSE; // each case after a restart
        Dec().FetchEvents();
        Log().Clear();
        Dec().CheckVoStatus(stCase.s32Mode);
        bool bRestart = stCase.pszWarning != nullptr;
        EXPECT_EQ(Dec().FetchEvents(), bRestart ? 0x7Cu : 0u) << stCase.s32Mode << " " << stCase.u32VoRate;
        if (bRestart) {
            EXPECT_EQ(Log().Count(400, stCase.pszWarning), 1u);
        }
        char szInfo[96];
        snprintf(szInfo, sizeof szInfo, "CheckVoStatus hpd<%d> double frm<%d> vo fps<%u> vfps<%u>", bRestart ? 1 : 0,
                 stCase.bDouble ? 1 : 0, stCase.u32VoRate, stCase.u32Rate);
        EXPECT_EQ(Log().Count(600, szInfo), 1u) << szInfo;
    }
}

// Reconnect cycles of a wall at "1080P_30" whose two windows report 60 and
// 25 (either order): the output is restarted with the rate of its time, and
// the restart brings the next reconnect. The wall settles after at most
// one re-output.
TEST_F(DecoderTest, WallDisplayRateSettles)
{
    for (bool bSixtyFirst : {true, false}) {
        CDecoder objDecoder(0);
        objDecoder.SetOutputType(0);
        objDecoder.m_eWorkMode = 1;
        objDecoder.m_s8SrcNum = 2;
        objDecoder.FetchEvents();
        int s32Requests = 0;
        bool bRequested = false;
        for (int s32Cycle = 0; s32Cycle < 4; ++s32Cycle) {
            // The output set-up of the wall, then the reconnect.
            objDecoder.m_objVO.SetDoubleFrame(objDecoder.m_bVirtualVoDoubleFrame);
            objDecoder.m_objVO.SetLayerFrmRate(objDecoder.m_u32VirtualVoFrameRate);
            objDecoder.GetVirtualVoIntfSync("1080P_30");
            objDecoder.CheckVoStatus(1);
            objDecoder.SetVoDispFrameRate(bSixtyFirst ? 60 : 25);
            objDecoder.SetVoDispFrameRate(bSixtyFirst ? 25 : 60);
            bRequested = (objDecoder.FetchEvents() & 0x7C) != 0;
            s32Requests += bRequested ? 1 : 0;
        }
        EXPECT_LE(s32Requests, 1) << (bSixtyFirst ? "60 first" : "25 first");
        EXPECT_FALSE(bRequested) << "settled";
        EXPECT_EQ(objDecoder.m_u32VirtualVoFrameRate.load(), 60u);
        // Another format starts from its own rate again.
        objDecoder.GetVirtualVoIntfSync("1080P_25");
        EXPECT_EQ(objDecoder.m_u32VirtualVoFrameRate.load(), 25u);
    }
}

// A wall at "1080P_30" whose sources run at 60 and then drop to 25, over
// reconnects of the same wall: the display rate stays at the largest rate
// reported since the wall's format was taken (60), so the drop restarts
// nothing; only a reconnect outside the wall (or another format) takes the
// format's rate again, and the low sources then leave it there.
TEST_F(DecoderTest, WallDisplayRateStaysUpWhenTheSourcesSlowDown)
{
    CDecoder objDecoder(0);
    objDecoder.SetOutputType(0);
    objDecoder.m_eWorkMode = 1;
    objDecoder.m_s8SrcNum = 2;
    objDecoder.FetchEvents();
    // One reconnect cycle: the output restarted as asked, the wall's
    // format taken, both windows report; the re-output asked for or not.
    auto fnCycle = [&](SInt32 i_s32Rate) {
        objDecoder.m_objVO.SetDoubleFrame(objDecoder.m_bVirtualVoDoubleFrame);
        objDecoder.m_objVO.SetLayerFrmRate(objDecoder.m_u32VirtualVoFrameRate);
        {
            CMutexGuard objGuard(&objDecoder.m_objWindowStateMutex);
            objDecoder.m_bOutputRestartPending = FALSE;
        }
        objDecoder.GetVirtualVoIntfSync("1080P_30");
        objDecoder.SetVoDispFrameRate(i_s32Rate);
        objDecoder.SetVoDispFrameRate(i_s32Rate);
        return (objDecoder.FetchEvents() & CDecoder::EVENT_REOUTPUT_MASK) != 0;
    };
    const struct {
        const char* pszWhat;
        bool bLeaveWall; // a single-source reconnect before the cycle
        SInt32 s32Rate;
        UInt32 u32Want;
        bool bReoutput;
    } STEPS[] = {
        {"sources at 60", false, 60, 60, true},
        {"settled at 60", false, 60, 60, false},
        {"sources drop to 25", false, 25, 60, false},
        {"still 25", false, 25, 60, false},
        {"back from single-source mode", true, 25, 30, true},
        {"settled at 30", false, 25, 30, false},
    };
    for (const auto& s : STEPS) {
        if (s.bLeaveWall)
            objDecoder.ForgetVirtualVoFmt();
        EXPECT_EQ(fnCycle(s.s32Rate), s.bReoutput) << s.pszWhat;
        EXPECT_EQ(objDecoder.m_u32VirtualVoFrameRate.load(), s.u32Want) << s.pszWhat;
    }
}
