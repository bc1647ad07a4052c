// GetEthSelectMac runs while other threads start commands (my_system): a
// command started while it holds its socket must not inherit it. This
// program's own ioctl stands in for the C library's: the MAC query starts
// such a command before it answers with a made-up Ethernet address.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/netutils.h"

namespace {

int s_s32Queries = 0;
SInt32 s_s32CommandStatus = -1;
std::string s_strSocket;

// The target of a descriptor's /proc link ("socket:[123]").
std::string LinkOf(int i_s32Fd)
{
    char szLink[64];
    char szTarget[128];
    snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", i_s32Fd);
    ssize_t n = readlink(szLink, szTarget, sizeof szTarget - 1);
    return n > 0 ? std::string(szTarget, static_cast<size_t>(n)) : std::string();
}

// A command whose shell looks for the descriptor among its own: the exit
// status is 0 when it holds it (inherited), 1 when not.
SInt32 CommandSeesDescriptor(int i_s32Fd)
{
    const std::string strCmd =
        "[ \"$(readlink /proc/$$/fd/" + std::to_string(i_s32Fd) + ")\" = '" + LinkOf(i_s32Fd) + "' ]";
    return my_system(strCmd.c_str());
}

} // namespace

extern "C" int ioctl(int i_s32Fd, unsigned long i_u32Request, ...) noexcept
{
    va_list args;
    va_start(args, i_u32Request);
    void* pArg = va_arg(args, void*);
    va_end(args);
    if (i_u32Request != SIOCGIFHWADDR)
        return static_cast<int>(syscall(SYS_ioctl, i_s32Fd, i_u32Request, pArg));
    ++s_s32Queries;
    s_strSocket = LinkOf(i_s32Fd);
    s_s32CommandStatus = CommandSeesDescriptor(i_s32Fd);
    struct ifreq* pReq = static_cast<struct ifreq*>(pArg);
    pReq->ifr_hwaddr.sa_family = ARPHRD_ETHER;
    const unsigned char au8Mac[6] = {0x02, 0x00, 0xDE, 0xAD, 0xBE, 0xEF};
    memcpy(pReq->ifr_hwaddr.sa_data, au8Mac, sizeof au8Mac);
    return 0;
}

TEST(EthSelectMac, ACommandStartedWhileItAsksInheritsNotItsSocket)
{
    // The probe itself: a socket opened without close-on-exec is seen.
    int s32Open = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s32Open, 0);
    SInt32 s32Status = CommandSeesDescriptor(s32Open);
    close(s32Open);
    ASSERT_TRUE(WIFEXITED(s32Status));
    ASSERT_EQ(WEXITSTATUS(s32Status), 0) << "the probe does not see an inherited socket";

    snprintf(g_szEthSelect, sizeof g_szEthSelect, "%s", "eth0");
    char szMac[13] = "";
    GetEthSelectMac(szMac, sizeof szMac);
    EXPECT_STREQ(szMac, "0200DEADBEEF");
    ASSERT_EQ(s_s32Queries, 1);
    EXPECT_EQ(s_strSocket.compare(0, 7, "socket:"), 0) << s_strSocket;
    ASSERT_TRUE(WIFEXITED(s_s32CommandStatus));
    EXPECT_EQ(WEXITSTATUS(s_s32CommandStatus), 1) << "the command inherited " << s_strSocket;
}
