/*
 * Host mode waits in one select loop for the line, the listener, a netlink socket and the clients,
 * and hands each ready descriptor to its handler. Line output passes through HandleUart into a
 * queue per client, and the writer's input through HandleClient into one queue for the line; both
 * are flushed at once and again when select reports room. The descriptor tables and the token must
 * agree, so a client is closed through close_client, which updates them together. Client and test
 * modes use poll loops with complete, blocking writes instead of queues.
 */
#include "serialrelay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "clientdrop.h"
#include "linesetting.h"
#include "veshcommon/uart.h"

SInt32 uart_fd = -1;
SInt32 listener_fd = -1;
UInt32 client_list[RELAY_MAX_FD];
fd_set master_fd;
// Upper bound of the watched descriptors. close_client lowers it by one at most, so it may name a
// closed descriptor, and loops up to it must test master_fd.
SInt32 fdmax = 0;
SInt32 token_store = -1;

namespace {
const int kListenBacklog = 10;
const int kConnectWaitMs = 2000;
// Host mode never blocks: what a client cannot take yet waits in its queue,
// and a client whose queue grows past this is too slow for the line and is
// dropped (logged) rather than holding up the others.
const size_t kClientQueueMax = 256u << 10;
// Bytes of the writing client that wait for the line; while full, that
// client is not read (TCP holds it back), so nothing it wrote is lost.
const size_t kUartQueueMax = 64u << 10;
// Pause after a failed connect, so an absent host is not hammered.
const unsigned kReconnectPauseS = 1;

// Host mode's working sets of one select() pass: a descriptor closed during
// the pass leaves them too, so a number reused in the same pass is never
// taken for ready.
fd_set s_objReadFds;
fd_set s_objWriteFds;

// Bytes waiting to go out, consumed from the front.
struct T_OutQueue {
    std::string strData;
    // Bytes before this offset have already gone out. They stay in the string until the queue is
    // empty, so a partial write does not move the rest.
    size_t uOffset = 0;

    size_t Size() const { return strData.size() - uOffset; }
    void Clear()
    {
        strData.clear();
        uOffset = 0;
    }
    void Append(const UInt8* i_pu8Data, size_t i_uLen)
    {
        if (uOffset > 0 && uOffset == strData.size())
            Clear();
        strData.append(reinterpret_cast<const char*>(i_pu8Data), i_uLen);
    }
    // i_uLen must not exceed Size(). With 2048 bytes queued and 1500 taken, the offset is 1500 and
    // Size() gives 548; when those go too, the string and the offset are reset.
    void Consume(size_t i_uLen)
    {
        uOffset += i_uLen;
        if (uOffset == strData.size())
            Clear();
    }
};
// The line's output waiting for each client, and the writing client's
// bytes waiting for the line.
T_OutQueue s_aClientOut[RELAY_MAX_FD];
T_OutQueue s_objUartOut;

// Transfer loop shared by send_all and write_all. The descriptor's own
// flags come back on every path.
template <typename TFn> SInt32 TransferAll(SInt32 i_s32Fd, size_t i_uLen, TFn i_fnTransfer)
{
    if (i_uLen == 0)
        return 0;
    // O_NONBLOCK is taken off for this one transfer, so the call waits for room instead of failing
    // with EAGAIN. The other flags are kept.
    int s32Flags = fcntl(i_s32Fd, F_GETFL);
    if (s32Flags < 0 || fcntl(i_s32Fd, F_SETFL, s32Flags & ~O_NONBLOCK) < 0)
        return -1;
    ssize_t n = i_fnTransfer();
    // Restoring the flags may change errno, and callers such as relay_uart_socket report the errno
    // of the transfer.
    int s32Errno = errno;
    (void)fcntl(i_s32Fd, F_SETFL, s32Flags);
    errno = s32Errno;
    if (n < 0)
        return static_cast<SInt32>(n);
    // A short transfer counts as a failure; the rest is not tried again, and the caller does not
    // learn how much went out.
    if (static_cast<size_t>(n) != i_uLen)
        return -1;
    return 0;
}

// Returns the caller's buffer, which must outlive the use of the text; "?" stands in when the
// address does not convert.
const char* AddrText(UInt32 i_u32Addr, char* o_pszBuf, size_t i_uSize)
{
    in_addr stAddr;
    stAddr.s_addr = i_u32Addr;
    if (inet_ntop(AF_INET, &stAddr, o_pszBuf, static_cast<socklen_t>(i_uSize)) == nullptr)
        std::snprintf(o_pszBuf, i_uSize, "?");
    return o_pszBuf;
}

// Closes a client and says how much of the line's output it never got.
void DropClient(SInt32 i_s32Fd, const char* i_pszWhy, size_t i_uLost)
{
    char szAddr[INET_ADDRSTRLEN];
    // Printed before the close, because close_client sets the address in client_list to 0.
    std::fprintf(stderr, "vesh: client %s dropped (%s), %zu bytes of the line not sent\n",
                 AddrText(client_list[i_s32Fd], szAddr, sizeof(szAddr)), i_pszWhy, i_uLost);
    close_client(i_s32Fd);
}

// Moves the queue's bytes out as far as the descriptor takes them now;
// false when the descriptor failed (errno says why).
template <typename TFn> bool Drain(T_OutQueue& io_objQueue, TFn i_fnOut)
{
    while (io_objQueue.Size() > 0) {
        ssize_t n = i_fnOut(io_objQueue.strData.data() + io_objQueue.uOffset, io_objQueue.Size());
        if (n > 0) {
            io_objQueue.Consume(static_cast<size_t>(n));
            continue;
        }
        // A signal interrupted the call before anything was taken, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is full, which is no failure: the rest stays queued and run_host asks
        // select to report when there is room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // A result of 0 sets no errno, so one is supplied for the caller's message; trying again
        // could loop without progress.
        if (n == 0)
            errno = EIO;
        return false;
    }
    return true;
}

// Sends what the client's queue holds as far as its socket takes it.
void FlushClient(SInt32 i_s32Fd)
{
    T_OutQueue& objQueue = s_aClientOut[i_s32Fd];
    // MSG_NOSIGNAL turns a vanished peer into an error here instead of a SIGPIPE that would end
    // the host and all its connections.
    if (!Drain(objQueue, [&](const char* p, size_t n) { return send(i_s32Fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT); }))
        DropClient(i_s32Fd, "connection failed", objQueue.Size());
}

// May close the client, either here or through FlushClient, so a caller must not count on the
// descriptor afterwards.
void QueueForClient(SInt32 i_s32Fd, const UInt8* i_pu8Data, size_t i_uLen)
{
    T_OutQueue& objQueue = s_aClientOut[i_s32Fd];
    // The limit is 262144 bytes, checked before the append. With 261000 waiting, a further 2048
    // would make 263048, so the client is dropped and all 263048 are reported as lost.
    if (objQueue.Size() + i_uLen > kClientQueueMax) {
        DropClient(i_s32Fd, "too slow", objQueue.Size() + i_uLen);
        return;
    }
    objQueue.Append(i_pu8Data, i_uLen);
    FlushClient(i_s32Fd);
}

// Writes what waits for the line as far as the line takes it.
void FlushUart()
{
    // The line was opened non-blocking by open_uart, so a full line ends the drain with EAGAIN and
    // the bytes stay for a later pass.
    if (Drain(s_objUartOut, [](const char* p, size_t n) { return write(uart_fd, p, n); }))
        return;
    std::fprintf(stderr, "vesh: line write failed (%s), %zu bytes of the clients dropped\n", std::strerror(errno),
                 s_objUartOut.Size());
    // Without this, the failed bytes would stay at the front and be tried again on each pass. The
    // host goes on; a failing read in HandleUart is what ends it.
    s_objUartOut.Clear();
}

SInt32 SetIntOption(SInt32 i_s32Sock, int i_s32Option)
{
    int s32On = 1;
    return setsockopt(i_s32Sock, SOL_SOCKET, i_s32Option, &s32On, sizeof(s32On));
}

// The descriptor must be below RELAY_MAX_FD, as FD_SET beyond the set writes outside it. Callers
// check this first.
void WatchFd(SInt32 i_s32Fd)
{
    FD_SET(i_s32Fd, &master_fd);
    if (i_s32Fd > fdmax)
        fdmax = i_s32Fd;
}

SInt32 OpenNetlink()
{
    SInt32 s32Sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_USERSOCK);
    if (s32Sock < 0)
        return -1;
    sockaddr_nl stAddr;
    std::memset(&stAddr, 0, sizeof(stAddr));
    stAddr.nl_family = AF_NETLINK;
    stAddr.nl_pid = static_cast<__u32>(getpid());
    // A bit mask of multicast groups: with each bit set, the socket joins groups 1 to 32 and hears
    // a message sent to whichever of them.
    stAddr.nl_groups = 0xFFFFFFFFu;
    // The sender's credentials come with each message: only root may drop
    // clients.
    if (bind(s32Sock, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0 ||
        SetIntOption(s32Sock, SO_PASSCRED) != 0 || s32Sock >= RELAY_MAX_FD) {
        close(s32Sock);
        return -1;
    }
    return s32Sock;
}

// The address must not be 0: the line, the listener and the netlink socket are in master_fd too
// and have 0 in client_list, so they would match.
void CloseClientsOf(UInt32 i_u32Addr)
{
    for (SInt32 fd = 0; fd <= fdmax; ++fd)
        if (FD_ISSET(fd, &master_fd) && client_list[fd] == i_u32Addr)
            close_client(fd);
}

void HandleNetlink(SInt32 i_s32Sock)
{
    UInt8 au8Buf[RELAY_NETLINK_BUF_SIZE];
    // The cmsghdr member gives the byte array the alignment that the CMSG macros need.
    union {
        cmsghdr stAlign;
        char acSpace[CMSG_SPACE(sizeof(ucred))];
    } uControl;
    iovec stVec{au8Buf, sizeof(au8Buf)};
    msghdr stMsg;
    std::memset(&stMsg, 0, sizeof(stMsg));
    stMsg.msg_iov = &stVec;
    stMsg.msg_iovlen = 1;
    stMsg.msg_control = uControl.acSpace;
    stMsg.msg_controllen = sizeof(uControl.acSpace);
    // Takes one message per call; further ones keep the socket ready for the next pass. A message
    // longer than the buffer is cut to its size.
    ssize_t n = recvmsg(i_s32Sock, &stMsg, MSG_DONTWAIT);
    if (n <= 0)
        return;
    // Stays FALSE when no credentials arrive, so a message without them is ignored.
    Bool bFromRoot = FALSE;
    for (cmsghdr* pCmsg = CMSG_FIRSTHDR(&stMsg); pCmsg != nullptr; pCmsg = CMSG_NXTHDR(&stMsg, pCmsg)) {
        if (pCmsg->cmsg_level == SOL_SOCKET && pCmsg->cmsg_type == SCM_CREDENTIALS &&
            pCmsg->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred stCred;
            std::memcpy(&stCred, CMSG_DATA(pCmsg), sizeof(stCred));
            bFromRoot = stCred.uid == 0 ? TRUE : FALSE;
        }
    }
    UInt32 u32Addr;
    if (bFromRoot && parse_client_drop(au8Buf, static_cast<size_t>(n), &u32Addr))
        CloseClientsOf(u32Addr);
}

void HandleAccept()
{
    sockaddr_in stPeer;
    socklen_t len = sizeof(stPeer);
    // The listener is non-blocking, so a connection that vanished after select reported it gives
    // an error here and does not stall the loop.
    SInt32 s32Fd = accept4(listener_fd, reinterpret_cast<sockaddr*>(&stPeer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s32Fd < 0)
        return;
    // Beyond the descriptor set and the client table: refuse it.
    if (s32Fd >= RELAY_MAX_FD || stPeer.sin_addr.s_addr == 0) {
        close(s32Fd);
        return;
    }
    // One connection per client address: the newest wins.
    CloseClientsOf(stPeer.sin_addr.s_addr);
    // Recorded only after the older connections are closed, so the search by address cannot hit
    // the new descriptor.
    client_list[s32Fd] = stPeer.sin_addr.s_addr;
    WatchFd(s32Fd);
}

// 0 to go on, else the code the host ends with.
SInt32 HandleUart()
{
    UInt8 au8Buf[RELAY_BUF_SIZE];
    ssize_t n = read(uart_fd, au8Buf, sizeof(au8Buf));
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : errno;
    // A raw line gives 0 bytes only once it has hung up, and then for ever:
    // end as on a failed read rather than spin.
    if (n == 0)
        return EIO;
    // The listener's number doubles as the mark for a free token. Output read while a client holds
    // the token is not kept for the others.
    if (token_store != listener_fd) {
        QueueForClient(token_store, au8Buf, static_cast<size_t>(n));
        return 0;
    }
    for (SInt32 fd = 0; fd <= fdmax; ++fd) {
        // The address test also passes over the netlink socket, which is watched but has no client
        // entry.
        if (!FD_ISSET(fd, &master_fd) || fd == listener_fd || fd == uart_fd || client_list[fd] == 0)
            continue;
        QueueForClient(fd, au8Buf, static_cast<size_t>(n));
    }
    return 0;
}

void HandleClient(SInt32 i_s32Fd, SInt32 i_s32TokenTime, SInt32* io_ps32Countdown)
{
    UInt8 au8Buf[RELAY_BUF_SIZE];
    ssize_t n = read(i_s32Fd, au8Buf, sizeof(au8Buf));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // End of stream or a failed read. Closing also discards output still queued for this client
    // and frees the token if it held it.
    if (n <= 0) {
        close_client(i_s32Fd);
        return;
    }
    // Any data while the token is free claims it, and this same data then goes to the line.
    if (token_store == listener_fd)
        token_store = i_s32Fd;
    // The bytes of a client without the token have been read by now and are discarded, not kept
    // until the token is free.
    if (token_store != i_s32Fd)
        return; // another client writes
    *io_ps32Countdown = i_s32TokenTime;
    s_objUartOut.Append(au8Buf, static_cast<size_t>(n));
    FlushUart();
}

// The exit status keeps only the low 8 bits of the code, so -1 shows as 255.
[[noreturn]] void EndHost(SInt32 i_s32Code)
{
    Bool bUartClosed = FALSE;
    for (SInt32 fd = 0; fd <= fdmax; ++fd) {
        if (FD_ISSET(fd, &master_fd)) {
            close(fd);
            bUartClosed = bUartClosed || fd == uart_fd;
        }
    }
    // A line descriptor numbered RELAY_MAX_FD or above was never put in master_fd, so the loop did
    // not close it. The flag prevents closing a watched one twice.
    if (uart_fd > 0 && !bUartClosed)
        close(uart_fd);
    std::exit(i_s32Code);
}
} // namespace

// Each failure after the open closes the descriptor first, so a negative result leaves the caller
// nothing to release.
SInt32 open_uart(const char* i_pszDevice, const char* i_pszSetting)
{
    // Never our controlling terminal, whoever starts us.
    SInt32 s32Fd = open(i_pszDevice, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (s32Fd < 0)
        return -1;
    T_LineSetting st;
    if (!parse_line_setting(i_pszSetting, &st)) {
        close(s32Fd);
        return -2;
    }
    if (CUart::SetLineOpt(s32Fd, static_cast<UInt32>(st.s32Baudrate), static_cast<UInt32>(st.s32DataBit), st.cParity,
                          static_cast<UInt32>(st.s32StopBit)) != 0) {
        close(s32Fd);
        return -3;
    }
    return s32Fd;
}

// Clears what is kept under this number before giving it back, since the system may hand the same
// number to the next connection. Numbers outside the tables are ignored, as they index the arrays.
void close_client(SInt32 i_s32Fd)
{
    if (i_s32Fd < 0 || i_s32Fd >= RELAY_MAX_FD)
        return;
    if (i_s32Fd == fdmax)
        --fdmax;
    // A holder that leaves frees the token at once, without waiting for the token time.
    if (i_s32Fd == token_store)
        token_store = listener_fd;
    client_list[i_s32Fd] = 0;
    // Otherwise the next client with this number would receive the old client's leftover bytes.
    s_aClientOut[i_s32Fd].Clear();
    FD_CLR(i_s32Fd, &master_fd);
    FD_CLR(i_s32Fd, &s_objReadFds);
    FD_CLR(i_s32Fd, &s_objWriteFds);
    close(i_s32Fd);
}

SInt32 set_blocking(SInt32 i_s32Fd)
{
    int s32Flags = fcntl(i_s32Fd, F_GETFL);
    if (s32Flags < 0 || fcntl(i_s32Fd, F_SETFL, s32Flags & ~O_NONBLOCK) < 0)
        return -1;
    return 0;
}

// Reads the flags and adds one bit, as F_SETFL replaces the whole set of status flags.
SInt32 set_nonblocking(SInt32 i_s32Fd)
{
    int s32Flags = fcntl(i_s32Fd, F_GETFL);
    if (s32Flags < 0 || fcntl(i_s32Fd, F_SETFL, s32Flags | O_NONBLOCK) < 0)
        return -1;
    return 0;
}

// MSG_NOSIGNAL makes a closed peer an EPIPE result instead of a signal.
SInt32 send_all(SInt32 i_s32Sock, const void* i_pData, size_t i_uLen)
{
    return TransferAll(i_s32Sock, i_uLen, [&] { return send(i_s32Sock, i_pData, i_uLen, MSG_NOSIGNAL); });
}

// write has no counterpart to MSG_NOSIGNAL, so a caller that passes a socket must ignore SIGPIPE,
// as relay_uart_socket does.
SInt32 write_all(SInt32 i_s32Fd, const void* i_pData, size_t i_uLen)
{
    return TransferAll(i_s32Fd, i_uLen, [&] { return write(i_s32Fd, i_pData, i_uLen); });
}

// Lets a restarted host bind its port while connections of the previous run are still in
// TIME_WAIT.
SInt32 set_reuseaddr(SInt32 i_s32Sock)
{
    return SetIntOption(i_s32Sock, SO_REUSEADDR);
}

// Linux allows this option only to privileged processes; open_listener and connect_host ignore the
// result.
SInt32 set_sodebug(SInt32 i_s32Sock)
{
    return SetIntOption(i_s32Sock, SO_DEBUG);
}

SInt32 set_keepalive(SInt32 i_s32Sock)
{
    return SetIntOption(i_s32Sock, SO_KEEPALIVE);
}

SInt32 open_listener()
{
    SInt32 s32Sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s32Sock < 0)
        return s32Sock;
    (void)set_reuseaddr(s32Sock);
    (void)set_sodebug(s32Sock);
    (void)set_keepalive(s32Sock);
    sockaddr_in stAddr;
    std::memset(&stAddr, 0, sizeof(stAddr));
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    stAddr.sin_port = htons(RELAY_PORT);
    SInt32 s32Result = bind(s32Sock, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr));
    if (s32Result == 0)
        s32Result = listen(s32Sock, kListenBacklog);
    // A failed bind skips listen, and either failure closes the socket here, so the caller gets a
    // usable listener or a negative value.
    if (s32Result != 0) {
        close(s32Sock);
        return s32Result;
    }
    return s32Sock;
}

SInt32 run_host(const char* i_pszDevice, const char* i_pszSetting, SInt32 i_s32TokenTime)
{
    time_t tLastSecond = time(nullptr);
    FD_ZERO(&master_fd);
    FD_ZERO(&s_objReadFds);
    FD_ZERO(&s_objWriteFds);
    std::memset(client_list, 0, sizeof(client_list));
    fdmax = 0;

    uart_fd = open_uart(i_pszDevice, i_pszSetting);
    // Checked before WatchFd, because the number would not fit the descriptor set.
    if (uart_fd < 0 || uart_fd >= RELAY_MAX_FD)
        EndHost(-1);
    WatchFd(uart_fd);
    listener_fd = open_listener();
    if (listener_fd < 0 || listener_fd >= RELAY_MAX_FD)
        EndHost(-1);
    WatchFd(listener_fd);
    SInt32 s32Netlink = OpenNetlink();
    if (s32Netlink < 0)
        EndHost(-1);
    WatchFd(s32Netlink);
    token_store = listener_fd;
    SInt32 s32Countdown = 0;

    for (;;) {
        // select overwrites the sets it is given, so each pass starts again from master_fd.
        s_objReadFds = master_fd;
        FD_ZERO(&s_objWriteFds);
        // Room to send is asked for only where bytes wait; an idle socket nearly always has room,
        // and select would then return at once on each pass.
        for (SInt32 fd = 0; fd <= fdmax; ++fd) {
            if (FD_ISSET(fd, &master_fd) && client_list[fd] != 0 && s_aClientOut[fd].Size() > 0)
                FD_SET(fd, &s_objWriteFds);
        }
        if (s_objUartOut.Size() > 0)
            FD_SET(uart_fd, &s_objWriteFds);
        // The writer is read again once the line has taken enough.
        if (s_objUartOut.Size() >= kUartQueueMax && token_store != listener_fd)
            FD_CLR(token_store, &s_objReadFds);
        // The wait of at most one second lets the token countdown advance without traffic. It is
        // built anew because Linux changes the value during select.
        timeval stWait{1, 0};
        int s32Ready = select(fdmax + 1, &s_objReadFds, &s_objWriteFds, nullptr, &stWait);
        if (s32Ready < 0) {
            if (errno == EINTR)
                continue;
            EndHost(s32Ready);
        }
        time_t tNow = time(nullptr);
        // Counts changes of the clock's second, at most one per pass. With a token time of 3, a
        // write sets 3, three changes bring it to 0 and the fourth frees the token, so a silent
        // writer keeps it for about 3 to 4 seconds.
        if (tNow != tLastSecond) {
            if (s32Countdown <= 0) {
                s32Countdown = 0;
                token_store = listener_fd;
            } else {
                --s32Countdown;
            }
            tLastSecond = tNow;
        }
        if (s32Ready == 0)
            continue;
        for (SInt32 fd = 0; fd <= fdmax; ++fd) {
            // Flushing comes before reading. If the flush drops the client, close_client clears
            // its read bit and the test below skips it.
            if (FD_ISSET(fd, &s_objWriteFds)) {
                if (fd == uart_fd)
                    FlushUart();
                else if (client_list[fd] != 0)
                    FlushClient(fd);
            }
            if (!FD_ISSET(fd, &s_objReadFds))
                continue;
            if (fd == s32Netlink) {
                HandleNetlink(fd);
            } else if (fd == listener_fd) {
                HandleAccept();
            } else if (fd == uart_fd) {
                SInt32 s32Code = HandleUart();
                if (s32Code != 0)
                    EndHost(s32Code);
            } else {
                // The other kinds are ruled out above, so this descriptor belongs to a client.
                HandleClient(fd, i_s32TokenTime, &s32Countdown);
            }
        }
    }
}

SInt32 connect_host(const char* i_pszHostAddr)
{
    sockaddr_in stAddr;
    std::memset(&stAddr, 0, sizeof(stAddr));
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(RELAY_PORT);
    if (i_pszHostAddr == nullptr || inet_pton(AF_INET, i_pszHostAddr, &stAddr.sin_addr) != 1)
        return RELAY_BAD_HOST_ADDR;
    SInt32 s32Sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s32Sock < 0)
        return -1;
    (void)set_sodebug(s32Sock);
    (void)set_keepalive(s32Sock);
    // Non-blocking, so connect returns at once and the poll below limits the wait to
    // kConnectWaitMs.
    SInt32 s32Result = set_nonblocking(s32Sock);
    if (s32Result != 0) {
        close(s32Sock);
        return s32Result;
    }
    if (connect(s32Sock, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) == 0)
        return s32Sock;
    if (errno != EINPROGRESS) {
        // errno is taken before close, which may change it.
        s32Result = -errno;
        close(s32Sock);
        return s32Result;
    }
    pollfd stPoll{s32Sock, POLLOUT, 0};
    int s32Ready;
    do {
        // An interrupted wait starts again with the full 2000 ms.
        s32Ready = poll(&stPoll, 1, kConnectWaitMs);
    } while (s32Ready < 0 && errno == EINTR);
    if (s32Ready <= 0) {
        close(s32Sock);
        return s32Ready == 0 ? -2 : -1;
    }
    int s32Error = 0;
    socklen_t len = sizeof(s32Error);
    // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded, and 0
    // means connected.
    if (getsockopt(s32Sock, SOL_SOCKET, SO_ERROR, &s32Error, &len) != 0 || s32Error != 0) {
        close(s32Sock);
        return s32Error != 0 ? -s32Error : -1;
    }
    return s32Sock;
}

// The sign tells run_client what to do: a negative result means the connection or the poll failed
// and it connects again, a positive errno means the line failed and client mode ends. The caller
// keeps both descriptors.
SInt32 relay_uart_socket(SInt32 i_s32Uart, SInt32 i_s32Sock)
{
    // A host that went away must end the relay, not the process.
    signal(SIGPIPE, SIG_IGN);
    SInt32 s32Result = 0;
    UInt8 au8Buf[RELAY_BUF_SIZE];
    for (;;) {
        // poll, not select: no limit on the descriptors' numbers.
        pollfd astPoll[2] = {{i_s32Uart, POLLIN, 0}, {i_s32Sock, POLLIN, 0}};
        if (poll(astPoll, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            s32Result = -1;
            break;
        }
        // Any event leads to a read, not just POLLIN, so a hang-up or an error shows up as the
        // read's result.
        if (astPoll[1].revents != 0) {
            ssize_t n = read(i_s32Sock, au8Buf, sizeof(au8Buf));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                s32Result = -1;
                break;
            }
            // The serial port failing is the end of client mode: a positive
            // errno says so.
            if (n > 0 && write_all(i_s32Uart, au8Buf, static_cast<size_t>(n)) != 0) {
                s32Result = errno != 0 ? errno : EIO;
                break;
            }
        }
        if (astPoll[0].revents != 0) {
            ssize_t n = read(i_s32Uart, au8Buf, sizeof(au8Buf));
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                s32Result = errno;
                break;
            }
            if (n == 0) { // hung up, see HandleUart
                s32Result = EIO;
                break;
            }
            // A host that cannot be written to gives -1, not an errno, so the line stays open and
            // a new connection is tried.
            if (n > 0 && write_all(i_s32Sock, au8Buf, static_cast<size_t>(n)) != 0) {
                s32Result = -1;
                break;
            }
        }
    }
    signal(SIGPIPE, SIG_DFL);
    return s32Result;
}

SInt32 run_client(const char* i_pszDevice, const char* i_pszSetting, const char* i_pszHostAddr)
{
    in_addr stAddr;
    // Tested before the device is opened, so a bad address cannot reach the loop below, which
    // would retry it for ever.
    if (i_pszHostAddr == nullptr || inet_pton(AF_INET, i_pszHostAddr, &stAddr) != 1)
        return RELAY_BAD_HOST_ADDR;
    uart_fd = open_uart(i_pszDevice, i_pszSetting);
    if (uart_fd < 0)
        return uart_fd;
    for (;;) {
        SInt32 s32Sock = connect_host(i_pszHostAddr);
        if (s32Sock < 0) {
            sleep(kReconnectPauseS);
            continue;
        }
        SInt32 s32Result = relay_uart_socket(uart_fd, s32Sock);
        // Each round owns its socket, while the line stays open across reconnections until it
        // fails itself.
        close(s32Sock);
        if (s32Result > 0) {
            close(uart_fd);
            uart_fd = -1;
            return s32Result;
        }
    }
}

SInt32 run_test(const char* i_pszDevice, const char* i_pszSetting)
{
    uart_fd = open_uart(i_pszDevice, i_pszSetting);
    if (uart_fd < 0)
        return uart_fd;
    UInt8 au8Buf[RELAY_BUF_SIZE];
    for (;;) {
        pollfd stPoll{uart_fd, POLLIN, 0};
        if (poll(&stPoll, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        ssize_t n = read(uart_fd, au8Buf, sizeof(au8Buf));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // End of stream gives 0 and a real error its errno; interrupted and empty reads have gone
        // back to poll above.
        if (n <= 0)
            return n == 0 ? 0 : errno;
        if (write_all(uart_fd, au8Buf, static_cast<size_t>(n)) != 0)
            return errno != 0 ? errno : EIO;
    }
}
