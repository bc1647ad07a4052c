// GOP tracking, frame dropping against a reference rate, and the timing
// rate table, driven by simulated streams.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/paramtable.h"

#include "common/frameratectrl.h"

#include "logcapture.h"

namespace {
struct T_Drop {
    size_t u32Index;
    SInt32 s32GOPPos;
    UInt64 u64KeyPts; // PTS of the key frame of the dropped frame's GOP
};

struct T_Run {
    std::vector<T_Drop> vecDrops;
    size_t u32Frames;
    size_t u32BeginIndex; // frame at which the controller last started counting
    double f64KeptRate;
};

// A stream of i_u32Frames frames at i_f64Fps with a key frame every
// i_u32Gop frames (i_u32LongGop: the GOP at that index gets 3 more frames).
T_Run Simulate(double i_f64Fps, UInt32 i_u32Gop, double i_f64Ref, SInt32 i_s32Period, size_t i_u32Frames,
               size_t i_u32LongGop = 0)
{
    CGOPCalc objGop;
    CFrameRateCtrl objCtrl;
    objCtrl.Init(i_f64Ref, i_s32Period);
    T_Run stRun{{}, i_u32Frames, 0, 0.0};
    UInt64 u64KeyPts = 0;
    size_t u32SinceKey = 0;
    size_t u32Kept = 0;
    UInt64 u64LastPts = 0;
    for (size_t i = 0; i < i_u32Frames; ++i) {
        UInt64 u64Pts = 1000000 + static_cast<UInt64>(static_cast<double>(i) * 1000000.0 / i_f64Fps);
        size_t u32ThisGop =
            (i_u32LongGop != 0 && i >= i_u32LongGop && i < i_u32LongGop + i_u32Gop + 3) ? i_u32Gop + 3 : i_u32Gop;
        bool bKey = u32SinceKey == 0 || u32SinceKey >= u32ThisGop;
        if (bKey) {
            u32SinceKey = 0;
            u64KeyPts = u64Pts;
        }
        ++u32SinceKey;
        SInt32 s32Len, s32Pos;
        objGop.Calc(u64Pts, bKey, &s32Len, &s32Pos);
        bool bWasStarted = objCtrl.m_u64BeginPTS != 0;
        if (objCtrl.NeedDropFrame(u64Pts, s32Len, s32Pos))
            stRun.vecDrops.push_back(T_Drop{i, s32Pos, u64KeyPts});
        else
            ++u32Kept;
        if (!bWasStarted && objCtrl.m_u64BeginPTS != 0)
            stRun.u32BeginIndex = i;
        u64LastPts = u64Pts;
    }
    stRun.f64KeptRate = static_cast<double>(u32Kept) * 1000000.0 / static_cast<double>(u64LastPts - 1000000);
    return stRun;
}
} // namespace

// Must run before any table load in this process.
TEST(IntfSync2FrmRate, EmptyTableBeforeLoading)
{
    for (UInt32 i = 0; i <= 22; ++i)
        EXPECT_EQ(CIntfSync2FrmRate::GetFrmRate(i), 0.0) << i;
    EXPECT_EQ(CIntfSync2FrmRate::GetFrmRate(23), -1.0);
    EXPECT_EQ(CIntfSync2FrmRate::GetFrmRate(24), -1.0);
    EXPECT_EQ(CIntfSync2FrmRate::GetFrmRate(static_cast<UInt32>(-1)), -1.0);
}

TEST(IntfSync2FrmRate, LoadsTheTimingFile)
{
    char szPath[] = "/tmp/kiv_fps_XXXXXX";
    int s32Fd = mkstemp(szPath);
    ASSERT_GE(s32Fd, 0);
    const char* pszText = "1080P_60,60\n1280X768_60,60\nno comma here\npal,25\n720P_60,abc\n"
                          "1920x1080_60,59.94\n";
    ASSERT_EQ(write(s32Fd, pszText, strlen(pszText)), static_cast<ssize_t>(strlen(pszText)));
    close(s32Fd);
    CLogCapture objLog;
    CIntfSync2FrmRate::LoadFrmRateTable(szPath);
    unlink(szPath);
    EXPECT_DOUBLE_EQ(CIntfSync2FrmRate::GetFrmRate(10), 59.94); // the later line wins
    EXPECT_DOUBLE_EQ(CIntfSync2FrmRate::GetFrmRate(0), 25.0);
    EXPECT_DOUBLE_EQ(CIntfSync2FrmRate::GetFrmRate(6), 0.0);  // nothing readable
    EXPECT_DOUBLE_EQ(CIntfSync2FrmRate::GetFrmRate(3), -1.0); // not in the file
    EXPECT_DOUBLE_EQ(CIntfSync2FrmRate::s_f64FrmRateTable[23], -1.0);
    EXPECT_EQ(objLog.Count(600, "Get Timing <pal> FrameRate <25.000000>"), 1u);
    EXPECT_EQ(objLog.Count(600, "Get Timing <"), 4u);

    CFrameRateCtrl objCtrl;
    objCtrl.SetIntfSync(10, 5);
    EXPECT_DOUBLE_EQ(objCtrl.m_f64RefFrmRate, 59.94);
    EXPECT_EQ(objCtrl.m_s32CtrlPeriod, 5);
    EXPECT_EQ(objLog.Count(600, "FrameRateCtrl set intfSync to <1080P_60>"), 1u);

    CIntfSync2FrmRate::LoadFrmRateTable("/nonexistent/kiv_timing_table");
    EXPECT_EQ(objLog.Count(300, "open file </nonexistent/kiv_timing_table> failed, errorinfo <"), 1u);
    for (UInt32 i = 0; i <= 22; ++i)
        EXPECT_EQ(CIntfSync2FrmRate::GetFrmRate(i), -1.0) << i;
}

TEST(FrameRateCtrl, LogIntervalFromTheSetting)
{
    struct {
        const char* pszValue;
        SInt32 s32Interval;
    } astCases[] = {{"5", 108000}, {"6", 360},      {"1800", 108000}, {"60", 3600},
                    {"", 108000},  {"abc", 108000}, {"-3", 108000},   {"9999999999", INT32_MAX}};
    for (const auto& stCase : astCases) {
        snprintf(g_szFpsLogInterval, sizeof(g_szFpsLogInterval), "%s", stCase.pszValue);
        CFrameRateCtrl objCtrl;
        EXPECT_EQ(objCtrl.m_s32FpsLogInterval, stCase.s32Interval) << stCase.pszValue;
    }
    g_szFpsLogInterval[0] = '\0';
}

TEST(FrameRateCtrl, ReferenceRatesOutsideTheWindowNeverDrop)
{
    struct {
        double f64Ref;
        double f64Fps;
    } astCases[] = {{59.0, 65.0}, {61.0, 65.0}, {0.0, 65.0}, {-1.0, 65.0}, {60.0, 59.9}};
    for (const auto& stCase : astCases) {
        T_Run stRun = Simulate(stCase.f64Fps, 60, stCase.f64Ref, 0, 4000);
        EXPECT_TRUE(stRun.vecDrops.empty()) << stCase.f64Ref << " " << stCase.f64Fps;
    }
}

TEST(FrameRateCtrl, FastStreamLosesTheLastFramesOfItsGops)
{
    for (double f64Fps : {60.5, 62.0, 75.0}) {
        T_Run stRun = Simulate(f64Fps, 60, 60.0, 0, 6000);
        ASSERT_FALSE(stRun.vecDrops.empty()) << f64Fps;
        std::vector<int> vecPerGop(stRun.u32Frames / 60 + 1, 0);
        for (const T_Drop& stDrop : stRun.vecDrops) {
            EXPECT_TRUE(stDrop.s32GOPPos == 58 || stDrop.s32GOPPos == 59) << stDrop.s32GOPPos;
            EXPECT_GE(stDrop.u32Index, stRun.u32BeginIndex + 600) << f64Fps;
            ++vecPerGop[stDrop.u32Index / 60];
        }
        for (int s32Count : vecPerGop)
            EXPECT_LE(s32Count, 2);
        // At most two frames a GOP: the kept rate falls toward 60 but cannot
        // go below 58/60 of the input.
        if (f64Fps < 62.0) {
            EXPECT_LT(stRun.f64KeptRate, 60.3) << f64Fps;
        }
        EXPECT_GT(stRun.f64KeptRate, f64Fps * 58.0 / 60.0 - 0.1) << f64Fps;
    }
}

TEST(FrameRateCtrl, ControlPeriodLimitsWhereDropsAreWorkedOut)
{
    // GOPs of about one second; with a 10 s period the count is worked out
    // only at key frames in the first second of each window.
    T_Run stRun = Simulate(60.5, 60, 60.0, 10, 8000);
    ASSERT_FALSE(stRun.vecDrops.empty());
    for (const T_Drop& stDrop : stRun.vecDrops)
        EXPECT_EQ((stDrop.u64KeyPts / 1000000) % 10, 0u) << stDrop.u32Index;
    EXPECT_LT(stRun.vecDrops.size(), Simulate(60.5, 60, 60.0, 0, 8000).vecDrops.size());
}

TEST(FrameRateCtrl, GopLongerThanLearnedLosesItsTail)
{
    // No excess (59.9 fps), but one GOP runs three frames past the learned
    // 60: positions 60, 61 and 62 go, nothing else.
    T_Run stRun = Simulate(59.9, 60, 60.0, 0, 3000, 1800);
    ASSERT_EQ(stRun.vecDrops.size(), 3u);
    EXPECT_EQ(stRun.vecDrops[0].s32GOPPos, 60);
    EXPECT_EQ(stRun.vecDrops[1].s32GOPPos, 61);
    EXPECT_EQ(stRun.vecDrops[2].s32GOPPos, 62);
}

TEST(FrameRateCtrl, ResetsOnUnknownGopAndTimeGoingBack)
{
    CFrameRateCtrl objCtrl;
    objCtrl.Init(60.0, 0);
    EXPECT_FALSE(objCtrl.NeedDropFrame(5000000, 60, 1));
    EXPECT_EQ(objCtrl.m_u64BeginPTS, 5000000u); // first frame: not counted
    EXPECT_EQ(objCtrl.m_u64LastPTS, 0u);
    EXPECT_FALSE(objCtrl.NeedDropFrame(5016000, 60, 2));
    EXPECT_FALSE(objCtrl.NeedDropFrame(5016000, 60, 2)); // the same frame again
    EXPECT_EQ(objCtrl.m_u64FrameCnt, 1u);
    CLogCapture objLog;
    EXPECT_FALSE(objCtrl.NeedDropFrame(4000000, 60, 3));
    EXPECT_EQ(objLog.Count(300, "current PTS<4000000> is smaller than last PTS<5016000>, so reset CFrameRateCtrl"), 1u);
    EXPECT_EQ(objCtrl.m_u64BeginPTS, 0u);
    objCtrl.NeedDropFrame(4000000, 60, 3);
    objCtrl.NeedDropFrame(4016000, 60, 4);
    EXPECT_FALSE(objCtrl.NeedDropFrame(4032000, -1, -1));
    EXPECT_EQ(objCtrl.m_u64FrameCnt, 0u);
    EXPECT_DOUBLE_EQ(objCtrl.m_f64RefFrmRate, 60.0); // kept by the reset
}

TEST(GOPCalc, LearnsTheLengthAfterFiveEqualGops)
{
    CGOPCalc objGop;
    SInt32 s32Len, s32Pos;
    UInt64 u64Pts = 1000000;
    objGop.Calc(u64Pts, FALSE, &s32Len, &s32Pos); // first frame only stores its PTS
    EXPECT_EQ(s32Len, -1);
    // Five GOPs of 4, then one of 6: the length stays 4 until five 6s.
    std::vector<int> vecLengths = {4, 4, 4, 4, 4, 6};
    for (size_t g = 0; g < vecLengths.size(); ++g) {
        for (int k = 0; k < vecLengths[g]; ++k) {
            u64Pts += 20000;
            objGop.Calc(u64Pts, k == 0, &s32Len, &s32Pos);
            if (g == 5) {
                EXPECT_EQ(s32Len, 4);
                EXPECT_EQ(s32Pos, k); // positions 4 and 5 lie past the learned length
            }
        }
    }
    EXPECT_EQ(objGop.m_as32GOPLenHist[0], 4);
    // Two key frames in a row: the ring stays, the position restarts.
    u64Pts += 20000;
    objGop.Calc(u64Pts, TRUE, &s32Len, &s32Pos);
    u64Pts += 20000;
    objGop.Calc(u64Pts, TRUE, &s32Len, &s32Pos);
    EXPECT_EQ(s32Pos, 0);
    EXPECT_EQ(objGop.m_as32GOPLenHist[0], 6); // the 6 written by the first key frame only
    EXPECT_EQ(objGop.m_u32HistIndex, 1u);
    // Repeated PTS: the same position again.
    u64Pts += 20000;
    objGop.Calc(u64Pts, FALSE, &s32Len, &s32Pos);
    SInt32 s32Again, s32LenAgain;
    objGop.Calc(u64Pts, FALSE, &s32LenAgain, &s32Again);
    EXPECT_EQ(s32Again, s32Pos);
    EXPECT_EQ(s32Pos, 1);
}

TEST(GOPCalc, GapsAndTimeGoingBackReset)
{
    CGOPCalc objGop;
    SInt32 s32Len, s32Pos;
    objGop.Calc(1000000, TRUE, &s32Len, &s32Pos);
    objGop.Calc(1200000, TRUE, &s32Len, &s32Pos); // exactly 0.2 s: accepted
    EXPECT_EQ(objGop.m_s32GOPPos, 0);
    CLogCapture objLog;
    objGop.Calc(1400001, FALSE, &s32Len, &s32Pos); // 0.2 s + 1 µs: restart
    EXPECT_EQ(s32Pos, -1);
    EXPECT_EQ(objGop.m_u64LastPTS, 0u);
    EXPECT_EQ(
        objLog.Count(700, "current PTS<1400001> minus last PTS<1200000> is bigger than <200000>, so reset GOPCalc"),
        1u);
    objGop.Calc(2000000, FALSE, &s32Len, &s32Pos);
    objGop.Calc(1990000, FALSE, &s32Len, &s32Pos);
    EXPECT_EQ(objLog.Count(300, "current PTS<1990000> is smaller than last PTS<2000000>, so reset GOPCalc"), 1u);
    EXPECT_EQ(objGop.m_u64LastPTS, 0u);
    EXPECT_EQ(objGop.m_s32GOPPos, -1);
}
