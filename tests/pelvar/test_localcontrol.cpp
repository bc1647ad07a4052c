// The encoder-recorder's local control vocabulary and plug detection, in one
// appliance host (MAC 02:00:00:12:34:56, board kind "encrec"): control texts
// go through a real local event task on 127.0.0.1 port 1234; the actions
// are the program's own over the test's controller, a plug detector, the TS
// recorder and the USB detector with sticks of the stand-in.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"

#include "encoder/tsrecordsink.h"
#include "recorder/usbdetect.h"

#include "audiocardcontroller.h"
#include "boardtestutil.h"
#include "calljournal.h"
#include "controltestutil.h"
#include "eventmonitor/eventmonitor.h"
#include "i2cbus.h"
#include "localcontrolactions.h"
#include "logcapture.h"
#include "mountwrap.h"
#include "plugdetect.h"
#include "registerspace.h"
#include "tsrecord.h"
#include "usbtestutil.h"

namespace {
const int STICK_WAIT_MS = 90000;

// The program's local event task on 127.0.0.1 port 1234, and a client.
class CEventPort
{
public:
    CEventPort()
    {
        m_pTask = new CEventMonitorTask;
        m_pTask->m_pszAddr = "127.0.0.1";
        m_pTask->m_u16Port = 1234;
        m_pTask->m_pEventCallbackFeedback = EventCallbackFeedback;
        m_pTask->InitSendSocket();
        m_pTask->PostEvents(TASK_EVENT_START);
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr));
    }
    ~CEventPort()
    {
        m_pTask->PostEvents(TASK_EVENT_KILL);
        close(m_fd);
    }
    bool Ready()
    {
        return WaitFor([&] { return m_pTask->GetSocketState() == SOCKET_STATE_READY; });
    }
    void Send(const std::string& i_strText)
    {
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(1234);
        stTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(m_fd, i_strText.data(), i_strText.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    }
    // The reply to a command, "" when none came within the bound.
    std::string Ask(const std::string& i_strText)
    {
        Send(i_strText);
        pollfd stPoll = {m_fd, POLLIN, 0};
        if (poll(&stPoll, 1, 10000 * kWaitForScale) != 1)
            return "";
        char szBuf[512];
        ssize_t n = recv(m_fd, szBuf, sizeof(szBuf), 0);
        return n > 0 ? std::string(szBuf, size_t(n)) : "";
    }
    // An event (no reply); handled once the next command's reply is back,
    // as the task takes datagrams in order.
    void Event(const std::string& i_strText)
    {
        Send(i_strText);
        EXPECT_NE(Ask("getworkmode"), "") << "after " << i_strText;
    }

private:
    CEventMonitorTask* m_pTask = nullptr;
    int m_fd = -1;
};

bool s_bRecorderThreads = false;

// The USB detector and the TS recorder of the program, started once.
void StartRecorderThreads()
{
    if (s_bRecorderThreads)
        return;
    s_bRecorderThreads = true;
    CLogCapture objLog;
    CTSRecordSink::Install(&g_objTsRecord);
    g_objTsRecord.Start();
    g_objUsbDetecter.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("usb detect succeed to start to work."); }, STICK_WAIT_MS));
}

bool s_bStickIn = false;

// One exFAT stick for the whole program (its free space is reported
// correctly), inserted once and again only after a test pulled it: every
// insertion and removal costs the detector seconds per other host's
// loop-device event on a busy machine.
void EnsureStick()
{
    static std::string s_strImage;
    if (s_bStickIn)
        return;
    if (s_strImage.empty())
        s_strImage = UsbImages().Make("stick", "64M exfat:48M");
    ASSERT_FALSE(s_strImage.empty());
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + s_strImage), 0);
    s_bStickIn = true;
    ASSERT_TRUE(WaitFor([] { return g_objUsbDetecter.m_b16UDiskMounted.load() == 1; }, STICK_WAIT_MS));
}

// A file that leaves about i_u64Free bytes free on the stick.
bool FillStick(UInt64 i_u64Free)
{
    struct statfs st;
    if (statfs("/mnt", &st) != 0)
        return false;
    UInt64 u64Free = UInt64(st.f_bavail) * st.f_bsize;
    if (u64Free <= i_u64Free)
        return true;
    int fd = open("/mnt/filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> vecBlock(1 << 20, 0);
    UInt64 u64Left = u64Free - i_u64Free;
    bool bOk = true;
    while (bOk && u64Left > 0) {
        size_t u32Chunk = size_t(std::min<UInt64>(u64Left, vecBlock.size()));
        bOk = write(fd, vecBlock.data(), u32Chunk) == ssize_t(u32Chunk);
        u64Left -= u32Chunk;
    }
    return close(fd) == 0 && bOk;
}

bool Recording()
{
    CTSBuf* pPool = g_objTsRecord.GetPool();
    return pPool != nullptr && pPool->GetState() == 1;
}

class LocalControl : public CControlTest
{
protected:
    void SetUp() override
    {
        CControlTest::SetUp();
        g_ePlaybackStatus = PLAYBACK_STATUS_PLAY;
    }
    std::string RecPlayText()
    {
        CMutexGuard objGuard(&m_pEnc->m_objOsdInfoMutex);
        return m_pEnc->m_stRecPlayInfo.szText;
    }
};

// Every row of the work-mode and play-control replies, walked through the
// three states, with what each accepted change does.
TEST_F(LocalControl, RepliesInEveryWorkMode)
{
    ASSERT_NO_FATAL_FAILURE(StartRecorderThreads());
    CEventPort objPort;
    ASSERT_TRUE(objPort.Ready());
    CLogCapture objLog;
    StartController();
    ASSERT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() > 0; }));

    struct T_Row {
        std::string strText;
        std::string strReply;
        UInt32 u32ModeAfter;
    };
    const std::string strLong = "setworkmode_" + std::string(4000 - 12, 'a');
    const std::vector<T_Row> vecNoDisk = {
        {"getworkmode", "idle", 0},
        {"getplaymode", "invalid", 0},
        {"setworkmode_record", "fail,workmode is idle, no u-disk", 0},
        {"setworkmode_playback", "fail,workmode is idle, no u-disk", 0},
        {strLong, "fail,work mode is idle", 0},
        {"setworkmode_idle", "ok,work mode is idle", 0},
        {"SETWORKMODE_IDLE", "ok,work mode is idle", 0},
        {"playcontrol_next", "invalid,workmode is idle", 0},
        {"playcontrol_pause", "invalid,workmode is idle", 0},
        {"playcontrol_bogus", "invalid,workmode is idle, command err", 0},
    };
    auto Walk = [&](const std::vector<T_Row>& i_vecRows) {
        for (const T_Row& r : i_vecRows) {
            EXPECT_EQ(objPort.Ask(r.strText), r.strReply) << r.strText.substr(0, 40);
            EXPECT_EQ(g_eWorkMode.load(), r.u32ModeAfter) << r.strText.substr(0, 40);
            EXPECT_EQ(Recording(), r.u32ModeAfter == WORK_MODE_RECORD) << r.strText.substr(0, 40);
        }
    };
    Walk(vecNoDisk);
    // An event name with more characters is no event and gets no reply.
    objPort.Event("e_reselectx");
    EXPECT_TRUE(objLog.Contains("######receive a unsupport message:<e_reselectx>.")) << "unsupported text logged";

    // About 6 MB free: logged, and the recorder cannot start.
    ASSERT_NO_FATAL_FAILURE(EnsureStick());
    ASSERT_TRUE(FillStick(6u << 20));
    objLog.Clear();
    Walk({{"setworkmode_record", "fail,workmode is idle,start record err", 0}});
    EXPECT_EQ(objLog.Count(LOG_PRIO_WARN, "u-disk free space "), 1u);
    EXPECT_EQ(RecPlayText(), "");
    ASSERT_EQ(unlink("/mnt/filler"), 0);

    objLog.Clear();
    Walk({{"SETWORKMODE_RECORDING", "ok,workmode is record", 1}});
    EXPECT_EQ(objLog.Count(LOG_PRIO_WARN, "u-disk free space "), 0u);
    EXPECT_EQ(RecPlayText(), "REC");
    Walk({
        {"getworkmode", "record", 1},
        {"getplaymode", "invalid", 1},
        {"setworkmode_record", "ok,work mode is record", 1},
        {"setworkmode_playback", "fail,workmode is record", 1},
        {"setworkmode_bogus", "fail,work mode is record", 1},
        {"playcontrol_pause", "invalid,workmode is record", 1},
        {"playcontrol_x", "invalid,workmode is record, command err", 1},
        {"setworkmode_idle", "ok,work mode is idle", 0},
    });
    EXPECT_EQ(RecPlayText(), "") << "the REC line goes with the recording";
    EXPECT_TRUE(objLog.Contains("recv setworkmode msg: setworkmode_idle"));

    Walk({{"setworkmode_playback", "ok,workmode is playback", 2}});
    // The reselect makes the controller leave the encode loop.
    EXPECT_TRUE(WaitFor([&] { return objLog.Contains("encoder <0> run over."); })) << "entering playback reselects";
    const struct {
        const char* pszText;
        const char* pszReply;
        const char* pszPlayMode;
        UInt32 u32Control;
    } aPlay[] = {
        {"playcontrol_pause", "ok", "pause", 0},
        {"playcontrol_tooglepause", "ok", "play", 0},
        {"PLAYCONTROL_TOOGLEPAUSE", "ok", "pause", 0},
        {"playcontrol_resume", "ok", "play", 0},
        {"playcontrol_previous", "ok", "play", PLAY_CONTROL_PREV},
        {"playcontrol_next", "ok", "play", PLAY_CONTROL_NEXT},
        {"playcontrol_prev", "ok", "play", PLAY_CONTROL_PREV},
        {"playcontrol_rewind", "invalid,workmode is playback, command err", "play", PLAY_CONTROL_PREV},
    };
    for (const auto& p : aPlay) {
        EXPECT_EQ(objPort.Ask(p.pszText), p.pszReply) << p.pszText;
        EXPECT_EQ(objPort.Ask("getplaymode"), p.pszPlayMode) << p.pszText;
        if (p.u32Control != 0) {
            EXPECT_EQ(m_pEnc->GetPlayControl(), p.u32Control) << p.pszText;
        }
    }
    EXPECT_TRUE(objLog.Contains("recv playback control msg:playcontrol_previous"));
    Walk({
        {"getworkmode", "playback", 2},
        {"setworkmode_record", "fail,workmode is playback", 2},
        {"setworkmode_playback", "ok,work mode is playback", 2},
    });
    const UInt32 u32Passes = m_pEnc->GetPassCount();
    Walk({{"setworkmode_idle", "ok,workmode is idle", 0}});
    EXPECT_TRUE(WaitFor([&] { return m_pEnc->GetPassCount() > u32Passes; })) << "encoding again after playback";
}

// Record and idle asked for from two threads at once: the recorder runs
// exactly when the mode is record, round after round.
TEST_F(LocalControl, RecordAndIdleFromTwoThreads)
{
    ASSERT_NO_FATAL_FAILURE(StartRecorderThreads());
    ASSERT_NO_FATAL_FAILURE(EnsureStick());
    for (int s32Round = 0; s32Round < 40; ++s32Round) {
        std::atomic<int> s32Ready(0);
        auto Command = [&](const char* i_pszText) {
            char szReply[256];
            ++s32Ready;
            while (s32Ready.load() < 2) {
            }
            HandleSetWorkMode(i_pszText, szReply, sizeof(szReply));
        };
        std::thread objA(Command, "setworkmode_record");
        std::thread objB(Command, "setworkmode_idle");
        objA.join();
        objB.join();
        ASSERT_EQ(Recording(), g_eWorkMode.load() == WORK_MODE_RECORD) << "round " << s32Round;
    }
    char szReply[256];
    HandleSetWorkMode("setworkmode_idle", szReply, sizeof(szReply));
    EXPECT_FALSE(Recording());
}

// Nothing holds the disk between the look and the start: a disk pulled in
// between makes the recorder refuse the start (it writes nothing onto a
// bare mount point), and the reply is the one without a disk.
TEST_F(LocalControl, ADiskPulledJustBeforeTheStartIsAnsweredAsNone)
{
    class CPulledAtStart : public CProgramControlActions
    {
    public:
        using CProgramControlActions::CProgramControlActions;
        Bool IsDiskMounted() override { return m_bIn; }
        UInt32 GetDiskSpace() override { return 100; }
        Bool StartRecord() override
        {
            m_bIn = FALSE;
            return FALSE;
        }
        Bool m_bIn = TRUE;
    } objActions(m_pEnc, m_pPlug, &g_objTsRecord, &g_objUsbDetecter);
    SetControlActions(&objActions);
    char szReply[128];
    EXPECT_EQ(0, HandleSetWorkMode("setworkmode_record", szReply, sizeof(szReply)));
    EXPECT_STREQ("fail,workmode is idle, no u-disk", szReply);
    EXPECT_EQ(WORK_MODE_IDLE, g_eWorkMode.load());
    SetControlActions(m_pActions);
}

// A pulled disk whose unmount is held up by a file still open on it stays
// mounted for a while: record and playback are refused as without a disk,
// and nothing is written onto the disk on its way out.
TEST_F(LocalControl, ADiskOnItsWayOutIsNoDisk)
{
    ASSERT_NO_FATAL_FAILURE(StartRecorderThreads());
    ASSERT_NO_FATAL_FAILURE(EnsureStick());
    CEventPort objPort;
    ASSERT_TRUE(objPort.Ready());
    int s32Fd = open("/mnt/held", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(s32Fd, 0);
    std::string strBefore, strAfter;
    ASSERT_EQ(RunShell("find /mnt | sort", &strBefore), 0);

    MountJournal().Clear();
    std::atomic<int> s32Removed{-100};
    std::thread objRemover([&] { s32Removed = RunSimctl(HostBoard(), "usb remove"); });
    s_bStickIn = false;
    EXPECT_TRUE(WaitFor(
        [] {
            const std::vector<std::string> vec = MountJournal().Entries();
            return std::find(vec.begin(), vec.end(), "umount /mnt/ -> -1 EBUSY") != vec.end();
        },
        STICK_WAIT_MS));
    for (const char* pszText : {"setworkmode_record", "setworkmode_playback"}) {
        EXPECT_EQ(objPort.Ask(pszText), "fail,workmode is idle, no u-disk") << pszText;
        EXPECT_EQ(g_eWorkMode.load(), WORK_MODE_IDLE) << pszText;
    }
    EXPECT_FALSE(Recording());
    // The answers came while the disk was still mounted.
    EXPECT_EQ(g_objUsbDetecter.m_b16UDiskMounted.load(), 1);
    EXPECT_EQ(RunShell("find /mnt | sort", &strAfter), 0);
    EXPECT_EQ(strAfter, strBefore);

    // A start let through would hold the disk as well.
    objPort.Ask("setworkmode_idle");
    close(s32Fd);
    EXPECT_TRUE(WaitFor([&] { return s32Removed.load() != -100; }, STICK_WAIT_MS));
    objRemover.join();
    EXPECT_EQ(s32Removed.load(), 0);
    EXPECT_TRUE(WaitFor([] { return g_objUsbDetecter.m_b16UDiskMounted.load() == 0; }, STICK_WAIT_MS));
}

// The EPF021A's register writes since the last call ("RR VV").
std::vector<std::string> NewFrontEndWrites()
{
    static UInt64 s_u64Seen = 0;
    return FrontEndWrites(&s_u64Seen);
}

size_t CodecVolumeWrites(UInt64* io_pu64Seen)
{
    size_t u32Count = 0;
    for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(CBoardFile::Instance(), 0)) {
        if (e.u64Seq <= *io_pu64Seen)
            continue;
        *io_pu64Seen = e.u64Seq;
        if (e.u8Addr == (g_aCS4272DAMuteRegs[0][0] >> 1) && e.vecData.size() == 2 &&
            (e.vecData[0] == 0x04 || e.vecData[0] == 0x05))
            ++u32Count;
    }
    return u32Count;
}

UInt32 HdmiRequest(CEncoder7844* i_pEnc)
{
    CMutexGuard objGuard(&i_pEnc->m_objHdmiRequestMutex);
    UInt32 u32Request = i_pEnc->m_u32HdmiRequest;
    i_pEnc->m_u32HdmiRequest = 0;
    return u32Request;
}

// The event names, each with what it makes happen (the controller is not
// running, so its requests stay as set).
TEST_F(LocalControl, EventsActOnceAndOnlyOnChanges)
{
    CEventPort objPort;
    ASSERT_TRUE(objPort.Ready());
    CLogCapture objLog;
    NewFrontEndWrites();

    objPort.Event("e_cec_system_standby");
    EXPECT_EQ(NewFrontEndWrites(), (std::vector<std::string>{"01 36", "02 36"}));
    objPort.Event("E_CEC_ONE_TOUCH_PLAY");
    EXPECT_EQ(NewFrontEndWrites(), (std::vector<std::string>{"01 0d", "02 0d"}));

    // The output is re-configured only for a value that differs from the
    // last one applied, compared without regard to case.
    ASSERT_NO_FATAL_FAILURE(SetParams({{"hdmi_fource_output_format", "AUTO"}, {"fource_output_color_space", "AUTO"}}));
    snprintf(g_szHDMILastForceOutputFmt, 32, "AUTO");
    snprintf(g_szLastForceOutputCS, 32, "AUTO");
    HdmiRequest(m_pEnc);
    const struct {
        const char* pszEvent;
        const char* pszKey;
        const char* pszValue;
        UInt32 u32Request;
    } aOutput[] = {
        {"e_reoutput_hdmi", "hdmi_fource_output_format", "auto", 0},
        {"e_reoutput_hdmi", "hdmi_fource_output_format", "1080P50", 1},
        {"e_reoutput_hdmi", "hdmi_fource_output_format", "1080P50", 0},
        {"e_adjust_cs", "fource_output_color_space", "RGB", 1},
        {"e_adjust_cs", "fource_output_color_space", "rgb", 0},
        {"e_reoutput_hdmi", "fource_output_color_space", "yuv", 1},
        {"e_adjust_cs", "fource_output_color_space", "yuv", 0},
    };
    for (const auto& o : aOutput) {
        ASSERT_NO_FATAL_FAILURE(SetParams({{o.pszKey, o.pszValue}}));
        // The event reloads the key itself: the buffer must not be ahead.
        if (std::string(o.pszEvent) == "e_adjust_cs") {
            CParamTableLock objParamLock; // the event thread reloads it
            g_szForceOutputCS[0][0] = '\0';
        }
        objPort.Event(o.pszEvent);
        EXPECT_EQ(HdmiRequest(m_pEnc), o.u32Request) << o.pszEvent << " " << o.pszValue;
    }
    EXPECT_STREQ(g_szLastForceOutputCS, "yuv");
    EXPECT_STREQ(g_szHDMILastForceOutputFmt, "1080P50");

    UInt64 u64Seen = 0;
    CodecVolumeWrites(&u64Seen);
    objPort.Event("e_adjust_audio");
    EXPECT_EQ(CodecVolumeWrites(&u64Seen), 2u) << "both DA channel volumes rewritten";

    {
        CMutexGuard objGuard(&m_pEnc->m_objRequestMutex);
        m_pEnc->m_bMjpegSet = FALSE;
    }
    objPort.Event("e_mjpeg_set");
    {
        CMutexGuard objGuard(&m_pEnc->m_objRequestMutex);
        EXPECT_TRUE(m_pEnc->m_bMjpegSet);
    }

    for (const char* pszValue : {"y", "n", "yes", "x"}) {
        ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_detect_enable", pszValue}}));
        objPort.Event("e_plug_detect");
        CMutexGuard objGuard(&m_pPlug->m_objEnableMutex);
        EXPECT_EQ(m_pPlug->m_bEnable, pszValue[0] == 'y') << pszValue;
    }

    // The front end, a reselect and the hand selection; the selection needs
    // the detector's devices, which its start-up opens.
    ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_num", ""}, {"source_select", "HDMI2"}}));
    ASSERT_TRUE(m_pPlug->StartWork());
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi2", "1920x1080p60"));
    m_pEnc->m_bReselect = FALSE;
    objPort.Event("e_reselect");
    EXPECT_TRUE(m_pEnc->m_bReselect.load());
    EXPECT_EQ(m_pPlug->GetPlugList(), (std::vector<UInt32>{1}));
    EXPECT_EQ(objLog.Count("Btn select Port<1>, Source<HDMI2>."), 1u);
}

size_t RegWrites(UInt32 i_u32Addr, UInt64* io_pu64Seen, UInt32* o_pu32Last = nullptr)
{
    size_t u32Count = 0;
    for (const CRegisterSpace::T_Write& w : CRegisterSpace::Instance().Writes()) {
        if (w.u64Seq <= *io_pu64Seen)
            continue;
        *io_pu64Seen = w.u64Seq;
        if (w.u32Addr == i_u32Addr) {
            ++u32Count;
            if (o_pu32Last)
                *o_pu32Last = w.u32Value;
        }
    }
    return u32Count;
}

// The HDCP lines are written only when they must change, through the event
// and at start-up; HDMI1's writes are printed.
TEST_F(LocalControl, HdcpLinesChangeOnlyWhenTheyMust)
{
    CEventPort objPort;
    ASSERT_TRUE(objPort.Ready());
    UInt64 u64Seen = 0;
    RegWrites(0, &u64Seen);
    ASSERT_EQ(CRegisterSpace::Instance().Poke(0x201E0080, 0), 0);
    ASSERT_NO_FATAL_FAILURE(SetParams({{"hdcp_enable_hdmi3", "n"}}));
    UInt32 u32Last = 0;
    objPort.Event("e_adjust_input_hdcp");
    EXPECT_EQ(RegWrites(0x201E0080, &u64Seen, &u32Last), 1u);
    EXPECT_EQ(u32Last, 0x20u);
    objPort.Event("e_adjust_input_hdcp");
    EXPECT_EQ(RegWrites(0x201E0080, &u64Seen), 0u) << "already off";

    ASSERT_EQ(CRegisterSpace::Instance().Poke(0x201C0080, 0), 0);
    ASSERT_NO_FATAL_FAILURE(SetParams({{"hdcp_enable_hdmi1", "n"}}));
    testing::internal::CaptureStdout();
    ApplyHDCPSettings();
    ApplyHDCPSettings();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "set 0x201c0080 to 0x20\n");
    ASSERT_NO_FATAL_FAILURE(SetParams({{"hdcp_enable_hdmi1", "y"}, {"hdcp_enable_hdmi3", "y"}}));
    testing::internal::CaptureStdout();
    ApplyHDCPSettings();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "set 0x201c0080 to 0x0\n");
    EXPECT_EQ(RegWrites(0x201E0080, &u64Seen, &u32Last), 1u);
    EXPECT_EQ(u32Last, 0u);

    // HDMI6's line is GPIO7 bit 7: on the encoder-recorder's board it reads
    // back what was written; a board with the lite encoder's reset button
    // there reads the button, so every "y" writes again.
    const struct {
        const char* pszKind;
        const char* pszValue;
        size_t au32Writes[2];
        UInt32 u32Value;
    } aCases[] = {
        {"encrec", "n", {1, 0}, 0x80},
        {"encrec", "y", {1, 0}, 0},
        {"", "y", {1, 1}, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::string(c.pszKind) + " " + c.pszValue);
        ASSERT_TRUE(CBoardFile::Instance().SetKind(c.pszKind));
        ASSERT_NO_FATAL_FAILURE(SetParams({{"hdcp_enable_hdmi6", c.pszValue}}));
        for (size_t u32Writes : c.au32Writes) {
            u32Last = 0xFFFF;
            ApplyHDCPSettings();
            EXPECT_EQ(RegWrites(0x201C0200, &u64Seen, &u32Last), u32Writes);
            if (u32Writes) {
                EXPECT_EQ(u32Last, c.u32Value);
            }
        }
    }
    ASSERT_TRUE(CBoardFile::Instance().SetKind("encrec"));
}

// Plug detection: a detector started over "plug_num" and the plugs, then
// scans after plugs and unplugs; results in the list, the parameter file
// and the reselect request.
TEST_F(LocalControl, ScansFollowPlugsAndUnplugs)
{
    ASSERT_EQ(RunSimctl(HostBoard(), "vercheck auto"), 0);
    struct T_Case {
        const char* pszWhat;
        std::vector<std::string> vecPlugged; // inputs with a signal at start
        const char* pszPlugNum;
        std::vector<UInt32> vecAfterStart;
        std::vector<std::pair<std::string, std::string>> vecChanges; // then, before one scan
        std::vector<UInt32> vecAfterScan;
        const char* pszPlugNumAfter; // in the file
        const char* pszSourceAfter;  // in the file
        bool bReselect;
    };
    const std::vector<T_Case> vecCases = {
        {"plug HDMI2 while HDMI1 is current",
         {"hdmi1"},
         "0",
         {0},
         {{"hdmi2", "1920x1080p60"}},
         {1, 0},
         "10",
         "HDMI2",
         true},
        {"current unplugged, another left",
         {"hdmi1", "hdmi2"},
         "10",
         {1, 0},
         {{"hdmi2", "none"}},
         {0},
         "0",
         "HDMI1",
         true},
        {"last one unplugged", {"hdmi1"}, "0", {0}, {{"hdmi1", "none"}}, {}, "0", "HDMI3", false},
        {"non-current unplugged", {"hdmi1", "hdmi2"}, "10", {1, 0}, {{"hdmi1", "none"}}, {1}, "10", "HDMI3", false},
        {"VGA plugged", {"hdmi4"}, "3", {3}, {{"vga", "1024x768p60"}}, {4, 3}, "43", "VGA", true},
        {"stored list with a stranger, reconciled",
         {"vga", "hdmi1", "hdmi2"},
         "4x1",
         {4, 0, 1},
         {},
         {4, 0, 1},
         "4x1",
         "HDMI3",
         false},
        {"stored list of absent inputs", {"hdmi3"}, "01", {2}, {}, {2}, "01", "HDMI3", false},
    };
    for (const T_Case& c : vecCases) {
        SCOPED_TRACE(c.pszWhat);
        for (const std::string& strInput : EncoderInputs())
            ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "none"));
        for (const std::string& strInput : c.vecPlugged)
            ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "1920x1080p60"));
        ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_num", c.pszPlugNum}, {"source_select", "HDMI3"}}));
        CLogCapture objLog;
        CPlugDetect objPlug(0);
        ASSERT_TRUE(objPlug.StartWork());
        EXPECT_EQ(objPlug.GetPlugList(), c.vecAfterStart);
        EXPECT_EQ(ParamValue("plug_num"), c.pszPlugNum) << "start-up writes nothing";
        m_pEnc->m_bReselect = FALSE;
        for (const auto& ch : c.vecChanges)
            ASSERT_NO_FATAL_FAILURE(SetSignal(ch.first, ch.second));
        objPlug.ScanPlugs();
        EXPECT_EQ(objPlug.GetPlugList(), c.vecAfterScan);
        EXPECT_EQ(ParamValue("plug_num"), c.pszPlugNumAfter);
        EXPECT_EQ(ParamValue("source_select"), c.pszSourceAfter);
        EXPECT_EQ(m_pEnc->m_bReselect.load(), c.bReselect);
        // A second scan without changes changes nothing.
        m_pEnc->m_bReselect = FALSE;
        objPlug.ScanPlugs();
        EXPECT_EQ(objPlug.GetPlugList(), c.vecAfterScan);
        EXPECT_FALSE(m_pEnc->m_bReselect.load());
    }
}

// Selections by hand: the input named by "source_select" moves to the front
// when present; a full list drops its least recent entry.
TEST_F(LocalControl, ButtonSelectionsMoveInputsToTheFront)
{
    for (const std::string& strInput : EncoderInputs())
        ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "none"));
    for (const char* pszInput : {"hdmi1", "hdmi2", "hdmi3", "hdmi6", "dp", "hdbt"})
        ASSERT_NO_FATAL_FAILURE(SetSignal(pszInput, "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_num", "210"}}));
    CPlugDetect objPlug(0);
    ASSERT_TRUE(objPlug.StartWork());
    ASSERT_EQ(objPlug.GetPlugList(), (std::vector<UInt32>{2, 1, 0}));
    const struct {
        const char* pszSource;
        const char* pszVercheck;
        std::vector<UInt32> vecList;
        const char* pszLog; // "" for none
    } aSteps[] = {
        {"hdmi6", "0", {5, 2, 1, 0}, "Btn select Port<5>, Source<hdmi6>."},
        {"DP", "0", {8, 5, 2, 1, 0}, "Btn select Port<8>, Source<DP>."},
        {"hdbt", "0", {9, 8, 5, 2, 1}, "Btn select Port<9>, Source<hdbt>."},
        {"HDMI2", "0", {1, 9, 8, 5, 2}, "Btn select Port<1>, Source<HDMI2>."},
        {"hdmi2", "0", {1, 9, 8, 5, 2}, ""},
        {"vga2", "0", {1, 9, 8, 5, 2}, ""},
        {"vga2", "0x10", {4, 1, 9, 8, 5}, "Btn select Port<4>, Source<vga2>."},
        {"hdmi5", "1", {4, 1, 9, 8, 5}, ""},
        {"hdmi4", "1", {4, 1, 9, 8, 5}, ""},
        {"svideo", "1", {4, 1, 9, 8, 5}, "######Btn Selected Input Error:<svideo>"},
        {"hdmi1", "1", {0, 4, 1, 9, 8}, "Btn select Port<0>, Source<hdmi1>."},
    };
    for (const auto& s : aSteps) {
        SCOPED_TRACE(std::string(s.pszSource) + " vercheck " + s.pszVercheck);
        ASSERT_EQ(RunSimctl(HostBoard(), std::string("vercheck ") + s.pszVercheck), 0);
        ASSERT_NO_FATAL_FAILURE(SetParams({{"source_select", s.pszSource}}));
        CLogCapture objLog;
        objPlug.ButtonSelect();
        EXPECT_EQ(objPlug.GetPlugList(), s.vecList);
        if (*s.pszLog) {
            EXPECT_EQ(objLog.Count(s.pszLog), 1u);
        } else {
            EXPECT_EQ(objLog.Count("Btn "), 0u);
        }
    }
    EXPECT_EQ(ParamValue("plug_num"), "210") << "selections by hand write nothing";
    ASSERT_EQ(RunSimctl(HostBoard(), "vercheck auto"), 0);
}

// Reads of the receivers' TMDS clock register on the board's first bus.
size_t ClockReads()
{
    size_t n = 0;
    for (const std::string& strEntry : CI2cBus::Instance(0).Journal().Entries())
        n += strEntry.find(" W 6a | ") != std::string::npos ? 1 : 0;
    return n;
}

// The thread: scans run while enabled, the first about 1.1 s after
// enabling; a change of input by the controller restarts the delay.
TEST_F(LocalControl, ThreadScansWhileEnabled)
{
    for (const std::string& strInput : EncoderInputs())
        ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "none"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_num", "0"}}));
    CLogCapture objLog;
    CPlugDetect objPlug(0);
    objPlug.Start();
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("CPlugDetect::Entry: Succeed to StartWork."); }));
    EXPECT_TRUE(objLog.Contains("After StartWork, Plug num is <1>, PlugArray is <0>."));
    // Disabled, the thread ticks without touching the receiver: no TMDS
    // clock reads (IO map register 0x6A) after those of the start-up.
    const size_t nStartReads = ClockReads();
    EXPECT_GT(nStartReads, 0u);
    EXPECT_FALSE(WaitFor([&] { return ClockReads() > nStartReads; }, 2500));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi3", "1920x1080p60"));
    objPlug.SetEnable(TRUE);
    ASSERT_TRUE(WaitFor([&] { return objPlug.GetPlugList() == std::vector<UInt32>{2, 0}; }));
    EXPECT_EQ(ParamValue("source_select"), "HDMI3");
    EXPECT_EQ(objLog.Count(LOG_PRIO_DEBUG, "Got new plug, port <2>."), 1u);
    EXPECT_TRUE(objLog.Contains("CPlugDetect::ProcessNewPlug, PlugArray is <20>, Source is <HDMI3>."));
    objPlug.SetEnable(FALSE);
    objPlug.StopAndJoin();
    EXPECT_TRUE(objLog.Contains("CPlugDetect::Entry: Stop to Work."));
    EXPECT_EQ(objPlug.m_s32I2CFd.load(), -1);
    EXPECT_EQ(objPlug.m_s32VerCheckFd.load(), -1);
}

// Selections by hand on their own thread (as the control callback makes
// them) while the detector closes its I2C descriptor, another open takes
// its number ("/dev/i2c-1") and the descriptor is opened again, as the
// detector's thread does at its end and start. A receiver read goes through
// the detector's open descriptor or through none: never partly through the
// one that took the number, whose bus (unused here otherwise) would see it.
TEST_F(LocalControl, SelectionsWhileTheI2cDescriptorIsClosedAndReopened)
{
    for (const std::string& strInput : EncoderInputs())
        ASSERT_NO_FATAL_FAILURE(SetSignal(strInput, "none"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi1", "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(SetSignal("hdmi2", "1920x1080p60"));
    ASSERT_NO_FATAL_FAILURE(SetParams({{"plug_num", "0"}, {"source_select", "hdmi2"}}));
    CPlugDetect objPlug(0);
    ASSERT_TRUE(objPlug.StartWork());
    CI2cBus::Instance(1).Journal().Clear();
    std::atomic<bool> bStop(false);
    std::atomic<UInt32> u32Selections(0);
    std::thread objSelector([&] {
        while (!bStop.load()) {
            objPlug.ButtonSelect();
            u32Selections.fetch_add(1);
        }
    });
    EXPECT_TRUE(WaitFor([&] { return objPlug.GetPlugList() == std::vector<UInt32>{1, 0}; }));
    // Closes and opens until the selections have gone on long enough (or
    // one strayed onto the other bus). The new descriptor is published once
    // it is open.
    auto fnStrays = [] { return CI2cBus::Instance(1).Journal().Entries(); };
    const UInt32 u32Enough = u32Selections.load() + 1000;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60 * kWaitForScale);
    UInt32 u32Rounds = 0;
    bool bOpened = true;
    while (bOpened && u32Selections.load() < u32Enough && std::chrono::steady_clock::now() < tEnd &&
           fnStrays().empty()) {
        objPlug.CloseDevices();
        const int s32Other = open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
        std::this_thread::yield();
        close(s32Other);
        objPlug.m_s32I2CFd = open("/dev/i2c-0", O_RDWR | O_CLOEXEC);
        bOpened = s32Other >= 0 && objPlug.m_s32I2CFd.load() >= 0;
        ++u32Rounds;
    }
    bStop = true;
    objSelector.join();
    EXPECT_TRUE(bOpened);
    const std::vector<std::string> vecStrays = fnStrays();
    EXPECT_TRUE(vecStrays.empty()) << "after " << u32Rounds << " rounds a selection sent \"" << vecStrays.front()
                                   << "\" through \"/dev/i2c-1\"";
    if (vecStrays.empty()) {
        EXPECT_GE(u32Selections.load(), u32Enough);
    }
    objPlug.CloseDevices();
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);
    const int s32Result = RUN_ALL_TESTS();
    // As the program ends them: none may log while the process exits.
    if (s_bRecorderThreads) {
        g_objTsRecord.StopAndJoin();
        g_objTsRecord.StopRecord();
        g_objUsbDetecter.StopAndJoin();
    }
    return s32Result;
}
