#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

#include "socketutils.h"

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

TEST(SocketUtils, TableOfLocalAddresses)
{
    CSocketUtils::Initialize(FALSE);
    UInt32 u32Num = CSocketUtils::GetNumIPAddrs();
    ASSERT_GE(u32Num, 1u);
    EXPECT_TRUE(CSocketUtils::IsLocalAddr(0x7F000001));
    EXPECT_FALSE(CSocketUtils::IsLocalAddr(0x01020304));
    bool bLoopbackSeen = false;
    for (UInt32 i = 0; i < u32Num; ++i) {
        in_addr stAddr;
        stAddr.s_addr = htonl(CSocketUtils::GetIPAddr(i));
        EXPECT_EQ(Text(CSocketUtils::GetIPAddrStr(i)), inet_ntoa(stAddr));
        // No lookups asked: the name is the address text.
        EXPECT_EQ(Text(CSocketUtils::GetDNSNameStr(i)), Text(CSocketUtils::GetIPAddrStr(i)));
        bLoopbackSeen |= CSocketUtils::GetIPAddr(i) == 0x7F000001;
    }
    EXPECT_TRUE(bLoopbackSeen);
    if (u32Num >= 2) {
        EXPECT_NE(CSocketUtils::GetIPAddr(0), 0x7F000001u) << "loopback must not be record 0";
    }
    // A second call keeps the table (sockets may hold pointers into it).
    CPLString* pFirst = CSocketUtils::GetIPAddrStr(0);
    CSocketUtils::Initialize(TRUE);
    EXPECT_EQ(CSocketUtils::GetIPAddrStr(0), pFirst);
}

TEST(SocketUtilsDeathTest, IndexOutOfRangeIsFatal)
{
    CSocketUtils::Initialize(FALSE);
    EXPECT_DEATH(CSocketUtils::GetIPAddr(CSocketUtils::GetNumIPAddrs()), "i_u32Index");
}
