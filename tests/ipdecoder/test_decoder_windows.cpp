// The video wall's source windows and changed window lists: the window
// geometry with the messages of both callers, the set-up of all windows
// (device 11 written back through the main group onto output device 1),
// opening and closing single windows with real pipelines, covered windows,
// and the cases of a changed list of the same length.
#include <algorithm>
#include <atomic>
#include <thread>

#include "decoder/autodetectstreamreceiveandwriter.h"

#include "baseruntime.h"
#include "decodertestutil.h"
#include "mediabind.h"
#include "mediavo.h"
#include "testpicture.h"
#include "testpicturecode.h"

using ipdecoder::CDecoder;

namespace {
// The text form of a T_WindowRect list: reference width, reference height, x, y, width and height
// joined by underscores, with a semicolon after each window. The four windows are the quarters of
// a 1920 x 1080 frame, in the order top left, top right, bottom left, bottom right.
const char* const GRID = "1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;"
                         "1920_1080_960_540_960_540;";

// A pipeline that only notes what the controller asks of it.
class CNotingPipeline : public CStreamReceiveAndWriter
{
public:
    // Slot and position are separate numbers: the slot picks the decoder and stays with the
    // pipeline, while the position is its place in the window list and moves when windows are
    // restacked.
    CNotingPipeline(CDecoder& i_objDecoder, UInt8 i_u8Slot, UInt8 i_u8Pos, const char* i_pszName)
        : CStreamReceiveAndWriter(nullptr, i_objDecoder.m_pVDEC[i_u8Slot], "224.1.1.1", nullptr, i_u8Slot,
                                  &i_objDecoder, nullptr)
    {
        m_u8VdecIdx = i_u8Slot;
        m_u8SrcIdx = i_u8Pos;
        SetSrcName(i_pszName, static_cast<SInt32>(strlen(i_pszName)));
    }
    void OnStreamTimeout() override {}
    // Keeps the last value asked for, so a test can tell 0 (delivery stopped) and 1 (resumed) from
    // -1, which means the controller never called it.
    void EnableForward(UInt16 i_bEnable) override { m_s32Forward = i_bEnable; }
    void Stop() override { ++m_s32Stops; }
    // Atomic because ResumeStreamDelivery() reaches EnableForward() from a second thread in
    // EventThreadCallsDuringWindowChanges.
    std::atomic<int> m_s32Forward{-1};
    int m_s32Stops = 0;
};

// A wall in work mode 1 at 1080P_30 whose pipeline table belongs to the fixture. Tests put noting
// pipelines into the table or let AddStream() put real ones there; TearDown() frees whatever is
// left, so a test that deletes an entry itself must set it to null.
class WindowsTest : public DecoderTest
{
protected:
    static void SetUpTestSuite() { StartBaseRuntime(); }
    void SetUp() override
    {
        // The base set-up comes first because the lines after it already work on Dec().
        DecoderTest::SetUp();
        Dec().m_eWorkMode = 1;
        Dec().GetVirtualVoIntfSync("1080P_30");
        // The trailing parentheses set the entries to null. TearDown() and Pipelines() take null
        // as an empty entry, so without them both would follow stray pointers.
        Dec().m_pStreamReceiver = new CStreamReceiveAndWriter*[CDecoder::MAX_WINDOWS]();
    }
    void TearDown() override
    {
        for (int i = 0; i < CDecoder::MAX_WINDOWS; ++i) {
            if (Dec().m_pStreamReceiver[i] != nullptr) {
                // Stopped before it is deleted, since the entry may hold a real pipeline opened by
                // AddStream() and not just a noting one.
                Dec().m_pStreamReceiver[i]->Stop();
                delete Dec().m_pStreamReceiver[i];
            }
        }
        delete[] Dec().m_pStreamReceiver;
        // Cleared so that nothing run later, such as the base class's TearDown(), finds a pointer
        // to the freed table.
        Dec().m_pStreamReceiver = nullptr;
        // The device and the main group are stopped after the pipelines are gone, and the base
        // class goes last because everything above still needs Dec().
        CVO::StopDev(CDecoder::VIRTUAL_VO_DEV);
        Dec().m_objVPSS.Stop();
        DecoderTest::TearDown();
    }
    // The windows of the given names at the given overlay positions (all
    // showing their whole source), set up as the reconnect does, each with
    // a noting pipeline in entry, slot and position i.
    void StartWall(const std::vector<std::string>& i_vecNames, const std::vector<T_WindowRect>& i_vecPos)
    {
        // The table entries written here must be empty beforehand: they are overwritten without a
        // delete, so a test that calls this repeatedly has to free its pipelines in between.
        SInt32 n = static_cast<SInt32>(i_vecNames.size());
        for (SInt32 i = 0; i < n; ++i) {
            snprintf(Dec().m_aszSrcName[i], 32, "%s", i_vecNames[i].c_str());
            Dec().m_as32SrcOverlayPos[i] = i_vecPos[i];
            // The display area equals the 1920 x 1080 reference frame, so no window shows a
            // cropped part of its source.
            Dec().m_as32SrcDisplayArea[i] = T_WindowRect{1920, 1080, 0, 0, 1920, 1080};
        }
        Dec().m_s8SrcNum = static_cast<SInt8>(n);
        // Names, positions and the count are in place before this call, which starts the slots
        // from them. The pipelines follow once the slots run.
        Dec().StartDecode(n);
        for (SInt32 i = 0; i < n; ++i)
            Dec().m_pStreamReceiver[i] =
                new CNotingPipeline(Dec(), static_cast<UInt8>(i), static_cast<UInt8>(i), i_vecNames[i].c_str());
    }
    // Gives null for an empty entry and also for a real pipeline. Tests use the second case to see
    // that the controller replaced a noting pipeline, after checking that the entry itself is not
    // null.
    CNotingPipeline* Noting(int i_s32Entry)
    {
        return dynamic_cast<CNotingPipeline*>(Dec().m_pStreamReceiver[i_s32Entry]);
    }
    // "name:slot:position" of each pipeline entry ("-" for none).
    std::string Pipelines()
    {
        std::string strOut;
        // Walks the whole table and not just m_s8SrcNum entries, so a pipeline left behind by a
        // failed or finished change shows up. Two windows in swapped list order read "a:0:1 b:1:0
        // - - - -".
        for (int e = 0; e < CDecoder::MAX_WINDOWS; ++e) {
            CStreamReceiveAndWriter* p = Dec().m_pStreamReceiver[e];
            char szName[32] = "";
            if (p != nullptr)
                p->GetSrcName(szName, sizeof szName);
            strOut += (e == 0 ? "" : " ") + (p == nullptr ? std::string("-")
                                                          : std::string(szName) + ":" + std::to_string(p->m_u8VdecIdx) +
                                                                ":" + std::to_string(p->m_u8SrcIdx));
        }
        return strOut;
    }
    std::string Names()
    {
        std::string strOut;
        // Stops at the current count, so names left at positions past it do not appear.
        for (int p = 0; p < Dec().m_s8SrcNum; ++p)
            strOut += (p == 0 ? "" : " ") + std::string(Dec().m_aszSrcName[p]);
        return strOut;
    }
    // Decoder, group and output channel must all run. This is not the opposite of SlotFree(): a
    // slot with just some of the three started fails both checks, which is how a half-done open or
    // close is noticed.
    bool SlotRunning(int i_s32Slot)
    {
        return Dec().m_pVDEC[i_s32Slot]->m_bStarted && Dec().m_pVPSS[i_s32Slot]->m_bStarted &&
               Dec().m_pVirtualVO[i_s32Slot]->m_bStarted;
    }
    bool SlotFree(int i_s32Slot)
    {
        return !Dec().m_pVDEC[i_s32Slot]->m_bStarted && !Dec().m_pVPSS[i_s32Slot]->m_bStarted &&
               !Dec().m_pVirtualVO[i_s32Slot]->m_bStarted;
    }
};

// One window position, given in its own reference frame, with the rectangle expected in pixels of
// a virtual device of u32VW x u32VH and the correction message that goes with it.
struct T_GeoCase {
    const char* pszName;
    UInt32 u32VW, u32VH;
    T_WindowRect stPos;
    RECT_S stWant;
    int s32Priority; // of the step's message (0: none)
    // Message of a single window; the start-up's leads with "idx<0> ".
    const char* pszSingle;
};
// Positions are scaled from the reference frame to the device, then corrected. Height 600 in a 540
// high reference becomes 600 * 1080 / 540 = 1200 and is cut to 1080; width 1920 in a 960 wide one
// becomes 3840 and is cut to 1920. Sizes below 32 become 32. A window past the edge is moved, not
// shrunk: 100 + 1900 exceeds 1920, so x becomes 1920 - 1900 = 20. A width of 1918 is stretched to
// the edge, while 1916 is left alone.
const T_GeoCase GEOMETRY[] = {
    {"full frame on 720p",
     1280,
     720,
     {1920, 1080, 0, 0, 1920, 1080},
     {0, 0, 1280, 720},
     400,
     "virtual vo overlay adjust, old<y:0><h:720> new<y:0><h:720>"},
    {"width 10",
     1920,
     1080,
     {1920, 1080, 0, 0, 10, 540},
     {0, 0, 32, 540},
     300,
     "virtual vo overlay param <0,0><32,540>, width less 32, set width 32"},
    {"2 pixels short of the edge",
     1920,
     1080,
     {1920, 1080, 0, 0, 1918, 540},
     {0, 0, 1920, 540},
     400,
     "virtual vo overlay adjust, old<x:0><w:1918> new<x:0><w:1920>"},
    {"4 pixels short of the edge", 1920, 1080, {1920, 1080, 0, 0, 1916, 540}, {0, 0, 1916, 540}, 0, nullptr},
    {"1900 wide at x 100",
     1920,
     1080,
     {1920, 1080, 100, 0, 1900, 540},
     {20, 0, 1900, 540},
     300,
     "virtual vo overlay begin x=100 width=1900 > virtual vo width=1920 err, set x=20"},
    {"taller than the device",
     1920,
     1080,
     {1920, 540, 0, 0, 960, 600},
     {0, 0, 960, 1080},
     300,
     "virtual vo overlay param <0,0><960,1080>, height over 1080, set height 1080"},
    {"height 20",
     1920,
     1080,
     {1920, 1080, 0, 0, 960, 20},
     {0, 0, 960, 32},
     300,
     "virtual vo overlay param <0,0><960,32>, height less 32, set height 32"},
    {"wider than the device",
     1920,
     1080,
     {960, 1080, 0, 0, 1920, 540},
     {0, 0, 1920, 540},
     300,
     "virtual vo overlay param <0,0><1920,540>, width over 1920, set width 1920"},
    {"540 high at y 600",
     1920,
     1080,
     {1920, 1080, 0, 600, 960, 540},
     {0, 540, 960, 540},
     300,
     "virtual vo overlay begin y=600 height=540 > virtual vo height=1080 err, set y=540"},
};
} // namespace

// Runs each geometry case through both callers' variants of WindowRect(): the rectangle must be
// the same, and just the wording of the messages differs.
TEST_F(WindowsTest, WindowGeometryWithTheMessagesOfBothCallers)
{
    for (const T_GeoCase& stCase : GEOMETRY) {
        for (Bool bStartDecode : {FALSE, TRUE}) {
            // The device size is set directly, without a format name, since the 720p case needs
            // another size than the fixture's 1080P_30.
            Dec().m_u32VirtualVoWidth = stCase.u32VW;
            Dec().m_u32VirtualVoHeight = stCase.u32VH;
            Log().Clear();
            RECT_S stRect = Dec().WindowRect(0, 0, stCase.stPos, bStartDecode);
            EXPECT_EQ(stRect.s32X, stCase.stWant.s32X) << stCase.pszName;
            EXPECT_EQ(stRect.s32Y, stCase.stWant.s32Y) << stCase.pszName;
            EXPECT_EQ(stRect.u32Width, stCase.stWant.u32Width) << stCase.pszName;
            EXPECT_EQ(stRect.u32Height, stCase.stWant.u32Height) << stCase.pszName;
            // WindowRect() also stores the rectangle in the slot's output channel, so calling it
            // changes state as well as returning a value.
            EXPECT_EQ(Dec().m_pVirtualVO[0]->m_stRect.u32Width, stCase.stWant.u32Width) << stCase.pszName;
            if (stCase.pszSingle != nullptr) {
                // The start-up variant puts the window index in front of the same text, so one
                // expected string serves both passes.
                std::string strText = std::string(bStartDecode ? "idx<0> " : "") + stCase.pszSingle;
                EXPECT_EQ(Log().Count(stCase.s32Priority, strText), 1u) << stCase.pszName;
            } else {
                EXPECT_EQ(Log().Count(300, ""), 0u) << stCase.pszName;
                EXPECT_EQ(Log().Count(400, ""), 0u) << stCase.pszName;
            }
            // The result line is built from the returned rectangle, so the log has to agree with
            // what the caller got. The single-window form names device and channel too; slot 0 is
            // on channel 30.
            char szResult[128];
            if (bStartDecode)
                snprintf(szResult, sizeof szResult, "virtual vo idx<0> overlay pos <%d,%d><%u,%u>", stRect.s32X,
                         stRect.s32Y, stRect.u32Width, stRect.u32Height);
            else
                snprintf(szResult, sizeof szResult, "virtual vo <idx:0,dev:11,chn:30> overlay<x:%d,y:%d><w:%u,h:%u>",
                         stRect.s32X, stRect.s32Y, stRect.u32Width, stRect.u32Height);
            EXPECT_EQ(Log().Count(600, szResult), 1u) << stCase.pszName << ": " << szResult;
        }
    }
    // The group's channel size: at least 32, width even, height a multiple
    // of 4.
    Dec().m_u32VirtualVoWidth = 1920;
    Dec().m_u32VirtualVoHeight = 1080;
    Log().Clear();
    // Slot 2 and list position 1 differ on purpose: the size must land in m_pVPSS[2] while the
    // messages name source 1. Width 10 is raised to 32, and height 543 goes down to 540, the next
    // multiple of 4.
    Dec().SetWindowChnMode(2, 1, T_WindowRect{1920, 1080, 0, 0, 10, 543}, FALSE, FALSE);
    EXPECT_EQ(Dec().m_pVPSS[2]->m_stChnMode.u32Width, 32u);
    EXPECT_EQ(Dec().m_pVPSS[2]->m_stChnMode.u32Height, 540u);
    EXPECT_EQ(Log().Count(300, "src <1> vpss chn mode width <10> less 32, set width 32"), 1u);
    EXPECT_EQ(Log().Count(600, "vpss user chn mode src <1> width<32> height<540>"), 1u);
    // With TRUE as the fourth argument the message takes the start-up form "idx<1>". Height 20 is
    // raised to 32.
    Dec().SetWindowChnMode(2, 1, T_WindowRect{1920, 1080, 0, 0, 960, 20}, TRUE, FALSE);
    EXPECT_EQ(Log().Count(300, "idx<1> vpss chn mode height <20> less 32, set height 32"), 1u);
}

// Four windows on a 2 x 2 grid: slots 0 to 3 carry them on channels 30 to
// 33, slot 4 stays free, slot 5 carries the full-screen base map, and the
// composed wall reaches output device 1 through the main group.
TEST_F(WindowsTest, StartDecodeBuildsTheWallAndWritesItBackOntoTheOutput)
{
    // The physical output has to run before the main group is bound to it further down; otherwise
    // the composed wall would have nowhere to appear.
    ASSERT_TRUE(CVO::StartDev(1, VO_INTF_HDMI, VO_OUTPUT_1080P60, 3, FALSE, 0));
    Dec().m_objVO.m_stRect = RECT_S{0, 0, 1920, 1080};
    ASSERT_TRUE(Dec().m_objVO.Start());
    SetSetting(g_szSrcOverlayPos, GRID);
    // The parser is handed the address of the first record's first number and fills the four
    // windows as one run of 4 * 6 integers. It must run before StartDecode(), which reads the
    // positions.
    Dec().GetSrcConfigInfo(4, &Dec().m_as32SrcOverlayPos[0].s32RefWidth, FALSE);
    Dec().m_s8SrcNum = 4;
    Dec().StartDecode(4);
    BindVPSS2VO(&Dec().m_objVPSS, &Dec().m_objVO, -1);

    auto mapChn = DeviceChannels(11);
    const RECT_S astQuarter[4] = {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}, {960, 540, 960, 540}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(SlotRunning(i)) << i;
        ASSERT_EQ(mapChn.count(30 + i), 1u) << i;
        // The first number of a channel state is its priority. Priority and channel start out
        // equal at 30 + slot, so later slots lie above earlier ones.
        EXPECT_EQ(mapChn[30 + i], (T_ChnState{30 + i, astQuarter[i].s32X, astQuarter[i].s32Y, 960, 540})) << i;
    }
    EXPECT_TRUE(SlotFree(4));
    EXPECT_TRUE(Dec().m_pVPSS[5]->m_bStarted);
    EXPECT_EQ(Dec().m_pVPSS[5]->m_stChnMode.u32Width, 1920u);
    EXPECT_EQ(Dec().m_pVPSS[5]->m_stChnMode.u32Height, 1080u);
    // The base map sits on channel 0 with priority 0, below the windows' 30 to 33, and fills the
    // whole device.
    EXPECT_EQ(mapChn[0], (T_ChnState{0, 0, 0, 1920, 1080}));
    EXPECT_EQ(Log().Count(600, "virtual vo res <1920X1080> fps <30>"), 1u);

    for (int i = 0; i < 4; ++i) {
        auto pPic = std::make_shared<CVideoPicture>(640, 360);
        DrawTestPicture(*pPic, "Q", 100 + i, 1 + i);
        // The pictures enter at the output of groups 1 to 4, as slot i uses group i + 1. The media
        // lock is held while a picture travels along the bindings.
        std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
        CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VPSS, 1 + i, 2}, pPic);
    }
    // Device 11 comes first because device 1 shows what 11 has composed. The same codes must be
    // readable at the same quarters on both, which proves the write-back path and not just the
    // wall itself.
    for (VO_DEV s32Dev : {11, 1}) {
        CVideoPictureRef pShown = CMediaVo::Instance().Composed(s32Dev);
        ASSERT_TRUE(pShown) << s32Dev;
        for (int i = 0; i < 4; ++i) {
            T_FrameCode stCode;
            ASSERT_TRUE(ReadFrameCode(pShown->Luma(), pShown->Stride(), pShown->Width(), pShown->Height(),
                                      astQuarter[i].s32X, astQuarter[i].s32Y, 960, 540, &stCode))
                << "device " << s32Dev << " quadrant " << i;
            EXPECT_EQ(stCode.u32Id, static_cast<UInt32>(1 + i)) << "device " << s32Dev;
            EXPECT_EQ(stCode.u32Frame, static_cast<UInt32>(100 + i)) << "device " << s32Dev;
        }
    }
    // Undone in reverse order of the set-up: the binding goes before the output it leads to is
    // stopped, and the device goes last.
    UnBindVPSSFromVO(&Dec().m_objVPSS, &Dec().m_objVO, -1);
    Dec().m_objVO.Stop();
    CVO::StopDev(1);
}

// The wait that starts the virtual device a lead before the end of one of
// the output's periods: at most a period, none for a clock not known.
TEST(WallStartWait, WaitUntilTheLeadBeforeAPeriodEnds)
{
    // All times are in one unit. The expected wait is (period - lead - time since the origin)
    // taken modulo the period, so it lies between 0 and period - 1.
    struct T_Case {
        SInt64 s64Origin, s64Period, s64Lead, s64Now, s64Want;
    };
    // Used for the case three hours on, where 3 * 3600 * 30 whole periods must drop out of the
    // result without any drift, leaving the half period as the phase.
    const SInt64 T = 33333333; // 30 per second, in ns
    const T_Case astCases[] = {
        {0, 100, 25, 0, 75},
        {0, 100, 25, 74, 1},
        {0, 100, 25, 75, 0},
        {0, 100, 25, 76, 99}, // just past it: the next period's
        {0, 100, 25, 100, 75},
        {1000, 100, 25, 1000 + 7 * 100 + 30, 45},
        {0, 100, 125, 10, 65}, // a lead of more than a period counts modulo the period
        {0, 100, 0, 0, 0},
        {0, 100, 0, 1, 99},
        {5 * T, T, T / 4, 5 * T + 3 * 3600 * 30 * T + T / 2, T - T / 4 - T / 2}, // hours on
        {0, 0, 25, 10, 0},                                                       // no period known
        {500, 100, 25, 499, 0}                                                   // a start later than now
    };
    // The function is static and takes the clock reading as an argument, so no decoder and no real
    // waiting are needed here.
    for (const T_Case& c : astCases)
        EXPECT_EQ(CDecoder::WaitBeforePeriodEnd(c.s64Origin, c.s64Period, c.s64Lead, c.s64Now), c.s64Want)
            << c.s64Origin << " " << c.s64Period << " " << c.s64Lead << " " << c.s64Now;
}

// The wall's start on a clock of the test's own: with the output noted as
// started at 30 per second, StartDecode enables device 11 an eighth of a
// period before one of the output's periods ends, or up to seven eighths of
// that lead later. A wake-up later than that waits for the next such point,
// at most sixteen times; without a known output clock it starts at once.
TEST_F(WindowsTest, StartDecodeStartsTheWallDeviceJustBeforeTheOutputsPeriodEnds)
{
    // Static because the clock and sleep hooks are plain function pointers: the lambdas assigned
    // to them cannot capture, so they reach the test's state this way.
    static SInt64 s_s64Now;
    static std::vector<SInt64> s_vecSleeps, s_vecOversleeps;
    static std::vector<size_t> s_vecEnablesAtSleep;
    struct T_Case {
        const char* pszName;
        SInt64 s64Into;                    // the moment StartDecode is called, after an output period's start
        std::vector<SInt64> vecOversleeps; // the sleeps last this much longer than asked, in turn (then 0)
        Bool bNoted;                       // the output's start was noted
        std::vector<SInt64> vecSleeps;
    };
    // In numbers, T is 33333333, LEAD is 4166666 and AT, the wanted point within a period, is
    // 29166667. Seven eighths of the lead is 3645832, so a start is accepted from AT up to AT +
    // 3645832.
    const SInt64 T = 1000000000LL / 30, LEAD = T / 8, AT = T - LEAD;
    // One nanosecond beyond the accepted range costs nearly a whole period: the wait is then T -
    // 3645832 - 1 = 29687500 to the next point. In the case that is always late, each sleep ends
    // LEAD after the point, which is exactly the next period's start, so the same wait of T - LEAD
    // is asked again until the sixteenth, after which the device starts anyway.
    const T_Case astCases[] = {
        {"halfway", T / 2, {}, TRUE, {AT - T / 2}},
        {"at the point", AT, {}, TRUE, {}},
        {"seven eighths of the lead after it", AT + LEAD * 7 / 8, {}, TRUE, {}},
        {"a little more", AT + LEAD * 7 / 8 + 1, {}, TRUE, {T - LEAD * 7 / 8 - 1}},
        {"one late wake-up", 0, {LEAD * 7 / 8 + 1}, TRUE, {AT, T - LEAD * 7 / 8 - 1}},
        {"a wake-up a little late", 0, {LEAD / 2}, TRUE, {AT}},
        {"always too late", 0, std::vector<SInt64>(16, LEAD), TRUE,
         [&] {
             std::vector<SInt64> vec(16, T - LEAD);
             vec[0] = AT;
             return vec;
         }()},
        {"no output clock", T / 2, {}, FALSE, {}},
    };
    const SInt64 ORIGIN = 5000000000LL;
    SetSetting(g_szSrcOverlayPos, GRID);
    Dec().GetSrcConfigInfo(4, &Dec().m_as32SrcOverlayPos[0].s32RefWidth, FALSE);
    Dec().m_s8SrcNum = 4;
    // The hooks are static members shared by all decoders, so the previous ones are kept and put
    // back at the end. The checks in between are EXPECTs, which do not leave the test early and so
    // cannot skip that.
    SInt64 (*pfnClock)() = CDecoder::s_pfnWallClockNs;
    void (*pfnSleep)(SInt64) = CDecoder::s_pfnWallSleepNs;
    CDecoder::s_pfnWallClockNs = [] { return s_s64Now; };
    // Time moves just by what is slept. The number of device enables seen at each sleep is noted
    // as well, to prove that the enabling comes after the waiting and not before it.
    CDecoder::s_pfnWallSleepNs = [](SInt64 i_s64Ns) {
        s_vecSleeps.push_back(i_s64Ns);
        s_vecEnablesAtSleep.push_back(JournalCount("VO enable 11"));
        // The current sleep is already in the list, so its size is the sleep's number counted from
        // 1. Sleeps beyond the list of oversleeps last exactly as long as asked.
        s_s64Now +=
            i_s64Ns + (s_vecSleeps.size() <= s_vecOversleeps.size() ? s_vecOversleeps[s_vecSleeps.size() - 1] : 0);
    };
    for (const T_Case& c : astCases) {
        SCOPED_TRACE(c.pszName);
        if (c.bNoted)
            Dec().NoteOutputStart(ORIGIN, 30);
        else
            Dec().m_s64OutputPeriodNs = 0;
        // Seven whole periods after the noted start, so the phase has to be worked out modulo the
        // period; s64Into alone decides the wait.
        s_s64Now = ORIGIN + 7 * T + c.s64Into;
        s_vecOversleeps = c.vecOversleeps;
        s_vecSleeps.clear();
        s_vecEnablesAtSleep.clear();
        // StartDecode() runs once per case on the same decoder, so enables from earlier cases must
        // not count towards this one's.
        Media().Journal().Clear();
        Dec().StartDecode(4);
        EXPECT_EQ(s_vecSleeps, c.vecSleeps);
        EXPECT_EQ(s_vecEnablesAtSleep, std::vector<size_t>(c.vecSleeps.size(), 0u)) << "enabled before a sleep";
        EXPECT_EQ(JournalCount("VO enable 11"), 1u);
    }
    CDecoder::s_pfnWallClockNs = pfnClock;
    CDecoder::s_pfnWallSleepNs = pfnSleep;
}

// Follows one slot through closing and reopening, then fills the wall until no slot is left. Each
// refusal must leave the list and the pipelines as they were.
TEST_F(WindowsTest, CloseAWindowAndOpenAnotherInItsSlot)
{
    SetSetting(g_szSrcOverlayPos, GRID);
    Dec().GetSrcConfigInfo(4, &Dec().m_as32SrcOverlayPos[0].s32RefWidth, FALSE);
    StartWall({"001122334455", "001122334466", "001122334477", "001122334488"},
              {Dec().m_as32SrcOverlayPos[0], Dec().m_as32SrcOverlayPos[1], Dec().m_as32SrcOverlayPos[2],
               Dec().m_as32SrcOverlayPos[3]});
    char szWrong[] = "0011223344FF";
    // The name is compared with that of the pipeline in the entry, so a stale index cannot close
    // somebody else's window.
    EXPECT_FALSE(Dec().DelStream(1, 1, szWrong, 12));
    EXPECT_EQ(Log().Count(300, "DelStream fail, m_pStreamReceiver[1] src is <001122334466>, del src<0011223344FF>"),
              1u);
    char szName[] = "001122334466";
    ASSERT_TRUE(Dec().DelStream(1, 1, szName, 12));
    EXPECT_EQ(Dec().m_pStreamReceiver[1], nullptr);
    // Closing must also take both bindings away: channel 31 and group 2, which belong to slot 1,
    // have no source any more.
    EXPECT_TRUE(SlotFree(1));
    EXPECT_FALSE(CMediaBind::Instance().SourceOf(MPP_CHN_S{HI_ID_VOU, 11, 31}, nullptr));
    EXPECT_FALSE(CMediaBind::Instance().SourceOf(MPP_CHN_S{HI_ID_VPSS, 2, 0}, nullptr));
    Dec().m_s8SrcNum = 3; // the caller's part
    Dec().m_aszSrcName[1][0] = '\0';

    char szNew[] = "0011223344aa";
    SInt32 as32Area[6] = {1920, 1080, 0, 0, 1920, 1080};
    SInt32 as32Pos[6] = {1920, 1080, 960, 0, 960, 540};
    // AddStream() looks for the slot and the table entry itself, writes the name at the given
    // position and raises the count from 3 to 4. DelStream() leaves count and name alone, which is
    // why they were adjusted by hand above.
    ASSERT_TRUE(Dec().AddStream(E_VO_VIDEO_LAYER_TOP, 1, szNew, 12, as32Area, 6, as32Pos, 6));
    EXPECT_TRUE(SlotRunning(1)) << "the lowest free slot";
    EXPECT_EQ(Dec().m_s8SrcNum.load(), 4);
    EXPECT_STREQ(Dec().m_aszSrcName[1], "0011223344aa");
    ASSERT_NE(Dec().m_pStreamReceiver[1], nullptr);
    EXPECT_EQ(Noting(1), nullptr) << "a real pipeline";
    // Its data handlers walk two outputs: the physical one, then none.
    auto* pReal = dynamic_cast<CAutoDetectStreamReceiveAndWriter*>(Dec().m_pStreamReceiver[1]);
    ASSERT_NE(pReal, nullptr);
    EXPECT_EQ(pReal->m_ppVO[0], &Dec().m_objVO);
    EXPECT_EQ(pReal->m_ppVO[1], nullptr);
    EXPECT_EQ(Dec().m_pStreamReceiver[1]->m_u8VdecIdx, 1);
    EXPECT_EQ(Dec().m_pStreamReceiver[1]->m_u8SrcIdx, 1);
    char szIp[16];
    Dec().m_pStreamReceiver[1]->GetVideoIp(szIp, sizeof szIp);
    // The multicast address is derived from the source name: its last two pairs of hex digits, 44
    // and aa, appear as 68 and 170.
    EXPECT_STREQ(szIp, "224.19.68.170");
    EXPECT_EQ(Dec().m_pVirtualVO[1]->m_u32Priority, 34u) << "raised above 30, 32 and 33";
    // Slot 1 is on channel 31 as before, but now with priority 34, one above the highest in use.
    // Channel number and priority therefore no longer match after a raise.
    EXPECT_EQ(DeviceChannels(11)[31], (T_ChnState{34, 960, 0, 960, 540}));

    // Slot 4 is the last free one; then none is left.
    char szFifth[] = "0011223344bb";
    // Slots 0 to 3 are taken, so this window gets slot 4. Slot 5 carries the base map and is not
    // given to a window.
    ASSERT_TRUE(Dec().AddStream(E_VO_VIDEO_LAYER_KEEP, 4, szFifth, 12, as32Area, 6, as32Pos, 6));
    EXPECT_TRUE(SlotRunning(4));
    char szSixth[] = "0011223344cc";
    const std::string strBefore = Pipelines() + "|" + Names();
    // Table entry 5 is still free, so the missing slot alone causes the refusal; the message shows
    // -1 for the slot and 5 for the entry.
    EXPECT_FALSE(Dec().AddStream(E_VO_VIDEO_LAYER_TOP, 5, szSixth, 12, as32Area, 6, as32Pos, 6));
    EXPECT_EQ(Log().Count(300, "AddStream fail nVdecIdx <-1> nStreamRecvIdx <5>"), 1u);
    EXPECT_EQ(Pipelines() + "|" + Names(), strBefore);
    EXPECT_EQ(Dec().m_s8SrcNum.load(), 5);
}

// Two refusals that must happen before anything is touched: a name too short to give an address,
// and a full pipeline table.
TEST_F(WindowsTest, AddStreamRefusesWithoutAPipelineEntryOrAGroupAddress)
{
    StartWall({"001122334455"}, {T_WindowRect{1920, 1080, 0, 0, 1920, 1080}});
    SInt32 as32Area[6] = {1920, 1080, 0, 0, 1920, 1080};
    SInt32 as32Pos[6] = {1920, 1080, 0, 0, 960, 540};
    // A name without a multicast address changes nothing.
    char szShort[] = "0011AABB22";
    const std::string strBefore = Pipelines() + "|" + Names() + "|" + Stack();
    // The priorities are compared too, because a window asked for on top must not be raised before
    // the name has been found usable.
    EXPECT_FALSE(Dec().AddStream(E_VO_VIDEO_LAYER_TOP, 1, szShort, 10, as32Area, 6, as32Pos, 6));
    EXPECT_EQ(Pipelines() + "|" + Names() + "|" + Stack(), strBefore);
    EXPECT_TRUE(SlotFree(1));
    EXPECT_EQ(Dec().m_aszSrcName[1][0], '\0');
    EXPECT_EQ(Dec().m_s8SrcNum.load(), 1);
    // Six pipelines: no entry.
    for (int e = 1; e < 6; ++e)
        Dec().m_pStreamReceiver[e] = new CNotingPipeline(Dec(), 0, 0, "001122334455");
    char szName[] = "0011223344dd";
    // The mirror image of running out of slots: slot 1 is free, but the added pipelines occupy all
    // entries, so the message shows 1 for the slot and -1 for the entry.
    EXPECT_FALSE(Dec().AddStream(E_VO_VIDEO_LAYER_TOP, 1, szName, 12, as32Area, 6, as32Pos, 6));
    EXPECT_EQ(Log().Count(300, "AddStream fail nVdecIdx <1> nStreamRecvIdx <-1>"), 1u);
    EXPECT_TRUE(SlotFree(1));
    EXPECT_EQ(Dec().m_s8SrcNum.load(), 1);
}

// A window stops delivering when one later in the list contains it and both use the same reference
// frame. Window 0 spans x 100 to 500 and y 100 to 400, which lies inside window 1's 960 x 540.
TEST_F(WindowsTest, WindowsWhollyUnderAnotherStopDelivering)
{
    StartWall({"001122334455", "001122334466", "001122334477"},
              {T_WindowRect{1920, 1080, 100, 100, 400, 300}, T_WindowRect{1920, 1080, 0, 0, 960, 540},
               T_WindowRect{1280, 720, 0, 0, 1280, 720}});
    // The comparisons are printed to standard output and not to the log, so they are captured
    // there. The first w and h tell whether the reference sizes match, the last four whether the
    // rectangle encloses the other.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Dec().StopCoveredStreams());
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(strOut.find("num=3, i=0 j=1 w=1 h=1 x=1 y=1 w=1 h=1\n"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("num=3, i=0 j=2 w=0 h=0 x=1 y=1 w=1 h=1\n"), std::string::npos) << strOut;
    EXPECT_EQ(Noting(0)->m_s32Forward.load(), 0);
    EXPECT_EQ(Noting(1)->m_s32Forward.load(), -1) << "another reference frame never covers";
    EXPECT_EQ(Noting(2)->m_s32Forward.load(), -1);
    EXPECT_EQ(Log().Count(400, "stop handle stream src idx <0>"), 1u);
    // Resuming goes to all pipelines, including the two that were never stopped, whose noted value
    // changes from -1 to 1.
    EXPECT_TRUE(Dec().ResumeStreamDelivery());
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(Noting(e)->m_s32Forward.load(), 1) << e;
}

namespace {
// The three windows are of equal size and shifted diagonally. All of them share the area from x
// 640 to 1280 and y 360 to 720, so whichever is on top hides part of the others.
const T_WindowRect RA = {1920, 1080, 0, 0, 1280, 720};
const T_WindowRect RB = {1920, 1080, 320, 180, 1280, 720};
const T_WindowRect RC = {1920, 1080, 640, 360, 1280, 720};
const T_WindowRect FULL_AREA = {1920, 1080, 0, 0, 1920, 1080};
// One new order of the windows A, B and C, with the outcome, the log text and the state expected
// afterwards. vecNew runs from the bottom window to the top one.
struct T_AdjustCase {
    const char* pszName;
    std::vector<int> vecNew; // old positions in the new order (A = 0, B = 1, C = 2)
    Bool bResult;
    const char* pszLog;
    const char* pszPipelines; // "name:slot:position" per entry afterwards
    const char* pszStack;     // device 11's "channel:priority" afterwards
};
const char* const NAMES[3] = {"0011223344a0", "0011223344b0", "0011223344c0"};
// A move to the top takes the highest priority plus one, a move to the bottom the lowest minus
// one. For {1, 2, 0} A goes from 30 to 33; for {2, 0, 1} C goes from 32 to 29. The other windows
// keep their priorities, and the pipelines change just their position number. Swapping the ends
// cannot be done by moving a single window, so that list is refused and nothing changes. Channel 0
// is the base map.
const T_AdjustCase ADJUSTS[] = {
    {"same list",
     {0, 1, 2},
     TRUE,
     "vw overlay not change !",
     "0011223344a0:0:0 0011223344b0:1:1 0011223344c0:2:2 - - -",
     "0:0 30:30 31:31 32:32"},
    {"top to bottom",
     {2, 0, 1},
     TRUE,
     "adjust stream top to bottom ok",
     "0011223344a0:0:1 0011223344b0:1:2 0011223344c0:2:0 - - -",
     "0:0 30:30 31:31 32:29"},
    {"bottom to top",
     {1, 2, 0},
     TRUE,
     "adjust stream bottom to top ok",
     "0011223344a0:0:2 0011223344b0:1:0 0011223344c0:2:1 - - -",
     "0:0 30:33 31:31 32:32"},
    {"somewhere to top",
     {0, 2, 1},
     TRUE,
     "adjust stream somewhere to top ok",
     "0011223344a0:0:0 0011223344b0:1:2 0011223344c0:2:1 - - -",
     "0:0 30:30 31:33 32:32"},
    {"somewhere to bottom",
     {1, 0, 2},
     TRUE,
     "adjust somewhere to bottom ok",
     "0011223344a0:0:1 0011223344b0:1:0 0011223344c0:2:2 - - -",
     "0:0 30:30 31:29 32:32"},
    {"ends swapped",
     {2, 1, 0},
     FALSE,
     "adjust stream unkonwn condition",
     "0011223344a0:0:0 0011223344b0:1:1 0011223344c0:2:2 - - -",
     "0:0 30:30 31:31 32:32"},
};
} // namespace

// Same-length lists that only restack: one stacking change, positions
// renumbered, no pipeline recreated and no decoder stopped; the top
// window is what the device shows where they overlap.
TEST_F(WindowsTest, ChangedListsThatOnlyRestack)
{
    for (const T_AdjustCase& stCase : ADJUSTS) {
        SCOPED_TRACE(stCase.pszName);
        const T_WindowRect astRect[3] = {RA, RB, RC};
        StartWall({NAMES[0], NAMES[1], NAMES[2]}, {RA, RB, RC});
        // Kept to compare addresses afterwards: a pipeline that was closed and reopened could show
        // the same name, slot and position.
        CStreamReceiveAndWriter* apBefore[3] = {Dec().m_pStreamReceiver[0], Dec().m_pStreamReceiver[1],
                                                Dec().m_pStreamReceiver[2]};
        // Window k shows source k + 1 (A 1, B 2, C 3).
        for (int k = 0; k < 3; ++k) {
            auto pPic = std::make_shared<CVideoPicture>(640, 360);
            DrawTestPicture(*pPic, "W", 50, 1 + k);
            std::lock_guard<std::recursive_mutex> objGuard(Media().Mutex());
            CMediaBind::Instance().Push(MPP_CHN_S{HI_ID_VPSS, 1 + k, 2}, pPic);
        }
        char aszNames[3][32] = {};
        SInt32 as32Area[18], as32Pos[18];
        for (int k = 0; k < 3; ++k) {
            // Each window takes its rectangle along to its new place, so the lists differ in order
            // alone. A changed rectangle would lead to reopening instead.
            int o = stCase.vecNew[k];
            snprintf(aszNames[k], 32, "%s", NAMES[o]);
            // Six integers per window, in the field order of T_WindowRect, which is the flat
            // layout AdjustStream() takes.
            memcpy(&as32Area[6 * k], &FULL_AREA, sizeof(T_WindowRect));
            memcpy(&as32Pos[6 * k], &astRect[o], sizeof(T_WindowRect));
        }
        // Cleared after the set-up so that the count of destroyed decoders covers the adjustment
        // alone.
        Media().Journal().Clear();
        Log().Clear();
        EXPECT_EQ(Dec().AdjustStream(aszNames, 3, as32Area, 18, as32Pos), stCase.bResult);
        EXPECT_EQ(Log().Count(stCase.bResult ? 600 : 400, stCase.pszLog), 1u);
        EXPECT_EQ(Pipelines(), stCase.pszPipelines);
        EXPECT_EQ(Stack(), stCase.pszStack);
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(Dec().m_pStreamReceiver[e], apBefore[e]) << e;
        EXPECT_EQ(JournalCount("VDEC destroy"), 0u);
        if (stCase.bResult) {
            EXPECT_EQ(Names(), std::string(aszNames[0]) + " " + aszNames[1] + " " + aszNames[2]);
        }
        // The top window shows whole where the windows overlap.
        const int s32Top = stCase.bResult ? stCase.vecNew[2] : 2;
        CVideoPictureRef pShown = CMediaVo::Instance().Composed(11);
        ASSERT_TRUE(pShown);
        T_FrameCode stCode;
        // No picture is pushed after the change, so what shows here comes from the new stacking
        // alone. A refused list leaves C, the last window started, on top.
        const T_WindowRect& stTop = astRect[s32Top];
        ASSERT_TRUE(ReadFrameCode(pShown->Luma(), pShown->Stride(), pShown->Width(), pShown->Height(),
                                  static_cast<uint32_t>(stTop.s32X), static_cast<uint32_t>(stTop.s32Y),
                                  static_cast<uint32_t>(stTop.s32Width), static_cast<uint32_t>(stTop.s32Height),
                                  &stCode));
        EXPECT_EQ(stCode.u32Id, static_cast<uint32_t>(1 + s32Top));
        // Tear the wall down for the next case.
        for (int e = 0; e < 3; ++e) {
            delete Dec().m_pStreamReceiver[e];
            // Set to null because StartWall() overwrites the entry and TearDown() deletes what it
            // finds there.
            Dec().m_pStreamReceiver[e] = nullptr;
        }
        // The cases leave priorities such as 33 or 29 behind; the next one expects to start from
        // 30, 31 and 32.
        Dec().ResetVirtualVoPri();
        Dec().UnbindWindowChains(6);
        // Covers slot 5 as well, where the base map may run without a decoder, so each part is
        // asked before it is stopped.
        for (int i = 0; i < CDecoder::MAX_WINDOWS; ++i) {
            if (Dec().m_pVDEC[i]->m_bStarted)
                Dec().m_pVDEC[i]->Stop();
            if (Dec().m_pVPSS[i]->m_bStarted)
                Dec().m_pVPSS[i]->Stop();
            if (Dec().m_pVirtualVO[i]->m_bStarted)
                Dec().m_pVirtualVO[i]->Stop();
        }
    }
}

// Same length, but not a restack: first a source is exchanged, then a rectangle changes. Both
// close and reopen the affected window alone.
TEST_F(WindowsTest, ChangedSourcesAreReopenedInPlace)
{
    StartWall({NAMES[0], NAMES[1]}, {RA, RB});
    CStreamReceiveAndWriter* pKept = Dec().m_pStreamReceiver[0];
    char aszNames[2][32] = {"0011223344a0", "0011223344d0"};
    SInt32 as32Area[12], as32Pos[12];
    memcpy(&as32Area[0], &FULL_AREA, sizeof(T_WindowRect));
    memcpy(&as32Area[6], &FULL_AREA, sizeof(T_WindowRect));
    memcpy(&as32Pos[0], &RA, sizeof(T_WindowRect));
    memcpy(&as32Pos[6], &RB, sizeof(T_WindowRect));
    Log().Clear();
    // Position 1 has another name and the same rectangle. The window is reopened in the same slot
    // and entry, without being raised, so its priority stays at 31.
    EXPECT_TRUE(Dec().AdjustStream(aszNames, 2, as32Area, 12, as32Pos));
    EXPECT_EQ(Log().Count(600, "idx:1 old src <0011223344b0> new src <0011223344d0>"), 1u);
    EXPECT_EQ(Log().Count(600, "change src index<1> ok"), 1u);
    EXPECT_EQ(Dec().m_pStreamReceiver[0], pKept) << "window 0 untouched";
    EXPECT_EQ(Pipelines(), "0011223344a0:0:0 0011223344d0:1:1 - - - -");
    EXPECT_EQ(Dec().m_pVirtualVO[1]->m_u32Priority, 31u) << "priority kept";
    EXPECT_TRUE(SlotRunning(1));
    EXPECT_EQ(Names(), "0011223344a0 0011223344d0");
    EXPECT_EQ(Dec().m_s8SrcNum.load(), 2);

    // The top window's rectangle changes: it is closed and opened on top.
    memcpy(&as32Pos[6], &RC, sizeof(T_WindowRect));
    Log().Clear();
    EXPECT_TRUE(Dec().AdjustStream(aszNames, 2, as32Area, 12, as32Pos));
    EXPECT_EQ(Log().Count(600, "adjust top window attribute ok"), 1u);
    // The device shows the new x, and the stored position has to follow: the next AdjustStream()
    // would otherwise see a change again.
    EXPECT_EQ(DeviceChannels(11)[31].s32X, 640);
    EXPECT_EQ(Dec().m_as32SrcOverlayPos[1].s32X, 640);
}

// With a single window the move needs no restart of the decoder, which the log reports as
// stopdsp=<no>; just the pipeline is replaced.
TEST_F(WindowsTest, OneWindowMovedFromFullScreenKeepsItsDecoderRunning)
{
    StartWall({NAMES[0]}, {T_WindowRect{1920, 1080, 0, 0, 1920, 1080}});
    char aszNames[1][32] = {"0011223344a0"};
    SInt32 as32Area[6] = {1920, 1080, 0, 0, 1920, 1080};
    SInt32 as32Pos[6] = {1920, 1080, 1440, 810, 480, 270};
    Media().Journal().Clear();
    Log().Clear();
    EXPECT_TRUE(Dec().AdjustStream(aszNames, 1, as32Area, 6, as32Pos));
    EXPECT_EQ(Log().Count(600, "one window AdjustStream stopdsp=<no> ok"), 1u);
    EXPECT_EQ(JournalCount("VDEC destroy"), 0u);
    EXPECT_TRUE(Dec().m_pVDEC[0]->m_bStarted);
    // On a 1920 x 1080 device the scale is 1, so the difference is alignment: y 810 becomes 808
    // and height 270 becomes 268, both the next lower multiple of 4.
    EXPECT_EQ(DeviceChannels(11)[30], (T_ChnState{30, 1440, 808, 480, 268}));
    ASSERT_NE(Dec().m_pStreamReceiver[0], nullptr);
    // The entry was found filled just above, so null from the cast means a real pipeline and not
    // an empty entry.
    EXPECT_EQ(Noting(0), nullptr) << "a new pipeline for the window";
    EXPECT_EQ(Dec().m_pStreamReceiver[0]->m_u8VdecIdx, 0);
}

TEST_F(WindowsTest, PrintsListTheWindowsAndNeedTheDebugSwitch)
{
    StartWall({NAMES[0], NAMES[1]}, {RA, RB});
    Log().Clear();
    EXPECT_TRUE(Dec().PrintDecoderStatus("start decoder info"));
    EXPECT_EQ(Log().Count(600, "start decoder info#########"), 1u);
    EXPECT_EQ(Log().Count(600, "m_pVirtualVO[1]:start(dev:11, chn:31, pri:31)"), 1u);
    EXPECT_EQ(Log().Count(600, "m_pStreamReceiver[1]:src(idx=1:0011223344b0) vdec(1)"), 1u);
    // Decoder channels are numbered slot + 1, so the unused slot 4 is listed with channel 5.
    EXPECT_EQ(Log().Count(600, "m_pVDEC[4]:stop(chn:5)"), 1u);
    // Six windows' lines do not fit the 512-byte buffer: the text is cut.
    for (int p = 2; p < CDecoder::MAX_WINDOWS; ++p) {
        snprintf(Dec().m_aszSrcName[p], 32, "0011223344f%d", p);
        Dec().m_as32SrcOverlayPos[p] = RC;
        Dec().m_as32SrcDisplayArea[p] = FULL_AREA;
    }
    // The count goes to six although two windows run. Their list data is enough for the window
    // text, which is built from names, display areas and positions.
    Dec().m_s8SrcNum = CDecoder::MAX_WINDOWS;
    Log().Clear();
    EXPECT_TRUE(Dec().PrintDecoderStatus(nullptr));
    std::string strWindows;
    for (const CLogCapture::Line& stLine : Log().Lines()) {
        // The window text is recognised by its leading line break and first entry. The part from "
        // --[" on is a tail behind the message and would spoil the length check.
        if (stLine.strText.compare(0, 7, "\nMAC[0]") == 0)
            strWindows = stLine.strText.substr(0, stLine.strText.find(" --["));
    }
    // 511 characters and the terminating zero fill the 512 bytes exactly. The fifth window still
    // gets its name in, while the sixth one's line is not complete.
    EXPECT_EQ(strWindows.size(), 511u) << strWindows;
    EXPECT_NE(strWindows.find("MAC[4]:0011223344f4"), std::string::npos) << strWindows;
    EXPECT_EQ(strWindows.find("MAC[5]:0011223344f5-display area(1920_1080_0_0_1920_1080)-overlay pos"),
              std::string::npos)
        << strWindows;
    Dec().SetVwDebug(FALSE);
    // With the switch off both print functions return false, which callers can tell from a print
    // that was made.
    EXPECT_FALSE(Dec().PrintDecoderStatus("x"));
    char aszNames[1][32] = {"a"};
    SInt32 as32Rect[6] = {0};
    EXPECT_FALSE(Dec().PrintSrcConfig("x", aszNames, 1, as32Rect, 6, as32Rect));
}

// The event thread walks the pipelines while the controller opens, closes
// and restacks windows.
TEST_F(WindowsTest, EventThreadCallsDuringWindowChanges)
{
    StartWall({NAMES[0], NAMES[1]}, {RA, RB});
    std::atomic<bool> bDone(false);
    // Calls the two functions that go through the pipeline table for as long as the changes last,
    // so an entry deleted without regard to this thread would be hit while in use.
    std::thread objEvents([&] {
        while (!bDone.load()) {
            Dec().ResumeStreamDelivery();
            Dec().PrintDecoderStatus(nullptr);
        }
    });
    SInt32 as32Area[6] = {1920, 1080, 0, 0, 1920, 1080};
    SInt32 as32Pos[6] = {1920, 1080, 640, 360, 1280, 720};
    // Rotating [A, B] by one is both "top to bottom" and "bottom to top":
    // the first case, top to bottom, applies.
    char aszRotated[2][32] = {"0011223344b0", "0011223344a0"};
    SInt32 as32Areas[12], as32Rects[12];
    for (int k = 0; k < 2; ++k)
        memcpy(&as32Areas[6 * k], &FULL_AREA, sizeof(T_WindowRect));
    memcpy(&as32Rects[0], &RB, sizeof(T_WindowRect));
    memcpy(&as32Rects[6], &RA, sizeof(T_WindowRect));
    for (int i = 0; i < 200; ++i) {
        char szName[] = "0011223344c0";
        ASSERT_TRUE(Dec().AddStream(E_VO_VIDEO_LAYER_TOP, 2, szName, 12, as32Area, 6, as32Pos, 6)) << i;
        ASSERT_TRUE(Dec().DelStream(2, 2, szName, 12)) << i;
        // DelStream() does not lower the count, and AddStream() raised it to 3; without this line
        // the two-window list below would no longer match the wall.
        Dec().m_s8SrcNum = 2;
        ASSERT_TRUE(Dec().AdjustStream(aszRotated, 2, as32Areas, 12, as32Rects)) << i;
        std::swap(aszRotated[0], aszRotated[1]);
        // Names and rectangles are swapped together, so each window keeps its rectangle and the
        // next round is again a pure restack. Every rotation puts the top window one below the
        // lowest, 31 to 29 and then 30 to 28, so 200 rounds also pass the low end of the priority
        // range.
        std::swap_ranges(as32Rects, as32Rects + 6, as32Rects + 6);
    }
    bDone = true;
    // Joined before the table is read and before TearDown() deletes the pipelines the thread
    // walks.
    objEvents.join();
    // An even number of rotations brings the list back to its first order, so A is at position 0
    // and B at 1 again, still in their own slots.
    EXPECT_EQ(Pipelines(), "0011223344a0:0:0 0011223344b0:1:1 - - - -");
}
