// Runs inside a sandboxed host: the master/backup table loaded from
// "/usr/local/etc/enc_backup_info.xml", and the group leave on a source
// change, seen in "/proc/net/igmp".
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/udpsocket.h"

#include "decoder/multicastleave.h"
#include "decoder/txbackupinfo.h"

#include "baseruntime.h"
#include "logcapture.h"
#include "receivertestutil.h"
#include "testselect.h"

namespace {

// Google Test calls SetUp once before the first test, so the base runtime is already up when any
// test here loads a table or opens a socket.
class CFailoverEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CFailoverEnv);

// MACs and the groups of their video streams.
const char kMacA[] = "001122334455";      // 224.19.68.85
const char kMacB[] = "001122334466";      // 224.19.68.102
// The group is 224 followed by the last three MAC bytes, the first of them cut to its low five
// bits: BB 22 33 gives 0xBB & 0x1F = 27, then 34 and 51. The TX- prefix and the :3 suffix do not
// count.
const char kMacC[] = "TX-0011AABB2233:3"; // 224.27.34.51
const char kMacD[] = "00112233ABCD";      // 224.19.171.205

// A null argument leaves the node element out, while an empty string writes a node without text.
// The load cases need both forms.
std::string Group(const char* i_pszA, const char* i_pszB)
{
    std::string str = "<group>";
    if (i_pszA != nullptr)
        str += std::string("<node>") + i_pszA + "</node>";
    if (i_pszB != nullptr)
        str += std::string("<node>") + i_pszB + "</node>";
    return str + "</group>";
}

std::string File(const std::string& i_strGroups)
{
    return "<enc-backup-info>" + i_strGroups + "</enc-backup-info>";
}

// An address without a partner is expected to map to itself, so such a pair in vecPartners checks
// that no entry exists.
struct T_LoadCase {
    const char* pszName;
    std::string strFile;                                          // empty: no file
    std::vector<std::pair<const char*, const char*>> vecPartners; // address -> partner
};

// These addresses also serve as transmitter names in the source change test.
const char kA[] = "224.19.68.85";
const char kB[] = "224.19.68.102";
const char kC[] = "224.27.34.51";
const char kD[] = "224.19.171.205";
const char kOther[] = "239.1.1.1";

std::vector<T_LoadCase> LoadCases()
{
    // In LaterPairOverwrites the second pair redirects A to C, yet B still points to A, because
    // only the entries of the new pair are written. In ElevenDigitMacEndsLoading the pair before
    // the bad MAC stays, and the valid C and D pair after it is not loaded.
    return {
        {"PairBothWays", File(Group(kMacA, kMacB)), {{kA, kB}, {kB, kA}, {kC, kC}, {kOther, kOther}}},
        {"ColonFormAndThirdNodeIgnored",
         File("<group><node>TX-0011AABB2233:3</node><other/><node>00112233ABCD</node><node>001122334455</node>"
              "</group>"),
         {{kC, kD}, {kD, kC}, {kA, kA}}},
        {"LaterPairOverwrites", File(Group(kMacA, kMacB) + Group(kMacA, kMacC)), {{kA, kC}, {kC, kA}, {kB, kA}}},
        {"GroupWithoutSecondNodeSkipped",
         File(Group(kMacA, nullptr) + Group(kMacB, kMacC)),
         {{kA, kA}, {kB, kC}, {kC, kB}}},
        {"EmptyNodeTextSkipped", File(Group(kMacA, "") + Group(kMacB, kMacC)), {{kA, kA}, {kB, kC}}},
        {"ElevenDigitMacEndsLoading",
         File(Group(kMacA, kMacB) + Group("00112233445", kMacC) + Group(kMacC, kMacD)),
         {{kA, kB}, {kB, kA}, {kC, kC}, {kD, kD}}},
        {"MissingFile", "", {{kA, kA}, {kB, kB}}},
        {"MalformedFile", "<enc-backup-info><group><node>001122334455</node><node>001122334466</node>", {{kA, kA}}},
        {"OtherRoot", "<backup>" + Group(kMacA, kMacB) + "</backup>", {{kA, kA}}},
        {"NoGroup", File("<node>001122334455</node><node>001122334466</node>"), {{kA, kA}}},
    };
}

class BackupLoadTest : public ::testing::TestWithParam<T_LoadCase>
{
};

TEST_P(BackupLoadTest, TableHoldsThePairsOfTheFile)
{
    // A table from an earlier load must be replaced, not merged.
    FILE* pFile = std::fopen(ENC_BACKUP_INFO_PATH, "w");
    ASSERT_NE(pFile, nullptr);
    // The first table uses the same four addresses but pairs A with D and B with C, so a stale
    // entry shows up as a wrong partner, for example A giving D in MissingFile.
    std::fputs(File(Group(kMacA, kMacD) + Group(kMacB, kMacC)).c_str(), pFile);
    std::fclose(pFile);
    CTXBackupInfo::LoadConfig();
    // Proves that the first table really was loaded; otherwise the checks for replacement would
    // prove nothing.
    ASSERT_EQ(CTXBackupInfo::GetBackupIp(Addr(kA)), Addr(kD));

    const T_LoadCase& stCase = GetParam();
    // Without this the MissingFile case would read the first table again.
    std::remove(ENC_BACKUP_INFO_PATH);
    if (!stCase.strFile.empty()) {
        pFile = std::fopen(ENC_BACKUP_INFO_PATH, "w");
        ASSERT_NE(pFile, nullptr);
        std::fputs(stCase.strFile.c_str(), pFile);
        std::fclose(pFile);
    }
    CTXBackupInfo::LoadConfig();
    for (const auto& stPartner : stCase.vecPartners)
        EXPECT_EQ(CTXBackupInfo::GetBackupIp(Addr(stPartner.first)), Addr(stPartner.second)) << stPartner.first;
}

INSTANTIATE_TEST_SUITE_P(Files, BackupLoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<T_LoadCase>& i_stInfo) {
                             // Google Test builds the test name from this, so each pszName must be
                             // unique and hold only letters and digits.
                             return std::string(i_stInfo.param.pszName);
                         });

TEST(MulticastLeaveTest, PortsTurnOverAfterAHundredGroups)
{
    CMulticastLeave::s_u16BackipMultiPort = CMulticastLeave::FIRST_PORT;
    for (UInt32 i = 1; i <= 100; ++i) {
        CMulticastLeave::SaveGroup(Addr(kA) + i);
        // Each saved group moves the port on by one: 40001 after the first, 40099 after the 99th,
        // and 40000 again after the hundredth.
        EXPECT_EQ(CMulticastLeave::s_u16BackipMultiPort, i < 100 ? 40000 + i : 40000) << i;
        EXPECT_EQ(CMulticastLeave::s_u32BackupMultiIp, Addr(kA) + i);
    }
}

// The whole life of the membership socket in one program, in order: the
// first change only notes the name; the same name opens the socket on the
// saved group; another name leaves it; without a saved group the leave is
// reported and the socket still dropped.
TEST(MulticastLeaveTest, SourceChangesHoldAndLeaveTheSavedGroup)
{
    // Captures from the start, so the count of one at the end can only come from the last leave.
    CLogCapture objLog;
    CMulticastLeave::SaveGroup(Addr(kA));
    // Read after SaveGroup, which moves the port on; the socket opened later must be bound to this
    // value.
    const UInt16 u16Port = CMulticastLeave::s_u16BackipMultiPort;

    // Needs a process in which no source change has happened yet, since the test does not reset
    // the static state.
    CMulticastLeave::OnTxChange(kA);
    EXPECT_FALSE(CMulticastLeave::s_bFirstChange);
    EXPECT_EQ(CMulticastLeave::s_strTxName, kA);
    EXPECT_EQ(CMulticastLeave::s_pUdpSocket, nullptr);
    EXPECT_FALSE(IgmpListsGroup("eth0", Addr(kA)));

    CMulticastLeave::OnTxChange(kA);
    ASSERT_NE(CMulticastLeave::s_pUdpSocket, nullptr);
    EXPECT_EQ(CMulticastLeave::s_pUdpSocket->GetLocalPort(), u16Port);
    EXPECT_TRUE(IgmpListsGroup("eth0", Addr(kA)));
    // The same name again changes nothing.
    CUDPSocket* pSocket = CMulticastLeave::s_pUdpSocket;
    CMulticastLeave::OnTxChange(kA);
    EXPECT_EQ(CMulticastLeave::s_pUdpSocket, pSocket);

    CMulticastLeave::OnTxChange(kB);
    EXPECT_EQ(CMulticastLeave::s_pUdpSocket, nullptr);
    EXPECT_EQ(CMulticastLeave::s_strTxName, kB);
    // Polled, because the group may stay listed for a moment after the socket is gone.
    EXPECT_TRUE(WaitFor([] { return !IgmpListsGroup("eth0", Addr(kA)); }));
    EXPECT_FALSE(objLog.Contains("leave multicast fail"));

    // No saved group: the socket is a plain one, and leaving says so.
    CMulticastLeave::SaveGroup(0);
    // B is the name noted by the previous change, so this counts as the same name and opens a
    // socket, now with a saved group of 0.
    CMulticastLeave::OnTxChange(kB);
    ASSERT_NE(CMulticastLeave::s_pUdpSocket, nullptr);
    CMulticastLeave::OnTxChange(kC);
    EXPECT_EQ(objLog.Count(400, "leave multicast fail"), 1u);
    EXPECT_EQ(CMulticastLeave::s_pUdpSocket, nullptr);
}

} // namespace
