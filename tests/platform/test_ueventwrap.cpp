// A uevent listener in a sandboxed host hears the board's events only: the
// stand-in's stick events come through recv(), the machine kernel's own
// (the loop devices behind the stick, which the kernel sends to every
// host) do not, while a listener that reads past the wrapper sees both.
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "boardtestutil.h"
#include "usbtestutil.h"
#include "waitfor.h"

namespace {

struct T_Message {
    std::string strHeader;
    bool bFromKernel = false;
};

int OpenListener()
{
    int s32Fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl stAddr{};
    stAddr.nl_family = AF_NETLINK;
    stAddr.nl_groups = 1;
    if (s32Fd >= 0 && bind(s32Fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0) {
        close(s32Fd);
        return -1;
    }
    return s32Fd;
}

// What is queued, through the program's recv() (the board's wrapper).
void DrainThroughRecv(int i_s32Fd, std::vector<T_Message>* io_pvecOut)
{
    char acBuf[8192];
    ssize_t n;
    while ((n = recv(i_s32Fd, acBuf, sizeof(acBuf), 0)) > 0)
        io_pvecOut->push_back({std::string(acBuf, strnlen(acBuf, size_t(n))), false});
}

// What is queued, with each sender (recvfrom is not wrapped).
void DrainWithSender(int i_s32Fd, std::vector<T_Message>* io_pvecOut)
{
    char acBuf[8192];
    for (;;) {
        sockaddr_nl stFrom{};
        socklen_t u32Len = sizeof(stFrom);
        ssize_t n = recvfrom(i_s32Fd, acBuf, sizeof(acBuf), 0, reinterpret_cast<sockaddr*>(&stFrom), &u32Len);
        if (n <= 0)
            return;
        io_pvecOut->push_back({std::string(acBuf, strnlen(acBuf, size_t(n))), stFrom.nl_pid == 0});
    }
}

size_t Count(const std::vector<T_Message>& i_vecMessages, bool i_bFromKernel)
{
    size_t u32Count = 0;
    for (const T_Message& m : i_vecMessages)
        u32Count += m.bFromKernel == i_bFromKernel ? 1 : 0;
    return u32Count;
}

bool IsSticks(const T_Message& i_stMessage)
{
    return i_stMessage.strHeader.find("/devices/platform/ehci.0/") != std::string::npos;
}

} // namespace

TEST(UeventWrap, TheBoardsEventsComeThroughAndTheMachineKernelsDoNot)
{
    std::string strImage = UsbImages().Make("wrap", "64M fat32:40M fat16:16M");
    ASSERT_FALSE(strImage.empty());
    int s32Wrapped = OpenListener();
    int s32Raw = OpenListener();
    ASSERT_GE(s32Wrapped, 0);
    ASSERT_GE(s32Raw, 0);

    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    // The stick's burst (5 messages) and the kernel's events for its loop
    // devices, as the unwrapped reader sees them.
    std::vector<T_Message> vecRaw;
    bool bAll = WaitFor([&] {
        DrainWithSender(s32Raw, &vecRaw);
        size_t u32Stick = 0;
        for (const T_Message& m : vecRaw)
            u32Stick += !m.bFromKernel && IsSticks(m) ? 1 : 0;
        return u32Stick >= 5 && Count(vecRaw, true) >= 1;
    });
    ASSERT_TRUE(bAll) << "stick events " << Count(vecRaw, false) << ", kernel events " << Count(vecRaw, true);

    std::vector<T_Message> vecWrapped;
    DrainThroughRecv(s32Wrapped, &vecWrapped);
    size_t u32Stick = 0;
    for (const T_Message& m : vecWrapped) {
        EXPECT_TRUE(IsSticks(m)) << "not the board's: " << m.strHeader;
        u32Stick += IsSticks(m) ? 1 : 0;
    }
    EXPECT_EQ(u32Stick, 5u);

    // After the removal too: the stick's "remove" burst only.
    vecRaw.clear();
    vecWrapped.clear();
    ASSERT_EQ(RunSimctl(HostBoard(), "usb remove"), 0);
    ASSERT_TRUE(WaitFor([&] {
        DrainWithSender(s32Raw, &vecRaw);
        size_t n = 0;
        for (const T_Message& m : vecRaw)
            n += !m.bFromKernel && m.strHeader.compare(0, 7, "remove@") == 0 ? 1 : 0;
        return n >= 5;
    }));
    DrainThroughRecv(s32Wrapped, &vecWrapped);
    for (const T_Message& m : vecWrapped)
        EXPECT_TRUE(IsSticks(m)) << "not the board's: " << m.strHeader;
    EXPECT_GE(vecWrapped.size(), 5u);
    close(s32Wrapped);
    close(s32Raw);
    UnplugAll();
}

// As with the kernel, a pulled stick's nodes are gone by the time its
// "remove" events arrive, even while something still holds the disk: a
// detector that probes after its unmount must not find the stick again.
TEST(UeventWrap, ThePulledSticksNodesAreGoneBeforeItsRemoveEvents)
{
    std::string strImage = UsbImages().Make("gone", "64M fat32:40M");
    ASSERT_FALSE(strImage.empty());
    int s32Listener = OpenListener();
    ASSERT_GE(s32Listener, 0);
    ASSERT_EQ(RunSimctl(HostBoard(), "usb insert " + strImage), 0);
    std::string strShow;
    ASSERT_EQ(RunSimctl(HostBoard(), "usb show", &strShow), 0);
    std::vector<std::string> vecNodes;
    std::istringstream objLines(strShow);
    for (std::string strLine; std::getline(objLines, strLine);) {
        std::istringstream objWords(strLine);
        std::string strFirst;
        if (objWords >> strFirst && strFirst.compare(0, 5, "/dev/") == 0)
            vecNodes.push_back(strFirst);
    }
    ASSERT_EQ(vecNodes.size(), 2u) << strShow;
    // Held open, the disk stays in use: the removal waits for it after
    // sending its events.
    int s32Held = open(vecNodes[1].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(s32Held, 0) << vecNodes[1] << ": " << strerror(errno);
    std::vector<T_Message> vecSeen;
    DrainWithSender(s32Listener, &vecSeen);
    int s32Removed = -1;
    std::thread objRemove([&] { s32Removed = RunSimctl(HostBoard(), "usb remove --wait 30"); });
    bool bRemoveSeen = WaitFor([&] {
        DrainWithSender(s32Listener, &vecSeen);
        for (const T_Message& m : vecSeen) {
            if (!m.bFromKernel && IsSticks(m) && m.strHeader.compare(0, 7, "remove@") == 0)
                return true;
        }
        return false;
    });
    std::vector<std::string> vecLeft;
    for (const std::string& strNode : vecNodes) {
        if (access(strNode.c_str(), F_OK) == 0)
            vecLeft.push_back(strNode);
    }
    close(s32Held);
    objRemove.join();
    close(s32Listener);
    EXPECT_TRUE(bRemoveSeen);
    EXPECT_TRUE(vecLeft.empty()) << vecLeft.front() << " still there at the removal's first event";
    EXPECT_EQ(s32Removed, 0);
    UnplugAll();
}
