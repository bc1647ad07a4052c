/*
 * Tests how the report interval follows KIV_IGMP_INTERVAL and when the reporter holds a raw
 * socket. The interval tests set the variable through a scoped object, so one case does not leak
 * into the next. The socket test looks at the process from outside: it counts raw sockets under
 * /proc/self/fd after Init, Close and destruction and compares with the count taken at the start.
 */
#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/igmpreporter.h"

namespace {

// Number of descriptors of this process that are raw sockets.
int CountRawSockets()
{
    int s32Count = 0;
    DIR* pDir = opendir("/proc/self/fd");
    if (pDir == nullptr)
        return -1;
    while (dirent* pEnt = readdir(pDir)) {
        std::string strPath = std::string("/proc/self/fd/") + pEnt->d_name;
        char szLink[256];
        // readlink writes no terminator, so one byte stays free for it. "." and ".." are no links,
        // fail here and are skipped.
        ssize_t n = readlink(strPath.c_str(), szLink, sizeof(szLink) - 1);
        if (n <= 0)
            continue;
        szLink[n] = '\0';
        if (std::string(szLink).rfind("socket:", 0) == 0) {
            int s32Type = 0;
            socklen_t len = sizeof(s32Type);
            int fd = atoi(pEnt->d_name);
            // The link text says "socket:" for TCP and UDP too; the type tells raw ones apart.
            if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &s32Type, &len) == 0 && s32Type == SOCK_RAW)
                ++s32Count;
        }
    }
    closedir(pDir);
    return s32Count;
}

class ScopedEnv
{
public:
    explicit ScopedEnv(const char* i_pszValue)
    {
        if (i_pszValue)
            setenv("KIV_IGMP_INTERVAL", i_pszValue, 1);
        else
            unsetenv("KIV_IGMP_INTERVAL");
    }
    ~ScopedEnv() { unsetenv("KIV_IGMP_INTERVAL"); }
};

} // namespace

TEST(IGMPInterval, FixedValuesFromTheEnvironment)
{
    // Unset gives the default of 60000 ms, and so do the nonzero values below 30 (29, 1, -5).
    // Zero, empty and non-numeric text give 0.
    struct Case {
        const char* pszValue;
        SInt64 s64Ms;
    } aCases[] = {
        {nullptr, 60000}, {"0", 0}, {"", 0}, {"abc", 0}, {"29", 60000}, {"-5", 60000}, {"1", 60000},
    };
    for (const Case& c : aCases) {
        ScopedEnv env(c.pszValue);
        EXPECT_EQ(GetIGMPIntervalMs(), c.s64Ms) << (c.pszValue ? c.pszValue : "(unset)");
    }
}

TEST(IGMPInterval, ShortenedByWholeRandomSeconds)
{
    for (long lSecs : {30L, 120L}) {
        ScopedEnv env(std::to_string(lSecs).c_str());
        std::set<SInt64> setSeen;
        for (int i = 0; i < 400; ++i) {
            SInt64 s64 = GetIGMPIntervalMs();
            // Zero to nine whole seconds come off: 30 gives 21000 to 30000 ms, 120 gives 111000 to
            // 120000.
            EXPECT_GE(s64, (lSecs - 9) * 1000);
            EXPECT_LE(s64, lSecs * 1000);
            EXPECT_EQ(s64 % 1000, 0);
            setSeen.insert(s64);
        }
        // The random part really varies (all ten values show up in 400 draws).
        EXPECT_EQ(setSeen.size(), 10u);
    }
}

TEST(IGMPReporter, SocketOnlyForMulticastGroups)
{
    int s32Before = CountRawSockets();
    ASSERT_GE(s32Before, 0);
    {
        // Linux opens raw sockets only for a process with CAP_NET_RAW, so the counts below depend
        // on that right.
        CIGMPReporter objReporter;
        objReporter.Init("10.0.0.5", "226.2.0.0");
        EXPECT_EQ(CountRawSockets(), s32Before + 1);
        objReporter.Init(0x0A000005, 0xE2020001);
        EXPECT_EQ(CountRawSockets(), s32Before + 1); // the earlier socket was closed
        objReporter.Init("10.0.0.5", "192.168.1.10");
        EXPECT_EQ(CountRawSockets(), s32Before);
        objReporter.Send(); // without socket: nothing, no crash
        objReporter.Init("10.0.0.5", "239.255.255.255");
        EXPECT_EQ(CountRawSockets(), s32Before + 1);
        objReporter.Close();
        EXPECT_EQ(CountRawSockets(), s32Before);
        objReporter.Close();
        // Leaves a socket open on purpose, so that the end of the scope tests the destructor.
        objReporter.Init("10.0.0.5", "224.0.0.22");
    }
    EXPECT_EQ(CountRawSockets(), s32Before); // destructor closed it
}
