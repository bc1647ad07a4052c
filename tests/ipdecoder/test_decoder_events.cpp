// The decoder controller's event word (setters, callbacks, the receivers'
// hooks, bits from many threads), the priority searches over the window
// channels, and the window chains' reset and unbinding.
#include <thread>
#include <vector>

#include "decodertestutil.h"
#include "mediabind.h"

using ipdecoder::CDecoder;
using ipdecoder::g_objDecoder;
using ipdecoder::g_objDecoderReceiverHooks;
using ipdecoder::OnStreamLost;
using ipdecoder::OnStreamRecover;

namespace {
// One way of raising an event. The lambdas capture nothing, so they convert to a plain function
// pointer, and the controller is an argument so that a row works on whichever object a test
// builds.
struct T_Setter {
    const char* pszName;
    void (*pfnSet)(CDecoder&);
    UInt32 u32Bit;
};
// Sixteen rows with one bit each, from 0x1 to 0x8000 without a gap. The many-threads test expects
// 0xFFFF as their sum, so adding or removing a row changes that number too. Switching the OSD on
// and off are separate bits, not one bit with a value.
const T_Setter SETTERS[] = {
    {"NotifyReconnect", [](CDecoder& d) { d.NotifyReconnect(); }, 0x1},
    {"NotifyRestart", [](CDecoder& d) { d.NotifyRestart(); }, 0x2},
    {"NotifyHDMIReoutput", [](CDecoder& d) { d.NotifyHDMIReoutput(); }, 0x4},
    {"NotifyDVIReoutput", [](CDecoder& d) { d.NotifyDVIReoutput(); }, 0x8},
    {"NotifyVGAReoutput", [](CDecoder& d) { d.NotifyVGAReoutput(); }, 0x10},
    {"NotifyYPbPrReoutput", [](CDecoder& d) { d.NotifyYPbPrReoutput(); }, 0x20},
    {"NotifyCVBSReoutput", [](CDecoder& d) { d.NotifyCVBSReoutput(); }, 0x40},
    {"NotifyVideoWallChange", [](CDecoder& d) { d.NotifyVideoWallChange(); }, 0x80},
    {"NotifyPngOverlay", [](CDecoder& d) { d.NotifyPngOverlay(); }, 0x100},
    {"NotifyOSDSwitch(true)", [](CDecoder& d) { d.NotifyOSDSwitch(TRUE); }, 0x200},
    {"NotifyOSDSwitch(false)", [](CDecoder& d) { d.NotifyOSDSwitch(FALSE); }, 0x400},
    {"NotifyStreamLost", [](CDecoder& d) { d.NotifyStreamLost(); }, 0x800},
    {"NotifyStreamRecover", [](CDecoder& d) { d.NotifyStreamRecover(); }, 0x1000},
    {"SI9334CallBack", [](CDecoder& d) { CDecoder::SI9334CallBack(7, &d); }, 0x2000},
    {"DVICallback", [](CDecoder& d) { CDecoder::DVICallback(HI_HDMI_EVENT_HOTPLUG, VO_OUTPUT_720P60, &d); }, 0x4000},
    {"VGACallback", [](CDecoder& d) { CDecoder::VGACallback(VGA_EVENT_ATTACHED, VO_OUTPUT_720P60, &d); }, 0x8000},
};
} // namespace

TEST(DecoderEvents, ReconnectIsPendingFromConstructionAndAFetchClearsTheWord)
{
    CDecoder objDecoder(0);
    // FetchEvents() returns the word and clears it, so the second fetch gives 0. The tests below
    // throw away their first fetch to get rid of this initial bit.
    EXPECT_EQ(objDecoder.FetchEvents(), 0x1u);
    EXPECT_EQ(objDecoder.FetchEvents(), 0u);
    // Set twice before a fetch: served once.
    objDecoder.NotifyVideoWallChange();
    objDecoder.NotifyVideoWallChange();
    EXPECT_EQ(objDecoder.FetchEvents(), 0x80u);
    EXPECT_EQ(objDecoder.FetchEvents(), 0u);
}

TEST(DecoderEvents, EachSetterSetsExactlyItsBit)
{
    for (const T_Setter& stCase : SETTERS) {
        // A new controller for each row keeps a bit of the previous row out of the result. The
        // whole word is compared, so a setter that raised a second bit would fail as well.
        CDecoder objDecoder(0);
        objDecoder.FetchEvents();
        stCase.pfnSet(objDecoder);
        EXPECT_EQ(objDecoder.FetchEvents(), stCase.u32Bit) << stCase.pszName;
    }
}

TEST(DecoderEvents, MonitorCallbacksStoreTheTimingWithTheirBit)
{
    CDecoder objDecoder(0);
    objDecoder.FetchEvents();
    // The value before a monitor callback has run. The timings posted below differ from it and
    // from each other, so a callback that stored nothing would be noticed.
    EXPECT_EQ(objDecoder.m_eIntfSync.load(), VO_OUTPUT_1080P60);
    CDecoder::VGACallback(VGA_EVENT_ATTACHED, VO_OUTPUT_1024x768_60, &objDecoder);
    EXPECT_EQ(objDecoder.FetchEvents(), 0x8000u);
    EXPECT_EQ(objDecoder.m_eIntfSync.load(), VO_OUTPUT_1024x768_60);
    // An unplug event stores its timing and sets the bit just as an attach does.
    CDecoder::DVICallback(HI_HDMI_EVENT_NO_PLUG, VO_OUTPUT_720P50, &objDecoder);
    EXPECT_EQ(objDecoder.FetchEvents(), 0x4000u);
    EXPECT_EQ(objDecoder.m_eIntfSync.load(), VO_OUTPUT_720P50);
    // The SI9334 event value is not kept.
    CDecoder::SI9334CallBack(3, &objDecoder);
    EXPECT_EQ(objDecoder.FetchEvents(), 0x2000u);
    EXPECT_EQ(objDecoder.m_eIntfSync.load(), VO_OUTPUT_720P50);
}

// A monitor thread that stores a timing and sets its bit races with a
// controller that fetches: whenever the controller sees the bit, the timing
// of that callback is already stored.
TEST(DecoderEvents, TheTimingIsStoredBeforeTheBitIsSeen)
{
    CDecoder objDecoder(0);
    objDecoder.FetchEvents();
    // Hands the rounds to and fro: i + 1 says that callback i has returned, 0 that its result was
    // checked. Counting from 1 keeps round 0 apart from "checked". The monitor waits for the 0, so
    // a timing is not overwritten before it has been compared.
    std::atomic<int> s32Posted(0);
    std::thread objMonitor([&] {
        for (int i = 0; i < 2000; ++i) {
            // Alternates so that a timing left over from the round before fails the comparison.
            VO_INTF_SYNC_E eSync = (i % 2) == 0 ? VO_OUTPUT_720P60 : VO_OUTPUT_1080P50;
            CDecoder::VGACallback(VGA_EVENT_ATTACHED, eSync, &objDecoder);
            s32Posted = i + 1;
            while (s32Posted.load() != 0)
                std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        while (s32Posted.load() != i + 1)
            std::this_thread::yield();
        EXPECT_EQ(objDecoder.FetchEvents(), 0x8000u);
        EXPECT_EQ(objDecoder.m_eIntfSync.load(), (i % 2) == 0 ? VO_OUTPUT_720P60 : VO_OUTPUT_1080P50);
        s32Posted = 0;
    }
    objMonitor.join();
}

TEST(DecoderEvents, BitsFromManyThreadsAreAllFetched)
{
    CDecoder objDecoder(0);
    objDecoder.FetchEvents();
    std::atomic<bool> bDone(false);
    // Needs no atomic: the controller thread alone touches it until join(), and the test reads it
    // afterwards.
    UInt32 u32Seen = 0;
    std::thread objController([&] {
        while (!bDone.load())
            u32Seen |= objDecoder.FetchEvents();
        // Picks up bits set after the loop's last fetch. This is complete because bDone is raised
        // once the setter threads have been joined; raising it earlier could lose late bits.
        u32Seen |= objDecoder.FetchEvents();
    });
    std::vector<std::thread> vecSetters;
    for (const T_Setter& stCase : SETTERS) {
        vecSetters.emplace_back([&stCase, &objDecoder] {
            for (int i = 0; i < 200; ++i)
                stCase.pfnSet(objDecoder);
        });
    }
    for (std::thread& objThread : vecSetters)
        objThread.join();
    bDone = true;
    objController.join();
    // Proves that no bit got lost between concurrent setters and fetches. How often a bit was seen
    // is not checked, since repeated settings may merge into one.
    EXPECT_EQ(u32Seen, 0xFFFFu);
}

TEST(DecoderEvents, ReceiverHooksPostLostAndRecoverToTheProgramsController)
{
    // This controller is shared by the whole program, so whatever is pending from its construction
    // or from other tests is dropped first.
    g_objDecoder.FetchEvents();
    OnStreamLost();
    EXPECT_EQ(g_objDecoder.FetchEvents(), 0x800u);
    g_objDecoderReceiverHooks.OnStreamRecover();
    EXPECT_EQ(g_objDecoder.FetchEvents(), 0x1000u);
    // Goes through the hook table for one event and the free function for the other, the reverse
    // of the calls above. Both bits wait in one word: 0x800 + 0x1000 = 0x1800.
    g_objDecoderReceiverHooks.OnStreamLost();
    OnStreamRecover();
    EXPECT_EQ(g_objDecoder.FetchEvents(), 0x1800u);
}

namespace {
// Channel word, priority and started flag of window channels 0 to 5.
struct T_Chn {
    SInt32 s32Chn;
    UInt32 u32Pri;
    bool bStarted;
};
// The six window channels, the slot that asks, and the four expected answers. The asking slot's
// own values are left out of the search.
struct T_SearchCase {
    const char* pszName;
    T_Chn astChn[6];
    UInt32 u32Idx;
    // -1: the search reports false.
    SInt32 s32ChnBelow, s32PriBelow, s32ChnAbove, s32PriAbove;
};
const T_Chn OFF = {0, 0, false};
// "Below" is the lowest value of the other started windows minus 1, "above" the highest plus 1.
// For "two others" channels 31 and 32 give 30 and 33, priorities 30 and 31 give 29 and 32. Results
// have to stay within 1 to 63, so a lowest of 1 or a highest of 63 reports false, and so does a
// highest of 0. Slots 4 and 5 do not count even when started.
const T_SearchCase SEARCHES[] = {
    {"no other started window", {{30, 30, true}, OFF, OFF, OFF, {34, 34, true}, {0, 0, true}}, 0, -1, -1, -1, -1},
    {"two others", {{30, 29, true}, {31, 30, true}, {32, 31, true}, OFF, OFF, OFF}, 0, 30, 29, 33, 32},
    {"stopped ones skipped",
     {{30, 30, false}, {31, 35, true}, {40, 5, false}, {33, 33, true}, OFF, OFF},
     1,
     32,
     32,
     34,
     34},
    {"lowest 1 and highest 63", {{1, 1, true}, {63, 63, true}, {32, 32, true}, OFF, OFF, OFF}, 2, -1, -1, -1, -1},
    {"lowest 2 and highest 62", {{2, 2, true}, {62, 62, true}, {32, 32, true}, OFF, OFF, OFF}, 2, 1, 1, 63, 63},
    {"slots 4 and 5 never compared", {{30, 30, true}, OFF, OFF, OFF, {3, 3, true}, {60, 60, true}}, 3, 29, 29, 31, 31},
    {"channel 0 above", {{0, 0, true}, {31, 31, true}, OFF, OFF, OFF, OFF}, 1, -1, -1, -1, -1},
};
} // namespace

TEST(DecoderPriorities, SearchesOverTheOtherStartedWindows)
{
    for (const T_SearchCase& stCase : SEARCHES) {
        CDecoder objDecoder(0);
        SInt32 s32Out = -7;
        // Before CreateWindowChains() there is nothing to search, and the call must report false.
        EXPECT_FALSE(objDecoder.GetChnBelowMin(&s32Out, 0)) << "no chains";
        EXPECT_FALSE(objDecoder.GetPriAboveMax(&s32Out, 0)) << "no chains";
        objDecoder.CreateWindowChains();
        for (int i = 0; i < 6; ++i) {
            // Channel, priority and started flag are written directly, so the search runs on these
            // numbers without a real output being started.
            objDecoder.m_pVirtualVO[i]->m_VoChn = stCase.astChn[i].s32Chn;
            objDecoder.m_pVirtualVO[i]->SetPriority(stCase.astChn[i].u32Pri);
            objDecoder.m_pVirtualVO[i]->m_bStarted = stCase.astChn[i].bStarted ? TRUE : FALSE;
        }
        struct {
            Bool (CDecoder::*pfn)(SInt32*, UInt32);
            SInt32 s32Want;
            const char* pszName;
        } astSearch[] = {{&CDecoder::GetChnBelowMin, stCase.s32ChnBelow, "GetChnBelowMin"},
                         {&CDecoder::GetPriBelowMin, stCase.s32PriBelow, "GetPriBelowMin"},
                         {&CDecoder::GetChnAboveMax, stCase.s32ChnAbove, "GetChnAboveMax"},
                         {&CDecoder::GetPriAboveMax, stCase.s32PriAbove, "GetPriAboveMax"}};
        for (const auto& stSearch : astSearch) {
            s32Out = -7;
            Bool bFound = (objDecoder.*stSearch.pfn)(&s32Out, stCase.u32Idx);
            EXPECT_EQ(bFound ? s32Out : -1, stSearch.s32Want) << stCase.pszName << ": " << stSearch.pszName;
        }
        // The flags were set by hand and no channel really runs, so they are taken back before the
        // chains are deleted.
        for (int i = 0; i < 6; ++i)
            objDecoder.m_pVirtualVO[i]->m_bStarted = FALSE;
        objDecoder.DeleteWindowChains();
    }
}

TEST(DecoderPriorities, MidPriorities)
{
    // The middle is rounded down, 30 and 33 giving 31, and must lie strictly between the two: 30
    // and 31 leave no room. Equal or reversed bounds fail too.
    struct {
        SInt64 a, b;
        SInt64 s64Mid; // -1: false
    } astCase[] = {{30, 34, 32}, {30, 33, 31}, {30, 32, 31}, {30, 31, -1}, {31, 30, -1}, {5, 5, -1}, {-4, 0, -2}};
    for (const auto& st : astCase) {
        SInt32 s32Mid = 99;
        Bool bOk = CDecoder::MidPriority(static_cast<SInt32>(st.a), static_cast<SInt32>(st.b), &s32Mid);
        EXPECT_EQ(bOk ? s32Mid : -1, st.s64Mid) << st.a << " " << st.b;
        // Negative bounds would turn into huge numbers in the unsigned variant, so those rows are
        // tried on the signed one alone.
        if (st.a >= 0 && st.b >= 0) {
            UInt32 u32Mid = 99;
            Bool bOkU = CDecoder::MidPriorityU(static_cast<UInt32>(st.a), static_cast<UInt32>(st.b), &u32Mid);
            EXPECT_EQ(bOkU ? static_cast<SInt64>(u32Mid) : -1, st.s64Mid) << st.a << " " << st.b;
        }
    }
    UInt32 u32Mid = 0;
    // Half the distance, 14 / 2 = 7, is added to the lower bound. Adding the bounds first would
    // wrap at 32 bits and give 0x7FFFFFF7.
    EXPECT_TRUE(CDecoder::MidPriorityU(0xFFFFFFF0u, 0xFFFFFFFEu, &u32Mid));
    EXPECT_EQ(u32Mid, 0xFFFFFFF7u);
}

TEST_F(DecoderTest, ResetVirtualVoPriRestoresChannelsAndPriorities)
{
    // Moves the channels to 2 to 7 and the priorities to 60 down to 55, away from the values that
    // the reset has to bring back.
    for (int i = 0; i < 6; ++i) {
        Dec().m_pVirtualVO[i]->m_VoChn = 2 + i;
        Dec().m_pVirtualVO[i]->SetPriority(60 - i);
    }
    Dec().ResetVirtualVoPri();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Dec().m_pVirtualVO[i]->m_VoChn, 30 + i);
        EXPECT_EQ(Dec().m_pVirtualVO[i]->m_u32Priority, 30u + i);
    }
    // Slot 5 is treated differently: its channel stays at the 7 set above, while its priority goes
    // from 55 to 0.
    EXPECT_EQ(Dec().m_pVirtualVO[5]->m_VoChn, 7) << "the base map keeps its channel";
    EXPECT_EQ(Dec().m_pVirtualVO[5]->m_u32Priority, 0u);
}

// Every possible link of the chains is unbound; most of them are not bound,
// which must not stop the process.
TEST_F(DecoderTest, UnbindWindowChainsUnbindsWhatIsBoundAndSurvivesTheRest)
{
    // Two of the six window chains and the main chain are really bound. The call below is for six,
    // so it also meets links that do not exist.
    StartVirtualDevice();
    StartSlot(0);
    StartSlot(1, RECT_S{0, 0, 960, 540});
    Dec().m_objVDEC.m_PicSize = MPP_PIC_1920x1200;
    ASSERT_TRUE(Dec().m_objVDEC.Start(FALSE, FALSE));
    ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
    BindVDEC2VPSS(&Dec().m_objVDEC, &Dec().m_objVPSS);
    Dec().UnbindWindowChains(6);
    // The inputs that were bound: groups 1 and 2 of slots 0 and 1, their channels 30 and 31 on
    // output device 11, and the main group 0. None may have a source any more.
    const MPP_CHN_S astDest[] = {
        {HI_ID_VPSS, 1, 0}, {HI_ID_VPSS, 2, 0}, {HI_ID_VOU, 11, 30}, {HI_ID_VOU, 11, 31}, {HI_ID_VPSS, 0, 0}};
    for (const MPP_CHN_S& stDest : astDest)
        EXPECT_FALSE(CMediaBind::Instance().SourceOf(stDest, nullptr)) << stDest.enModId << " " << stDest.s32ChnId;
    // Rebinding works again: nothing was left half bound.
    BindVDEC2VPSS(Dec().m_pVDEC[0], Dec().m_pVPSS[0]);
    Dec().m_objVPSS.Stop();
    Dec().m_objVDEC.Stop();
}
