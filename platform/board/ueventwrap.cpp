// The linker sends every socket() and recv() of the programs here
// (-Wl,--wrap=socket, --wrap=recv). On a uevent socket (netlink,
// NETLINK_KOBJECT_UEVENT) only the board's own events come through: the
// stand-in sends its sticks' events from user space in the host's network
// namespace, while the machine's kernel sends its own (the loop devices
// behind every host's sticks) to every namespace. Those are not the board's
// and would reach every host's detector, so a recv() drops them (sender
// port 0, the kernel) and waits for the next message.
#include <atomic>
#include <cerrno>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/types.h>

// Weak: a program that compiles this file without the wrapping (a fuzz
// target taking the board's sources) never calls the wrappers.
extern "C" int __real_socket(int i_s32Domain, int i_s32Type, int i_s32Protocol) __attribute__((weak));
extern "C" int __wrap_socket(int i_s32Domain, int i_s32Type, int i_s32Protocol);
extern "C" ssize_t __real_recv(int i_s32Fd, void* o_pBuf, size_t i_u32Len, int i_s32Flags) __attribute__((weak));
extern "C" ssize_t __wrap_recv(int i_s32Fd, void* o_pBuf, size_t i_u32Len, int i_s32Flags);

namespace {
// Descriptors that socket() made as uevent sockets. A number reused by other
// means (accept, dup, open) keeps its mark, so a marked one is looked at
// again before it is filtered.
constexpr int MARKED_FDS = 4096;
std::atomic<bool> g_abUevent[MARKED_FDS];

bool IsUeventSocket(int i_s32Fd)
{
    int s32Domain = 0;
    int s32Protocol = 0;
    socklen_t u32Len = sizeof(s32Domain);
    if (getsockopt(i_s32Fd, SOL_SOCKET, SO_DOMAIN, &s32Domain, &u32Len) != 0)
        return false;
    u32Len = sizeof(s32Protocol);
    if (getsockopt(i_s32Fd, SOL_SOCKET, SO_PROTOCOL, &s32Protocol, &u32Len) != 0)
        return false;
    return s32Domain == AF_NETLINK && s32Protocol == NETLINK_KOBJECT_UEVENT;
}
} // namespace

int __wrap_socket(int i_s32Domain, int i_s32Type, int i_s32Protocol)
{
    int s32Fd = __real_socket(i_s32Domain, i_s32Type, i_s32Protocol);
    if (s32Fd >= 0 && s32Fd < MARKED_FDS)
        g_abUevent[s32Fd].store(i_s32Domain == AF_NETLINK && i_s32Protocol == NETLINK_KOBJECT_UEVENT,
                                std::memory_order_relaxed);
    return s32Fd;
}

ssize_t __wrap_recv(int i_s32Fd, void* o_pBuf, size_t i_u32Len, int i_s32Flags)
{
    if (i_s32Fd < 0 || i_s32Fd >= MARKED_FDS || !g_abUevent[i_s32Fd].load(std::memory_order_relaxed))
        return __real_recv(i_s32Fd, o_pBuf, i_u32Len, i_s32Flags);
    if (!IsUeventSocket(i_s32Fd)) {
        g_abUevent[i_s32Fd].store(false, std::memory_order_relaxed);
        return __real_recv(i_s32Fd, o_pBuf, i_u32Len, i_s32Flags);
    }
    for (;;) {
        sockaddr_nl stFrom{};
        socklen_t u32FromLen = sizeof(stFrom);
        ssize_t s32Len =
            recvfrom(i_s32Fd, o_pBuf, i_u32Len, i_s32Flags, reinterpret_cast<sockaddr*>(&stFrom), &u32FromLen);
        if (s32Len < 0 || stFrom.nl_pid != 0)
            return s32Len;
        // A peeked kernel message is still queued: take it off.
        if (i_s32Flags & MSG_PEEK) {
            char cDrop;
            __real_recv(i_s32Fd, &cDrop, 0, (i_s32Flags & ~MSG_PEEK) | MSG_DONTWAIT);
        }
    }
}
