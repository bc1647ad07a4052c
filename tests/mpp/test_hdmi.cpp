// HDMI output wrapper: hot plug from a sink plugged by simctl up to the
// owner's callback and the EDID cache file, the choice of the preferred
// timing, start with its infoframes and attributes, and the CEC commands.
// Runs in an appliance host (kivhost).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/monitorinfofile.h"
#include "mpp/hdmi.h"
#include "mpp/vo.h"

#include "boardfile.h"
#include "cecmodel.h"
#include "edidbuilder.h"
#include "hdmisink.h"
#include "logcapture.h"
#include "mediahdmi.h"
#include "mediaplatform.h"

namespace {
const char* const CACHE = MONITOR_INFO_FILE;

// Filled by OnHdmiEvent on the platform's event thread and read by the test's thread, so vecCalls
// may be touched only with objLock held.
struct T_Calls {
    std::mutex objLock;
    struct T_Call {
        int s32Event;
        int s32Sync;
        void* pContext;
        std::thread::id objThread;
        std::string strCache; // the cache file when the callback ran
    };
    std::vector<T_Call> vecCalls;
};

// A file that cannot be opened reads as an empty string, so a missing cache file fails a
// comparison with the expected text.
std::string ReadFile(const char* i_pszPath)
{
    std::ifstream objIn(i_pszPath, std::ios::binary);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

// i_pContext must be the T_Calls given to Init. Reading the cache file inside the callback shows
// whether the wrapper had written it before it called the owner; a later read could not tell.
SInt32 OnHdmiEvent(HI_HDMI_EVENT_TYPE_E i_enEvent, VO_INTF_SYNC_E i_enSync, void* i_pContext)
{
    T_Calls* pCalls = static_cast<T_Calls*>(i_pContext);
    std::lock_guard<std::mutex> objGuard(pCalls->objLock);
    pCalls->vecCalls.push_back(
        {int(i_enEvent), int(i_enSync), i_pContext, std::this_thread::get_id(), ReadFile(CACHE)});
    return 0;
}

// Polls for at least i_u32Count calls, up to 1000 times 10 ms, so about 10 seconds. More calls
// than asked for also count as success.
bool WaitCalls(T_Calls& io_stCalls, size_t i_u32Count)
{
    for (int i = 0; i < 1000; ++i) {
        {
            // The inner scope releases the lock before the sleep. Held across it, the lock would
            // keep the callback from adding the call being waited for.
            std::lock_guard<std::mutex> objGuard(io_stCalls.objLock);
            if (io_stCalls.vecCalls.size() >= i_u32Count)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Returns the tool's exit code, or -1 if it did not exit normally. Its output is discarded, so the
// code is all a test gets to see.
int Simctl(const std::string& i_strArgs)
{
    std::string strCmd = SIMCTL_PATH " " + i_strArgs + " >/dev/null 2>&1";
    int s32Status = system(strCmd.c_str());
    return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : -1;
}

// The name depends only on the size, so a second EDID of the same length overwrites the first. The
// caller removes the file.
std::string WriteEdidFile(const std::vector<UInt8>& i_vecBytes)
{
    std::string strPath = "/var/tmpfs/sink_" + std::to_string(i_vecBytes.size()) + ".bin";
    FILE* pFile = fopen(strPath.c_str(), "wb");
    fwrite(i_vecBytes.data(), 1, i_vecBytes.size(), pFile);
    fclose(pFile);
    return strPath;
}

// 1920 x 1080, 148.5 MHz, totals 2200 x 1125: exactly 60 Hz.
CEdidBuilder Tv1080p()
{
    // Returned by value, so a test can add blocks or change bytes before it calls Bytes().
    CEdidBuilder objB;
    objB.Detailed(0, 14850, 1920, 280, 1080, 45).Text(1, 0xFC, "KIV TV\n");
    return objB;
}

// One cache line for 16 zero bytes: 2 spaces, 16 times 3 characters and 4 times 2 for the bars
// make 58, and the newline makes 59. Tests cut lines out of the dump at multiples of 59.
std::string ZeroLine()
{
    return "   00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 |\n";
}

// The board, the platform and the cache file are shared by the tests, so each test starts from an
// unplugged sink, a reset platform and no cache file.
class Hdmi : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(CBoardFile::Instance().IsShared()) << "run inside an appliance host (kivhost)";
        // A sink left plugged by an earlier test would otherwise be seen as this test's own.
        CHdmiSink::Unplug(CBoardFile::Instance());
        CMediaPlatform::Instance().Reset();
        unlink(CACHE);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so the tests do not have to undo Init
        // themselves.
        CHDMI::DeInit();
        CMediaPlatform::Instance().Reset();
    }
    // Platform initialised without anyone listening, so a test reads the
    // sink on its own thread.
    void InitSilent()
    {
        HI_HDMI_INIT_PARA_S stPara = {nullptr, nullptr, HI_HDMI_FORCE_HDMI};
        // CHDMI::Init is left out in tests that use this. They call ReadSinkEdid themselves, and
        // no handler on another thread reads the sink or writes the cache at the same time.
        ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Init(&stPara));
    }
    // Plugs through the shared board from within this process, without simctl. An empty vector
    // stands for a sink that gives no EDID.
    void Plug(const std::vector<UInt8>& i_vecEdid)
    {
        ASSERT_TRUE(CHdmiSink::Plug(CBoardFile::Instance(), i_vecEdid, "t"));
    }
};
} // namespace

// Follows one plug and one unplug from the simctl command to the callback, and checks event,
// timing, thread, context and file contents for each.
TEST_F(Hdmi, HotPlugOfA1080pSinkCallsBackOnThePlatformThreadAndDumpsTheEdid)
{
    T_Calls stCalls;
    CHDMI objHdmi(1, CACHE);
    ASSERT_TRUE(objHdmi.Init(OnHdmiEvent, &stCalls));
    std::vector<UInt8> vecEdid = Tv1080p().Bytes();
    std::string strFile = WriteEdidFile(vecEdid);

    ASSERT_EQ(0, Simctl("hdmi plug 0 " + strFile));
    // The plug must have been handled before the unplug is sent. If both fell into one poll of the
    // board, the first event could be lost.
    ASSERT_TRUE(WaitCalls(stCalls, 1));
    ASSERT_EQ(0, Simctl("hdmi unplug 0"));
    ASSERT_TRUE(WaitCalls(stCalls, 2));

    // Held to the end of the test: stPlug and stUnplug refer into vecCalls, and another push_back
    // could move its elements.
    std::lock_guard<std::mutex> objGuard(stCalls.objLock);
    const T_Calls::T_Call& stPlug = stCalls.vecCalls[0];
    EXPECT_EQ(16, stPlug.s32Event);
    // 10 is the output timing 1080P_60, the one that Tv1080p asks for.
    EXPECT_EQ(10, stPlug.s32Sync);
    EXPECT_EQ(&stCalls, stPlug.pContext);
    EXPECT_EQ(CMediaHdmi::Instance().EventThreadId(), stPlug.objThread);
    EXPECT_NE(std::this_thread::get_id(), stPlug.objThread);
    // 16 lines of 58 characters; a 128-byte EDID leaves lines 8 to 15 zero.
    std::string strExpected;
    // Builds the dump in the cache's layout: two spaces, then " xx" for each byte and " |" after
    // every fourth.
    for (UInt32 u32Line = 0; u32Line < 16; ++u32Line) {
        std::string strLine = "  ";
        for (UInt32 i = 0; i < 16; ++i) {
            char szByte[4];
            UInt32 u32At = u32Line * 16 + i;
            snprintf(szByte, sizeof(szByte), " %02x", u32At < 128 ? vecEdid[u32At] : 0);
            strLine += szByte;
            if (i % 4 == 3)
                strLine += " |";
        }
        strExpected += strLine + "\n";
    }
    // A blank line closes the dump, so its size is 16 * 59 + 1 = 945.
    strExpected += "\n";
    EXPECT_EQ(strExpected, stPlug.strCache);
    // Written out as a literal, so a mistake in the loop above cannot hide a wrong layout.
    EXPECT_EQ("   00 ff ff ff | ff ff ff 00 |", stPlug.strCache.substr(0, 30));
    EXPECT_EQ(16u * 59 + 1, stPlug.strCache.size());
    EXPECT_EQ(ZeroLine(), stPlug.strCache.substr(8 * 59, 59));

    const T_Calls::T_Call& stUnplug = stCalls.vecCalls[1];
    EXPECT_EQ(17, stUnplug.s32Event);
    EXPECT_EQ(10, stUnplug.s32Sync); // the last read's timing
    EXPECT_EQ(" not attached\n", stUnplug.strCache);
    // Unplugging clears the found flag but keeps the last timing, so a caller has to ask
    // IsPreferredFound before it relies on the timing.
    EXPECT_FALSE(objHdmi.IsPreferredFound());
    unlink(strFile.c_str());
}

// Shows that something did not happen, namely a callback for the bad sink, by waiting for a later
// event that must come after it.
TEST_F(Hdmi, UnusableEdidFlushesTheCacheAndCallsNobody)
{
    T_Calls stCalls;
    CHDMI objHdmi(1, CACHE);
    ASSERT_TRUE(objHdmi.Init(OnHdmiEvent, &stCalls));
    CLogCapture objLog;
    // An extension of another tag makes the whole EDID unusable.
    std::vector<UInt8> vecBad = Tv1080p().Cea(3, 0, {}).Bytes();
    // Byte 128 is the first of the second 128-byte block and holds the extension's tag.
    vecBad[128] = 0x10;
    CEdidBuilder::Fix(&vecBad[128]);
    // Taken before the plug, so that the difference counts only events raised by this test.
    HI_U64 u64Before = CMediaHdmi::Instance().EventsRaised();
    Plug(vecBad);
    // Events come in order on one thread: once the bad sink's event has
    // been handled (its EDID read and refused), the callback of the next,
    // good sink proves the bad one was handled without one. Plugging the
    // good sink earlier would let the first handler read the good EDID.
    // (Plugs within one poll of the board read as one.)
    for (int i = 0; i < 1000 && objLog.Count(300, "parse the edid failed") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Just the bad sink's event may be out at this point. Only then does a single callback after
    // the next plug prove anything.
    ASSERT_EQ(u64Before + 1, CMediaHdmi::Instance().EventsRaised());
    // A 720p sink on purpose: its timing is 6, while the bad EDID's base block asks for 1080p60,
    // which is 10. The value in the callback thus tells which sink caused it.
    std::vector<UInt8> vecGood = CEdidBuilder().Detailed(0, 7425, 1280, 370, 720, 30).Bytes();
    Plug(vecGood);
    ASSERT_TRUE(WaitCalls(stCalls, 1));
    std::lock_guard<std::mutex> objGuard(stCalls.objLock);
    ASSERT_EQ(1u, stCalls.vecCalls.size());
    EXPECT_EQ(6, stCalls.vecCalls[0].s32Sync);
    // Code 0 shows that the read itself worked and that only parsing refused the EDID, which is
    // why no "read the edid failed" line may appear.
    EXPECT_EQ(1u, objLog.Count(300, "parse the edid failed, <0x0>, flush the edid cache file."));
    EXPECT_EQ(0u, objLog.Count(300, "read the edid failed"));
}

// Covers three failures around one read: a sink without EDID, a platform call that fails, and a
// cache file that cannot be opened.
TEST_F(Hdmi, SilentSinkOrFailedReadLeavesNotAttached)
{
    InitSilent();
    CHDMI objHdmi(1, CACHE);
    CLogCapture objLog;
    Plug({});
    objHdmi.ReadSinkEdid();
    EXPECT_EQ(" not attached\n", ReadFile(CACHE));
    EXPECT_EQ(VO_OUTPUT_BUTT, objHdmi.GetPreferredSync());
    EXPECT_FALSE(objHdmi.IsPreferredFound());
    // The code is 0 here although the read counts as failed: the sink had nothing to give, and the
    // platform returned no error.
    EXPECT_EQ(1u, objLog.Count(300, "read the edid failed, <0x0>, flush the edid cache file."));

    // The sink now has a good EDID, so only the injected error can be the cause of the failure
    // below.
    Plug(Tv1080p().Bytes());
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_Force_GetEDID", HI_ERR_HDMI_BUSY, 1);
    objHdmi.ReadSinkEdid();
    char szLine[96];
    snprintf(szLine, sizeof(szLine), "read the edid failed, <0x%x>, flush", UInt32(HI_ERR_HDMI_BUSY));
    EXPECT_EQ(1u, objLog.Count(300, szLine));
    EXPECT_EQ(" not attached\n", ReadFile(CACHE));

    // A cache that cannot be written does not keep the EDID from use.
    CHDMI objNoCache(1, "/var/tmpfs/no/such/dir/monitor_info");
    // The timing comes from the EDID in memory, so it is found even though the dump could not be
    // written.
    objNoCache.ReadSinkEdid();
    EXPECT_EQ(VO_OUTPUT_1080P60, objNoCache.GetPreferredSync());
    EXPECT_TRUE(objNoCache.IsPreferredFound());
    // A second read without an EDID makes the wrapper try to write " not attached", the second of
    // the two failed writes counted below.
    Plug({});
    objNoCache.ReadSinkEdid();
    // Both failed writes (the EDID dump, then the flush) are reported.
    EXPECT_EQ(
        2u,
        objLog.Count(
            300, "open the edid cache file </var/tmpfs/no/such/dir/monitor_info> failed <No such file or directory>."));
}

// Each row is one EDID and the timing the search must end at. Rows with several timings fix the
// order: for instance, a CEA native 1080p60 wins over a detailed 720p60 of the base block.
TEST_F(Hdmi, PreferredTimingSearch)
{
    InitSilent();
    // 1920 x 1080 at 59.94 Hz: 148.35 MHz over 2200 x 1125.
    struct {
        const char* pszCase;
        std::vector<UInt8> vecEdid;
        // The expected VO_INTF_SYNC_E value; 24 means that nothing was found. The same clock of
        // 14835 gives 59.94 Hz in two rows: the base block rounds it to 60 and yields 10, while
        // the CEA block cuts it to 59, which the output lacks, so the search goes on to the short
        // video entry and yields 5.
        int s32Sync;
        const char* pszLog; // a DEBUG line the search must write, or nullptr
    } astCases[] = {
        {"first detailed 1080p60", Tv1080p().Bytes(), 10,
         "got the preferred timing <0xA>(enum) <1080P_60> from detailed timings."},
        {"1366x768 at 60", CEdidBuilder().Detailed(0, 8550, 1366, 426, 768, 30).Bytes(), 16,
         "got 1366x768@60Hz in detailed timings"},
        {"1080p59 is no output timing: the next detailed one wins",
         CEdidBuilder().Detailed(0, 14602, 1920, 280, 1080, 45).Detailed(1, 7425, 1280, 370, 720, 30).Bytes(), 6,
         "got 1920x1080@59Hz in detailed timings"},
        {"59.94 rounds to 60 in the base block", CEdidBuilder().Detailed(0, 14835, 1920, 280, 1080, 45).Bytes(), 10,
         nullptr},
        {"59.94 is cut to 59 in the CEA block",
         CEdidBuilder().Cea(3, 0, {{0x41, 0x13}}).CeaDetailed(14835, 1920, 280, 1080, 45).Bytes(), 5,
         "got 1920x1080@59Hz in CEA detailed timings"},
        {"CEA native first",
         CEdidBuilder().Detailed(0, 7425, 1280, 370, 720, 30).Cea(3, 0, {{0x42, 0x04, 0x90}}).Bytes(), 10,
         "got 1920x1080p@60Hz - (16:9) in CEA native timings"},
        {"interlaced detailed skipped",
         CEdidBuilder().Detailed(0, 7425, 1920, 280, 540, 22, 0x9E).Detailed(1, 7425, 1280, 370, 720, 30).Bytes(), 6,
         nullptr},
        {"CEA short video after detailed", CEdidBuilder().Cea(3, 0, {{0x42, 0x05, 0x13}}).Bytes(), 5,
         "got the preferred timing <0x5>(enum) <720P_50> from CEA established timings."},
        {"established", CEdidBuilder().Set(35, 0x21).Bytes(), 22,
         "got the preferred timing <0x16>(enum) <640X480_60> from established timings."},
        {"standard", CEdidBuilder().Standard(0, 0xD1, 0xC0).Bytes(), 10,
         "got the preferred timing <0xA>(enum) <1080P_60> from standard timings."},
        {"an unused standard slot hides the rest", CEdidBuilder().Standard(1, 0xD1, 0xC0).Bytes(), 24, nullptr},
        {"zero totals are skipped",
         CEdidBuilder()
             .Detailed(0, 14850, 0, 0, 0, 0)
             .Cea(3, 0, {})
             .CeaDetailed(7425, 0, 0, 0, 0)
             .CeaDetailed(7425, 1280, 370, 720, 30)
             .Bytes(),
         6, nullptr},
        {"nothing the output has", CEdidBuilder().Set(35, 0x80).Bytes(), 24,
         "got 720x400@70Hz (IBM, VGA) in established timings"},
    };
    for (auto& c : astCases) {
        // A new capture and a new wrapper for each row, so that neither log counts nor a timing
        // found earlier carry over.
        CLogCapture objLog;
        CHDMI objHdmi(1, CACHE);
        Plug(c.vecEdid);
        objHdmi.ReadSinkEdid();
        EXPECT_EQ(c.s32Sync, int(objHdmi.GetPreferredSync())) << c.pszCase;
        EXPECT_EQ(c.s32Sync != 24, bool(objHdmi.IsPreferredFound())) << c.pszCase;
        // Rows without a log line search for "\x01", which no message is expected to contain, so
        // their count is 0.
        EXPECT_EQ(c.pszLog ? 1u : 0u, objLog.Count(700, c.pszLog ? c.pszLog : "\x01")) << c.pszCase;
        // A parsed EDID is always dumped: 256 bytes with a CEA block, else 128.
        std::string strCache = ReadFile(CACHE);
        // The size is the same with and without a CEA block, since the dump has a fixed 16 lines.
        ASSERT_EQ(16u * 59 + 1, strCache.size()) << c.pszCase;
        EXPECT_EQ(c.vecEdid.size() > 128, strCache.substr(8 * 59, 59) != ZeroLine()) << c.pszCase;
    }
}

// Follows the colour mode from the EDID through the wrapper to the two places the platform takes
// it from. Both must get the same value.
TEST_F(Hdmi, DetectedColourModeReachesInfoframeAndAttributes)
{
    InitSilent();
    struct {
        const char* pszCase;
        std::vector<UInt8> vecEdid;
        // 0 is RGB 4:4:4, which is also the result if the sink does not offer YCbCr 4:4:4; 2 is
        // YCbCr 4:4:4.
        SInt32 s32Detected;
    } astCases[] = {
        {"CEA YCbCr 4:4:4", Tv1080p().Cea(3, 0x20, {}).Bytes(), 2},
        {"CEA without it", Tv1080p().Cea(3, 0x10, {}).Bytes(), 0},
        {"E-EDID 1.4 digital YCrCb 4:4:4", Tv1080p().Set(19, 4).Set(24, 0x08).Bytes(), 2},
        {"1.3 ignores the feature bits", Tv1080p().Set(24, 0x08).Bytes(), 0},
    };
    for (auto& c : astCases) {
        CHDMI objHdmi(1, CACHE);
        // With this setting Start uses the mode found by the last ReadSinkEdid, so the read has to
        // come before Start.
        objHdmi.m_ColorMode = CHDMI::COLOR_MODE_DETECTED;
        // The sample rate and bit depth have to be set as well, or the platform refuses the
        // attributes and Start fails.
        objHdmi.m_SampleRate = 48000;
        objHdmi.m_BitDepth = 16;
        Plug(c.vecEdid);
        objHdmi.ReadSinkEdid();
        EXPECT_EQ(c.s32Detected, objHdmi.GetDetectedColorMode()) << c.pszCase;
        ASSERT_TRUE(objHdmi.Start()) << c.pszCase;
        HI_HDMI_INFOFRAME_S stFrame;
        HI_HDMI_ATTR_S stAttr;
        ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stFrame));
        ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr));
        EXPECT_EQ(c.s32Detected, int(stFrame.unInfoFrame.stAVIInfoFrame.enOutputType)) << c.pszCase;
        EXPECT_EQ(c.s32Detected, int(stAttr.enVidOutMode)) << c.pszCase;
    }
}

// Checks the order of the platform calls through the journal, then reads the infoframes and
// attributes back to see which fields Start sets and which it leaves as they were.
TEST_F(Hdmi, StartSetsInfoframesAndAttributes)
{
    InitSilent();
    // What a previous user left in the AVI infoframe: the bar words.
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    HI_HDMI_INFOFRAME_S stFrame;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stFrame));
    HI_HDMI_AVI_INFOFRAME_S& stOld = stFrame.unInfoFrame.stAVIInfoFrame;
    // Four different values, so that a mix-up of the bar fields would show in the checks below.
    stOld.u32LineNEndofTopBar = 11;
    stOld.u32LineNStartofBotBar = 22;
    stOld.u32PixelNEndofLeftBar = 33;
    stOld.u32PixelNStartofRightBar = 44;
    // Unlike the top and bottom bars, this must not survive: Start has to set it back to 0.
    stOld.enScanInfo = 1;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_0, &stFrame));

    CHDMI objHdmi(1, CACHE);
    objHdmi.m_VideoFmt = 7; // 720P_60
    objHdmi.m_SampleRate = 48000;
    objHdmi.m_BitDepth = 16;
    CLogCapture objLog;
    // Drops the calls made above to prepare the old infoframe, so the journal holds only what
    // Start does.
    CMediaPlatform::Instance().Journal().Clear();
    ASSERT_TRUE(objHdmi.Start());
    EXPECT_TRUE(objHdmi.IsStarted());
    EXPECT_EQ(1u, objLog.Count(600, "start hdmi cec <0x0>."));
    EXPECT_EQ(1u, objLog.Count(700, "start hdmi ok."));
    std::vector<std::string> vecExpected = {"HDMI open 0",
                                            "HDMI get infoframe 0 type 0",
                                            "HDMI infoframe 0 AVI fmt 7 mode 0",
                                            "HDMI infoframe 0 audio 2 ch",
                                            "HDMI get attr 0",
                                            "HDMI attr 0 fmt 7 mode 0 audio 1 48000 Hz 16 bit",
                                            "HDMI cec enable 0",
                                            "HDMI start 0"};
    // The full list is compared, order included. The AVI infoframe and the attributes are read
    // before they are written, and HDMI starts only after everything else is set.
    EXPECT_EQ(vecExpected, CMediaPlatform::Instance().Journal().Entries());

    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stFrame));
    const HI_HDMI_AVI_INFOFRAME_S& stAvi = stFrame.unInfoFrame.stAVIInfoFrame;
    EXPECT_EQ(HI_HDMI_VIDEO_FMT_720P_60, stAvi.enTimingMode);
    EXPECT_EQ(HI_HDMI_VIDEO_MODE_RGB444, stAvi.enOutputType);
    EXPECT_TRUE(stAvi.bActiveInfoPresent);
    EXPECT_EQ(0u, stAvi.enScanInfo);
    EXPECT_EQ(2u, stAvi.enColorimetry);
    EXPECT_EQ(2u, stAvi.enAspectRatio);
    EXPECT_EQ(2u, stAvi.enActiveAspectRatio);
    // The top and bottom bar words keep the earlier values, while the left and right ones are set
    // to 0.
    EXPECT_EQ(11u, stAvi.u32LineNEndofTopBar);
    EXPECT_EQ(22u, stAvi.u32LineNStartofBotBar);
    EXPECT_EQ(0u, stAvi.u32PixelNEndofLeftBar);
    EXPECT_EQ(0u, stAvi.u32PixelNStartofRightBar);
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AUDIO, &stFrame));
    EXPECT_EQ(2u, stFrame.unInfoFrame.stAUDInfoFrame.u32ChannelCount);

    HI_HDMI_ATTR_S stAttr;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr));
    EXPECT_EQ(HI_HDMI_VIDEO_FMT_720P_60, stAttr.enVideoFmt);
    EXPECT_EQ(48000u, stAttr.u32SampleRate);
    EXPECT_EQ(16u, stAttr.u32BitDepth);
    EXPECT_EQ(HI_HDMI_DEEP_COLOR_OFF, stAttr.u32DeepColorMode);
    EXPECT_TRUE(stAttr.bEnableAudio && stAttr.bEnableAviInfoFrame && stAttr.bEnableAudInfoFrame);
    EXPECT_FALSE(stAttr.bHDCPEnable || stAttr.b3DEnable || stAttr.bEnableSpdInfoFrame);

    ASSERT_TRUE(objHdmi.Stop());
    EXPECT_FALSE(objHdmi.IsStarted());
    // Asks the platform too, since the wrapper's own flag would not show whether the output has
    // really stopped.
    EXPECT_FALSE(CMediaHdmi::Instance().IsStarted());
}

// Makes one platform call after the other fail. Each failure must end Start, leave the wrapper not
// started and put the platform's code in the log.
TEST_F(Hdmi, StartFailuresAreLoggedWithTheCode)
{
    InitSilent();
    struct {
        const char* pszCall;
        const char* pszMessage;
    } astCases[] = {
        {"HI_MPI_HDMI_Open", "open hdmi failed <0x"},
        {"HI_MPI_HDMI_GetInfoFrame", "get hdmi infoframe failed <0x"},
        {"HI_MPI_HDMI_SetInfoFrame", "set hdmi AVI infoframe failed <0x"},
        {"HI_MPI_HDMI_GetAttr", "get hdmi attributes failed <0x"},
        {"HI_MPI_HDMI_SetAttr", "set hdmi attributes failed <0x"},
        {"HI_MPI_HDMI_Start", "start hdmi failed <0x"},
    };
    for (auto& c : astCases) {
        CHDMI objHdmi(1, CACHE);
        objHdmi.m_SampleRate = 48000;
        objHdmi.m_BitDepth = 16;
        CLogCapture objLog;
        // Fails only the next call of this name, so nothing is left over for the following row.
        CMediaPlatform::Instance().Faults().FailNth(c.pszCall, HI_ERR_HDMI_BUSY, 1);
        EXPECT_FALSE(objHdmi.Start()) << c.pszCall;
        EXPECT_FALSE(objHdmi.IsStarted());
        char szCode[16];
        snprintf(szCode, sizeof(szCode), "%x>.", UInt32(HI_ERR_HDMI_BUSY));
        EXPECT_EQ(1u, objLog.Count(300, std::string(c.pszMessage) + szCode)) << c.pszCall;
    }
    // Without the owner's audio format the platform refuses the attributes.
    CHDMI objUnset(1, CACHE);
    // A new wrapper holds a sample rate of 192001 and a bit depth of 33, and with these Start does
    // not get through.
    EXPECT_FALSE(objUnset.Start());
    // A failing CEC enable is only reported.
    CHDMI objHdmi(1, CACHE);
    objHdmi.m_SampleRate = 48000;
    objHdmi.m_BitDepth = 16;
    CLogCapture objLog;
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_CEC_Enable", HI_ERR_HDMI_BUSY, 1);
    EXPECT_TRUE(objHdmi.Start());
    // Logged at level 600 and not at 300 like the failures above, in the same line that reports 0
    // on success.
    EXPECT_EQ(1u, objLog.Count(600, "start hdmi cec <0xa0118012>."));
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_Stop", HI_ERR_HDMI_BUSY, 1);
    EXPECT_FALSE(objHdmi.Stop());
    // The wrapper counts as stopped even though the platform refused to stop.
    EXPECT_FALSE(objHdmi.IsStarted());
    EXPECT_EQ(1u, objLog.Count(300, "stop hdmi device failed <0xa0118012>."));
}

// Commands 0 and 1 go through the SoC's CEC and need a started HDMI with CEC enabled. Commands 2
// and 3 are the same two actions on the separate controller and work without either.
TEST_F(Hdmi, CecCommands)
{
    CHDMI objHdmi(1, CACHE);
    // Init accepts a null callback; this test does not need the events.
    ASSERT_TRUE(objHdmi.Init(nullptr, nullptr));
    objHdmi.m_SampleRate = 48000;
    objHdmi.m_BitDepth = 16;
    CCecModel& objCec = CCecModel::Instance();
    objCec.Journal().Clear();
    CLogCapture objLog;

    // Stopped: the SoC's CEC refuses, the CEC controller device works.
    EXPECT_FALSE(objHdmi.HandleCecCmd(0));
    EXPECT_FALSE(objHdmi.HandleCecCmd(1));
    EXPECT_EQ(2u, objLog.Count(300, "Handle cec cmd err, hdmi closed"));
    EXPECT_TRUE(objHdmi.HandleCecCmd(2));
    EXPECT_TRUE(objHdmi.HandleCecCmd(3));
    EXPECT_EQ((std::vector<std::string>{"CEC one touch play", "CEC standby"}), objCec.Journal().Entries());
    objCec.Faults().FailNth("ioctl", EIO, 1);
    EXPECT_FALSE(objHdmi.HandleCecCmd(3));
    // 5 is the value of EIO, the error injected above.
    EXPECT_EQ(1u, objLog.Count(300, "Handle cec cmd <3> ioctl err <5>"));

    // Started with CEC off.
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_CEC_Enable", HI_ERR_HDMI_BUSY, 1);
    // Start succeeds although CEC could not be enabled, so the next command is refused because of
    // the CEC status and not because HDMI is closed.
    ASSERT_TRUE(objHdmi.Start());
    EXPECT_FALSE(objHdmi.HandleCecCmd(0));
    EXPECT_EQ(1u, objLog.Count(300, "Handle cec cmd err, cec status:0"));

    ASSERT_TRUE(objHdmi.Start()); // enables CEC this time
    // Only commands sent from here on are counted at the end of the test.
    CMediaPlatform::Instance().Journal().Clear();
    EXPECT_TRUE(objHdmi.HandleCecCmd(0));
    EXPECT_TRUE(objHdmi.HandleCecCmd(1));
    EXPECT_FALSE(objHdmi.HandleCecCmd(7));
    EXPECT_EQ(1u, objLog.Count(300, "Unknown cec cmd <0x7>"));
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_CEC_SendCommand", HI_ERR_HDMI_BUSY, 1);
    EXPECT_FALSE(objHdmi.HandleCecCmd(1));
    EXPECT_EQ(1u, objLog.Count(300, "cec cmd standby 1 <0xa0118012>"));
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_CEC_SendCommand", HI_ERR_HDMI_BUSY, 1);
    EXPECT_FALSE(objHdmi.HandleCecCmd(0));
    EXPECT_EQ(1u, objLog.Count(300, "cec cmd onetouchplay 2 <0xa0118012>"));
    auto vecCommands = CMediaPlatform::Instance().Journal().EntriesStartingWith("HDMI cec command");
    // A fatal check, because the lines below index into the vector.
    ASSERT_EQ(4u, vecCommands.size());
    EXPECT_EQ("HDMI cec command 0 4->0 0x04", vecCommands[0]);  // Image View On to the TV
    EXPECT_EQ("HDMI cec command 0 4->15 0x36", vecCommands[1]); // Standby to all
    UInt64 u64Count = 0;
    std::string strLast;
    ASSERT_TRUE(CHdmiSink::LastCec(CBoardFile::Instance(), "soc", &u64Count, &strLast));
    // The last command tried was the one touch play, which was made to fail, so the board must
    // still show the Standby as the last one.
    EXPECT_EQ("4->15 0x36", strLast);
}

// Covers the static tables, including indexes just outside them, and then the values a new wrapper
// starts with.
TEST_F(Hdmi, TableLookups)
{
    EXPECT_STREQ("Error", CHDMI::GetAudioFormatString(15));
    EXPECT_STREQ("WMA Pro", CHDMI::GetAudioFormatString(14));
    EXPECT_STREQ("Linear PCM (e.g., IEC 60958)", CHDMI::GetAudioFormatString(1));
    // 35 is the last valid index, as the "BUTT" check below shows. Both 36 and -1 have to be
    // caught before the table is read.
    EXPECT_STREQ("Error", CHDMI::GetVideoFormatString(36));
    EXPECT_STREQ("Error", CHDMI::GetVideoFormatString(-1));
    EXPECT_STREQ("BUTT", CHDMI::GetVideoFormatString(35));
    EXPECT_STREQ("1080i_60", CHDMI::GetVideoFormatString(5));
    struct {
        SInt32 s32Format;
        // 24 is the answer both for formats the output does not have and for numbers outside the
        // table.
        int s32Sync;
    } astSync[] = {{0, 10},  {5, 8},   {9, 11},  {11, 0},  {12, 24}, {14, 1}, {19, 22},
                   {22, 23}, {25, 16}, {32, 21}, {35, 24}, {36, 24}, {-1, 24}};
    for (auto& s : astSync)
        EXPECT_EQ(s.s32Sync, int(CHDMI::ConvertToVoIntfSync(s.s32Format))) << s.s32Format;
    // Each format's timing has the size its name says, where the output has one.
    for (SInt32 i = 0; i < CHDMI::VIDEO_FORMAT_COUNT; ++i) {
        VO_INTF_SYNC_E enSync = CHDMI::ConvertToVoIntfSync(i);
        // These two stand for no fixed timing, so there is no size to look up.
        if (enSync == VO_OUTPUT_BUTT || enSync == VO_OUTPUT_USER)
            continue;
        UInt32 u32W = 0, u32H = 0, u32F = 0;
        ASSERT_TRUE(CVO::GetVOWH(enSync, &u32W, &u32H, &u32F));
        std::string strName = CHDMI::GetVideoFormatString(i);
        std::string strSize = std::to_string(u32W) + "X" + std::to_string(u32H);
        // Only names with an 'X' give a full size: 640X480_60 must contain "640X480". Names such
        // as 1080P_60 have none and pass unchecked.
        bool bNamed = strName.find('X') != std::string::npos;
        EXPECT_TRUE(!bNamed || strName.find(strSize) != std::string::npos) << strName;
    }

    CHDMI objHdmi(1, "/var/tmpfs/a-rather-long-name");
    // The starting value before the first read. After a read that finds nothing it is
    // VO_OUTPUT_BUTT instead.
    EXPECT_EQ(VO_OUTPUT_1080P60, objHdmi.GetPreferredSync());
    EXPECT_EQ(192001, objHdmi.m_SampleRate);
    EXPECT_EQ(33, objHdmi.m_BitDepth);
    std::string strLong(200, 'x');
    CHDMI objLong(1, strLong.c_str());
    // A path of 200 characters is cut to 127, which with the terminator makes 128 bytes.
    EXPECT_EQ(127u, strlen(objLong.GetEdidCachePath()));
}
