// The IP decoder program's local event callback against the program's own
// controller (g_objDecoder) in an IP decoder host:
// - every event text of the vocabulary and the event bits it leaves (the
//   controller thread not running, so the bits stay to be read), with the
//   re-read settings compared against their "last" copies;
// - texts that walk the controller's pipelines ("e_vw_change",
//   "e_vw_debug_print") sent from two threads while "e_reconnect" keeps the
//   running controller rebuilding them (run in the AddressSanitizer tree
//   too, where a pipeline used after its deletion is reported).
#include <atomic>
#include <thread>

#include "controllertestutil.h"
#include "ipdecoderapp.h"

namespace {

using ipdecoder::EventCallback;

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
        const char* pszKey;   // a setting written into the file first, or null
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

// Runs last: the program's controller thread starts once per process.
TEST_F(IpDecoderEvents, WalkingThePipelinesWhileTheyAreRebuiltIsSafe)
{
    SetParam(g_szch_select[0], "001122334455;001122334466;");
    SetParam(g_szVideoOverlay, "y");
    g_objDecoder.SetOutputType(CDecoder::OUTPUT_HDMI);
    g_objDecoder.SetVwDebug(TRUE);
    g_objDecoder.Start();
    EventCallback("e_reconnect");
    ASSERT_TRUE(WaitFor([&] { return Served("reconnect.") >= 1; }, 20000)) << LogText();

    std::atomic<bool> bWalking(true);
    std::thread objReconnects([&] {
        while (bWalking)
            EventCallback("e_reconnect");
    });
    const size_t uBefore = Served("reconnect.");
    std::thread objOther([] {
        for (int i = 0; i < 100; ++i)
            EventCallback(i % 2 ? "e_vw_debug_print" : "e_vw_change");
    });
    for (int i = 0; i < 100; ++i)
        EventCallback(i % 2 ? "e_vw_change" : "e_vw_debug_print");
    objOther.join();
    // The walks overlapped rebuilds: some came in while one was served.
    EXPECT_TRUE(WaitFor([&] { return Served("reconnect.") >= uBefore + 2; }, 20000));
    bWalking = false;
    objReconnects.join();
    EXPECT_EQ(Log().Count("current info#########"), 100u);
    g_objDecoder.StopAndJoin();
    EXPECT_EQ(StillRunning(), std::vector<std::string>()) << LogText();
}

} // namespace
