// The decoder controller's thread in an IP decoder host: the order in which
// one batch of event bits is served, the restart's one extra rebuild, the
// stop request with bits pending, start-up failures and the tear-down after
// a partial set-up.
#include "controllertestutil.h"
#include "mpi_vdec.h"
#include "mpi_vpss.h"

using ipdecoder::CDecoder;

namespace {

std::string Joined(const std::vector<std::string>& i_vecLines)
{
    std::string s;
    for (const std::string& l : i_vecLines)
        s += l + "\n";
    return s;
}

class ControllerWork : public ControllerTest
{
protected:
    // The steps the controller logged as served, in order, from log line
    // i_uFrom on.
    std::vector<std::string> StepsFrom(size_t i_uFrom)
    {
        std::vector<std::string> vecSteps;
        std::vector<CLogCapture::Line> vecLines = Log().Lines();
        const std::string strTag = "decoder <0> serves ";
        for (size_t i = i_uFrom; i < vecLines.size(); ++i) {
            size_t uAt = vecLines[i].strText.find(strTag);
            if (uAt == std::string::npos)
                continue;
            std::string strStep = vecLines[i].strText.substr(uAt + strTag.size());
            vecSteps.push_back(strStep.substr(0, strStep.find(" --[")));
        }
        return vecSteps;
    }
};

TEST_F(ControllerWork, OneBatchIsServedInTheFixedOrder)
{
    // A VGA appliance: its monitor report is one of the output events.
    SetParam(g_szVGAForceOutputFmt, "1280X1024_60");
    StartController(CDecoder::OUTPUT_VGA);
    WaitReconnects(1);
    EXPECT_TRUE(DeviceShows(1, "enabled, type 0x4, sync 10,")) << DeviceLine(1);

    const size_t uFrom = Log().Lines().size();
    Dec().SetEvent(CDecoder::EVENT_VGA | CDecoder::EVENT_OSD_ON | CDecoder::EVENT_VW_CHANGE |
                   CDecoder::EVENT_RECONNECT | CDecoder::EVENT_VGA_REOUTPUT | CDecoder::EVENT_RESTART);
    ASSERT_TRUE(WaitFor([&] { return Served("outputs <0x8000>") == 1; }));
    std::vector<std::string> vecSteps = StepsFrom(uFrom);
    ASSERT_GE(vecSteps.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(vecSteps.begin(), vecSteps.begin() + 6),
              (std::vector<std::string>{"restart.", "re-output <0x10>.", "reconnect.", "video-wall change.",
                                        "osd <0x281>.", "outputs <0x8000>."}));
    Fence();
    // The forced format won over the (absent) monitor's report.
    EXPECT_TRUE(DeviceShows(1, "enabled, type 0x4, sync 15,")) << DeviceLine(1);
    EXPECT_NE(DeviceLine(1).find("1280x1024"), std::string::npos) << DeviceLine(1);
}

TEST_F(ControllerWork, RestartRebuildsTheMediaAndTheWindowsOnceMore)
{
    StartController(CDecoder::OUTPUT_YPBPR);
    WaitReconnects(1);
    const size_t uReconnects = Served("reconnect.");
    const size_t uCreates = Media().Journal().EntriesStartingWith("VDEC create 0").size();
    ASSERT_EQ(uCreates, 1u);

    Dec().NotifyRestart();
    ASSERT_TRUE(WaitFor([&] { return Served("restart.") == 1; }));
    Fence();
    EXPECT_EQ(Served("reconnect."), uReconnects + 1);
    EXPECT_EQ(Media().Journal().EntriesStartingWith("VDEC create 0").size(), uCreates + 1);
    // The set-up again: YPbPr through its VGA start, at 1080P_60.
    EXPECT_TRUE(DeviceShows(1, "enabled, type 0x2, sync 10,")) << DeviceLine(1);
    EXPECT_EQ(Log().Count("start decoder"), 0u);
}

TEST_F(ControllerWork, StopRequestWithBitsPendingEndsTheLoopAndStillTearsDown)
{
    StartController(CDecoder::OUTPUT_HDMI);
    WaitReconnects(1);
    const size_t uReconnects = Served("reconnect.");
    // Hold the controller inside a batch: the HDMI re-output waits for the
    // chip's lock, as it does behind a CEC command.
    Dec().m_objSI9334Mutex.RecursiveLock();
    Dec().NotifyHDMIReoutput();
    ASSERT_TRUE(WaitFor([&] { return Served("re-output <0x4>") == 1; }));
    Dec().SetEvent(CDecoder::EVENT_RECONNECT | CDecoder::EVENT_VW_CHANGE);
    Dec().RequestStop();
    Dec().m_objSI9334Mutex.RecursiveUnlock();
    StopController();

    EXPECT_EQ(Served("reconnect."), uReconnects);
    EXPECT_EQ(Served("video-wall change"), 0u);
    EXPECT_EQ(Log().Count("decoder <0> run over."), 1u);
    EXPECT_EQ(Joined(StillRunning()), "");
    // Both transmitter threads (the first and its replacement) ended.
    EXPECT_EQ(Log().Count("ready for in the SI9334 entry."), 2u);
    EXPECT_EQ(Log().Count("allready out the SI9334 entry."), 2u);
}

TEST_F(ControllerWork, StopEndsARunningReencode)
{
    SetParam(g_szVencEnable, "y");
    SetParam(g_szVencTargetFramerate[0], "30");
    StartController(CDecoder::OUTPUT_HDMI);
    WaitReconnects(1);
    ASSERT_TRUE(WaitFor([&] { return Dec().m_pSender != nullptr; }));
    StopController();
    EXPECT_EQ(Joined(StillRunning()), "");
}

TEST_F(ControllerWork, FailedStartIsLoggedTornDownAndEndsTheThread)
{
    const struct {
        const char* pszName;
        SInt32 s32Type;
        const char* pszCall;
        const char* pszKey;
    } aCases[] = {
        {"main decoder", CDecoder::OUTPUT_HDMI, "HI_MPI_VDEC_CreateChn", "vdec 0"},
        {"main decoder reception", CDecoder::OUTPUT_VGA, "HI_MPI_VDEC_StartRecvStream", "vdec 0"},
        {"main group", CDecoder::OUTPUT_CVBS, "HI_MPI_VPSS_StartGrp", "vpss grp 0"},
        {"DVI transmitter", CDecoder::OUTPUT_DVI, "HI_MPI_HDMI_Start", CFaultInjector::ANY_KEY},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszName);
        Log().Clear();
        Media().Faults().FailAlways(c.pszCall, 0xA0058010, c.pszKey);
        StartController(c.s32Type);
        ASSERT_TRUE(WaitFor([&] { return Log().Contains("decoder <0> run over."); }));
        Media().Faults().Clear();
        EXPECT_EQ(Log().Count(300, "start decoder <0> failed."), 1u);
        EXPECT_EQ(Served(""), 0u) << "nothing served after a failed start";
        EXPECT_EQ(Joined(StillRunning()), "");
        StopController();
    }
}

// Each batch reloads the settings from the parameter file; a file whose
// text does not parse changes none of them (they would all become
// defaults) and stays as it is, and the batch is still served.
TEST_F(ControllerWork, ADamagedParameterFileChangesNoSetting)
{
    SetParam(g_szch_select[0], "001122334466;");
    StartController(CDecoder::OUTPUT_YPBPR);
    WaitReconnects(1);
    const std::string strDamaged = ReadTextFile(KIV_PARAM_FILE).substr(0, 60);
    {
        FILE* pFile = fopen(KIV_PARAM_FILE, "w");
        ASSERT_NE(pFile, nullptr);
        fputs(strDamaged.c_str(), pFile);
        fclose(pFile);
    }
    const size_t uReconnects = Served("reconnect.");
    Dec().NotifyReconnect();
    WaitReconnects(uReconnects + 1);
    EXPECT_EQ(CopyParam(g_szch_select[0]), "001122334466;");
    EXPECT_EQ(CopyParam(g_szVideoOverlay), "n");
    EXPECT_EQ(ReadTextFile(KIV_PARAM_FILE), strDamaged);
    EXPECT_GE(Log().Count(300, "parse the xml failed"), 1u);
    // The window still shows the source of the kept setting.
    EXPECT_EQ(DeviceInfo("stream_info_0").substr(0, 13), "001122334466/") << DeviceInfo("stream_info_0");
}

TEST_F(ControllerWork, TearDownToleratesNothingSetUp)
{
    CDecoder objDecoder(0);
    EXPECT_TRUE(objDecoder.StopWork());
    EXPECT_TRUE(objDecoder.m_pVDEC == nullptr && objDecoder.m_pSI9334 == nullptr && objDecoder.m_pVGA == nullptr);
    EXPECT_EQ(Joined(StillRunning()), "");
}

} // namespace
