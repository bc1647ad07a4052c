#include <cstdlib>
#include <set>
#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>

#include "baselib/netutils.h"
#include "baselib/socketutils.h"

#include "testselect.h"

namespace {
std::string Text(const CPLString* p)
{
    return std::string(p->m_pPtr, p->m_u32Len);
}
} // namespace

TEST(SocketUtils, AddressTexts)
{
    EXPECT_EQ(CSocketUtils::ConvertStringToAddr("192.168.1.10"), 0xC0A8010Au);
    EXPECT_EQ(CSocketUtils::ConvertStringToAddr(nullptr), 0u);
    EXPECT_EQ(CSocketUtils::ConvertStringToAddr("not an address"), 0xFFFFFFFFu);

    char szBuf[16];
    CPLString objView(szBuf, sizeof(szBuf));
    in_addr stAddr;
    stAddr.s_addr = htonl(0xE2020001);
    CSocketUtils::AddrToString(stAddr, &objView);
    EXPECT_EQ(Text(&objView), "226.2.0.1");

    struct Case {
        UInt32 u32Addr;
        bool bMulticast;
    } aCases[] = {{0xE0000000, true}, {0xEFFFFFFF, true}, {0xDFFFFFFF, false}, {0xF0000000, false}, {0, false}};
    for (const Case& c : aCases)
        EXPECT_EQ(CSocketUtils::IsMulticastAddr(c.u32Addr), c.bMulticast) << std::hex << c.u32Addr;
}

// Runs in a sandboxed host: "eth0" plus two more veth interfaces whose names
// share a prefix ("eth10" made first, so the kernel lists it before "eth1").
// Made before any test runs: the table is built once per process.
static int AddInterfaces()
{
    const char* apszCmds[] = {
        "ip link add eth10 type veth peer name peer10",
        "ip link add eth1 type veth peer name peer1",
        "ip addr add 10.10.0.1/24 dev eth10",
        "ip addr add 10.1.0.1/24 dev eth1",
        "ip addr add 10.1.0.9/24 dev eth1 label eth1:7",
        "ip link set eth10 up",
        "ip link set eth1 up",
    };
    int s32Failed = 0;
    for (const char* pszCmd : apszCmds)
        s32Failed += system(pszCmd) != 0;
    return s32Failed;
}
// At start-up of a run of this source's tests only (testselect.h).
static const int s_s32InterfaceSetUpFailures = kivtest::SourceSelected(__FILE__) ? AddInterfaces() : 0;

class InterfaceTable : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(s_s32InterfaceSetUpFailures, 0); }
};

// The IPv4 addresses the kernel reports through getifaddrs.
static std::multiset<UInt32> KernelAddresses()
{
    std::multiset<UInt32> set;
    ifaddrs* pList = nullptr;
    EXPECT_EQ(getifaddrs(&pList), 0);
    for (ifaddrs* p = pList; p != nullptr; p = p->ifa_next)
        if (p->ifa_addr != nullptr && p->ifa_addr->sa_family == AF_INET)
            set.insert(ntohl(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr));
    freeifaddrs(pList);
    return set;
}

TEST_F(InterfaceTable, HoldsEveryAddressTheKernelReports)
{
    CSocketUtils::Initialize(FALSE);
    UInt32 u32Num = CSocketUtils::GetNumIPAddrs();
    std::multiset<UInt32> setTable;
    for (UInt32 i = 0; i < u32Num; ++i) {
        in_addr stAddr;
        stAddr.s_addr = htonl(CSocketUtils::GetIPAddr(i));
        EXPECT_EQ(Text(CSocketUtils::GetIPAddrStr(i)), inet_ntoa(stAddr));
        // No lookups asked: the name is the address text.
        EXPECT_EQ(Text(CSocketUtils::GetDNSNameStr(i)), Text(CSocketUtils::GetIPAddrStr(i)));
        setTable.insert(CSocketUtils::GetIPAddr(i));
    }
    // Loopback, eth0's, eth10's and both of eth1's: a table stepping through
    // the kernel's records by a wrong size would lose or garble some.
    EXPECT_EQ(setTable, KernelAddresses());
    EXPECT_EQ(u32Num, 5u);
    EXPECT_TRUE(CSocketUtils::IsLocalAddr(0x0A010001));
    EXPECT_FALSE(CSocketUtils::IsLocalAddr(0x01020304));
    EXPECT_NE(CSocketUtils::GetIPAddr(0), 0x7F000001u) << "loopback must not be record 0";
    // A second call keeps the table (sockets may hold pointers into it).
    CPLString* pFirst = CSocketUtils::GetIPAddrStr(0);
    CSocketUtils::Initialize(TRUE);
    EXPECT_EQ(CSocketUtils::GetIPAddrStr(0), pFirst);
}

TEST_F(InterfaceTable, LookUpByNameMatchesTheWholeName)
{
    // "eth10" is listed first and begins with "eth1".
    EXPECT_EQ(get_if_addr_value("eth1"), 0x0A010001u);
    EXPECT_EQ(get_if_addr_value("eth10"), 0x0A0A0001u);
    EXPECT_EQ(get_if_addr_value("eth"), 0u);
    EXPECT_EQ(get_if_addr_value("eth1:7"), 0x0A010009u);
    struct Case {
        const char* pszListed;
        const char* pszWanted;
        bool bMatch;
    } aCases[] = {
        {"eth1", "eth1", true},   {"eth10", "eth1", false}, {"eth1:7", "eth1", true},
        {"eth1", "eth10", false}, {"eth", "eth1", false},   {"eth1x", "eth1", false},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(bool(IfNameMatches(c.pszListed, c.pszWanted)), c.bMatch) << c.pszListed << " / " << c.pszWanted;
}

TEST(SocketUtilsDeathTest, IndexOutOfRangeIsFatal)
{
    CSocketUtils::Initialize(FALSE);
    EXPECT_DEATH(CSocketUtils::GetIPAddr(CSocketUtils::GetNumIPAddrs()), "i_u32Index");
}
