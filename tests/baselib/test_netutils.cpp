/*
 * Tests the network and small system helpers: finding MAC addresses in text, deriving multicast
 * addresses from them, looking up interface addresses, running shell commands, reading the
 * transport type and sorting integers. The MAC tests build on one another: runs of hex digits are
 * counted and copied, one MAC becomes one address, then whole lists are converted. Error paths are
 * checked through the captured log as well as the return value. The query for the selected
 * interface's MAC ends the process on failure, so it runs in a child.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "baselib/globals.h"
#include "baselib/netutils.h"

#include "logcapture.h"

// A run counts by its full length: 24 digits in a row are not two MACs, and 13 digits do not
// contain one. Any other character, not just ';', ends a run.
TEST(MacRuns, CountsOnlyRunsOfExactlyTwelveHexDigits)
{
    struct Case {
        const char* pszText;
        SInt32 s32Count;
    } aCases[] = {
        {"020000123456;0A0B0C0D0E0F", 2},
        {"0200001234567", 0}, // 13 digits
        {"", 0},
        {"02000012345", 0}, // 11 digits
        {"tx:020000123456:x;abcdefabcdef", 2},
        {"020000123456020000123456", 0}, // one run of 24
        {"ghij020000123456", 1},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(get_num_src(c.pszText), c.s32Count) << c.pszText;

    CLogCapture cap;
    EXPECT_EQ(get_num_src(nullptr), -1);
    EXPECT_TRUE(cap.Contains("get_num_src para err"));
}

TEST(MacRuns, GetNumAddrCopiesUpToTheMaximum)
{
    char aszSlots[4][32];
    // Zeroed slots make an untouched one read as "", which shows that nothing was written past the
    // maximum.
    std::memset(aszSlots, 0, sizeof(aszSlots));
    const char* pszText = "111111111111;222222222222;333333333333";
    EXPECT_EQ(get_num_addr(pszText, 1, aszSlots), 1);
    EXPECT_STREQ(aszSlots[0], "111111111111");
    EXPECT_STREQ(aszSlots[1], "");

    std::memset(aszSlots, 0, sizeof(aszSlots));
    EXPECT_EQ(get_num_addr(pszText, 4, aszSlots), 3);
    EXPECT_STREQ(aszSlots[2], "333333333333");
    EXPECT_STREQ(aszSlots[3], "");

    CLogCapture cap;
    // A maximum of 0 is a warning (400) with result 0; a negative one or a null text is an error
    // (300) with result -1.
    EXPECT_EQ(get_num_addr(pszText, 0, aszSlots), 0);
    EXPECT_EQ(cap.Count(400, "get_num_addr para <0>"), 1u);
    EXPECT_EQ(get_num_addr(pszText, -2, aszSlots), -1);
    EXPECT_EQ(get_num_addr(nullptr, 2, aszSlots), -1);
    EXPECT_EQ(cap.Count(300, "get_num_addr para <-2> err"), 1u);
    EXPECT_EQ(cap.Count(300, "get_num_addr para <2> err"), 1u);
}

TEST(MulticastIP, DerivedFromTheLastThreeMacBytes)
{
    char szAddr[16];
    CLogCapture cap;
    // The index fills the high four bits of the second address byte, the MAC's fourth byte gives
    // the low four. For 0x12 and index 1 that is 16 + 2 = 18; index 2 gives 32 + 2 = 34. 0x34 and
    // 0x56 follow unchanged as 52 and 86.
    EXPECT_STREQ(MakeMulticastIP("020000123456", 1, szAddr), "224.18.52.86");
    EXPECT_TRUE(cap.Contains("got multicast IP: 224.18.52.86"));
    EXPECT_STREQ(MakeMulticastIP("020000123456", 2, szAddr), "224.34.52.86");
    EXPECT_STREQ(MakeMulticastIP("aabbccFfEeDd", 3, szAddr), "224.63.238.221");
    // Index bits above 4 fall off the byte.
    EXPECT_STREQ(MakeMulticastIP("000000000000", 0x1F, szAddr), "224.240.0.0");
}

TEST(MulticastIP, RefusesShortOrNonHexMac)
{
    // A short text must not be read past its end: put it at the very end of
    // a buffer so a sanitizer build would see an overrun.
    char* pShort = static_cast<char*>(malloc(6));
    // Six bytes are the five digits and the terminator, which fill the allocation exactly.
    std::memcpy(pShort, "12345", 6);
    char szAddr[16];
    CLogCapture cap;
    for (const char* pszMac : {static_cast<const char*>(pShort), "0200001234", "02000012345G", "0200001-3456"}) {
        // Old content in the buffer proves that a refused MAC clears it and does not just leave it
        // alone.
        std::memcpy(szAddr, "junk", 5);
        EXPECT_STREQ(MakeMulticastIP(pszMac, 1, szAddr), "") << pszMac;
    }
    EXPECT_EQ(cap.Count(300, "bad MAC"), 4u);
    EXPECT_FALSE(cap.Contains("got multicast IP"));
    free(pShort);
}

TEST(MulticastIPs, ListEntriesAndIndexChoice)
{
    char aszAddrs[4][16];
    char aszMacs[4][13];
    std::memset(aszAddrs, 0, sizeof(aszAddrs));
    std::memset(aszMacs, 0, sizeof(aszMacs));

    EXPECT_EQ(make_multicast_ips("020000123456", aszAddrs, aszMacs, 4, 0), 1);
    EXPECT_STREQ(aszAddrs[0], "224.18.52.86");
    EXPECT_STREQ(aszMacs[0], "020000123456");

    // Index 0 means the number of MACs in the list is used. With two entries both addresses carry
    // index 2: 0x12 gives 32 + 2 = 34 and 0x65 gives 32 + 5 = 37.
    EXPECT_EQ(make_multicast_ips("020000123456;020000654321", aszAddrs, aszMacs, 4, 0), 2);
    EXPECT_STREQ(aszAddrs[0], "224.34.52.86");
    EXPECT_STREQ(aszAddrs[1], "224.37.67.33");

    // Given index wins; the maximum stops the walk.
    EXPECT_EQ(make_multicast_ips("020000123456;020000654321", aszAddrs, aszMacs, 1, 3), 1);
    // Index 3 replaces the count: 48 + 2 = 50.
    EXPECT_STREQ(aszAddrs[0], "224.50.52.86");

    // Text before the MAC and ':' with text after it.
    EXPECT_EQ(make_multicast_ips("rx-1 020000123456:video1", aszAddrs, aszMacs, 4, 1), 1);
    EXPECT_STREQ(aszMacs[0], "020000123456");
    // MAC is the 12 characters before the last ':'.
    EXPECT_EQ(make_multicast_ips("xx020000abcdef:1", aszAddrs, aszMacs, 4, 1), 1);
    EXPECT_STREQ(aszMacs[0], "020000abcdef");
}

TEST(MulticastIPs, SkipsEntriesThatHoldNoMac)
{
    char aszAddrs[4][16];
    char aszMacs[4][13];
    struct Case {
        const char* pszList;
        SInt32 s32Found;
    } aCases[] = {
        {"", 0},
        {"02000012345", 0},           // 11 characters
        {"0200001234:abcdefghij", 0}, // fewer than 12 before ':'
        {"02000012345;020000123456", 1},
        {";;020000123456;", 1},
        {"020000zz3456", 0}, // not hexadecimal
        {"020000zz3456;020000123456", 1},
    };
    for (const Case& c : aCases)
        EXPECT_EQ(make_multicast_ips(c.pszList, aszAddrs, aszMacs, 4, 0), c.s32Found) << c.pszList;
    EXPECT_STREQ(aszAddrs[0], "224.18.52.86"); // last case: the one good entry, index 1
    EXPECT_EQ(make_multicast_ips(nullptr, aszAddrs, aszMacs, 4, 0), 0);
    EXPECT_EQ(make_multicast_ips("020000123456", aszAddrs, aszMacs, 0, 0), 0);
}

TEST(Interfaces, LoopbackAddressByNamePrefix)
{
    UInt32 u32Addr = 0xDEADBEEF;
    EXPECT_TRUE(get_if_addr("lo", &u32Addr));
    EXPECT_EQ(u32Addr, 0x7F000001u);
    EXPECT_EQ(get_if_addr_value("lo"), 0x7F000001u);
    char szAddr[16];
    EXPECT_TRUE(get_if_addr_str("lo", szAddr));
    EXPECT_STREQ(szAddr, "127.0.0.1");

    u32Addr = 0xDEADBEEF;
    // An unknown interface still returns true; the address 0 is what tells a caller that nothing
    // was found.
    EXPECT_TRUE(get_if_addr("nosuchif9", &u32Addr));
    EXPECT_EQ(u32Addr, 0u);
    EXPECT_EQ(get_if_addr_value("nosuchif9"), 0u);
    EXPECT_TRUE(get_if_addr_str("nosuchif9", szAddr));
    EXPECT_STREQ(szAddr, "0.0.0.0");
}

namespace {

// In a death test's child: every logged line echoed to stderr, then the MAC
// of i_pszIf asked for (with no descriptor left to open, if asked).
void QueryMacEchoingTheLog(const char* i_pszIf, bool i_bNoDescriptors)
{
    CLogCapture cap;
    cap.SetWatcher([](const CLogCapture::Line& i_line) {
        fprintf(stderr, "logged %d: %s\n", i_line.s32Priority, i_line.strText.c_str());
    });
    snprintf(g_szEthSelect, sizeof g_szEthSelect, "%s", i_pszIf);
    // A limit of 0 refuses new descriptors but leaves open ones usable, so the child can still
    // write to stderr. The limit dies with the child.
    struct rlimit stNone;
    stNone.rlim_cur = stNone.rlim_max = 0;
    // Status 2 differs from the expected 1, so a failed set-up cannot pass for the tested exit.
    if (i_bNoDescriptors && setrlimit(RLIMIT_NOFILE, &stNone) != 0)
        _exit(2);
    char szMac[13];
    GetEthSelectMac(szMac, sizeof szMac);
}

} // namespace

TEST(Interfaces, SelectedInterfaceWithoutAMacEndsTheProcessSayingSo)
{
    // The loopback answers the query with no hardware address; a missing
    // interface refuses it; no free descriptor leaves no socket to ask with.
    // The reason reaches the log as well as stderr (a daemon's stderr goes
    // nowhere): the child's capture echoes each logged line to stderr first.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const struct {
        const char* pszIf;
        bool bNoDescriptors;
        const char* pszWhy;
    } aCases[] = {
        {"lo", false, "interface <lo> has no MAC address"},
        {"nif9", false, "No such device"},
        {"lo", true, "no socket: Too many open files"},
    };
    for (const auto& c : aCases) {
        const std::string strLine = std::string("ioctl to get mac stLocalIPAddr: ") + c.pszWhy;
        // The reason must appear twice, first as the echoed log line at priority 300 with its file
        // suffix, then bare on stderr.
        const std::string strPattern = "logged 300: " + strLine + " --\\[netutils\\.cpp:[0-9]+\\]\n" + strLine + "\n";
        EXPECT_EXIT(QueryMacEchoingTheLog(c.pszIf, c.bNoDescriptors), testing::ExitedWithCode(1), strPattern)
            << c.pszIf << (c.bNoDescriptors ? " without descriptors" : "");
    }
}

TEST(MySystem, ReturnsTheShellsWaitStatus)
{
    // The result is a raw wait status, to be taken apart with the W macros: on Linux "exit 3"
    // yields 768, not 3.
    SInt32 s32Status = my_system("exit 3");
    ASSERT_TRUE(WIFEXITED(s32Status));
    EXPECT_EQ(WEXITSTATUS(s32Status), 3);
    // $$ is the shell's own process id, so the shell itself dies by the signal.
    s32Status = my_system("kill -TERM $$");
    ASSERT_TRUE(WIFSIGNALED(s32Status));
    EXPECT_EQ(WTERMSIG(s32Status), SIGTERM);
    // 127 is the shell's status for a command it cannot find; my_system itself still ran.
    EXPECT_EQ(WEXITSTATUS(my_system("/nonexistent/prog 2>/dev/null")), 127);
    EXPECT_EQ(my_system(nullptr), 1);
}

TEST(TransportType, RawPrefixInAnyCase)
{
    for (const char* psz : {"RAW", "raw", "RaW", "rawdata", "RAW_TS"})
        EXPECT_EQ(GetTransportType(psz), 0) << psz;
    // The prefix must start at the first character and be complete, so a leading blank or "RA"
    // gives 2, as null does.
    for (const char* psz : {"", "TS", "RA", " RAW", "R"})
        EXPECT_EQ(GetTransportType(psz), 2) << psz;
    EXPECT_EQ(GetTransportType(nullptr), 2);
}

TEST(Comparators, SortBothWaysWithoutOverflow)
{
    // Holds both ends of the 32-bit range: comparing by subtraction would overflow, as in 5 minus
    // the smallest value, and sort wrongly.
    SInt32 as32[] = {5, -2147483647 - 1, 3, 2147483647, 0, -7};
    qsort(as32, 6, sizeof(SInt32), cmp_asc);
    EXPECT_EQ(std::vector<SInt32>(as32, as32 + 6), (std::vector<SInt32>{-2147483647 - 1, -7, 0, 3, 5, 2147483647}));
    qsort(as32, 6, sizeof(SInt32), cmp_desc);
    EXPECT_EQ(std::vector<SInt32>(as32, as32 + 6), (std::vector<SInt32>{2147483647, 5, 3, 0, -7, -2147483647 - 1}));
}
