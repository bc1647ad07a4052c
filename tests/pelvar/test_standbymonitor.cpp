// The sink standby monitor as a task of its own in an appliance host: its
// configuration from the host's parameter file, the sink states driven by
// events posted directly, the commands seen by a fake owner (CEC) and on a
// pty behind "/dev/ttyAMA1" (RS-232), and the real countdown of its
// time-out task.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "baseruntime.h"
#include "logcapture.h"
#include "ptyuart.h"
#include "standbymonitor.h"
#include "waitfor.h"

namespace {

class CFakeOwner : public CStandbyOwner
{
public:
    void SendSinkCec(SInt32 i_s32Command) override
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_vecCommands.push_back(i_s32Command);
    }
    std::vector<SInt32> Commands()
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        return m_vecCommands;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_vecCommands.clear();
    }

private:
    std::mutex m_objLock;
    std::vector<SInt32> m_vecCommands;
};

struct T_Config {
    const char* pszTimeout;
    const char* pszParam;
    const char* pszHex;
    const char* pszStandby;
    const char* pszPoweron;
};

void WriteConfig(const T_Config& i_stCfg)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    ASSERT_EQ(objFile.Load(), 0);
    objFile.SetParam("CHANNEL_1", "standby_timeout_s", "string", i_stCfg.pszTimeout);
    objFile.SetParam("CHANNEL_1", "rs232_param", "string", i_stCfg.pszParam);
    objFile.SetParam("CHANNEL_1", "rs232_hex_cmd_enable", "string", i_stCfg.pszHex);
    objFile.SetParam("CHANNEL_1", "rs232_standby_cmd", "string", i_stCfg.pszStandby);
    objFile.SetParam("CHANNEL_1", "rs232_poweron_cmd", "string", i_stCfg.pszPoweron);
    ASSERT_EQ(objFile.Save(), 0);
}

// The monitor with its runs counted, so that a test knows when an event it
// posted has been handled: an event posted while the previous one is still
// pending is handled in the same run, in the run's own order (activity
// before time-out), which is not the order of posting.
class CCountedMonitor : public CStandbyMonitor
{
public:
    using CStandbyMonitor::CStandbyMonitor;
    SInt64 Run() override
    {
        m_u32Started++;
        SInt64 s64Ret = CStandbyMonitor::Run();
        m_u32Ended++;
        return s64Ret;
    }
    bool Idle() const { return m_u32Ended == m_u32Started; }

    std::atomic<UInt32> m_u32Started{0};
    std::atomic<UInt32> m_u32Ended{0};
};

class StandbyMonitor : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartBaseRuntime(); }
    void SetUp() override { m_pUart.reset(new CPtyUart("/dev/ttyAMA1")); }
    void TearDown() override
    {
        if (m_pMonitor != nullptr)
            m_pMonitor->Stop(); // the scheduler deletes it
        m_pMonitor = nullptr;
    }
    // A monitor with the configuration loaded (its time-out seen).
    void StartMonitor(const T_Config& i_stCfg, SInt64 i_s64TimeoutMs)
    {
        WriteConfig(i_stCfg);
        m_pMonitor = new CCountedMonitor(&m_objOwner);
        m_pMonitor->Start();
        // Loaded: the time-out task exists (its time left is no longer 0).
        ASSERT_TRUE(WaitFor(
            [&] { return m_pMonitor->GetStandbyTimeout() == i_s64TimeoutMs && m_pMonitor->GetTimeLeft() != 0; }));
    }
    // Posts one event once the monitor is idle and waits until a run has
    // handled it; then the sink state must be i_s32State and the owner must
    // have seen i_uCommands commands. Returns what the line got.
    std::string Post(UInt32 i_u32Events, SInt32 i_s32State, size_t i_uCommands)
    {
        EXPECT_TRUE(WaitFor([&] { return m_pMonitor->Idle(); }));
        UInt32 u32Before = m_pMonitor->m_u32Started;
        m_pUart->ResetLine(); // a pty refuses a 7-bit line set twice (ptyuart.h)
        m_pMonitor->PostEvents(i_u32Events);
        EXPECT_TRUE(WaitFor([&] { return m_pMonitor->m_u32Started > u32Before && m_pMonitor->Idle(); }));
        EXPECT_EQ(m_pMonitor->GetSinkState(), i_s32State);
        EXPECT_EQ(m_objOwner.Commands().size(), i_uCommands);
        // The port is written before the state changes: the bytes are there.
        return m_pUart->ReadRest(50);
    }

    CFakeOwner m_objOwner;
    CCountedMonitor* m_pMonitor = nullptr;
    std::unique_ptr<CPtyUart> m_pUart;
};

struct T_CommandCase {
    const char* pszName;
    T_Config stCfg;
    std::string strStandby; // bytes on the line at standby
    std::string strPoweron; // and at power-on
    const char* pszLog;     // a piece of log line
    size_t uLogCount;       // and how often the three sends log it
};

const T_CommandCase kCommandCases[] = {
    {"hex",
     {"120", "9600-7e2", "y", "AA 01 FF", "AA 01 00"},
     std::string("\xAA\x01\xFF", 3),
     std::string("\xAA\x01\x00", 3),
     "send rs232 ok <AA 01 FF>, len <3>",
     2},
    {"text",
     {"120", "115200-8n1", "n", "PWR OFF;", "PWR ON;"},
     "PWR OFF;",
     "PWR ON;",
     "send rs232 ok <PWR ON;>, len <7>",
     1},
    {"not hex", {"120", "9600-8n1", "y", "AA 01 FF", "AA 0G"}, "", "", "send rs232", 0},
    {"bad settings", {"120", "19200", "y", "AA 01 FF", "AA 01 00"}, "", "", "send rs232 failed <-1>", 3},
    {"no commands", {"120", "9600-8n1", "n", "", ""}, "", "", "rs232", 0},
};

// Time-out in state 0 and 2 sends standby, activity in 0 and 1 power-on;
// repeats in the same state send nothing. CEC goes out whatever the line.
TEST_F(StandbyMonitor, SinkStatesAndTheirCommands)
{
    for (const T_CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.pszName);
        CLogCapture objLog;
        m_objOwner.Clear();
        ASSERT_NO_FATAL_FAILURE(StartMonitor(c.stCfg, 120000));
        EXPECT_EQ(m_pMonitor->GetSinkState(), CStandbyMonitor::SINK_UNKNOWN);

        EXPECT_EQ(Post(TASK_EVENT_TIMEOUT, CStandbyMonitor::SINK_STANDBY_SENT, 1), c.strStandby);
        EXPECT_EQ(Post(TASK_EVENT_TIMEOUT, CStandbyMonitor::SINK_STANDBY_SENT, 1), "");
        EXPECT_EQ(Post(TASK_EVENT_READ, CStandbyMonitor::SINK_POWERON_SENT, 2), c.strPoweron);
        EXPECT_EQ(Post(TASK_EVENT_READ, CStandbyMonitor::SINK_POWERON_SENT, 2), "");
        EXPECT_EQ(Post(TASK_EVENT_TIMEOUT, CStandbyMonitor::SINK_STANDBY_SENT, 3), c.strStandby);
        EXPECT_EQ(m_objOwner.Commands(), (std::vector<SInt32>{1, 0, 1}));
        EXPECT_EQ(objLog.Count(600, "timeout, now send cec to sink for standby."), 2u);
        EXPECT_EQ(objLog.Count(600, "now send cec to sink for power on."), 1u);
        EXPECT_EQ(objLog.Count(c.pszLog), c.uLogCount) << c.pszLog;
        m_pMonitor->Stop();
        m_pMonitor = nullptr;
    }
}

TEST_F(StandbyMonitor, FailedOpenIsLoggedWithTheFailedWrite)
{
    CLogCapture objLog;
    ASSERT_NO_FATAL_FAILURE(StartMonitor({"120", "19200", "y", "AA 01 FF", "AA 01 00"}, 120000));
    Post(TASK_EVENT_TIMEOUT, CStandbyMonitor::SINK_STANDBY_SENT, 1);
    EXPECT_EQ(objLog.Count(300, "open rs232 failed <-1>"), 1u);
    EXPECT_EQ(objLog.Count(300, "send rs232 failed <-1>"), 1u);
}

// A character that is not a hexadecimal digit in either command leaves
// both lengths 0.
TEST_F(StandbyMonitor, NonHexCommandDisablesBothCommands)
{
    const T_Config astCfg[] = {{"120", "9600-8n1", "y", "AA Z1", "AA 01 00"},
                               {"120", "9600-8n1", "y", "AA 01 FF", "0x01"}};
    for (const T_Config& stCfg : astCfg) {
        SCOPED_TRACE(std::string(stCfg.pszStandby) + " / " + stCfg.pszPoweron);
        ASSERT_NO_FATAL_FAILURE(StartMonitor(stCfg, 120000));
        EXPECT_EQ(m_pMonitor->GetStandbyCmdLen(), 0u);
        EXPECT_EQ(m_pMonitor->GetPoweronCmdLen(), 0u);
        m_pMonitor->Stop();
        m_pMonitor = nullptr;
    }
    ASSERT_NO_FATAL_FAILURE(StartMonitor({"120", "9600-8n1", "y", "AA 01 FF", "aa\t1"}, 120000));
    EXPECT_EQ(m_pMonitor->GetStandbyCmdLen(), 3u);
    EXPECT_EQ(m_pMonitor->GetPoweronCmdLen(), 2u);
}

// "0": no countdown and activity is ignored (not even posted); a time-out
// (had one come) is still honoured.
TEST_F(StandbyMonitor, ZeroTimeoutIgnoresActivity)
{
    ASSERT_NO_FATAL_FAILURE(StartMonitor({"0", "9600-8n1", "y", "AA 01 FF", "AA 01 00"}, 0));
    EXPECT_LT(m_pMonitor->GetTimeLeft(), 0);
    m_pMonitor->NotifyActivity();
    // Activity handled in the same run as the time-out would come first.
    EXPECT_EQ(Post(TASK_EVENT_READ | TASK_EVENT_TIMEOUT, CStandbyMonitor::SINK_STANDBY_SENT, 1),
              std::string("\xAA\x01\xFF", 3));
    EXPECT_EQ(m_objOwner.Commands(), (std::vector<SInt32>{1}));
}

// The real countdown: standby one time-out after the start, activity
// re-arms it and wakes the sink; a reload with the same time-out keeps the
// countdown running.
TEST_F(StandbyMonitor, CountdownRunsOutAndActivityRearmsIt)
{
    const std::string strStandby("\xAA\x01\xFF", 3), strPoweron("\xAA\x01\x00", 3);
    ASSERT_NO_FATAL_FAILURE(StartMonitor({"1", "9600-8n1", "y", "AA 01 FF", "AA 01 00"}, 1000));
    // Counting, or (looked at more than the second later on a loaded
    // machine) already run out.
    SInt64 s64Left = m_pMonitor->GetTimeLeft();
    EXPECT_TRUE(s64Left > 0 || m_pMonitor->GetSinkState() == CStandbyMonitor::SINK_STANDBY_SENT) << s64Left;
    EXPECT_LE(s64Left, 1000);
    ASSERT_TRUE(WaitFor([&] { return m_pMonitor->GetSinkState() == CStandbyMonitor::SINK_STANDBY_SENT; }));
    EXPECT_EQ(m_pUart->Read(3), strStandby);
    EXPECT_EQ(m_objOwner.Commands(), (std::vector<SInt32>{1}));
    EXPECT_LE(m_pMonitor->GetTimeLeft(), 0); // disarmed until activity

    m_pMonitor->NotifyActivity();
    ASSERT_TRUE(WaitFor([&] { return m_objOwner.Commands().size() >= 2; }));
    // The power-on, and the next standby with it when the re-armed second
    // ran out before this look.
    std::string strLine = m_pUart->Read(3);
    EXPECT_TRUE(strLine == strPoweron || strLine == strPoweron + strStandby) << strLine.size() << " bytes";
    ASSERT_TRUE(WaitFor([&] { return m_pMonitor->GetSinkState() == CStandbyMonitor::SINK_STANDBY_SENT; }));
    EXPECT_EQ(m_objOwner.Commands(), (std::vector<SInt32>{1, 0, 1}));
}

TEST_F(StandbyMonitor, ReloadTakesANewTimeout)
{
    ASSERT_NO_FATAL_FAILURE(StartMonitor({"600", "9600-8n1", "n", "", ""}, 600000));
    WriteConfig({"300", "9600-8n1", "n", "", ""});
    m_pMonitor->Start();
    ASSERT_TRUE(WaitFor([&] { return m_pMonitor->GetStandbyTimeout() == 300000; }));
    EXPECT_GT(m_pMonitor->GetTimeLeft(), 0);
    EXPECT_LE(m_pMonitor->GetTimeLeft(), 300000);
}

} // namespace
