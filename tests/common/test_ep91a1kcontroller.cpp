// CEP91A1KController against the EP91A1K model of a generic decoder host:
// the settings in the host's own parameter file, the chip's presence and
// refused writes set with simctl from another process, the register writes
// read back from the board's shared I2C write log, statistics item 11 from
// the statistics task's query port.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"

#include "common/ep91a1kcontroller.h"

#include "boardfile.h"
#include "boardtestutil.h"
#include "chipwrites.h"
#include "i2cwritelog.h"
#include "logcapture.h"
#include "stattestutil.h"
#include "testselect.h"

namespace {
typedef CEP91A1KController C;

class CStatCreateEnv : public CStatTestEnv
{
public:
    void SetUp() override
    {
        CStatTestEnv::SetUp();
        CStatistics::Create();
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CStatCreateEnv);

void SetParams(const char* i_pszMethod, const char* i_pszMute)
{
    CXmlParamFile objFile(KIV_PARAM_FILE);
    ASSERT_EQ(objFile.Load(), 0);
    objFile.SetParam("CHANNEL_1", "hdcp_method", "string", i_pszMethod);
    objFile.SetParam("CHANNEL_1", "line_out_1_mute", "string", i_pszMute);
    ASSERT_EQ(objFile.Save(), 0);
}

class Ep91a1k : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("KIV_BOARD"), nullptr) << "run inside an appliance host (kivhost)";
        CBoardFile::Instance().Clear();
        CI2cWriteLog::Clear(CBoardFile::Instance());
        ChipWrites.Restart();
        // As at program start.
        C::m_bChipExist = FALSE;
        C::m_eHDCPMethod = C::HDCP_METHOD_NONE;
        C::m_eHDCPStatus = C::HDCP_STATUS_NONE;
        C::m_eLineoutMute = C::LINEOUT_NONE;
        C::m_u32I2CErrCnt = 0;
    }
    void Simctl(const std::string& i_strArgs) { EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), i_strArgs), 0) << i_strArgs; }
    // The chip's register writes since the last call, directly on the bus.
    CChipWrites ChipWrites{0x59, "", false};
    // Runs calls named "probe", "adjust", "hdcp0", "hdcp1", "mute".
    void Run(const std::vector<std::string>& i_vecCalls)
    {
        for (const std::string& strCall : i_vecCalls) {
            if (strCall == "probe")
                C::ReadHDCP();
            else if (strCall == "adjust")
                C::Adjust();
            else if (strCall == "mute")
                C::SetMute();
            else
                C::SetHDCPEnable(strCall == "hdcp1" ? 1 : 0);
        }
    }
    typedef std::vector<std::string> W;
};

TEST_F(Ep91a1k, SettingsAndCallsGiveTheRegisterWrites)
{
    const struct {
        bool bPresent;
        const char* pszMethod;
        const char* pszMute;
        W vecCalls;
        W vecWrites;
        const char* pszStat; // item 11 afterwards, or nullptr when not set
        std::vector<const char*> vecLogs;
    } aCases[] = {
        // No chip: the probe fails and nothing is written afterwards.
        {false, "follow", "n", {"probe", "adjust", "hdcp0", "hdcp1"}, {}, nullptr, {}},
        // The first Adjust after the probe writes both registers.
        {true,
         "follow",
         "n",
         {"probe", "adjust"},
         {"00 00", "01 00"},
         "line out audio enable: true",
         {"adjust epf011 now.", "set MCU hdcp enable <1> ok.", "set ep91a1k mute <1> ok."}},
        {true,
         "Enable",
         "n",
         {"probe", "adjust", "hdcp1"},
         {"00 11", "01 00"},
         nullptr,
         {"set MCU hdcp enable <0> ok."}},
        {true, "enabled", "n", {"probe", "adjust"}, {"00 11", "01 00"}, nullptr, {}},
        {true, "Disable", "n", {"probe", "adjust", "hdcp0"}, {"00 00", "01 00"}, nullptr, {}},
        {true,
         "disable",
         "y",
         {"probe", "adjust"},
         {"00 00", "01 33"},
         "line out audio enable: false",
         {"set ep91a1k mute <0> ok."}},
        // "follow" follows the caller, and only changes are written.
        {true,
         "follow",
         "y",
         {"probe", "adjust", "hdcp0", "hdcp0", "hdcp1", "adjust"},
         {"00 00", "01 33", "00 11", "00 00"},
         nullptr,
         {}},
        // A capital Y is no mute.
        {true, "x", "Y", {"probe", "adjust"}, {"00 00", "01 00"}, "line out audio enable: true", {}},
        // Without a probe the chip counts as absent; the mute is written anyway.
        {true, "follow", "y", {"adjust", "hdcp1", "mute"}, {"01 00"}, nullptr, {}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + "/" + c.pszMute + (c.bPresent ? "" : ", absent"));
        SetUp();
        Simctl(c.bPresent ? "ep91a1k present" : "ep91a1k absent");
        SetParams(c.pszMethod, c.pszMute);
        CLogCapture objLog;
        testing::internal::CaptureStderr();
        Run(c.vecCalls);
        std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ChipWrites(), c.vecWrites);
        EXPECT_EQ(strErr.find("read HDCP for EP91 failed, ioctl I2C_CMD_READ error <") != std::string::npos,
                  !c.bPresent)
            << strErr;
        size_t u32Adjusts = std::count(c.vecCalls.begin(), c.vecCalls.end(), "adjust");
        EXPECT_EQ(objLog.Count("adjust epf011 now."), c.bPresent && c.vecCalls[0] == "probe" ? u32Adjusts : 0u)
            << "Adjust runs only on a chip that answered";
        for (const char* pszLog : c.vecLogs)
            EXPECT_EQ(objLog.Count(700, pszLog), 1u) << pszLog;
        if (c.pszStat) {
            EXPECT_NE(QueryUntil(c.pszStat).find(c.pszStat), std::string::npos);
        }
    }
}

TEST_F(Ep91a1k, MuteIsReportedWhateverTheWriteGave)
{
    SetParams("follow", "n");
    C::LoadParam();
    Simctl("ep91a1k absent");
    C::SetMute();
    EXPECT_NE(QueryUntil("line out audio enable: true").find("line out audio enable: true"), std::string::npos);
    SetParams("follow", "y");
    C::LoadParam();
    testing::internal::CaptureStderr();
    C::SetMute();
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(strErr.find("<No such device or address>"), std::string::npos) << strErr;
    EXPECT_NE(QueryUntil("line out audio enable: false").find("line out audio enable: false"), std::string::npos);
}

TEST_F(Ep91a1k, ThirtyOneFailedWritesMarkTheChipBad)
{
    SetParams("follow", "n");
    C::ReadHDCP();
    ASSERT_TRUE(C::m_bChipExist);
    C::LoadParam();
    CLogCapture objLog;
    // Thirty failures, a success in between, thirty more: still good.
    Simctl("ep91a1k fail-writes 30");
    for (int i = 0; i < 30; ++i)
        C::SetHDCPEnable(1);
    EXPECT_EQ(ChipWrites(), W(30, "00 00 NAK"));
    C::SetHDCPEnable(1);
    EXPECT_EQ(ChipWrites(), W{"00 00"});
    Simctl("ep91a1k fail-writes 30");
    for (int i = 0; i < 30; ++i)
        C::SetHDCPEnable(0);
    EXPECT_EQ(ChipWrites(), W(30, "00 11 NAK"));
    EXPECT_EQ(objLog.Count(300, "set HDCP for MCU failed, ioctl I2C_CMD_WRITE error <"), 60u);
    EXPECT_EQ(objLog.Count("set MCU failed count overflow"), 0u);
    EXPECT_TRUE(C::m_bChipExist);

    // The thirty-first failure in a row declares the chip bad.
    Simctl("ep91a1k fail-writes 1");
    C::SetHDCPEnable(0);
    EXPECT_EQ(objLog.Count(300, "set MCU failed count overflow, set chip bad!"), 1u);
    EXPECT_FALSE(C::m_bChipExist);
    C::SetHDCPEnable(0);
    C::SetHDCPEnable(1);
    SetParams("Enable", "y");
    C::Adjust();
    EXPECT_EQ(ChipWrites(), W{"00 11 NAK"}) << "a bad chip is left alone";
    EXPECT_EQ(objLog.Count(300, "set MCU failed count overflow, set chip bad!"), 1u);

    // A new probe brings it back with a clean count.
    C::ReadHDCP();
    EXPECT_TRUE(C::m_bChipExist);
    Simctl("ep91a1k fail-writes 1");
    C::SetHDCPEnable(0);
    EXPECT_TRUE(C::m_bChipExist);
    C::SetHDCPEnable(0);
    EXPECT_EQ(ChipWrites(), (W{"00 11 NAK", "00 11"}));
}
// The video receivers' thread asks with every datagram while others (the
// no-source picture, a settings change) ask too: two threads for each
// status at once. A request finds without the lock that it changes nothing,
// and one that does change something is decided again under the lock, so
// every write changes the register, none is lost, and the status kept is
// the register's.
TEST_F(Ep91a1k, ConcurrentRequestsWriteOnlyChanges)
{
    SetParams("follow", "n");
    C::ReadHDCP();
    ASSERT_TRUE(C::m_bChipExist);
    C::LoadParam();
    // Rounds that all four threads start together, so that their requests
    // meet however the threads are scheduled.
    const int kRounds = 300, kThreads = 4;
    const SInt32 aWanted[kThreads] = {0, 1, 0, 1};
    std::atomic<int> nArrived{0};
    std::vector<std::thread> vecThreads;
    for (SInt32 s32Wanted : aWanted) {
        vecThreads.emplace_back([&nArrived, s32Wanted] {
            for (int r = 1; r <= kRounds; ++r) {
                nArrived.fetch_add(1);
                while (nArrived.load() < r * kThreads)
                    std::this_thread::yield();
                for (int i = 0; i < 3; ++i)
                    C::SetHDCPEnable(s32Wanted);
            }
        });
    }
    for (std::thread& t : vecThreads)
        t.join();
    const W vecWrites = ChipWrites();
    ASSERT_FALSE(vecWrites.empty());
    for (size_t i = 1; i < vecWrites.size(); ++i)
        ASSERT_NE(vecWrites[i], vecWrites[i - 1]) << "write " << i << " of " << vecWrites.size() << " changed nothing";
    const SInt32 eStatus = C::m_eHDCPStatus;
    EXPECT_EQ(vecWrites.back(), eStatus == C::HDCP_STATUS_ENABLED ? "00 00" : "00 11");
    // Asking for the status kept writes nothing; the other one writes once.
    C::SetHDCPEnable(eStatus);
    EXPECT_EQ(ChipWrites(), W{});
    C::SetHDCPEnable(1 - eStatus);
    EXPECT_EQ(ChipWrites(), W{eStatus == C::HDCP_STATUS_ENABLED ? "00 11" : "00 00"});
}
} // namespace
