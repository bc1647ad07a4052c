// The IP decoder program's routines in an IP decoder host:
// - the DIP value of "output_dip_value" and the output type of a DIP value;
// - the audio chips' register rows on the bus, with a refused row and a
//   missing bus;
// and its local event callback against the program's own controller
// (g_objDecoder), whose thread does not run here: every event text of the
// vocabulary and the event bits it leaves, with the re-read settings
// compared against their "last" copies, and the forced formats written to
// the status file while the event thread reloads them; then, with a
// controller running, the status listing while it restarts and ends, the
// pipelines walked by the event thread while they are rebuilt, and last the
// shut-down's stop of the event callback.
#include <atomic>
#include <cerrno>
#include <thread>

#include <unistd.h>

#include "boardfile.h"
#include "controllertestutil.h"
#include "i2cbus.h"
#include "i2cwritelog.h"
#include "ipdecoderapp.h"

using ipdecoder::CDecoder;
using ipdecoder::g_objDecoder;

namespace {

using ipdecoder::EventCallback;

TEST(IpDecoderOutput, DipValueFromTheSettingAndOutputTypeFromTheValue)
{
    const struct {
        const char* pszText;
        UInt32 u32Dip;
    } TEXTS[] = {{"HDMI", 0}, {"dvi-d", 4}, {"vga", 2}, {"YPBPR", 6}, {"Cvbs", 1}, {"000", 0},
                 {"010", 2},  {"001", 4},   {"011", 6}, {"100", 1},   {"111", 7},  {"0101", 2},
                 {"012", 0},  {"1x0", 0},   {"1", 0},   {"10", 0},    {"", 0},     {"DVI", 0}};
    for (const auto& c : TEXTS) {
        snprintf(g_szDipSwitchValue, sizeof g_szDipSwitchValue, "%s", c.pszText);
        EXPECT_EQ(ipdecoder::GetDipSwValue(), c.u32Dip) << "'" << c.pszText << "'";
    }
    const struct {
        UInt32 u32Dip;
        SInt32 s32Type;
        const char* pszText;
    } TYPES[] = {{0, CDecoder::OUTPUT_HDMI, "HDMI"},     {1, CDecoder::OUTPUT_CVBS, "CVBS"},
                 {2, CDecoder::OUTPUT_VGA, "VGA"},       {3, CDecoder::OUTPUT_CVBS, "CVBS"},
                 {4, CDecoder::OUTPUT_DVI, "DVI-D"},     {5, CDecoder::OUTPUT_CVBS, "CVBS"},
                 {6, CDecoder::OUTPUT_YPBPR, "YPbPr"},   {7, CDecoder::OUTPUT_CVBS, "CVBS"},
                 {0xE, CDecoder::OUTPUT_YPBPR, "YPbPr"}, {0x8, CDecoder::OUTPUT_HDMI, "HDMI"}};
    for (const auto& c : TYPES) {
        const char* pszText = nullptr;
        EXPECT_EQ(ipdecoder::OutputTypeOfDip(c.u32Dip, &pszText), c.s32Type) << c.u32Dip;
        EXPECT_STREQ(pszText, c.pszText) << c.u32Dip;
    }
}

// This process's writes to one 7-bit address of bus 0 since the last
// clear, as "register value" pairs, and how each ended.
std::string BusWrites(UInt8 i_u8Addr)
{
    std::string s;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
        if (e.s32Pid != getpid() || e.u8Addr != i_u8Addr)
            continue;
        char szRow[32];
        snprintf(szRow, sizeof szRow, "%02x %02x%s ", e.vecData.size() > 0 ? e.vecData[0] : 0xFFu,
                 e.vecData.size() > 1 ? e.vecData[1] : 0xFFu, e.eStatus == CI2cWriteLog::WRITE_ACKED ? "" : "!");
        s += szRow;
    }
    return s;
}

TEST(IpDecoderAudioChips, RowsInTableOrderAndARefusedRowDoesNotStopTheRest)
{
    CLogCapture objLog;
    CI2cBus& objBus = CI2cBus::Instance(0);
    CI2cWriteLog::Clear(CBoardFile::Instance());
    EXPECT_TRUE(ipdecoder::Init22393());
    EXPECT_EQ(BusWrites(0x69), "08 02 0e 02 0f 54 10 55 11 00 12 1d 13 40 ");
    EXPECT_TRUE(ipdecoder::InitCS4272());
    EXPECT_TRUE(ipdecoder::SetLineOutMute(TRUE));
    EXPECT_TRUE(ipdecoder::SetLineOutMute(FALSE));
    EXPECT_EQ(BusWrites(0x11), "00 00 01 01 02 80 03 29 04 00 05 00 06 10 07 02 08 00 04 80 05 80 04 00 05 00 ");
    EXPECT_EQ(objLog.Count(300, "write i2c failed"), 0u);

    // The fourth row refused: logged, the rest still written, false.
    CI2cWriteLog::Clear(CBoardFile::Instance());
    objBus.Faults().FailNth("RDWR", EREMOTEIO, 4, "0x11");
    EXPECT_FALSE(ipdecoder::InitCS4272());
    objBus.Faults().Clear();
    EXPECT_EQ(BusWrites(0x11), "00 00 01 01 02 80 03 29! 04 00 05 00 06 10 07 02 08 00 ");
    EXPECT_EQ(objLog.Count(300, "write i2c failed, error <" + std::string(strerror(EREMOTEIO)) + ">!"), 1u);

    // No bus: nothing written, the reason on the console.
    ASSERT_EQ(rename("/dev/i2c-0", "/dev/i2c-0.away"), 0);
    CI2cWriteLog::Clear(CBoardFile::Instance());
    testing::internal::CaptureStderr();
    const Bool bMuted = ipdecoder::SetLineOutMute(TRUE);
    const std::string strErr = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rename("/dev/i2c-0.away", "/dev/i2c-0"), 0);
    EXPECT_FALSE(bMuted);
    EXPECT_EQ(BusWrites(0x11), "");
    EXPECT_EQ(strErr, "open /dev/i2c-0 failed:<No such file or directory>.\n");
}

class IpDecoderEvents : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        SetParam(g_szHDMIForceOutputFmt, "AUTO");
        SetParam(g_szVGAForceOutputFmt, "AUTO");
        SetParam(g_szDVIForceOutputFmt, "AUTO");
        SetParam(g_szForceOutputCS[0], "auto");
        SetParam(g_szLineOut1Mute, "n");
        ipdecoder::RecordForcedFormats();
        (void)g_objDecoder.FetchEvents();
    }
};

TEST_F(IpDecoderEvents, EachTextLeavesItsBitsAndTheLastCopiesFollowTheFile)
{
    struct Case {
        const char* pszKey; // a setting written into the file first, or null
        const char* pszValue;
        const char* pszText;
        UInt32 u32Bits;
    };
    const Case CASES[] = {
        {nullptr, nullptr, "e_reconnect", CDecoder::EVENT_RECONNECT},
        {nullptr, nullptr, "E_RECONNECT", CDecoder::EVENT_RECONNECT},
        {nullptr, nullptr, "e_ReLoad", CDecoder::EVENT_RECONNECT},
        {nullptr, nullptr, "e_png_overlay", CDecoder::EVENT_PNG_OVERLAY},
        {nullptr, nullptr, "e_open_osd", CDecoder::EVENT_OSD_ON},
        {nullptr, nullptr, "E_CLOSE_OSD", CDecoder::EVENT_OSD_OFF},
        {nullptr, nullptr, "e_adjust_dec_mode", CDecoder::EVENT_RESTART},
        {nullptr, nullptr, "e_vw_change", CDecoder::EVENT_VW_CHANGE},
        {nullptr, nullptr, "e_vw_debug_print", 0},
        {nullptr, nullptr, "e_adjust_audio", 0},
        // Whole-text compares only.
        {nullptr, nullptr, "e_reconnect ", 0},
        {nullptr, nullptr, "xe_reload", 0},
        {nullptr, nullptr, "hello", 0},
        // Nothing changed: no re-output, except that "e_reselect" always asks.
        {nullptr, nullptr, "e_reoutput_hdmi", 0},
        {nullptr, nullptr, "e_reoutput_vga", 0},
        {nullptr, nullptr, "e_reselect", CDecoder::EVENT_HDMI_REOUTPUT},
        // A change in letter case only is no change.
        {"hdmi_fource_output_format", "auto", "e_reoutput_hdmi", 0},
        {"hdmi_fource_output_format", "720P_60", "e_reoutput_hdmi", CDecoder::EVENT_HDMI_REOUTPUT},
        // The copy was refreshed by the event before.
        {nullptr, nullptr, "e_reoutput_hdmi", 0},
        // The colour space: any output's event sees the change, on an HDMI
        // appliance too, and refreshes the one shared copy.
        {"fource_output_color_space", "rgb", "e_reoutput_vga", CDecoder::EVENT_VGA_REOUTPUT},
        {nullptr, nullptr, "e_reoutput_dvi", 0},
        {"dvi_fource_output_format", "1280X1024_60", "e_reoutput_dvi", CDecoder::EVENT_DVI_REOUTPUT},
        {"ypbpr_fource_output_format", "720P_50", "e_reoutput_ypbpr", CDecoder::EVENT_YPBPR_REOUTPUT},
        {"cvbs_fource_output_format", "PAL", "e_reoutput_cvbs", CDecoder::EVENT_CVBS_REOUTPUT},
        {nullptr, nullptr, "e_reoutput_cvbs", 0},
        // Another output's format is not this output's business.
        {"vga_fource_output_format", "1024X768_60", "e_reoutput_cvbs", 0},
        {nullptr, nullptr, "e_reoutput_vga", CDecoder::EVENT_VGA_REOUTPUT},
    };
    for (const Case& c : CASES) {
        if (c.pszKey != nullptr) {
            CXmlParamFile objFile(KIV_PARAM_FILE);
            objFile.Load();
            objFile.SetParam("CHANNEL_1", c.pszKey, "string", c.pszValue);
            ASSERT_EQ(objFile.Save(), 0);
        }
        EventCallback(c.pszText);
        EXPECT_EQ(g_objDecoder.FetchEvents(), c.u32Bits) << c.pszText << " after " << (c.pszKey ? c.pszKey : "-");
    }
    EXPECT_STREQ(ipdecoder::g_szHDMILastForceOutputFmt, "720P_60");
    EXPECT_STREQ(ipdecoder::g_szLastForceOutputCS, "rgb");
    EXPECT_EQ(Log().Count(300, "receive a unsupport message:hello."), 1u);
    EXPECT_EQ(Log().Count(300, "receive a unsupport message:e_reconnect ."), 1u);
    EXPECT_EQ(Log().Count("got an hdmi reoutput event."), 5u);
    EXPECT_EQ(Log().Count("got an e_reoutput_dvi event."), 2u);
    EXPECT_EQ(Log().Count("reoutput now."), 1u);
    EXPECT_EQ(Log().Count("current info#########"), 1u);
}

TEST_F(IpDecoderEvents, ReconnectTextIsStoredWholeAndReconnects)
{
    for (const char* pszText : {"abc e_reconnect:TX:42", "E_RECONNECT:001122334455:7"}) {
        EventCallback(pszText);
        EXPECT_EQ(g_objDecoder.FetchEvents(), static_cast<UInt32>(CDecoder::EVENT_RECONNECT)) << pszText;
        CMutexGuard objGuard(&g_objDecoder.m_objSwitchOptMutex);
        EXPECT_EQ(g_objDecoder.m_strSwitchOpt, pszText);
    }
}

// The event thread re-reads a forced format ("e_reoutput_dvi" after the file
// changed) while the controller's thread writes the forced formats into the
// status file: the controller reads copies taken under the table's lock
// (a ThreadSanitizer build reports a direct read of the buffer). The
// status file always holds one of the two values whole.
TEST_F(IpDecoderEvents, ForcedFormatsAreWrittenFromCopiesWhileTheEventThreadReloads)
{
    const char* const VALUES[2] = {"1280X1024_60", "AUTO"};
    const UInt32 ROUNDS = 200;
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Writes(0);
    std::thread objController([&] {
        while (!bStop) {
            CDecoder::WriteForceOutputKeys();
            ++u32Writes;
        }
    });
    for (UInt32 i = 0; i < ROUNDS || u32Writes < ROUNDS; ++i) {
        {
            CXmlParamFile objFile(KIV_PARAM_FILE);
            ASSERT_EQ(objFile.Load(), 0);
            objFile.SetParam("CHANNEL_1", "dvi_fource_output_format", "string", VALUES[i % 2]);
            ASSERT_EQ(objFile.Save(), 0);
        }
        EventCallback("e_reoutput_dvi");
    }
    bStop = true;
    objController.join();
    CXmlInfoFile objStatus(DEVICE_INFO_FILE);
    ASSERT_EQ(objStatus.Load(), 0);
    char szDvi[32] = "";
    ASSERT_TRUE(objStatus.GetParam("DEVICE_INFO", "force_output_dvi", szDvi, sizeof szDvi));
    EXPECT_TRUE(std::string(szDvi) == VALUES[0] || std::string(szDvi) == VALUES[1]) << szDvi;
    EXPECT_GE(Log().Count("reoutput now."), ROUNDS);
}

// The status listing ("e_vw_debug_print" on the event thread) walks the
// window chains without pause while a running controller restarts
// ("e_adjust_dec_mode": every chain freed and made again) and then ends
// (its tear-down frees them for good). A listing that reads a chain the
// controller frees meanwhile is a use after free (AddressSanitizer; the
// controller's sources are instrumented here) and a race
// (ThreadSanitizer). A controller of the test's own: the program's starts
// once per process.
TEST_F(IpDecoderEvents, TheStatusListingWhileTheControllerRestartsAndEnds)
{
    SetParam(g_szch_select[0], "001122334455;001122334466;");
    SetParam(g_szVideoOverlay, "y");
    StartController(CDecoder::OUTPUT_YPBPR);
    WaitReconnects(1);
    CDecoder& objDec = Dec();
    objDec.SetVwDebug(TRUE);
    std::atomic<bool> bListing(true);
    std::atomic<size_t> uListings(0);
    std::thread objLister([&] {
        while (bListing) {
            if (objDec.PrintDecoderStatus("current info"))
                ++uListings;
        }
    });
    const size_t RESTARTS = 8;
    bool bServed = true;
    for (size_t i = 1; i <= RESTARTS && bServed; ++i) {
        objDec.NotifyRestart();
        bServed = WaitFor([&] { return Served("restart.") >= i; }, 20000);
    }
    EXPECT_TRUE(bServed) << "restarts " << Served("restart.");
    // The tear-down, with the listing going on before, during and after it.
    const size_t uBeforeEnd = uListings;
    objDec.StopAndJoin();
    EXPECT_TRUE(WaitFor([&] { return uListings >= uBeforeEnd + 20; }));
    bListing = false;
    objLister.join();
    EXPECT_GE(Log().Count("current info#########"), 20u);
    // After the tear-down a listing finds no chains.
    EXPECT_TRUE(objDec.PrintDecoderStatus("after"));
    EXPECT_EQ(Log().Count("m_pVDEC is NULL"), Log().Count("m_pVPSS is NULL"));
    EXPECT_GE(Log().Count("m_pVirtualVO is NULL"), 1u);
    EXPECT_EQ(StillRunning(), std::vector<std::string>()) << LogText();
}

// The texts that walk the controller's pipelines ("e_vw_change" resumes
// delivery in every window, "e_vw_debug_print" lists them) sent from two
// threads while "e_reconnect" keeps the running controller deleting and
// rebuilding them; the controller's sources are built with AddressSanitizer
// here, which reports a pipeline used after its deletion. Last: the
// program's controller thread starts once per process.
TEST_F(IpDecoderEvents, WalkingThePipelinesWhileTheyAreRebuiltIsSafe)
{
    // A video wall whose window count changes with every reconnect: each
    // one deletes all windows and builds them anew.
    const char* const LISTS[2] = {"001122334455;001122334466;001122334477;", "001122334455;001122334466;"};
    SetParam(g_szch_select[0], LISTS[0]);
    SetParam(g_szVideoOverlay, "y");
    g_objDecoder.SetOutputType(CDecoder::OUTPUT_HDMI);
    g_objDecoder.SetVwDebug(TRUE);
    g_objDecoder.Start();
    EventCallback("e_reconnect");
    ASSERT_TRUE(WaitFor([&] { return Served("reconnect.") >= 1; }, 20000)) << LogText();

    // The next reconnect, with the other list, asked for as soon as one
    // is served.
    const size_t uBefore = Served("reconnect.");
    std::atomic<bool> bRebuilding(true);
    std::thread objReconnects([&] {
        for (size_t k = 1; bRebuilding; ++k) {
            {
                // Into the file only: the controller reloads it.
                CXmlParamFile objFile(KIV_PARAM_FILE);
                objFile.Load();
                objFile.SetParam("CHANNEL_1", "source_select", "string", LISTS[k % 2]);
                objFile.Save();
            }
            const size_t uServed = Served("reconnect.");
            EventCallback("e_reconnect");
            while (bRebuilding && Served("reconnect.") == uServed)
                CThread::SleepMs(5);
        }
    });
    // Each walker at least 100 texts, and on until three rebuilds are done.
    auto Walk = [&](int i_s32First) {
        for (int i = 0; i < 100 || Served("reconnect.") < uBefore + 3; ++i)
            EventCallback((i + i_s32First) % 2 ? "e_vw_debug_print" : "e_vw_change");
    };
    std::thread objOther(Walk, 1);
    Walk(0);
    objOther.join();
    bRebuilding = false;
    objReconnects.join();
    EXPECT_GE(Log().Count("current info#########"), 100u);
    g_objDecoder.StopAndJoin();
    EXPECT_EQ(StillRunning(), std::vector<std::string>()) << LogText();
}

// The shut-down's first step: a message being handled is waited for, and
// none is handled after it, so that nothing reaches the controller while
// it is torn down. Texts sent from two threads all along. Last: messages
// stay stopped for the rest of the process.
TEST_F(IpDecoderEvents, NoMessageIsHandledOnceEventsAreStopped)
{
    g_objDecoder.SetVwDebug(TRUE);
    std::atomic<bool> bSending(true);
    std::atomic<size_t> uSent(0);
    auto Send = [&] {
        while (bSending) {
            EventCallback("e_vw_debug_print");
            ++uSent;
        }
    };
    std::thread objOne(Send);
    std::thread objTwo(Send);
    EXPECT_TRUE(WaitFor([&] { return Log().Count("current info#########") >= 20; }));
    ipdecoder::StopEvents(nullptr);
    const size_t uListed = Log().Count("current info#########");
    const size_t uSentBefore = uSent;
    EXPECT_TRUE(WaitFor([&] { return uSent >= uSentBefore + 200; }));
    bSending = false;
    objOne.join();
    objTwo.join();
    EXPECT_EQ(Log().Count("current info#########"), uListed);
    EventCallback("e_reconnect");
    EXPECT_EQ(g_objDecoder.FetchEvents(), 0u);
}

} // namespace
