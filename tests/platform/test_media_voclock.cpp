// The output stand-in's display clock: a device composes at most once per
// display period however many pictures its windows get, the last change
// of a period shows at that period's end, a device written back into a
// processing group feeds another output once per composition, after a late
// wake-up the wall composes before the output it feeds and its picture
// counts as handed on at the end of the wall's own period, Composed()
// shows a pending change at once, a composition made late leaves the
// following ones on the device's own period grid, and Reset() ends the
// clock's thread.
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "boardfile.h"
#include "mediabind.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mediavo.h"
#include "mediavpss.h"
#include "mpi_vo.h"
#include "mpi_vpss.h"
#include "voregion.h"
#include "waitfor.h"

namespace {
typedef std::chrono::steady_clock T_Clock;

const HI_U32 LAYER_W = 64;
const HI_U32 LAYER_H = 32;

// Whether the process has a thread of that name.
bool HasThread(const std::string& i_strName)
{
    bool bFound = false;
    DIR* pDir = opendir("/proc/self/task");
    if (pDir == nullptr)
        return false;
    while (dirent* pEntry = readdir(pDir)) {
        std::ifstream objComm(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
        std::string strName;
        if (pEntry->d_name[0] != '.' && std::getline(objComm, strName) && strName == i_strName)
            bFound = true;
    }
    closedir(pDir);
    return bFound;
}

class VoClockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(4, 1024 * 1024, 4));
    }
    void TearDown() override
    {
        Media().Reset();
        CBoardFile::Instance().Clear();
    }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static CMediaVo& Vo() { return CMediaVo::Instance(); }
    // A device of LAYER_W x LAYER_H at i_u32Rate frames a second with four
    // quarter windows, channel c fed from capture source {VIU, 0, c}.
    static void StartOutput(VO_DEV i_s32Dev, HI_U32 i_u32Rate)
    {
        VO_PUB_ATTR_S stPub;
        memset(&stPub, 0, sizeof(stPub));
        stPub.enIntfType = VO_INTF_HDMI;
        stPub.enIntfSync = VO_OUTPUT_1080P60;
        ASSERT_EQ(HI_MPI_VO_SetPubAttr(i_s32Dev, &stPub), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VO_Enable(i_s32Dev), HI_SUCCESS);
        VO_VIDEO_LAYER_ATTR_S stLayer = {
            {0, 0, LAYER_W, LAYER_H}, {LAYER_W, LAYER_H}, i_u32Rate, PIXEL_FORMAT_YUV_SEMIPLANAR_420};
        ASSERT_EQ(HI_MPI_VO_SetVideoLayerAttr(i_s32Dev, &stLayer), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VO_EnableVideoLayer(i_s32Dev), HI_SUCCESS);
        for (HI_S32 c = 0; c < 4; ++c) {
            VO_CHN_ATTR_S stWindow = {static_cast<HI_U32>(c),
                                      {static_cast<HI_S32>((c % 2) * LAYER_W / 2),
                                       static_cast<HI_S32>((c / 2) * LAYER_H / 2), LAYER_W / 2, LAYER_H / 2},
                                      HI_FALSE};
            ASSERT_EQ(HI_MPI_VO_SetChnAttr(i_s32Dev, c, &stWindow), HI_SUCCESS);
            ASSERT_EQ(HI_MPI_VO_EnableChn(i_s32Dev, c), HI_SUCCESS);
        }
    }
    static void Bind(MPP_CHN_S i_stSrc, MPP_CHN_S i_stDest)
    {
        ASSERT_EQ(CMediaBind::Instance().Bind(&i_stSrc, &i_stDest), HI_SUCCESS);
    }
    // Group i_s32Grp started with channel 0 enabled.
    static void StartGroup(VPSS_GRP i_s32Grp)
    {
        VPSS_GRP_ATTR_S stAttr;
        memset(&stAttr, 0, sizeof(stAttr));
        stAttr.u32MaxW = 256;
        stAttr.u32MaxH = 256;
        stAttr.enPixFmt = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        ASSERT_EQ(HI_MPI_VPSS_CreateGrp(i_s32Grp, &stAttr), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VPSS_StartGrp(i_s32Grp), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_VPSS_EnableChn(i_s32Grp, 0), HI_SUCCESS);
    }
    // One picture of luma i_u8Luma pushed from capture source i_s32Src.
    static void Push(HI_S32 i_s32Src, HI_U8 i_u8Luma)
    {
        auto pPic = std::make_shared<CVideoPicture>(32, 16);
        pPic->Fill(i_u8Luma, 128, 128);
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VIU, 0, i_s32Src}, pPic);
    }
    // Luma at (x, y) of what the board file holds for the device, -1 for
    // nothing; read as simctl does, without composing.
    static int BoardLuma(VO_DEV i_s32Dev, HI_U32 i_u32X, HI_U32 i_u32Y)
    {
        CBoardFile& objBoard = CBoardFile::Instance();
        CBoardLockGuard objGuard(objBoard);
        uint32_t u32Size = 0;
        const uint8_t* pRegion = objBoard.FindRegion(VoRegionName(i_s32Dev), &u32Size);
        if (pRegion == nullptr)
            return -1;
        T_VoPictureHeader stHeader;
        memcpy(&stHeader, pRegion, sizeof(stHeader));
        if (i_u32X >= stHeader.u32Width || i_u32Y >= stHeader.u32Height)
            return -1;
        return pRegion[sizeof(stHeader) + i_u32Y * stHeader.u32Stride + i_u32X];
    }
    // Appends to io_vecUs the composition time (steady clock, us) of each
    // composition of the device the board file shows, read as simctl does,
    // until it holds i_nCount; false if the bound passed first.
    static bool CollectCompositions(VO_DEV i_s32Dev, size_t i_nCount, std::vector<int64_t>& io_vecUs)
    {
        uint64_t u64Last = Header(i_s32Dev).u64Sequence;
        return WaitFor(
            [&] {
                const T_VoPictureHeader stHeader = Header(i_s32Dev);
                if (stHeader.u64Sequence != u64Last) {
                    u64Last = stHeader.u64Sequence;
                    io_vecUs.push_back(static_cast<int64_t>(stHeader.u64ComposedUs));
                }
                return io_vecUs.size() >= i_nCount;
            },
            20000);
    }
    static T_VoPictureHeader Header(VO_DEV i_s32Dev)
    {
        T_VoPictureHeader stHeader;
        memset(&stHeader, 0, sizeof(stHeader));
        CBoardFile& objBoard = CBoardFile::Instance();
        CBoardLockGuard objGuard(objBoard);
        const uint8_t* pRegion = objBoard.FindRegion(VoRegionName(i_s32Dev));
        if (pRegion != nullptr)
            memcpy(&stHeader, pRegion, sizeof(stHeader));
        return stHeader;
    }
};

// The end of the display period of device i_s32Dev (i_tPeriod long) that
// holds i_tAt, on the grid from the device's enable.
T_Clock::time_point PeriodEnd(VO_DEV i_s32Dev, T_Clock::duration i_tPeriod, T_Clock::time_point i_tAt)
{
    const T_Clock::time_point tOrigin = CMediaVo::Instance().DisplayOrigin(i_s32Dev);
    return tOrigin + ((i_tAt - tOrigin) / i_tPeriod + 1) * i_tPeriod;
}

// How far i_s64Us lies into a period: [0, period).
int64_t Phase(int64_t i_s64Us, int64_t i_s64PeriodUs)
{
    return ((i_s64Us % i_s64PeriodUs) + i_s64PeriodUs) % i_s64PeriodUs;
}
} // namespace

// Two devices, 60 Hz and 30 Hz, each with four windows fed as fast as the
// test can push: each composes at most once per period of its own clock
// over the time measured, and the last pictures show without Composed().
TEST_F(VoClockTest, EachDeviceComposesAtMostOncePerDisplayPeriod)
{
    struct T_Device {
        VO_DEV s32Dev;
        HI_U32 u32Rate;
    };
    const T_Device DEVICES[] = {{0, 60}, {1, 30}};
    for (const T_Device& stDev : DEVICES) {
        ASSERT_NO_FATAL_FAILURE(StartOutput(stDev.s32Dev, stDev.u32Rate));
        for (HI_S32 c = 0; c < 4; ++c)
            ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, c}, MPP_CHN_S{HI_ID_VOU, stDev.s32Dev, c}));
    }
    HI_U64 au64Start[2] = {Vo().Compositions(0), Vo().Compositions(1)};
    const T_Clock::time_point tStart = T_Clock::now();
    HI_U64 u64Pictures = 0;
    const T_Clock::time_point tGiveUp = tStart + std::chrono::seconds(20 * kWaitForScale);
    while (Vo().Compositions(1) < au64Start[1] + 10 && T_Clock::now() < tGiveUp) {
        for (HI_S32 c = 0; c < 4; ++c)
            Push(c, static_cast<HI_U8>(20 + u64Pictures % 100));
        ++u64Pictures;
    }
    HI_U64 au64End[2] = {Vo().Compositions(0), Vo().Compositions(1)};
    const double dSeconds = std::chrono::duration<double>(T_Clock::now() - tStart).count();
    ASSERT_GE(au64End[1], au64Start[1] + 10) << "the 30 Hz device composed within the bound";
    for (int i = 0; i < 2; ++i) {
        const HI_U64 u64Made = au64End[i] - au64Start[i];
        EXPECT_LE(u64Made, static_cast<HI_U64>(dSeconds * DEVICES[i].u32Rate) + 1)
            << "device at " << DEVICES[i].u32Rate << " Hz over " << dSeconds << " s, " << 4 * u64Pictures
            << " pictures";
        EXPECT_GT(u64Made, 0u);
    }
    // None lost: the last picture of each window shows once its period ends.
    for (HI_S32 c = 0; c < 4; ++c)
        Push(c, static_cast<HI_U8>(200 + c));
    for (const T_Device& stDev : DEVICES) {
        for (HI_S32 c = 0; c < 4; ++c) {
            HI_U32 u32X = (c % 2) * LAYER_W / 2 + 4, u32Y = (c / 2) * LAYER_H / 2 + 4;
            EXPECT_TRUE(WaitFor([&] { return BoardLuma(stDev.s32Dev, u32X, u32Y) == 200 + c; }))
                << "device " << stDev.s32Dev << " window " << c << " shows " << BoardLuma(stDev.s32Dev, u32X, u32Y);
        }
    }
    // The dump shows the count; Reset() ends the clock's thread.
    const std::string strDump = Media().DumpState();
    EXPECT_NE(strDump.find(std::to_string(Vo().Compositions(1)) + " compositions"), std::string::npos) << strDump;
    EXPECT_TRUE(HasThread(CMediaVo::CLOCK_THREAD_NAME));
    Media().Reset();
    EXPECT_FALSE(HasThread(CMediaVo::CLOCK_THREAD_NAME));
    EXPECT_EQ(Vo().Compositions(1), 0u);
}

// Device 11 bound as a source into group 0, whose channel shows on device
// 1: every composition of device 11 is one picture into the group, and
// device 1 composes no more often than that.
TEST_F(VoClockTest, WriteBackHandsEachCompositionToTheGroup)
{
    ASSERT_NO_FATAL_FAILURE(StartOutput(11, 30));
    ASSERT_NO_FATAL_FAILURE(StartOutput(1, 60));
    ASSERT_NO_FATAL_FAILURE(StartGroup(0));
    for (HI_S32 c = 0; c < 4; ++c)
        ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, c}, MPP_CHN_S{HI_ID_VOU, 11, c}));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VOU, 11, 0}, MPP_CHN_S{HI_ID_VPSS, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VPSS, 0, 0}, MPP_CHN_S{HI_ID_VOU, 1, 0}));
    // Counts read at one instant.
    struct T_Counts {
        HI_U64 u64Wall, u64Out;
        HI_U32 u32GroupIn;
    };
    auto fnCounts = [] {
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        return T_Counts{Vo().Compositions(11), Vo().Compositions(1), CMediaVpss::Instance().FramesIn(0)};
    };
    const T_Counts stBefore = fnCounts();
    int s32Pushes = 0;
    EXPECT_TRUE(WaitFor([&] {
        for (HI_S32 c = 0; c < 4; ++c)
            Push(c, static_cast<HI_U8>(40 + (s32Pushes++ % 100)));
        return Vo().Compositions(1) >= stBefore.u64Out + 5;
    }));
    const T_Counts stAfter = fnCounts();
    const HI_U64 u64WallMade = stAfter.u64Wall - stBefore.u64Wall;
    EXPECT_EQ(stAfter.u32GroupIn - stBefore.u32GroupIn, u64WallMade);
    EXPECT_LE(stAfter.u64Out - stBefore.u64Out, u64WallMade + 1) << "one may have been pending before";
    // The wall's last picture (its top-left window) reaches device 1's
    // top-left window, where group 0 shows the whole wall scaled.
    Push(0, 230);
    EXPECT_TRUE(WaitFor([&] { return BoardLuma(1, 4, 4) == 230; })) << BoardLuma(1, 4, 4);
}

// A wall (device 11) written back through group 0 into the top-left
// window of an output (device 1), both at 2 Hz, the output's periods ending
// about a quarter period after the wall's; a capture source in the output's
// bottom-right window. The test holds the platform lock from a moment when
// the wall's current period ends before the output's until a quarter
// period after the output's, so the clock composes both late.
class VoClockChainTest : public VoClockTest
{
protected:
    static constexpr HI_U32 RATE = 2;
    static constexpr std::chrono::milliseconds PERIOD{1000 / RATE};
    void SetUp() override
    {
        VoClockTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartOutput(11, RATE));
        std::this_thread::sleep_for(PERIOD / 4);
        ASSERT_NO_FATAL_FAILURE(StartOutput(1, RATE));
        ASSERT_NO_FATAL_FAILURE(StartGroup(0));
        ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, 0}, MPP_CHN_S{HI_ID_VOU, 11, 0}));
        ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VOU, 11, 0}, MPP_CHN_S{HI_ID_VPSS, 0, 0}));
        ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VPSS, 0, 0}, MPP_CHN_S{HI_ID_VOU, 1, 0}));
        ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, 3}, MPP_CHN_S{HI_ID_VOU, 1, 3}));
    }
    // Runs i_fnPush under the platform lock halfway between an end of the
    // output's period and the next end of the wall's, then holds the lock
    // until a quarter period after the output's next end; returns once the
    // output composed after that. A push that a busy machine delayed past
    // the wall's end is let through and made again a period later.
    template <typename T_Fn> void LateAfter(T_Fn i_fnPush)
    {
        for (int i = 0; i < 10; ++i) {
            const T_Clock::time_point tOutEnd = PeriodEnd(1, PERIOD, T_Clock::now());
            const T_Clock::time_point tWallEnd = PeriodEnd(11, PERIOD, tOutEnd);
            std::this_thread::sleep_until(tOutEnd + (tWallEnd - tOutEnd) / 2);
            std::unique_lock<std::recursive_mutex> objLock(Media().Mutex());
            m_u64OutSeq = Header(1).u64Sequence;
            i_fnPush();
            const T_Clock::time_point tNow = T_Clock::now();
            const bool bAsPlanned = PeriodEnd(11, PERIOD, tNow) == tWallEnd && tNow > tOutEnd;
            if (bAsPlanned)
                std::this_thread::sleep_until(tOutEnd + PERIOD + PERIOD / 4);
            objLock.unlock();
            ASSERT_TRUE(WaitFor([this] { return Header(1).u64Sequence > m_u64OutSeq; }));
            if (bAsPlanned)
                return;
            // What that push made pending is composed within two periods.
            std::this_thread::sleep_for(2 * PERIOD);
        }
        FAIL() << "no push made before the wall's period ended";
    }
    HI_U64 m_u64OutSeq = 0;
};

// Both the wall and the output have a change when the late wake-up comes:
// the wall, whose period ended first, composes first, so the output's
// composition for its own period already shows the wall's new picture.
TEST_F(VoClockChainTest, ALateWakeUpComposesTheWallBeforeTheOutputItFeeds)
{
    ASSERT_NO_FATAL_FAILURE(LateAfter([] {
        Push(0, 77);
        Push(3, 99);
    }));
    // The output's first composition after the wake-up, read at one instant.
    CBoardFile& objBoard = CBoardFile::Instance();
    CBoardLockGuard objGuard(objBoard);
    EXPECT_EQ(Header(1).u64Sequence, m_u64OutSeq + 1);
    EXPECT_EQ(BoardLuma(1, LAYER_W / 2 + 4, LAYER_H / 2 + 4), 99) << "the output's own window";
    EXPECT_EQ(BoardLuma(1, 4, 4), 77) << "the wall's picture in the output's window";
}

// Only the wall has a change: composed late, its picture counts as handed
// on at the end of the wall's period, which lies in the output's period
// that has ended meanwhile, so the output composes it right away instead
// of at the end of its next period, three quarters of a period later.
TEST_F(VoClockChainTest, AWallComposedLateIsHandedOnAsOfItsPeriodsEnd)
{
    ASSERT_NO_FATAL_FAILURE(LateAfter([] { Push(0, 55); }));
    const T_VoPictureHeader stWall = Header(11), stOut = Header(1);
    EXPECT_EQ(BoardLuma(1, 4, 4), 55);
    const int64_t s64GapUs = static_cast<int64_t>(stOut.u64ComposedUs) - static_cast<int64_t>(stWall.u64ComposedUs);
    EXPECT_GE(s64GapUs, 0);
    EXPECT_LT(s64GapUs, std::chrono::duration_cast<std::chrono::microseconds>(PERIOD / 4).count())
        << "the output composed " << s64GapUs << " us after the wall";
}

// On a 1 Hz device a change would wait up to a second: Composed() shows it
// at once, also through a device written back into another's input, and
// composes nothing when nothing changed.
TEST_F(VoClockTest, ComposedShowsAPendingChangeAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartOutput(2, 1));
    ASSERT_NO_FATAL_FAILURE(StartOutput(3, 1));
    ASSERT_NO_FATAL_FAILURE(StartGroup(1));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, 0}, MPP_CHN_S{HI_ID_VOU, 2, 0}));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VOU, 2, 0}, MPP_CHN_S{HI_ID_VPSS, 1, 0}));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VPSS, 1, 0}, MPP_CHN_S{HI_ID_VOU, 3, 3}));
    std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
    Push(0, 150);
    CVideoPictureRef pWall = Vo().Composed(2);
    ASSERT_TRUE(pWall);
    EXPECT_EQ(pWall->LumaAt(4, 4), 150u);
    EXPECT_EQ(BoardLuma(2, 4, 4), 150);
    // Device 3 shows device 2 scaled into its bottom-right window.
    CVideoPictureRef pOut = Vo().Composed(3);
    ASSERT_TRUE(pOut);
    EXPECT_EQ(pOut->LumaAt(LAYER_W / 2 + 4, LAYER_H / 2 + 2), 150u);
    const HI_U64 u64Wall = Vo().Compositions(2), u64Out = Vo().Compositions(3);
    Vo().Composed(2);
    Vo().Composed(3);
    EXPECT_EQ(Vo().Compositions(2), u64Wall);
    EXPECT_EQ(Vo().Compositions(3), u64Out);
}

// A display's periods keep to its own grid whatever a late wake-up did. A
// thread feeds a 5 Hz device all the time; the test holds the platform lock
// from just after one composition until one and a half periods later, so the
// next is made about half a period late. The compositions after it are on
// the grid of the device's enable (each a wake-up's latency after a
// period's end, the least of several close to it), not a period after the
// late one.
TEST_F(VoClockTest, ALateCompositionLeavesTheFollowingOnTheDevicesGrid)
{
    const HI_U32 RATE = 5;
    const int64_t PERIOD_US = 1000000 / RATE;
    const size_t SEEN = 6;
    ASSERT_NO_FATAL_FAILURE(StartOutput(0, RATE));
    ASSERT_NO_FATAL_FAILURE(Bind(MPP_CHN_S{HI_ID_VIU, 0, 0}, MPP_CHN_S{HI_ID_VOU, 0, 0}));
    std::atomic<bool> bStop(false);
    std::thread objFeeder([&bStop] {
        for (HI_U8 u8Luma = 0; !bStop.load(); ++u8Luma) {
            Push(0, u8Luma);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<int64_t> vecBefore, vecLate, vecAfter;
    const bool bBefore = CollectCompositions(0, SEEN, vecBefore);
    int64_t s64HeldFromUs = 0;
    if (bBefore) {
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        s64HeldFromUs = static_cast<int64_t>(Header(0).u64ComposedUs);
        Push(0, 1);
        std::this_thread::sleep_until(
            T_Clock::time_point(std::chrono::microseconds(s64HeldFromUs + PERIOD_US * 3 / 2)));
    }
    const bool bAfter = bBefore && CollectCompositions(0, 1, vecLate) && CollectCompositions(0, SEEN, vecAfter);
    bStop = true;
    objFeeder.join();
    ASSERT_TRUE(bBefore && bAfter) << vecBefore.size() << " + " << vecLate.size() << " + " << vecAfter.size()
                                   << " compositions seen within the bound";
    // The grid: the device's periods from its enable. Each composition lies
    // a wake-up's latency after a period's end (on a busy machine, even
    // more than half a period); the least of several is close to it,
    // unless the late composition moved the grid.
    const int64_t s64Grid =
        std::chrono::duration_cast<std::chrono::microseconds>(Vo().DisplayOrigin(0).time_since_epoch()).count();
    std::string strPhases;
    int64_t s64Earliest = PERIOD_US;
    for (int64_t s64Us : vecAfter) {
        const int64_t s64Phase = Phase(s64Us - s64Grid, PERIOD_US);
        s64Earliest = std::min(s64Earliest, s64Phase);
        strPhases += " " + std::to_string(s64Phase);
    }
    EXPECT_LT(s64Earliest, PERIOD_US / 5)
        << "phases (us) after the late composition, made " << Phase(vecLate[0] - s64Grid, PERIOD_US)
        << " us into a period:" << strPhases;
}
