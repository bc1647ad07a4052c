// The IP decoder's physical output with the controller's own thread in an
// IP decoder host, one output type per test: the set-up at start, the
// rebuild when the monitor (plugged with simctl) reports a timing or a
// forced format is applied, the status files, the HDMI re-output's chip
// replacement and mode-switch wait, the output's start noted for the
// wall's, the CEC commands, and the output's settings read while the event
// thread re-reads them.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "controllertestutil.h"
#include "edidbuilder.h"
#include "ipdecoderapp.h"
#include "mediavo.h"
#include "registerspace.h"
#include "si9334testutil.h"

using ipdecoder::CDecoder;

namespace {

const char* const MONITOR_INFO = MONITOR_INFO_FILE;

// "/var/tmpfs/monitor_info" as the management daemon reads it: 16 lines of
// two spaces, the first eight with 16 bytes each as " %02x" and " |" after
// every fourth, then an empty line.
std::string MonitorInfoText(const std::vector<UInt8>& i_vecEdid)
{
    std::string strText;
    for (size_t u32Line = 0; u32Line < 16; ++u32Line) {
        strText += "  ";
        for (size_t i = 0; u32Line < 8 && i < 16; ++i) {
            char szByte[8];
            snprintf(szByte, sizeof szByte, " %02x", i_vecEdid[u32Line * 16 + i]);
            strText += szByte;
            if (i % 4 == 3)
                strText += " |";
        }
        strText += "\n";
    }
    return strText + "\n";
}

// A sink whose CEA block names 1280x720 at 60 (VIC 4) native, with its
// detailed timing first.
std::vector<UInt8> Hd720Edid()
{
    return CEdidBuilder().Detailed(0, 7425, 1280, 370, 720, 30).Cea(3, 0x70, {{0x41, 0x84}, HdmiVsdb()}).Bytes();
}

// A sink with nothing the output can drive: 720x400 at 70 only.
std::vector<UInt8> NoTimingEdid()
{
    return CEdidBuilder().Set(35, 0x80).Cea(3, 0x70, {HdmiVsdb()}).Bytes();
}

std::string SimctlOut(const std::string& i_strArgs)
{
    std::string strOut;
    EXPECT_EQ(Simctl(i_strArgs, &strOut), 0) << i_strArgs;
    return strOut;
}

bool Contains(const std::string& i_strText, const std::string& i_strPiece)
{
    return i_strText.find(i_strPiece) != std::string::npos;
}

// What simctl reads comes from the state the stand-in publishes within its
// period after a change: polled until it shows the piece.
bool PublishedShows(const std::string& i_strArgs, const std::string& i_strPiece)
{
    return WaitFor([&] { return Contains(SimctlOut(i_strArgs), i_strPiece); });
}

// The SI9334 chip's resets so far: its reset line driven low.
// Resets of the HDMI transmitter made after the register write numbered
// i_u64After. The board keeps only its newest writes (a ring), so a count
// over the whole journal can shrink while a test runs: counts start from a
// write's number instead.
size_t ChipResets(UInt64 i_u64After)
{
    size_t uCount = 0;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes())
        uCount += w.u64Seq > i_u64After && w.u32Addr == 0x201F0040 && (w.u32Value & 0x10) == 0;
    return uCount;
}

// The number of the newest register write, to count from.
UInt64 LastWrite()
{
    std::vector<CRegisterSpace::T_Write> vec = CRegisterSpace::Instance().Writes();
    return vec.empty() ? 0 : vec.back().u64Seq;
}

// A forced format of an output without a monitor and what it gives.
struct T_ForcedCase {
    const char* pszForced;
    bool bRebuild;
    const char* pszTypeSync;
    const char* pszSize;
};

class ControllerOutput : public ControllerTest
{
protected:
    // The format forced through the re-output request i_u32Bit: a rebuild
    // (with its reconnect) only for the formats the output takes.
    template <size_t N>
    void ApplyForced(char (&i_szSetting)[N], UInt32 i_u32Bit, int i_s32Dev, const T_ForcedCase& i_stCase)
    {
        SetParam(i_szSetting, i_stCase.pszForced);
        const size_t uReconnects = Served("reconnect.");
        Dec().SetEvent(i_u32Bit);
        Fence();
        Fence();
        EXPECT_EQ(Served("reconnect."), uReconnects + (i_stCase.bRebuild ? 1 : 0));
        ExpectDevice(i_s32Dev, i_stCase.pszTypeSync, i_stCase.pszSize);
    }
    // A monitor report served and the reconnect it asked for done.
    void WaitOutputRebuild(const char* i_pszBits, size_t i_uServed)
    {
        ASSERT_TRUE(WaitFor([&] { return Served(std::string("outputs <") + i_pszBits + ">") >= i_uServed; }, 20000))
            << LogText();
        Fence();
        Fence(); // the reconnect the rebuild asked for
    }
    // The SI9334's sink unplugged, then plugged with another EDID; both are
    // reported. *o_puErrors: the timing errors logged before the plug.
    void Replug(const std::string& i_strEdidFile, size_t* o_puErrors = nullptr)
    {
        const size_t uServed = Served("outputs <0x2000>");
        ASSERT_EQ(Simctl("hdmi unplug 1"), 0);
        WaitOutputRebuild("0x2000", uServed + 1);
        if (o_puErrors != nullptr)
            *o_puErrors = Log().Count(300, "HandleSI9334Events get eIntfSync err");
        ASSERT_EQ(Simctl("hdmi plug 1 " + i_strEdidFile), 0);
        WaitOutputRebuild("0x2000", uServed + 2);
    }
    // Started, first windows built, the output at its start timing.
    void StartAtDefaultTiming(SInt32 i_s32Type, const char* i_pszTypeSync)
    {
        StartController(i_s32Type);
        WaitReconnects(1);
        ExpectDevice(1, i_pszTypeSync, "1920x1080");
    }
    // A monitor plugged through simctl and its first report served.
    void PlugMonitor(const std::string& i_strCommand, const std::vector<UInt8>& i_vecEdid, const char* i_pszBits)
    {
        ASSERT_EQ(Simctl(i_strCommand + EdidFile("monitor", i_vecEdid)), 0);
        WaitOutputRebuild(i_pszBits, 1);
    }
    // The device line shows the interface type, timing and picture size.
    void ExpectDevice(int i_s32Dev, const char* i_pszTypeSync, const char* i_pszSize)
    {
        std::string strLine = DeviceLine(i_s32Dev);
        EXPECT_TRUE(Contains(strLine, std::string("enabled, ") + i_pszTypeSync + ",")) << strLine;
        EXPECT_TRUE(Contains(strLine, std::string("layer enabled ") + i_pszSize + "@")) << strLine;
    }
};

TEST_F(ControllerOutput, HdmiFollowsTheSinkOrTheForcedFormatAndPublishesTheEdid)
{
    SetParam(g_szHDMIForceOutputFmt, "AUTO");
    StartAtDefaultTiming(CDecoder::OUTPUT_HDMI, "type 0x10, sync 10");
    ASSERT_TRUE(WaitFor([&] { return Log().Contains("ready for in the SI9334 entry."); }));

    // The sink's preferred timing.
    std::vector<UInt8> vec720 = Hd720Edid();
    const size_t uReconnects = Served("reconnect.");
    ASSERT_EQ(Simctl("hdmi plug 1 " + EdidFile("hd720", vec720)), 0);
    WaitOutputRebuild("0x2000", 1);
    ExpectDevice(1, "type 0x10, sync 6", "1280x720");
    EXPECT_EQ(Served("reconnect."), uReconnects + 1);
    EXPECT_TRUE(WaitFor([&] {
        std::string s = SimctlOut("si9334 show");
        return Contains(s, "(VIC 4,") && Contains(s, "active 1280 x 720");
    })) << SimctlOut("si9334 show");
    std::string strInfo = ReadTextFile(MONITOR_INFO);
    EXPECT_EQ(strInfo, MonitorInfoText(vec720));
    EXPECT_EQ(strInfo.rfind("   00 ff ff ff | ff ff ff 00 | ", 0), 0u) << strInfo;

    // A forced format in lower case wins over a sink preferring 1080p.
    SetParam(g_szHDMIForceOutputFmt, "720p_60");
    Replug(EdidFile("tv", TvEdid()));
    ExpectDevice(1, "type 0x10, sync 6", "1280x720");
    EXPECT_EQ(ReadTextFile(MONITOR_INFO), MonitorInfoText(TvEdid()));

    // "AUTO" on a sink without a usable timing: 1080P_60 and an error.
    SetParam(g_szHDMIForceOutputFmt, "AUTO");
    size_t uErrors = 0;
    Replug(EdidFile("none", NoTimingEdid()), &uErrors);
    EXPECT_EQ(Log().Count(300, "HandleSI9334Events get eIntfSync err"), uErrors + 1);
    ExpectDevice(1, "type 0x10, sync 10", "1920x1080");
    EXPECT_EQ(ReadTextFile(MONITOR_INFO), MonitorInfoText(NoTimingEdid()));
    EXPECT_TRUE(WaitFor([&] { return Contains(SimctlOut("si9334 show"), "(VIC 16,"); }));

    // A status file that cannot be saved (a folder in its place): the
    // failure is logged and the output still follows the sink.
    const std::string strFail = std::string("save <") + MONITOR_INFO + "> fail";
    ASSERT_EQ(remove(MONITOR_INFO), 0);
    ASSERT_EQ(mkdir(MONITOR_INFO, 0755), 0);
    const size_t uFails = Log().Count(300, strFail);
    Replug(EdidFile("hd720", vec720));
    EXPECT_GE(Log().Count(300, strFail), uFails + 1);
    ExpectDevice(1, "type 0x10, sync 6", "1280x720");
    EXPECT_EQ(rmdir(MONITOR_INFO), 0);
    EXPECT_EQ(Simctl("hdmi unplug 1"), 0);
}

TEST_F(ControllerOutput, HdmiReoutputReplacesTheChipAndWaitsTheModeSwitchUnderItsLock)
{
    // Counted from before the start: the board keeps the resets of the
    // tests before this one, which would let a late first reset of this
    // controller fall into the count of the first re-output below.
    const UInt64 u64Start = LastWrite();
    StartController(CDecoder::OUTPUT_HDMI);
    WaitReconnects(1);
    ASSERT_TRUE(WaitFor([&] { return ChipResets(u64Start) >= 1; }));

    // Outside 1 to 19 seconds there is no wait.
    for (const char* pszDelay : {"0", "25"}) {
        SCOPED_TRACE(pszDelay);
        const UInt64 u64From = LastWrite();
        SetParam(g_szModeSwitchTime, pszDelay);
        Dec().NotifyHDMIReoutput();
        Fence();
        EXPECT_TRUE(WaitFor([&] { return ChipResets(u64From) == 1; }));
        EXPECT_FALSE(Log().Contains("for the sink to follow the mode switch"));
    }

    // One second: the controller holds the chip's lock while it waits, so a
    // CEC command from the event thread waits too, then goes out.
    const std::string strBefore = SimctlOut("hdmi show");
    const UInt64 u64From = LastWrite();
    SetParam(g_szModeSwitchTime, "1");
    Dec().NotifyHDMIReoutput();
    ASSERT_TRUE(WaitFor([&] { return Log().Contains("wait <1> s for the sink to follow the mode switch."); }));
    const Bool bFree = Dec().m_objSI9334Mutex.RecursiveTryLock();
    if (bFree)
        Dec().m_objSI9334Mutex.RecursiveUnlock();
    EXPECT_FALSE(bFree);
    Dec().SendCECCommand(1);
    EXPECT_TRUE(Contains(SimctlOut("hdmi show"), "last to 0 opcode 0x36")) << SimctlOut("hdmi show");
    EXPECT_NE(SimctlOut("hdmi show"), strBefore);
    EXPECT_TRUE(WaitFor([&] { return ChipResets(u64From) == 1; }));
    Fence();
    EXPECT_EQ(Log().Count("for the sink to follow the mode switch"), 1u);
}

// A wall coming up asks for a re-output (the output was started for one
// source); its windows report their rate while the controller waits for
// the sink to follow the mode switch, when the output still has its old
// values. The output is restarted once, with the wall's values; a later
// rate asks again.
TEST_F(ControllerOutput, WallRestartsTheOutputOnceThoughItsWindowsReportDuringTheModeSwitch)
{
    ASSERT_EQ(Simctl("hdmi plug 1 " + EdidFile("tv", TvEdid())), 0);
    StartController(CDecoder::OUTPUT_HDMI);
    WaitOutputRebuild("0x2000", 1);

    SetParam(g_szModeSwitchTime, "2");
    SetParam(g_szVideoOverlay, "y");
    SetParam(g_szch_select[0], "001122334455;001122334466");
    const size_t uReoutputs = Served("re-output");
    const size_t uRebuilds = Served("outputs <0x2000>");
    Dec().NotifyReconnect();
    ASSERT_TRUE(WaitFor([&] { return Log().Contains("wait <2> s for the sink to follow the mode switch."); }));
    Dec().SetVoDispFrameRate(30);
    Dec().SetVoDispFrameRate(30);
    ASSERT_EQ(Served("outputs <0x2000>"), uRebuilds) << "the windows reported after the rebuild";
    WaitOutputRebuild("0x2000", uRebuilds + 1);
    EXPECT_EQ(Served("re-output"), uReoutputs + 1) << LogText();
    EXPECT_EQ(Log().Count(400, "hotplug restart"), 1u);
    EXPECT_EQ(Log().Count(700, "the output restart asked for before is still to come"), 2u);
    EXPECT_TRUE(DeviceShows(1, "@30,")) << DeviceLine(1);

    Dec().SetVoDispFrameRate(60);
    EXPECT_EQ(Log().Count(400, "vo fps<30> double frame<yes>, hotplug restart"), 1u);
    WaitOutputRebuild("0x2000", uRebuilds + 2);
    EXPECT_EQ(Served("re-output"), uReoutputs + 2);
    EXPECT_TRUE(DeviceShows(1, "@60,")) << DeviceLine(1);
    EXPECT_EQ(Simctl("hdmi unplug 1"), 0);
}

// The output's start is noted for the wall's own start: when the wall
// comes up, the output restarts at the wall's rate, and the start noted is
// that restart's, taken just before the device's periods began.
TEST_F(ControllerOutput, WallRestartOfTheOutputIsNotedForTheWallsStart)
{
    ASSERT_EQ(Simctl("hdmi plug 1 " + EdidFile("tv", TvEdid())), 0);
    SetParam(g_szModeSwitchTime, "0");
    StartController(CDecoder::OUTPUT_HDMI);
    WaitOutputRebuild("0x2000", 1);
    auto fnOriginNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   CMediaVo::Instance().DisplayOrigin(1).time_since_epoch())
            .count();
    };
    const int64_t s64SingleNs = fnOriginNs();
    EXPECT_EQ(Dec().m_s64OutputPeriodNs, 1000000000LL / 60);

    SetParam(g_szVideoOverlay, "y");
    SetParam(g_szch_select[0], "001122334455;001122334466");
    const size_t uRebuilds = Served("outputs <0x2000>");
    Dec().NotifyReconnect();
    WaitOutputRebuild("0x2000", uRebuilds + 1);
    ASSERT_TRUE(DeviceShows(1, "@30,")) << DeviceLine(1);
    EXPECT_EQ(Dec().m_s64OutputPeriodNs, 1000000000LL / 30);
    EXPECT_GT(Dec().m_s64OutputStartNs, s64SingleNs);
    EXPECT_LE(Dec().m_s64OutputStartNs, fnOriginNs());
    EXPECT_EQ(Simctl("hdmi unplug 1"), 0);
}

TEST_F(ControllerOutput, CecCommandsSendOneFrameEach)
{
    StartController(CDecoder::OUTPUT_HDMI);
    WaitReconnects(1);
    ASSERT_TRUE(WaitFor([&] { return Log().Contains("ready for in the SI9334 entry."); }));
    auto Frames = [] {
        std::string s = SimctlOut("hdmi show");
        size_t uAt = s.find("SI9334 CEC frames: ");
        return uAt == std::string::npos ? std::string("?") : s.substr(uAt, s.find('\n', uAt) - uAt);
    };
    const std::string strStart = Frames();
    unsigned long long u64Start = 0;
    ASSERT_EQ(sscanf(strStart.c_str(), "SI9334 CEC frames: %llu", &u64Start), 1) << strStart;
    const struct {
        SInt32 s32Command;
        unsigned long long u64Count;
        const char* pszLast;
    } aCases[] = {
        {1, u64Start + 1, "last to 0 opcode 0x36"},
        {0, u64Start + 2, "last to 0 opcode 0x0d"},
        {2, u64Start + 2, "last to 0 opcode 0x0d"},
        {-1, u64Start + 2, "last to 0 opcode 0x0d"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.s32Command);
        Dec().SendCECCommand(c.s32Command);
        std::string strFrames = Frames();
        EXPECT_EQ(strFrames, "SI9334 CEC frames: " + std::to_string(c.u64Count) + ", " + c.pszLast);
    }
}

TEST_F(ControllerOutput, VgaFollowsTheMonitorUnlessForcedAndReportsAgainOnRequest)
{
    Simctl("vga unplug");
    SetParam(g_szVGAForceOutputFmt, "AUTO");
    StartAtDefaultTiming(CDecoder::OUTPUT_VGA, "type 0x4, sync 10");
    PlugMonitor("vga plug ", CEdidBuilder().Detailed(0, 6500, 1024, 320, 768, 38).Bytes(), "0x8000");
    ExpectDevice(1, "type 0x4, sync 14", "1024x768");

    // The request clears the monitor's attached flag: the same monitor is
    // reported again, and the forced format wins over it.
    SetParam(g_szVGAForceOutputFmt, "1280X1024_60");
    Dec().NotifyVGAReoutput();
    WaitOutputRebuild("0x8000", 2);
    ExpectDevice(1, "type 0x4, sync 15", "1280x1024");
    EXPECT_EQ(DeviceInfo("force_output_vga"), "1280X1024_60");
    Simctl("vga unplug");
}

TEST_F(ControllerOutput, DviFollowsTheSinkAndRereadsItOnRequest)
{
    Simctl("hdmi unplug 0");
    SetParam(g_szDVIForceOutputFmt, "AUTO");
    StartAtDefaultTiming(CDecoder::OUTPUT_DVI, "type 0x20, sync 10");
    PlugMonitor("hdmi plug 0 ", CEdidBuilder().Detailed(0, 14625, 1680, 560, 1050, 39).Bytes(), "0x4000");
    ExpectDevice(1, "type 0x20, sync 20", "1680x1050");
    std::string strDvi = ReadTextFile(MONITOR_INFO_DVI_FILE);
    EXPECT_FALSE(strDvi.empty() || Contains(strDvi, "not attached")) << strDvi;
    EXPECT_TRUE(PublishedShows("media show hdmi", ", started,")) << SimctlOut("media show hdmi");

    // "AUTO": the request makes the transmitter read the sink again.
    const size_t uReads = Log().Count("got a hdmi hotplug event");
    Dec().NotifyDVIReoutput();
    WaitOutputRebuild("0x4000", 2);
    EXPECT_EQ(Log().Count("got a hdmi hotplug event"), uReads + 1);
    ExpectDevice(1, "type 0x20, sync 20", "1680x1050");

    // A forced format: the transmitter's video format follows it.
    SetParam(g_szDVIForceOutputFmt, "1280X1024_60");
    Dec().NotifyDVIReoutput();
    WaitOutputRebuild("0x4000", 3);
    EXPECT_EQ(Log().Count("got a hdmi hotplug event"), uReads + 1);
    ExpectDevice(1, "type 0x20, sync 15", "1280x1024");
    std::string strHdmi;
    int s32Fmt = -1;
    auto fnFormat = [&] {
        strHdmi = SimctlOut("media show hdmi");
        const char* pszFmt = strstr(strHdmi.c_str(), "video fmt ");
        return pszFmt != nullptr && sscanf(pszFmt, "video fmt %d", &s32Fmt) == 1 && s32Fmt >= 0 &&
               s32Fmt < CHDMI::VIDEO_FORMAT_COUNT && CHDMI::s_VoIntfConvertMatrix[s32Fmt] == VO_OUTPUT_1280x1024_60;
    };
    EXPECT_TRUE(WaitFor(fnFormat)) << strHdmi;
    Simctl("hdmi unplug 0");
}

TEST_F(ControllerOutput, YpbprAppliesOnlyItsAllowedFormats)
{
    SetParam(g_szYPbPrForceOutputFmt, "1080P");
    StartAtDefaultTiming(CDecoder::OUTPUT_YPBPR, "type 0x2, sync 10");
    // The YPbPr encoder is set up through a VGA start first.
    std::vector<std::string> vecStarts = Media().Journal().EntriesStartingWith("VO pubattr 1 ");
    ASSERT_EQ(vecStarts.size(), 2u) << Media().JournalText();
    EXPECT_TRUE(Contains(vecStarts[0], "type 0x4 sync 10")) << vecStarts[0];
    EXPECT_TRUE(Contains(vecStarts[1], "type 0x2 sync 10")) << vecStarts[1];

    const T_ForcedCase aCases[] = {
        {"1080P_30", false, "type 0x2, sync 10", "1920x1080"},
        {"720P_50", true, "type 0x2, sync 5", "1280x720"},
        {"PAL", false, "type 0x2, sync 5", "1280x720"},
        {"1080i_60", true, "type 0x2, sync 8", "1920x1080"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszForced);
        remove(DEVICE_INFO_FILE);
        SetParam(g_szHDMIForceOutputFmt, c.pszForced);
        ApplyForced(g_szYPbPrForceOutputFmt, CDecoder::EVENT_YPBPR_REOUTPUT, 1, c);
        // The status file is rewritten either way.
        EXPECT_EQ(DeviceInfo("force_output_hdmi"), c.pszForced);
        EXPECT_EQ(DeviceInfo("force_output_cvbs"), std::string(g_szCVBSForceOutputFmt));
    }
}

// The event thread re-reads an output's settings ("e_reoutput_*": its
// forced format, the colour space, for HDMI the HDCP flag too) while the
// controller rebuilds that output from them: the controller reads copies
// taken under the table's lock (a ThreadSanitizer build reports a direct
// read of a buffer).
TEST_F(ControllerOutput, OutputSettingsAreReadFromCopiesWhileTheEventThreadReloads)
{
    struct T_Key {
        const char* pszKey;
        const char* apszValues[2];
    };
    const struct {
        SInt32 s32Type;
        const char* pszText;
        UInt32 u32Bit; // the controller's rebuild
        std::vector<T_Key> vecKeys;
    } aCases[] = {
        {CDecoder::OUTPUT_HDMI,
         "e_reoutput_hdmi",
         CDecoder::EVENT_SI9334,
         {{"hdmi_fource_output_format", {"720P_60", "1080P_60"}},
          {"hdcp_enable", {"y", "n"}},
          {"fource_output_color_space", {"rgb", "yuv"}}}},
        {CDecoder::OUTPUT_VGA,
         "e_reoutput_vga",
         CDecoder::EVENT_VGA,
         {{"vga_fource_output_format", {"1280X1024_60", "1024X768_60"}}}},
        {CDecoder::OUTPUT_YPBPR,
         "e_reoutput_ypbpr",
         CDecoder::EVENT_YPBPR_REOUTPUT,
         {{"ypbpr_fource_output_format", {"720P_50", "1080P_60"}}}},
        {CDecoder::OUTPUT_CVBS,
         "e_reoutput_cvbs",
         CDecoder::EVENT_CVBS_REOUTPUT,
         {{"cvbs_fource_output_format", {"PAL", "NTSC"}}}},
    };
    const UInt32 ROUNDS = 20;
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszText);
        StartController(c.s32Type);
        WaitReconnects(1);
        std::atomic<bool> bStop(false);
        std::atomic<UInt32> u32Reloads(0);
        std::thread objEvents([&] {
            for (UInt32 k = 0; !bStop; ++k) {
                {
                    CXmlParamFile objFile(KIV_PARAM_FILE);
                    objFile.Load();
                    for (const T_Key& stKey : c.vecKeys)
                        objFile.SetParam("CHANNEL_1", stKey.pszKey, "string", stKey.apszValues[k % 2]);
                    objFile.Save();
                }
                ipdecoder::EventCallback(c.pszText);
                ++u32Reloads;
            }
        });
        for (UInt32 i = 0; i < ROUNDS || u32Reloads < ROUNDS; ++i) {
            Dec().SetEvent(c.u32Bit);
            Fence();
        }
        bStop = true;
        objEvents.join();
        StopController();
    }
    EXPECT_EQ(StillRunning(), std::vector<std::string>());
}

TEST_F(ControllerOutput, CvbsShowsTheMainDecoderOnDeviceThreeAndTakesPalOrNtsc)
{
    SetParam(g_szCVBSForceOutputFmt, "PAL");
    StartController(CDecoder::OUTPUT_CVBS);
    WaitReconnects(1);
    ExpectDevice(3, "type 0x1, sync 0", "720x576");
    EXPECT_EQ(DeviceLine(1), "");
    EXPECT_TRUE(PublishedShows("media show bind", "vdec 0:0 -> vo 3:0")) << SimctlOut("media show bind");

    const T_ForcedCase aCases[] = {
        {"NTSC", true, "type 0x1, sync 1", "720x480"},
        {"720P_60", false, "type 0x1, sync 1", "720x480"},
        {"pal", true, "type 0x1, sync 0", "720x576"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszForced);
        ApplyForced(g_szCVBSForceOutputFmt, CDecoder::EVENT_CVBS_REOUTPUT, 3, c);
        EXPECT_EQ(DeviceInfo("force_output_cvbs"), c.pszForced);
    }
    StopController();
    EXPECT_EQ(StillRunning(), std::vector<std::string>());
}

} // namespace
