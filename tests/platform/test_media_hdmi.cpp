// HDMI transmitter stand-in: the sink plugged and unplugged by simctl from
// another process raises events on the platform's own HDMI thread, the
// EDID read is the file's, the output's state rules, the SoC's CEC and the
// "/dev/cec" device model.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "boardfile.h"
#include "boardtestutil.h"
#include "cecmodel.h"
#include "deviceregistry.h"
#include "hdmisink.h"
#include "mediahdmi.h"
#include "mediaplatform.h"
#include "mpi_hdmi.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
// The whole test program shares one board file with the simctl it runs;
// KIV_BOARD must name it before the board is first used.
CTempBoardDir g_objBoardDir;
// At start-up of a run of this source's tests only (testselect.h).
const bool g_bBoardSet =
    kivtest::SourceSelected(__FILE__) && setenv("KIV_BOARD", g_objBoardDir.Board().c_str(), 1) == 0;

// Written by the callback on the event thread and read by the test's thread, so objLock must be
// held for any access to the list. Each entry pairs the event with the id of the thread that
// delivered it.
struct T_Seen {
    std::mutex objLock;
    std::vector<std::pair<int, std::thread::id>> vecEvents;
};

// Finds its T_Seen through the data pointer given at Init, so two Inits with different lists can
// share this one function and still be told apart.
void OnEvent(HI_HDMI_EVENT_TYPE_E i_enEvent, HI_VOID* i_pData)
{
    T_Seen* pSeen = static_cast<T_Seen*>(i_pData);
    std::lock_guard<std::mutex> objGuard(pSeen->objLock);
    pSeen->vecEvents.push_back({int(i_enEvent), std::this_thread::get_id()});
}

// Waits (generously) until i_u32Count events were seen.
bool WaitEvents(T_Seen& io_stSeen, size_t i_u32Count)
{
    // At most 1000 rounds of 10 ms, so about ten seconds before it gives up. More events than
    // asked for also count as success; a test that needs an exact number must check the size
    // itself afterwards.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> objGuard(io_stSeen.objLock);
            if (io_stSeen.vecEvents.size() >= i_u32Count)
                return true;
        }
        // Sleeps with the lock released, or the callback could not add the event being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until the event thread has finished two more polls of the board,
// so whatever it saw before has been reported if it ever will be.
bool WaitPolls()
{
    // Two rather than one: a poll already under way may have looked at the board before the
    // caller's change, but the one after it cannot have. With the counter at 7, the wait ends at
    // 9.
    HI_U64 u64Until = CMediaHdmi::Instance().Polls() + 2;
    return WaitFor([&] { return CMediaHdmi::Instance().Polls() >= u64Until; });
}

// The process id in the name keeps test programs running side by side apart. The path is returned
// even when the file could not be opened, and the caller removes the file.
std::string WriteFile(const std::string& i_strName, const std::vector<UInt8>& i_vecBytes)
{
    std::string strPath = "/tmp/kivhdmitest_" + std::to_string(getpid()) + "_" + i_strName;
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (pFile) {
        // An empty vector may hand out a null pointer, so nothing is written and the file stays
        // empty.
        if (!i_vecBytes.empty())
            fwrite(i_vecBytes.data(), 1, i_vecBytes.size(), pFile);
        fclose(pFile);
    }
    return strPath;
}

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on, up to 255 at index 36 and then 6 at index
// 37. As 7 is odd, 256 bytes in a row are all different, so a shifted or cut copy does not compare
// equal.
std::vector<UInt8> Pattern(size_t i_u32Size)
{
    std::vector<UInt8> vecBytes(i_u32Size);
    for (size_t i = 0; i < i_u32Size; ++i)
        vecBytes[i] = UInt8(i * 7 + 3);
    return vecBytes;
}

class MediaHdmi : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both assertions end the test before its body runs, so it does not work on a board that
        // simctl cannot see.
        ASSERT_TRUE(g_bBoardSet);
        ASSERT_TRUE(CBoardFile::Instance().IsShared());
        // The board file outlasts a single test, so a sink left plugged by the one before would be
        // reported in this one.
        CHdmiSink::Unplug(CBoardFile::Instance());
        CMediaPlatform::Instance().Reset();
    }
    void TearDown() override
    {
        // The result is ignored because a test may have closed the transmitter already, and then
        // this returns HI_ERR_HDMI_NOT_INIT.
        HI_MPI_HDMI_DeInit();
        CMediaPlatform::Instance().Reset();
    }
    // May be called again without a DeInit between: the later list then receives the events.
    void Init(T_Seen* io_pSeen)
    {
        HI_HDMI_INIT_PARA_S stPara = {OnEvent, io_pSeen, HI_HDMI_FORCE_HDMI};
        ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Init(&stPara));
    }
    const std::string& Board() const { return g_objBoardDir.Board(); }
};
} // namespace

TEST_F(MediaHdmi, SimctlPlugAndUnplugRaiseEventsOnThePlatformThread)
{
    T_Seen stSeen;
    Init(&stSeen);
    std::vector<UInt8> vecEdid = Pattern(256);
    std::string strFile = WriteFile("sink.bin", vecEdid);

    // The output is not opened in this test. A plug that happens after Init is reported all the
    // same, unlike a sink that was there before it.
    ASSERT_EQ(0, RunSimctl(Board(), "hdmi plug 0 " + strFile));
    ASSERT_TRUE(WaitEvents(stSeen, 1));
    HI_HDMI_EDID_S stEdid;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_0, &stEdid));
    EXPECT_EQ(1, stEdid.u8EdidValid);
    ASSERT_EQ(256u, stEdid.u32EdidLength);
    EXPECT_EQ(0, memcmp(vecEdid.data(), stEdid.au8Edid, 256));

    std::string strOut;
    ASSERT_EQ(0, RunSimctl(Board(), "hdmi show", &strOut));
    // The match stops before the process id, which differs from run to run.
    EXPECT_NE(std::string::npos, strOut.find("hdmi 0: plugged, EDID 256 bytes from kivhdmitest_")) << strOut;

    ASSERT_EQ(0, RunSimctl(Board(), "hdmi unplug 0"));
    // The count is a total since Init: the hot plug and now the unplug.
    ASSERT_TRUE(WaitEvents(stSeen, 2));
    // Without a sink the read still succeeds; the valid flag alone tells that there is no EDID.
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_0, &stEdid));
    EXPECT_EQ(0, stEdid.u8EdidValid);
    // Unplugging nothing changes nothing.
    EXPECT_EQ(0, RunSimctl(Board(), "hdmi unplug 0"));
    // Gives a wrong third event time to arrive before the exact count below.
    ASSERT_TRUE(WaitPolls());

    std::lock_guard<std::mutex> objGuard(stSeen.objLock);
    ASSERT_EQ(2u, stSeen.vecEvents.size());
    EXPECT_EQ(HI_HDMI_EVENT_HOTPLUG, stSeen.vecEvents[0].first);
    EXPECT_EQ(HI_HDMI_EVENT_NO_PLUG, stSeen.vecEvents[1].first);
    for (auto& ev : stSeen.vecEvents) {
        EXPECT_EQ(CMediaHdmi::Instance().EventThreadId(), ev.second);
        EXPECT_NE(std::this_thread::get_id(), ev.second);
    }
    unlink(strFile.c_str());
}

// The expected exit codes differ: 1 for a plug that was refused, 2 for a command line without its
// file argument.
TEST_F(MediaHdmi, SimctlRefusesWhatIsNoEdid)
{
    std::string strBig = WriteFile("big.bin", Pattern(513));
    EXPECT_EQ(1, RunSimctl(Board(), "hdmi plug 0 " + strBig));
    EXPECT_EQ(1, RunSimctl(Board(), "hdmi plug 0 /nonexistent/edid.bin"));
    EXPECT_EQ(1, RunSimctl(Board(), "hdmi plug 1 " + strBig));
    EXPECT_EQ(2, RunSimctl(Board(), "hdmi plug 0"));
    // A refused plug must leave the board as it was, with no sink.
    EXPECT_FALSE(CHdmiSink::Read(CBoardFile::Instance()).bPlugged);
    unlink(strBig.c_str());
}

// A sink plugged before the output opens is reported once per Init, on
// the first Open after it: never at Init, never twice for one Init.
TEST_F(MediaHdmi, PluggedSinkIsReportedOnceTheOutputOpensAfterEveryInit)
{
    // The empty byte list makes a sink that is plugged but has no EDID to read.
    ASSERT_TRUE(CHdmiSink::Plug(CBoardFile::Instance(), {}, "no-ddc"));
    T_Seen stFirst;
    Init(&stFirst);
    std::thread::id objThread = CMediaHdmi::Instance().EventThreadId();
    ASSERT_TRUE(WaitPolls());
    {
        // The guard needs its own scope: WaitEvents below takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> objGuard(stFirst.objLock);
        EXPECT_TRUE(stFirst.vecEvents.empty()) << "reported at Init";
    }
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    ASSERT_TRUE(WaitEvents(stFirst, 1));
    HI_HDMI_EDID_S stEdid;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_0, &stEdid));
    EXPECT_EQ(0, stEdid.u8EdidValid);                      // a silent sink
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0)); // no new Init: no new report

    // Repeated Init: success, the new callback takes over on the same thread,
    // and the sink is reported again once the output is opened.
    T_Seen stSecond;
    Init(&stSecond);
    EXPECT_EQ(objThread, CMediaHdmi::Instance().EventThreadId());
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    ASSERT_TRUE(WaitEvents(stSecond, 1));
    // A second plug while plugged is a new sink: one more hot plug.
    ASSERT_TRUE(CHdmiSink::Plug(CBoardFile::Instance(), Pattern(128), "second"));
    ASSERT_TRUE(WaitEvents(stSecond, 2));
    ASSERT_TRUE(WaitPolls());
    std::lock_guard<std::mutex> objFirst(stFirst.objLock);
    std::lock_guard<std::mutex> objSecond(stSecond.objLock);
    // Still one event: neither the second Open nor anything after the second Init may have reached
    // the first list.
    EXPECT_EQ(1u, stFirst.vecEvents.size());
    ASSERT_EQ(2u, stSecond.vecEvents.size());
    for (auto& ev : stSecond.vecEvents) {
        EXPECT_EQ(HI_HDMI_EVENT_HOTPLUG, ev.first);
        EXPECT_EQ(objThread, ev.second);
    }
}

// Without a sink an Open after Init reports nothing.
TEST_F(MediaHdmi, OpenWithoutASinkReportsNothing)
{
    T_Seen stSeen;
    Init(&stSeen);
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    // The counter is compared with its own earlier value, not with zero, so events raised before
    // this point do not matter.
    HI_U64 u64Before = CMediaHdmi::Instance().EventsRaised();
    ASSERT_TRUE(WaitPolls());
    EXPECT_EQ(u64Before, CMediaHdmi::Instance().EventsRaised());
}

// Walks the output through init, open, start, stop and deinit, and tries calls that come too early
// on the way.
TEST_F(MediaHdmi, OutputStateRules)
{
    HI_HDMI_ATTR_S stAttr;
    EXPECT_EQ(HI_ERR_HDMI_NOT_INIT, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    T_Seen stSeen;
    Init(&stSeen);
    HI_HDMI_INIT_PARA_S stPara = {OnEvent, &stSeen, HI_HDMI_FORCE_DVI};
    EXPECT_EQ(HI_SUCCESS, HI_MPI_HDMI_Init(&stPara)); // again: the new parameters
    EXPECT_EQ(HI_ERR_HDMI_NOT_OPEN, HI_MPI_HDMI_Start(HI_HDMI_ID_0));
    EXPECT_EQ(HI_ERR_HDMI_NOT_OPEN, HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr));
    EXPECT_EQ(HI_ERR_HDMI_INVALID_ID, HI_MPI_HDMI_Open(HI_HDMI_ID_BUTT));
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0));
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Open(HI_HDMI_ID_0)); // again: harmless
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetAttr(HI_HDMI_ID_0, &stAttr));
    // Each bad attribute set starts from the one just read, so a refusal can be put down to the
    // single field changed.
    HI_HDMI_ATTR_S stBad = stAttr;
    stBad.u32SampleRate = 192001; // "not set"
    EXPECT_EQ(HI_ERR_HDMI_ILLEGAL_PARAM, HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &stBad));
    // Puts the valid sample rate back before the bit depth is spoiled.
    stBad = stAttr;
    stBad.u32BitDepth = 33;
    EXPECT_EQ(HI_ERR_HDMI_ILLEGAL_PARAM, HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &stBad));
    stBad.bEnableAudio = HI_FALSE; // no audio: the depth does not matter
    EXPECT_EQ(HI_SUCCESS, HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &stBad));
    // Audio is still off here, so this shows that the video format is checked regardless.
    stBad.enVideoFmt = HI_HDMI_VIDEO_FMT_BUTT;
    EXPECT_EQ(HI_ERR_HDMI_ILLEGAL_PARAM, HI_MPI_HDMI_SetAttr(HI_HDMI_ID_0, &stBad));

    HI_HDMI_INFOFRAME_S stFrame;
    // Read first and then changed, so the fields this test does not care about keep the values the
    // output gave.
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stFrame));
    stFrame.unInfoFrame.stAVIInfoFrame.enTimingMode = HI_HDMI_VIDEO_FMT_720P_60;
    stFrame.unInfoFrame.stAVIInfoFrame.enOutputType = HI_HDMI_VIDEO_MODE_YCBCR444;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_0, &stFrame));
    HI_HDMI_INFOFRAME_S stBack;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_0, HI_INFOFRAME_TYPE_AVI, &stBack));
    EXPECT_EQ(HI_HDMI_VIDEO_FMT_720P_60, stBack.unInfoFrame.stAVIInfoFrame.enTimingMode);
    stFrame.enInfoFrameType = HI_INFOFRAME_TYPE_SPD;
    EXPECT_EQ(HI_ERR_HDMI_ILLEGAL_PARAM, HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_0, &stFrame));

    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Start(HI_HDMI_ID_0));
    EXPECT_TRUE(CMediaHdmi::Instance().IsStarted());
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Stop(HI_HDMI_ID_0));
    EXPECT_FALSE(CMediaHdmi::Instance().IsStarted());
    std::string strDump = CMediaPlatform::Instance().DumpState();
    // Mode 2 comes from the second Init, which asked for DVI after the first had asked for HDMI;
    // it proves that the repeated call replaced the parameters.
    EXPECT_NE(std::string::npos, strDump.find("hdmi:\n  initialised, open, stopped, force mode 2")) << strDump;

    // Makes the next call of this one function fail with the given code; the failed call must
    // still be written to the journal.
    CMediaPlatform::Instance().Faults().FailNth("HI_MPI_HDMI_Force_GetEDID", HI_ERR_HDMI_BUSY, 1);
    HI_HDMI_EDID_S stEdid;
    EXPECT_EQ(HI_ERR_HDMI_BUSY, HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_0, &stEdid));
    char szEntry[48];
    // The cast prints the signed error code as plain hex. The longest text is 21 characters plus 8
    // digits and the terminator, 30 in all, which fits the buffer.
    snprintf(szEntry, sizeof(szEntry), "HDMI get edid 0 -> 0x%x", UInt32(HI_ERR_HDMI_BUSY));
    EXPECT_NE(std::string::npos, CMediaPlatform::Instance().JournalText().find(szEntry));

    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_DeInit());
    // A default thread id stands for no thread, so DeInit must have ended the event thread by the
    // time it returns.
    EXPECT_EQ(std::thread::id(), CMediaHdmi::Instance().EventThreadId());
    EXPECT_EQ(HI_ERR_HDMI_NOT_INIT, HI_MPI_HDMI_DeInit());
}

TEST_F(MediaHdmi, SocCecNeedsEnablingAndIsRecordedOnTheBoard)
{
    T_Seen stSeen;
    Init(&stSeen);
    HI_HDMI_CEC_STATUS_S stStatus;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_CEC_GetStatus(HI_HDMI_ID_0, &stStatus));
    EXPECT_FALSE(stStatus.bEnable);
    // Source 4, destination 0, opcode 0x04 and no operands. The same command is sent before and
    // after enabling, so the enabling alone makes the difference.
    HI_HDMI_CEC_CMD_S stCmd = {4, 0, 0x04, 0, {}};
    EXPECT_EQ(HI_ERR_HDMI_NOT_PERM, HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_0, &stCmd));
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_CEC_Enable(HI_HDMI_ID_0));
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_CEC_GetStatus(HI_HDMI_ID_0, &stStatus));
    EXPECT_TRUE(stStatus.bEnable);
    EXPECT_EQ(4, stStatus.u8LogicalAddr);
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_0, &stCmd));
    stCmd.u8DstAddr = 15;
    stCmd.u8Opcode = 0x36;
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_0, &stCmd));
    stCmd.u8OperandCount = 16;
    EXPECT_EQ(HI_ERR_HDMI_ILLEGAL_PARAM, HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_0, &stCmd));
    std::string strOut;
    ASSERT_EQ(0, RunSimctl(Board(), "hdmi show", &strOut));
    // Four sends were tried and two count: the one before enabling and the one with 16 operands
    // were refused, so neither adds to the total nor replaces the last command shown.
    EXPECT_NE(std::string::npos, strOut.find("SoC CEC commands: 2, last 4->15 0x36")) << strOut;
}

TEST_F(MediaHdmi, CecDeviceAnswersItsTwoRequests)
{
    // A plain file stands for the node, as in the sandbox's /dev.
    std::string strNode = WriteFile("cec", {});
    int s32Fd = open(strNode.c_str(), O_RDONLY);
    ASSERT_GE(s32Fd, 0);
    // From here on an ioctl on this descriptor is answered by the device model; the plain file
    // behind it would know neither request.
    CDeviceRegistry::Instance().RegisterFd(s32Fd, "/dev/cec");
    CCecModel& objCec = CCecModel::Instance();
    // The model is a singleton and the whole journal is compared below, so older entries have to
    // go first.
    objCec.Journal().Clear();

    EXPECT_EQ(0, ioctl(s32Fd, 0xAAAA, 0));
    EXPECT_EQ(0, ioctl(s32Fd, 0x5555, 0));
    // Cleared so that the EINVAL checked next can only come from this call.
    errno = 0;
    EXPECT_EQ(-1, ioctl(s32Fd, 0x1234, 0));
    EXPECT_EQ(EINVAL, errno);
    // The last argument limits the fault to request 0x5555, which succeeded a moment ago. The
    // journal then shows it with errno 5, the value of EIO on Linux.
    objCec.Faults().FailNth("ioctl", EIO, 1, "0x5555");
    EXPECT_EQ(-1, ioctl(s32Fd, 0x5555, 0));
    EXPECT_EQ(EIO, errno);
    std::vector<std::string> vecExpected = {"CEC one touch play", "CEC standby", "CEC ioctl 0x1234 -> EINVAL",
                                            "CEC standby -> errno 5"};
    EXPECT_EQ(vecExpected, objCec.Journal().Entries());
    std::string strOut;
    ASSERT_EQ(0, RunSimctl(Board(), "hdmi show", &strOut));
    EXPECT_NE(std::string::npos, strOut.find("/dev/cec requests: ")) << strOut;
    EXPECT_NE(std::string::npos, strOut.find(", last standby")) << strOut;

    // Unregistered before it is closed, because the system may hand the same number to the next
    // file opened, which would then be taken for the CEC device.
    CDeviceRegistry::Instance().UnregisterFd(s32Fd);
    close(s32Fd);
    unlink(strNode.c_str());
}

// The callback runs on the event thread, and DeInit ends that thread. Called from there it would
// have to wait for itself, so it must return busy at once.
TEST_F(MediaHdmi, DeInitFromTheCallbackIsRefused)
{
    // Static because the callback is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and statics need no capture.
    static std::atomic<HI_S32> s_s32Result{0};
    static std::atomic<bool> s_bCalled{false};
    HI_HDMI_INIT_PARA_S stPara = {[](HI_HDMI_EVENT_TYPE_E, HI_VOID*) {
                                      s_s32Result = HI_MPI_HDMI_DeInit();
                                      // Set after the result is stored, so whoever sees the flag
                                      // also sees the result.
                                      s_bCalled = true;
                                  },
                                  nullptr, HI_HDMI_FORCE_NULL};
    ASSERT_EQ(HI_SUCCESS, HI_MPI_HDMI_Init(&stPara));
    ASSERT_TRUE(CHdmiSink::Plug(CBoardFile::Instance(), Pattern(128), "x"));
    for (int i = 0; i < 1000 && !s_bCalled; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(s_bCalled);
    EXPECT_EQ(HI_ERR_HDMI_BUSY, s_s32Result.load());
    // The refused call must not have taken anything down; the real DeInit follows in TearDown, on
    // the test's own thread.
    EXPECT_TRUE(CMediaHdmi::Instance().IsInit());
}
