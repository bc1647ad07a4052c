// The watchdog daemon's round logic and its register sequences against the
// board's watchdog model.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "boardfile.h"
#include "heartbeatrounds.h"
#include "registerspace.h"
#include "socwatchdog.h"
#include "sp805.h"
#include "testselect.h"

namespace {
// The daemon's calls go to the process's board: a private one here.
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;

// Feeds seen through the feed rule: every datagram, then one round check, as
// a pass of the watch loop does.
std::string FeedPattern(const std::vector<std::string>& i_vecNames, const std::vector<std::string>& i_vecDatagrams)
{
    CHardwatchdog objDog;
    for (const std::string& strName : i_vecNames)
        objDog.AddDogName(strName);
    std::string strFed;
    for (const std::string& strDatagram : i_vecDatagrams) {
        objDog.HandleHeartbeat(strDatagram.c_str());
        strFed += objDog.CheckRound() ? 'F' : '.';
    }
    return strFed;
}

TEST(HardWatchdog, FeedsOnlyWhenEveryNameWasHeard)
{
    struct {
        const char* pszWhat;
        std::vector<std::string> vecNames;
        std::vector<std::string> vecDatagrams;
        const char* pszFed;
    } aCases[] = {
        {"a, a, a never feed; the first b feeds at once",
         {"a", "b"},
         {"HEARTBEAT_REQ:a", "HEARTBEAT_REQ:a", "HEARTBEAT_REQ:a", "HEARTBEAT_REQ:b", "HEARTBEAT_REQ:b"},
         "...F."},
        {"every round needs every name again",
         {"a", "b"},
         {"HEARTBEAT_REQ:b", "HEARTBEAT_REQ:a", "HEARTBEAT_REQ:a", "HEARTBEAT_REQ:b"},
         ".F.F"},
        {"a name given twice is watched once", {"dec", "dec"}, {"HEARTBEAT_REQ:dec", "HEARTBEAT_REQ:dec"}, "FF"},
        {"the name ends at the first blank", {"decoder"}, {"HEARTBEAT_REQ:decoder pid 12 more"}, "F"},
        {"text in front of the prefix counts for nothing", {"decoder"}, {"xHEARTBEAT_REQ:decoder"}, "."},
        {"a line feed is part of the name", {"decoder"}, {"HEARTBEAT_REQ:decoder\n"}, "."},
        {"unknown names, empty text and a bare prefix change nothing",
         {"a"},
         {"HEARTBEAT_REQ:b", "", "HEARTBEAT_REQ:", "HEARTBEAT_REQ", "heartbeat_req:a", "HEARTBEAT_REQ:a"},
         ".....F"},
        {"a zero byte ends the name", {"a"}, {std::string("HEARTBEAT_REQ:a\0b", 17)}, "F"},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(FeedPattern(c.vecNames, c.vecDatagrams), c.pszFed);
    }
    CHardwatchdog objDog;
    objDog.AddDogName("a");
    objDog.HandleHeartbeat(nullptr);
    EXPECT_EQ(objDog.PendingNames().size(), 1u);
}

TEST(HardWatchdog, ArmsAndFeedsTheSocWatchdog)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    objBoard.Clear();
    objSpace.Journal().Clear();
    InitHardDog(30);
    CSocWatchdog::T_Status st = CSocWatchdog::Status(objBoard);
    EXPECT_EQ(st.u32Load, 45000000u);
    EXPECT_EQ(st.u32Control, 3u);
    EXPECT_FALSE(st.bLocked);
    // Twice 15 s at 3 MHz before the board resets.
    EXPECT_GT(st.s64MsToReset, 29000);
    EXPECT_LE(st.s64MsToReset, 30000);

    FeedHardDog();
    st = CSocWatchdog::Status(objBoard);
    EXPECT_EQ(st.u64Feeds, 1u);
    EXPECT_TRUE(st.bLocked);
    // Locked, the module ignores a write that would stop it.
    objSpace.Write(CSocWatchdog::BASE + CSocWatchdog::REG_CONTROL, 0);
    EXPECT_EQ(CSocWatchdog::Status(objBoard).u32Control, 3u);
    EXPECT_EQ(objSpace.Journal().EntriesStartingWith("SetReg 0x20040C00").size(), 3u);
    EXPECT_EQ(CSocWatchdog::Status(objBoard).u64Resets, 0u);
}

TEST(HardWatchdog, UnfedWatchdogResetsTheBoardOnce)
{
    CBoardFile& objBoard = CBoardFile::Instance();
    objBoard.Clear();
    // A fast clock: 1 s of time-out runs down in 10 ms.
    ASSERT_TRUE(objBoard.SetInput("wdt.clock_hz", "300000000"));
    InitHardDog(1);
    usleep(50000);
    CSocWatchdog::T_Status st = CSocWatchdog::Status(objBoard);
    EXPECT_EQ(st.u64Resets, 1u);
    EXPECT_GT(st.s64LastResetMs, 0);
    // After the reset the module is stopped, as at power-on.
    EXPECT_EQ(st.u32Control, 0u);
    EXPECT_EQ(st.s64MsToReset, -1);
    usleep(30000);
    EXPECT_EQ(CSocWatchdog::Status(objBoard).u64Resets, 1u);

    // Fed in time, it never resets.
    InitHardDog(100); // resets after 1 s without a feed
    for (int i = 0; i < 10; ++i) {
        usleep(40000);
        FeedHardDog();
    }
    EXPECT_EQ(CSocWatchdog::Status(objBoard).u64Resets, 1u);
    EXPECT_EQ(CSocWatchdog::Status(objBoard).u64Feeds, 10u);
}
} // namespace
