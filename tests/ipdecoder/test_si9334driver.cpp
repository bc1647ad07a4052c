// The SI9334 driver's functions against the transmitter model of an IP
// decoder host, with the driver's sleep and tick replaced: the waits of the
// plug handling cost nothing and are counted, and the HDCP hold-off runs on
// a clock the test moves. Sinks are plugged with simctl as a person would.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i2cbus.h"
#include "logcapture.h"
#include "sandboxbustest.h"
#include "si9334.h"
#include "si9334_driver.h"
#include "si9334_hdcp.h"
#include "si9334_regs.h"
#include "si9334_video.h"
#include "si9334model.h"
#include "si9334testutil.h"

namespace {
// The sleep steps the driver asked for, by length; ticks can be stopped.
std::map<UInt32, UInt32> g_mapSteps;
// Step numbers at which CountingSleep stops the driver. The counts there start at 1, so 0 never
// matches and lets the driver run on.
UInt32 g_u32StopAtTick;
UInt32 g_u32StopAtLongStep;
// One entry per tick: the status reads found in the journal up to that tick. The numbers are
// running totals, not reads per tick.
std::vector<size_t> g_vecStatusReadsAtTick;
// The clock TestTick hands to the driver, in milliseconds. It stands still unless a test adds to
// it, so a hold-off ends exactly where the test says.
UInt32 g_u32Now;

// Counts the combined transactions that select register 0x3D and read it back. Plain writes to
// 0x3D, the acknowledgements, have another journal text and are not counted.
size_t StatusReads()
{
    return CI2cBus::Instance(0).Journal().EntriesStartingWith("0x39 W 3d | 0x39 R").size();
}

// Takes the place of the driver's sleep: it returns at once and only counts the step under its
// length. Because it runs inside the driver's own waits, it is also the place from which a test
// can stop the driver in the middle of a wait.
void CountingSleep(UInt32 i_u32Ms)
{
    // The count is raised before the comparisons, so the first step of a length is number 1.
    UInt32 u32Count = ++g_mapSteps[i_u32Ms];
    if (i_u32Ms == SI9334_TICK_MS) {
        g_vecStatusReadsAtTick.push_back(StatusReads());
        if (u32Count == g_u32StopAtTick)
            SI9334_DriverStop();
    }
    // The waits of the plug handling are made of 100 ms steps, so this stop falls inside one of
    // them.
    if (i_u32Ms == 100 && u32Count == g_u32StopAtLongStep)
        SI9334_DriverStop();
}

UInt32 TestTick()
{
    return g_u32Now;
}

class Si9334Driver : public CSandboxBusTest
{
protected:
    // The driver keeps its state in globals that outlive a case, so they are put back here. Tests
    // that loop over cases call only the base class's SetUp for each pass; whatever they need of
    // the globals below they must reset themselves.
    void SetUp() override
    {
        CSandboxBusTest::SetUp();
        g_mapSteps.clear();
        g_u32StopAtTick = 0;
        g_u32StopAtLongStep = 0;
        g_vecStatusReadsAtTick.clear();
        g_u32Now = 100000;
        SI9334_SetSleep(CountingSleep);
        SI9334_SetTickSource(TestTick);
        memset(EDID_Data, 0, sizeof(EDID_Data));
        memset(Temp_Array_EDID, 0, sizeof(Temp_Array_EDID));
        memset(VideoModeDescription, 0, sizeof(VideoModeDescription));
        SI9334_Output_Enable = 0;
        SI9334_Enable = 1;
        HDCP_Started = 0;
        HDCP_LinkProtectionLevel = 0;
        m_vecEvents.clear();
    }
    void TearDown() override
    {
        // CountingSleep and TestTick are taken out before the base class cleans up, in the reverse
        // order of SetUp.
        SI9334_SetSleep(nullptr);
        SI9334_SetTickSource(nullptr);
        CSandboxBusTest::TearDown();
    }
    // Static, since the driver takes a plain function; the fixture comes back through the user
    // pointer given to SI9334_DriverInit. The cases see event 1 for a plug and 0 for an unplug, in
    // the order reported.
    static int Callback(int i_s32Event, void* i_pUser)
    {
        static_cast<Si9334Driver*>(i_pUser)->m_vecEvents.push_back(i_s32Event);
        return 0;
    }
    // Starts the driver and then forgets the bus traffic and sleep steps of the start, such as its
    // 100 steps of 1 ms. Counts checked after this call belong to what the test does next.
    void Init()
    {
        SI9334_DriverInit(Callback, this);
        m_objBus.Journal().Clear();
        g_mapSteps.clear();
    }
    // Writes the EDID to a file and plugs it at port 1. i_strMore is appended to the command as it
    // is, so it must bring its own leading space. A failed assertion leaves only this helper, not
    // the test that called it. The driver notices the plug at its next poll.
    void Plug(const std::vector<UInt8>& i_vecEdid, const std::string& i_strMore = "")
    {
        std::string strFile = EdidFile("sink", i_vecEdid);
        ASSERT_FALSE(strFile.empty());
        ASSERT_EQ(Simctl("hdmi plug 1 " + strFile + i_strMore), 0);
    }
    // Plug, the controller's request for 1080p 60, and its programming.
    void PlugAndProgram(const std::vector<UInt8>& i_vecEdid, UInt8 i_u8Hdcp)
    {
        // The order matters: the poll that handles the plug drops a pending output request, so the
        // request is made after it and carried out by the second poll. HDCP is still held off on
        // return; callers that want it move the clock by 250 ms and poll again.
        Init();
        Plug(i_vecEdid);
        SI9334_PollStatus();
        SI9334_SetOutputMode(nullptr, i_u8Hdcp, 10, 0);
        SI9334_PollStatus();
    }
    // Consecutive chip registers as upper-case hex pairs with a space between them, so that a
    // whole register group compares as one string.
    std::string Tpi(UInt8 i_u8First, UInt32 i_u32Count)
    {
        std::string str;
        // Room for a space, two digits and the terminator.
        char szByte[4];
        for (UInt32 i = 0; i < i_u32Count; ++i) {
            snprintf(szByte, sizeof(szByte), "%s%02X", i ? " " : "", m_objChip.Tpi(UInt8(i_u8First + i)));
            str += szByte;
        }
        return str;
    }

    CSi9334Model& m_objChip = CSi9334Model::Instance();
    std::vector<int> m_vecEvents;
};

TEST_F(Si9334Driver, ChipInitialisationAndTheDeviceIdentifier)
{
    // The start is run for two identifiers: with 0xB4 the driver also sets up HDCP and CEC, with
    // 0xB3 it does neither.
    for (UInt8 u8Id : {0xB4, 0xB3}) {
        SCOPED_TRACE(int(u8Id));
        CSandboxBusTest::SetUp();
        // Cleared by hand for each pass; otherwise the 1 left by the 0xB4 pass would still be
        // there when the 0xB3 pass expects 0.
        HDCP_TxSupports = 0;
        HDCP_AksvValid = 0;
        m_objChip.SetDeviceId(u8Id);
        m_objBus.Journal().Clear();
        SI9334_DriverInit(Callback, this);
        std::vector<std::string> vecTpi = m_objBus.Journal().EntriesStartingWith("0x39 ");
        ASSERT_GE(vecTpi.size(), 8u);
        // These three writes have to be the first traffic at address 0x39, ahead of the identifier
        // read looked for below.
        EXPECT_EQ(std::vector<std::string>(vecTpi.begin(), vecTpi.begin() + 3),
                  (std::vector<std::string>{"0x39 W 7c 14", "0x39 W 82 a5", "0x39 W c7 00"}));
        char szId[40];
        snprintf(szId, sizeof(szId), "0x39 W 1b | 0x39 R 1 = %02x", u8Id);
        auto itId = std::find(vecTpi.begin(), vecTpi.end(), szId);
        ASSERT_NE(itId, vecTpi.end());
        bool bChip = u8Id == 0xB4;
        // The search begins at the identifier read, so the HDCP capability read counts only if it
        // comes after the chip has been identified.
        EXPECT_EQ(std::find(itId, vecTpi.end(), "0x39 W 30 | 0x39 R 1 = 12") != vecTpi.end(), bChip) << "HDCP";
        EXPECT_EQ(m_objBus.Journal().EntriesStartingWith("0x60 W ").empty(), !bChip) << "CEC";
        EXPECT_EQ(HDCP_TxSupports, bChip ? 1 : 0);
        EXPECT_EQ(HDCP_AksvValid, bChip ? 1 : 0);
        EXPECT_EQ(m_objChip.Tpi(0x2A) & 0x10, bChip ? 0x10 : 0x00);
        EXPECT_EQ(g_mapSteps[1], 100u) << "100 ms in TPI mode";
        EXPECT_EQ(TxRxstate, 3u);
        // The start itself selects code 16, 1080p at 60 Hz, and leaves the output request pending
        // for the first poll.
        EXPECT_EQ(VideoModeDescription[VMD_CODE], 16);
        EXPECT_EQ(USRX_OutputChange, 1);

        // Without HDCP and CEC the driver still follows the sink.
        m_vecEvents.clear();
        Plug(TvEdid());
        SI9334_PollStatus();
        EXPECT_EQ(m_vecEvents, std::vector<int>{1});
        ASSERT_EQ(Simctl("hdmi unplug 1"), 0);
        SI9334_PollStatus();
        EXPECT_EQ(m_vecEvents, (std::vector<int>{1, 0}));
        // The next pass again expects exactly 100 steps of 1 ms, so the steps of this one must go.
        g_mapSteps.clear();
    }
}

// Follows one sink through the whole sequence: plug and EDID read, the controller's request,
// timing and InfoFrame, the HDCP start after the hold-off, and the end of the AV mute once the
// link is protected. Each stage builds on the registers and globals the one before it left.
TEST_F(Si9334Driver, AnHdmiSinkIsReadProgrammedAndProtectedAfterTheHoldOff)
{
    Init();
    std::vector<UInt8> vecEdid = TvEdid();
    Plug(vecEdid);
    SI9334_PollStatus();
    EXPECT_EQ(m_vecEvents, std::vector<int>{1});
    std::vector<UInt8> vecExpected = vecEdid;
    // Both 128-byte blocks are compared, the base block and its extension.
    EXPECT_EQ(std::vector<UInt8>(SI9334_GetEdidBuffer(), SI9334_GetEdidBuffer() + 256), vecExpected);
    EXPECT_EQ(CSI9334(nullptr, nullptr).GetPreferredTiming(), VO_OUTPUT_1080P60);
    EXPECT_EQ(EDID_Data[EDID_DATA_HDMI_SINK], 1);
    EXPECT_EQ(EDID_Data[EDID_DATA_HDCP_OK], 1);
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x07, 0x01) << "HDMI, DDC given back";
    EXPECT_EQ(ReleaseDDCf, 1);
    EXPECT_EQ(g_mapSteps[100], 20u) << "1 s before the request and 1 s after the grant";
    EXPECT_EQ(m_objChip.Internal(1, 0x0A) & 0x08, 0x08);
    EXPECT_EQ(USRX_OutputChange, 0) << "the plug took the start's request away";
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x10, 0x10) << "no output before the controller's request";

    SI9334_SetOutputMode(nullptr, 1, 10, 0);
    SI9334_PollStatus();
    // Four 16-bit values, low byte first: 0x39F3 = 14835, a pixel clock of 148.35 MHz in 10 kHz
    // units; 0x1770 = 6000, a rate of 60.00 Hz; 0x0898 = 2200 pixels a line; 0x0465 = 1125 lines a
    // frame.
    EXPECT_EQ(Tpi(0x00, 8), "F3 39 70 17 98 08 65 04");
    // The first byte is the checksum: the InfoFrame header 82 02 0D and these five bytes add up to
    // 0x100, so the low byte of the sum is 0. The last byte, 0x10, is VIC 16.
    EXPECT_EQ(Tpi(0x0C, 5), "27 10 28 00 10") << "AVI InfoFrame";
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x50, 0x40) << "TMDS on, bit 6 set";
    EXPECT_EQ(TmdsOutputOn, 1);
    EXPECT_EQ(m_objChip.Tpi(0x3C), 0xF3);
    EXPECT_EQ(m_objChip.Tpi(0x2A), 0x10) << "no HDCP in the first 250 ms";
    // Tests both sides of the limit: 249 ms after the programming HDCP is still off, and one more
    // millisecond, 250 in all, starts it.
    g_u32Now += 249;
    SI9334_PollStatus();
    EXPECT_EQ(m_objChip.Tpi(0x2A), 0x10);
    g_u32Now += 1;
    SI9334_PollStatus();
    EXPECT_EQ(m_objChip.Tpi(0x2A), 0x01);
    EXPECT_EQ(HDCP_Started, 1);
    // The chip reports the protected link; the driver takes the AV mute off.
    m_objChip.SetTpi(0x1A, m_objChip.Tpi(0x1A) | 0x08);
    SI9334_PollStatus();
    EXPECT_EQ(HDCP_LinkProtectionLevel, 0x40);
    EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x08, 0x00);
    EXPECT_EQ(m_objChip.Tpi(0x3D) & 0x80, 0x00) << "link event acknowledged";
    EXPECT_EQ(m_vecEvents, std::vector<int>{1});
}

TEST_F(Si9334Driver, OutputEnableBranches)
{
    // Each row gives the sink, the chip and the controller's wish, and what the output enable
    // makes of them. The two non-zero interrupt masks differ by 0xA0, the link (0x80) and security
    // (0x20) events; they are enabled only for an HDMI sink with HDCP available, whether or not it
    // is wished. An invalid key selection vector keeps TMDS off altogether.
    const struct {
        const char* pszName;
        const char* pszSimctl; // before the start
        bool bHdmi;
        UInt8 u8Wish;
        bool bTmds;
        UInt8 u8Interrupts;
        UInt8 u8Hdcp; // 0x2A once the hold-off is over
    } aCases[] = {
        {"HDMI, HDCP wished", nullptr, true, 1, true, 0xF3, 0x01},
        {"HDMI, no wish", nullptr, true, 0, true, 0xF3, 0x10},
        {"no HDCP in the chip", "si9334 hdcp cap off", true, 1, true, 0x53, 0x00},
        {"invalid key selection vector", "si9334 hdcp ksv invalid", true, 1, false, 0x00, 0x00},
        {"DVI sink", nullptr, false, 1, true, 0x53, 0x10},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CSandboxBusTest::SetUp();
        if (c.pszSimctl) {
            ASSERT_EQ(Simctl(c.pszSimctl), 0);
        }
        // Slots the output enable must leave alone for a DVI sink.
        SI9334_RegWrite(0xBF, 0xC2);
        // 0xBF selects a slot and 0xC0 is its first byte: 0xC2 leads to Slot(2), 0xC6 to Slot(6).
        // The markers 0x5A and 0xA5 must survive for the DVI sink, while an HDMI sink gets 0x84,
        // the type byte of the audio InfoFrame, in slot 2.
        SI9334_RegWrite(0xC0, 0x5A);
        SI9334_RegWrite(0xBF, 0xC6);
        SI9334_RegWrite(0xC0, 0xA5);
        PlugAndProgram(TvEdid(c.bHdmi), c.u8Wish);
        // Ends the hold-off, so the 0x2A value checked below is final and not just HDCP still
        // waiting.
        g_u32Now += 250;
        SI9334_PollStatus();
        EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x01, c.bHdmi ? 0x01 : 0x00);
        // Bit 4 switches TMDS off and bit 6 is set along with the enable, so the pair reads 0x40
        // for on and 0x10 for off.
        EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x50, c.bTmds ? 0x40 : 0x10);
        EXPECT_EQ(TmdsOutputOn, c.bTmds ? 1 : 0);
        EXPECT_EQ(m_objChip.Tpi(0x3C), c.u8Interrupts);
        EXPECT_EQ(m_objChip.Tpi(0x2A), c.u8Hdcp);
        EXPECT_EQ(m_objChip.Tpi(0x26) & 0x10, c.bHdmi ? 0x00 : 0x10) << "audio mute";
        EXPECT_EQ(m_objChip.Slot(2)[0], c.bHdmi ? 0x84 : 0x5A);
        EXPECT_EQ(m_objChip.Slot(6)[0], c.bHdmi ? 0x00 : 0xA5);
        EXPECT_EQ(Tpi(0x0C, 2), c.bHdmi ? "27 10" : "00 00") << "AVI InfoFrame";
        EXPECT_EQ(Tpi(0x00, 2), "F3 39") << "the timing in any case";
    }
}

TEST_F(Si9334Driver, UnplugTellsTheControllerAndTurnsHdcpAndTmdsOff)
{
    PlugAndProgram(TvEdid(), 1);
    // HDCP has to be running before the unplug; otherwise there would be no switching off to
    // observe.
    g_u32Now += 250;
    SI9334_PollStatus();
    ASSERT_EQ(HDCP_Started, 1);
    // Cleared just before the unplug, so the exact write list below holds only what the unplug
    // caused.
    m_objBus.Journal().Clear();
    ASSERT_EQ(Simctl("hdmi unplug 1"), 0);
    SI9334_PollStatus();
    EXPECT_EQ(m_vecEvents, (std::vector<int>{1, 0}));
    // HDCP off, TMDS off (bits 4 and 3 set; 2, 5, 7 clear), then DVI.
    EXPECT_EQ(TpiWrites({"1a", "2a"}), (std::vector<std::string>{"2a 00", "1a 59", "1a 58"}));
    EXPECT_EQ(TmdsOutputOn, 0);
    EXPECT_EQ(edidDataValid, 0);
    EXPECT_EQ(hdmiCableConnected, 0);
    EXPECT_EQ(dsRxPoweredUp, 0);
    // Unplugged, the output request waits for the next sink.
    SI9334_SetOutputMode(nullptr, 1, 10, 0);
    // The request is pending but there is no sink, so the poll must write neither the timing, nor
    // the output control, nor the interrupt mask.
    m_objBus.Journal().Clear();
    SI9334_PollStatus();
    EXPECT_TRUE(TpiWrites({"00", "1a", "3c"}).empty());
}

TEST_F(Si9334Driver, ABouncingPlugIsAcknowledgedUntilItStaysAndHandledOnce)
{
    Init();
    Plug(TvEdid(), " --bounce 3");
    SI9334_PollStatus();
    EXPECT_EQ(TpiWrites({"3d"}).size() >= 4, true);
    std::vector<std::string> vecAcks = TpiWrites({"3d"});
    // Three bounces and the plug that stays make four events, each acknowledged by its own write.
    // The controller still hears of one plug only.
    EXPECT_EQ(std::count(vecAcks.begin(), vecAcks.end(), "3d 01"), 4);
    EXPECT_EQ(m_vecEvents, std::vector<int>{1});
    // Four acknowledgements with ten steps of 1 ms each.
    EXPECT_EQ(g_mapSteps[1], 40u) << "10 ms after each acknowledgement";
    EXPECT_EQ(m_objChip.Tpi(0x3D) & 0x01, 0x00);
}

TEST_F(Si9334Driver, DdcGrantPolicies)
{
    const struct {
        const char* pszPolicy;
        std::vector<int> vecEvents;
        // A granted request costs 20 steps, 1 s before and 1 s after. Each try without a grant
        // adds two steps, so a grant after 10 tries gives 20 + 20 = 40. Without any grant one
        // handling takes 10 + 100 + 15 = 125 steps, and the first with its three nested ones 500.
        UInt32 u32LongSteps; // 100 ms
        UInt8 u8Hdmi;
        UInt8 u8HdcpOk;
        bool bEdidRead;
    } aCases[] = {
        {"now", {1}, 20, 0, 0, true},
        {"after 10", {1}, 20 + 10 * 2, 0, 0, true},
        // Never granted: three nested plug handlings (each 1 s, 50 tries of
        // 200 ms and 1.5 s), then HDMI without HDCP.
        {"never", {1, 1, 1, 1}, 4 * (10 + 50 * 2 + 15), 1, 0, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszPolicy);
        CSandboxBusTest::SetUp();
        // A filler the EDID does not have at byte 8, so that byte tells afterwards whether the
        // buffer was written.
        memset(Temp_Array_EDID, 0x33, sizeof(Temp_Array_EDID));
        m_vecEvents.clear();
        ASSERT_EQ(Simctl(std::string("si9334 ddc ") + c.pszPolicy), 0);
        Init();
        // A DVI monitor, so that the HDMI verdict shows which way it went.
        Plug(TvEdid(false));
        SI9334_PollStatus();
        EXPECT_EQ(m_vecEvents, c.vecEvents);
        EXPECT_EQ(g_mapSteps[100], c.u32LongSteps);
        EXPECT_EQ(EDID_Data[EDID_DATA_HDMI_SINK], c.u8Hdmi);
        EXPECT_EQ(EDID_Data[EDID_DATA_HDCP_OK], c.u8HdcpOk);
        EXPECT_EQ(Temp_Array_EDID[0x08], c.bEdidRead ? TvEdid(false)[0x08] : 0x33) << "buffer kept when not granted";
        // Bits 1 and 2 carry the DDC grant and request; both must be released however the attempt
        // ended, also after the fallback.
        EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x06, 0x00) << "no request left";
        EXPECT_EQ(m_objChip.Tpi(0x40) & 0x01, 0x00) << "pulse ended";
        EXPECT_EQ(edidDataValid, 1);
    }
}

TEST_F(Si9334Driver, WaitsEndOnceTheDriverIsStopped)
{
    ASSERT_EQ(Simctl("si9334 ddc never"), 0);
    Init();
    Plug(TvEdid());
    // The first 10 steps are the wait of 1 s before the request. Each try then takes two steps: 11
    // and 12, 13 and 14, so step 15 falls into the third try.
    g_u32StopAtLongStep = 15; // inside the DDC request's tries
    SI9334_PollStatus();
    EXPECT_EQ(g_mapSteps[100], 15u) << "no step after the stop";
    EXPECT_EQ(m_vecEvents, std::vector<int>{1}) << "no nested plug handling while stopping";
    size_t u32Requests = 0;
    // A journal entry here reads like "1a 04": the text from position 3 on is the value in hex,
    // and bit 2 of it is the DDC request.
    for (const std::string& strWrite : TpiWrites({"1a"}))
        u32Requests += (std::stoul(strWrite.substr(3), nullptr, 16) & 0x04) ? 1 : 0;
    // The request, three tries (the stop came in the third one's wait) and the last write.
    EXPECT_EQ(u32Requests, 5u);
}

TEST_F(Si9334Driver, PollCadenceAndTheStartsOutputRequest)
{
    for (bool bSink : {false, true}) {
        SCOPED_TRACE(bSink ? "a sink plugged before the start" : "no sink");
        CSandboxBusTest::SetUp();
        // Init clears the step counts but not this list, so each pass has to empty it.
        g_vecStatusReadsAtTick.clear();
        memset(EDID_Data, 0, sizeof(EDID_Data));
        // The previous pass ended its loop with SI9334_DriverStop, so the driver is enabled again
        // before the next start.
        SI9334_Enable = 1;
        if (bSink)
            Plug(TvEdid());
        Init();
        // One tick past the third poll, so the list also shows that tick 34 adds no read.
        g_u32StopAtTick = 34;
        SI9334_DriverLoop();
        EXPECT_EQ(g_mapSteps[SI9334_TICK_MS], 34u);
        // A poll reads the status once, a plug handling twice (the
        // acknowledgement); polls come in ticks 11, 22 and 33.
        std::vector<size_t> vecReads = g_vecStatusReadsAtTick;
        size_t u32First = bSink ? 2 : 1;
        std::vector<size_t> vecExpected;
        // The poll of a tick comes before its sleep, so the total recorded at tick 11 already
        // includes it. With a sink the list is ten times 0, eleven times 2, eleven times 3 and
        // twice 4; without one it is 0, 1, 2 and 3 in the same groups.
        for (UInt32 u32Tick = 1; u32Tick <= 34; ++u32Tick)
            vecExpected.push_back(u32Tick < 11   ? 0
                                  : u32Tick < 22 ? u32First
                                  : u32Tick < 33 ? u32First + 1
                                                 : u32First + 2);
        EXPECT_EQ(vecReads, vecExpected);
        // Without a sink the first poll programs 1080p 60 RGB; a plug in
        // that poll took the request away.
        EXPECT_EQ(Tpi(0x00, 8), bSink ? "00 00 00 00 00 00 00 00" : "F3 39 70 17 98 08 65 04");
        EXPECT_EQ(m_objChip.Tpi(0x0A), bSink ? 0x00 : 0x10);
        EXPECT_EQ(m_objChip.Tpi(0x1A) & 0x10, bSink ? 0x10 : 0x00);
        EXPECT_EQ(m_vecEvents.size(), bSink ? 1u : 0u);
        m_vecEvents.clear();
    }
}

// The HDCP supervision of the poll's link and security events, HDCP being
// on with the given protection level last seen and TMDS on to an HDMI sink.
TEST_F(Si9334Driver, HdcpServiceOverLinkAndSecurityEvents)
{
    const struct {
        const char* pszEvent;
        UInt8 u8Level;
        // Values of 0x1A: 0x49 is TMDS on with AV mute, 0x41 the same without mute, 0x59 TMDS off
        // with mute. So "1a 59, 2a 00, 1a 49" turns the output off, stops HDCP and turns the
        // output on again, muted, while "2a 00, 2a 01" restarts HDCP with the output left alone.
        std::vector<std::string> vecWrites; // 0x1A and 0x2A
        UInt8 u8LevelAfter;
        UInt8 u8Acknowledged;
    } aCases[] = {
        {"link 0x40", 0xC0, {"1a 41"}, 0x40, 0x80},
        {"link 0xC0", 0x40, {}, 0xC0, 0x80},
        {"link 0x40", 0x40, {}, 0x40, 0x80},
        {"link 0x00", 0x40, {"1a 59", "2a 00", "1a 49"}, 0x00, 0x80},
        {"link 0x80", 0x40, {"1a 59", "2a 00", "1a 49"}, 0x00, 0x80},
        {"security 0x20", 0x40, {"2a 00", "2a 01"}, 0x00, 0x20},
        {"security 0x30", 0x40, {"2a 01"}, 0x40, 0x20},
        {"security 0x10", 0x40, {"1a 59", "2a 00", "1a 49"}, 0x00, 0x20},
        {"security 0x00", 0x40, {}, 0x40, 0x20},
    };
    Init();
    Plug(TvEdid());
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::Message() << c.pszEvent << " after level " << int(c.u8Level));
        ASSERT_EQ(Simctl("si9334 link 0x00"), 0);
        ASSERT_EQ(Simctl("si9334 security 0x00"), 0);
        SI9334_RegRead(0x3D); // an HDCP start of the case before reports itself
        // Writing a 1 to a bit of 0x3D clears that event, so 0xFF clears whatever is pending
        // before the case raises its own.
        SI9334_RegWrite(0x3D, 0xFF);
        m_objChip.SetTpi(0x1A, 0x49); // TMDS on, HDMI, AV mute
        HDCP_Started = 1;
        HDCP_LinkProtectionLevel = c.u8Level;
        ASSERT_EQ(Simctl(std::string("si9334 ") + c.pszEvent), 0);
        // Cleared after the case is set up and right before the service, so the lists below hold
        // the service's writes alone.
        m_objBus.Journal().Clear();
        // The service works on the status its caller has read, as the poll hands it over.
        SI9334_HdcpService(SI9334_RegRead(0x3D));
        EXPECT_EQ(TpiWrites({"1a", "2a"}), c.vecWrites);
        EXPECT_EQ(HDCP_LinkProtectionLevel, c.u8LevelAfter);
        EXPECT_EQ(m_objChip.Tpi(0x3D) & 0xA0, 0x00);
        EXPECT_EQ(TpiWrites({"3d"}), std::vector<std::string>{c.u8Acknowledged == 0x80 ? "3d 80" : "3d 20"});
    }
    // Not started and no level: the start condition starts it, once.
    HDCP_Started = 0;
    HDCP_LinkProtectionLevel = 0;
    m_objChip.SetTpi(0x1A, 0x41);
    SI9334_RegWrite(0x3D, 0xFF);
    m_objBus.Journal().Clear();
    // The status is 0, so no event asks for anything: the first call starts HDCP from the state
    // alone, and the second finds it started and writes nothing.
    SI9334_HdcpService(0);
    SI9334_HdcpService(0);
    EXPECT_EQ(TpiWrites({"2a"}), std::vector<std::string>{"2a 01"});
}

// The HDMI data-block search over the CEA block as the EDID buffer holds it.
TEST_F(Si9334Driver, HdmiDataBlockSearch)
{
    // A data block header has its tag in the upper three bits and the length in the lower five:
    // 0x65 is tag 3, vendor specific, with 5 bytes, the first three being the identifier. A match
    // on the tag alone would take this block for HDMI.
    const std::vector<UInt8> vecOther = {0x65, 0x1B, 0x00, 0x00, 0x10, 0x00}; // another IEEE id
    // Tag 2, video, with two bytes: 0x90 is VIC 16 with the native flag, 0x04 is VIC 4.
    const std::vector<UInt8> vecVideo = {0x42, 0x90, 0x04};
    const struct {
        const char* pszName;
        std::vector<std::vector<UInt8>> vecBlocks;
        // Data blocks run from offset 4 up to this offset, d. With d = 7 the three bytes of the
        // video block fill 4 to 6, and the HDMI block starting at 7 no longer counts.
        int s32Detailed; // byte 2 of the CEA block; -1: after the blocks
        UInt8 u8Count;   // byte 126
        UInt8 u8Hdmi;
    } aCases[] = {
        {"HDMI block after the video block", {vecVideo, HdmiVsdb()}, -1, 1, 1},
        {"another vendor block first", {vecOther, HdmiVsdb()}, -1, 1, 1},
        {"another vendor block only", {vecVideo, vecOther}, -1, 1, 0},
        {"no CEA block found", {HdmiVsdb()}, -1, 0, 0},
        {"no data blocks (d = 4)", {HdmiVsdb()}, 4, 1, 0},
        {"HDMI block past d", {vecVideo, HdmiVsdb()}, 7, 1, 0},
        {"zero-length blocks before it", {{0x60}, {0x60}, HdmiVsdb()}, -1, 1, 1},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<UInt8> vecEdid = CEdidBuilder().Cea(3, 0, c.vecBlocks).Bytes();
        if (c.s32Detailed >= 0)
            vecEdid[130] = UInt8(c.s32Detailed);
        vecEdid[126] = c.u8Count;
        memcpy(Temp_Array_EDID, vecEdid.data(), 256);
        EXPECT_EQ(SI9334_FindHdmiVsdb(), c.u8Hdmi);
    }
    // d = 255: vendor blocks of 31 bytes (another identifier) to the end
    // of the buffer; nothing past byte 255 is read (AddressSanitizer).
    std::vector<UInt8> vecEnd(256, 0x7F);
    // One extension, CEA tag 2, and d beyond the 128-byte block, so the search has to stop at the
    // block's end by itself. The filler 0x7F reads as tag 3 with 31 bytes: headers at 4, 36, 68
    // and 100, the last of which would reach past the end.
    vecEnd[126] = 1;
    vecEnd[128] = 2;
    vecEnd[130] = 255;
    memcpy(Temp_Array_EDID, vecEnd.data(), 256);
    EXPECT_EQ(SI9334_FindHdmiVsdb(), 0);
    // The HDMI block as the block's last four bytes is found; one byte
    // later its identifier would pass the end and the search stops.
    for (UInt32 u32Header : {124u, 125u}) {
        SCOPED_TRACE(u32Header);
        std::vector<UInt8> vecLast(256, 0x00);
        vecLast[126] = 1;
        vecLast[128] = 2;
        vecLast[130] = 255;
        // Reserved-tag blocks of 31 bytes at 4, 36, 68, then one to the header.
        for (UInt32 u32Offset : {4u, 36u, 68u})
            vecLast[128 + u32Offset] = 0x1F;
        // Stretches the block at 100 to end right before the header: length 23 for 124 and 24 for
        // 125.
        vecLast[128 + 100] = UInt8(u32Header - 100 - 1);
        // Tag 3 with 3 bytes, just the identifier. From 124 it fills 125 to 127; from 125 its
        // third byte would be at 128.
        vecLast[128 + u32Header] = 0x63;
        // The second condition keeps the writes inside the vector; for 125 only two identifier
        // bytes fit.
        for (UInt32 i = 0; i < 3 && u32Header + 1 + i < 128; ++i)
            vecLast[128 + u32Header + 1 + i] = HdmiVsdb()[1 + i];
        memcpy(Temp_Array_EDID, vecLast.data(), 256);
        EXPECT_EQ(SI9334_FindHdmiVsdb(), u32Header == 124 ? 1 : 0);
    }
}

TEST_F(Si9334Driver, EdidBlocksAsTheSinkAnnouncesThem)
{
    Init();
    const struct {
        const char* pszName;
        UInt8 u8Extensions;
        UInt8 u8Tag;
        // Up to eight extensions are read and the result is 0; the count byte then becomes 1 for a
        // CEA extension and 0 for a block map. Nine are refused with 5 before any extension is
        // read, and the count stays as the sink gave it.
        UInt8 u8Result;
        UInt8 u8Count;      // byte 126 after
        size_t u32ExtReads; // reads of the extension block
    } aCases[] = {
        {"no extension", 0, 2, 0, 0, 0},         {"a CEA extension", 1, 2, 0, 1, 1},
        {"a block map first", 1, 0xF0, 0, 0, 1}, {"three extensions", 3, 2, 0, 1, 3},
        {"eight extensions", 8, 2, 0, 1, 8},     {"nine extensions", 9, 2, 5, 9, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<UInt8> vecEdid = TvEdid();
        vecEdid[126] = c.u8Extensions;
        vecEdid[128] = c.u8Tag;
        vecEdid[0] = 0x12; // a broken header, forced right by the read
        Plug(vecEdid);
        // Sets the DDC request and grant bits directly, since the EDID read is called here without
        // the plug handling that would obtain them.
        m_objChip.SetTpi(0x1A, 0x06);
        m_objBus.Journal().Clear();
        EXPECT_EQ(SI9334_ReadEdidBlocks(), c.u8Result);
        EXPECT_EQ(Temp_Array_EDID[126], c.u8Count);
        EXPECT_EQ(m_objBus.Journal().EntriesStartingWith("0x50 W 80 |").size(), c.u32ExtReads);
        if (c.u8Result == 0) {
            EXPECT_EQ(Temp_Array_EDID[0], 0x00);
            // Covers bytes 1 to 125. Byte 0 was forced right, and the count and checksum at the
            // end are left out.
            EXPECT_EQ(memcmp(Temp_Array_EDID + 1, vecEdid.data() + 1, 125), 0);
        }
        if (c.u32ExtReads > 0) {
            EXPECT_EQ(memcmp(Temp_Array_EDID + 128, vecEdid.data() + 128, 128), 0);
        }
    }
    // Three attempts that all find too many extensions: HDMI without HDCP;
    // block 0 as read, 0xFF behind it, no header forced.
    std::vector<UInt8> vecBad = TvEdid();
    vecBad[126] = 9;
    vecBad[0] = 0x12;
    Plug(vecBad);
    m_objChip.SetTpi(0x1A, 0x06);
    m_objBus.Journal().Clear();
    // Returns 0 although all three attempts end in result 5: after the last one the fallback
    // verdict below stands in for the sink's own data.
    EXPECT_EQ(SI9334_ReadEdid(), 0);
    EXPECT_EQ(m_objBus.Journal().EntriesStartingWith("0x50 W 00 |").size(), 3u);
    EXPECT_EQ(EDID_Data[EDID_DATA_HDMI_SINK], 1);
    EXPECT_EQ(EDID_Data[EDID_DATA_HDCP_OK], 0);
    EXPECT_EQ(memcmp(Temp_Array_EDID, vecBad.data(), 128), 0);
    EXPECT_EQ(std::vector<UInt8>(Temp_Array_EDID + 128, Temp_Array_EDID + 256), std::vector<UInt8>(128, 0xFF));
}

TEST_F(Si9334Driver, PreferredTimingCandidates)
{
    const std::vector<UInt8> vecNative1080 = {0x42, 0x90, 0x04};
    // The sources in their order of preference: native CEA mode, detailed, standard, then
    // established timings. The first EDID also carries a detailed 1280x720, and the CEA mode wins.
    // Standard timing 0x81, 0x80 means (129 + 31) x 8 = 1280 wide, 5:4, at 60 Hz.
    const struct {
        const char* pszName;
        std::vector<UInt8> vecEdid;
        VO_INTF_SYNC_E eSync;
        const char* pszLog;
    } aCases[] = {
        {"native CEA 1080p", CEdidBuilder().Detailed(0, 7425, 1280, 370, 720, 30).Cea(3, 0, {vecNative1080}).Bytes(),
         VO_OUTPUT_1080P60, nullptr},
        {"detailed 1280x720", CEdidBuilder().Detailed(0, 7425, 1280, 370, 720, 30).Bytes(), VO_OUTPUT_720P60,
         "got the preferred timing <0x6>(enum) from detailed timings."},
        {"interlaced detailed skipped",
         CEdidBuilder().Detailed(0, 7425, 1920, 280, 540, 22, 0x9E).Detailed(1, 7425, 1280, 370, 720, 30).Bytes(),
         VO_OUTPUT_720P60, "got 1280 x 720 in detailed timings"},
        {"standard 1280x1024 at 60", CEdidBuilder().Standard(0, 0x81, 0x80).Bytes(), VO_OUTPUT_1280x1024_60,
         "got the preferred timing <0xF>(enum) from standard timings."},
        {"established 800x600 at 60", CEdidBuilder().Set(35, 0x01).Bytes(), VO_OUTPUT_800x600_60,
         "got the preferred timing <0xD>(enum) from established timings."},
        {"nothing at 60 Hz", CEdidBuilder().Set(35, 0x80).Bytes(), VO_OUTPUT_BUTT, "decode the edid OK."},
    };
    CSI9334 objChip(nullptr, nullptr);
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Some of these EDIDs may be one block long; without the clearing, the extension of the
        // case before would stay behind it.
        memset(Temp_Array_EDID, 0, sizeof(Temp_Array_EDID));
        memcpy(Temp_Array_EDID, c.vecEdid.data(), c.vecEdid.size());
        CLogCapture objLog;
        EXPECT_EQ(objChip.GetPreferredTiming(), c.eSync);
        EXPECT_EQ(objLog.Count(700, "parse the si9334 edid."), 1u);
        if (c.pszLog) {
            EXPECT_EQ(objLog.Count(700, c.pszLog), 1u);
        }
        // Byte 54 is the low byte of the first detailed timing's clock, 0x01 for 7425. The
        // detailed timings are logged only if there is one and no native CEA mode was chosen
        // first.
        EXPECT_EQ(objLog.Count("in detailed timings") > 0, c.eSync != VO_OUTPUT_1080P60 && c.vecEdid[54] != 0);
    }
    // An EDID that does not parse: 24 and block 0 on standard output.
    std::vector<UInt8> vecBad = CEdidBuilder().Bytes();
    // Inverting the checksum byte is sure to change the block's sum, so the parser rejects it.
    vecBad[127] ^= 0xFF;
    memcpy(Temp_Array_EDID, vecBad.data(), 128);
    CLogCapture objLog;
    testing::internal::CaptureStdout();
    EXPECT_EQ(objChip.GetPreferredTiming(), VO_OUTPUT_BUTT);
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(objLog.Count(700, "decode the edid failed."), 1u);
    std::string strExpected;
    char szItem[40];
    // Eight lines of 16 bytes with the offset in hex, so the second line starts at 00000010H; a
    // bar follows every fourth byte.
    for (UInt32 u32Line = 0; u32Line < 8; ++u32Line) {
        snprintf(szItem, sizeof(szItem), " sink SI9334 EDID [%08XH]: ", u32Line * 16);
        strExpected += szItem;
        for (UInt32 i = 0; i < 16; ++i) {
            snprintf(szItem, sizeof(szItem), " %02x%s", vecBad[u32Line * 16 + i], i % 4 == 3 ? " |" : "");
            strExpected += szItem;
        }
        strExpected += "\n";
    }
    EXPECT_EQ(strOut, strExpected);
}
} // namespace
