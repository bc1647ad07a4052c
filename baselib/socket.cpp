/*
 * Wraps an IPv4 socket descriptor and turns the results of system calls into OS_Error codes. Open
 * creates the descriptor, Bind records the local address, and the transfer calls work only while
 * kConnected is set in m_u32State. Send goes through WriteV, and both directions share
 * TransferFailed, which decides whether an error ends the connection. Address and name texts are
 * looked up in the CSocketUtils table and cached, so that table must be filled before they are
 * asked for.
 */
#include "baselib/socket.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/socketutils.h"

CEventThread* CSocket::s_pEventThread = nullptr;

namespace {

// A peer that resets a connection must give EPIPE, never a dead process:
// sends use MSG_NOSIGNAL, and the first socket also ignores SIGPIPE for the
// whole process (pipes to helper programs included).
void IgnoreSigPipe()
{
    static std::once_flag s_objOnce;
    std::call_once(s_objOnce, [] { signal(SIGPIPE, SIG_IGN); });
}

} // namespace

// m_objPortStr starts with the full buffer size as its length, which tells GetLocalPortStr that
// the port text has not been formatted yet.
CSocket::CSocket(CTask* i_pTask, UInt32 i_u32Flags)
    : CEventContext(kInvalidFileDesc, s_pEventThread), m_u32State(i_u32Flags), m_pLocalAddrStrPtr(nullptr),
      m_pLocalDNSStrPtr(nullptr), m_objPortStr(m_szPortStr, sizeof(m_szPortStr))
{
    m_pTask = i_pTask;
    std::memset(&m_stLocalAddr, 0, sizeof(m_stLocalAddr));
    std::memset(m_szPortStr, 0, sizeof(m_szPortStr));
}

CSocket::~CSocket() {}

OS_Error CSocket::Open(SInt32 i_s32SocketType)
{
    // Opening again over a live descriptor would lose the old one, so the field must still be
    // invalid.
    KIV_ASSERT(m_s32FileDesc == kInvalidFileDesc);
    IgnoreSigPipe();
    int fd = socket(AF_INET, i_s32SocketType | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    m_s32FileDesc = fd;
    if (m_u32State & kNonBlocking)
        InitNonBlocking(fd);
    return OS_NoErr;
}

OS_Error CSocket::Bind(UInt32 i_u32Addr, UInt16 i_u16Port)
{
    std::memset(&m_stLocalAddr, 0, sizeof(m_stLocalAddr));
    m_stLocalAddr.sin_family = AF_INET;
    m_stLocalAddr.sin_port = htons(i_u16Port);
    m_stLocalAddr.sin_addr.s_addr = htonl(i_u32Addr);
    if (bind(m_s32FileDesc, reinterpret_cast<sockaddr*>(&m_stLocalAddr), sizeof(m_stLocalAddr)) != 0) {
        // A failed bind leaves address and port at zero, so the requested values are not mistaken
        // for bound ones.
        OS_Error err = errno;
        m_stLocalAddr.sin_port = 0;
        m_stLocalAddr.sin_addr.s_addr = 0;
        return err;
    }
    // With port 0 the kernel picks a free port. Reading the address back replaces the requested 0
    // with the port really in use.
    socklen_t len = sizeof(m_stLocalAddr);
    (void)getsockname(m_s32FileDesc, reinterpret_cast<sockaddr*>(&m_stLocalAddr), &len);
    m_u32State |= kBound;
    return OS_NoErr;
}

// Call this straight after the failing system call, before anything else can change errno.
OS_Error CSocket::TransferFailed()
{
    OS_Error err = errno;
    // A would-block keeps the connection; anything else ends it.
    if (err != EAGAIN)
        m_u32State &= ~kConnected;
    return err;
}

OS_Error CSocket::Read(void* o_pBuffer, UInt32 i_u32Size, UInt32* o_pu32Len)
{
    KIV_ASSERT(o_pBuffer != nullptr && o_pu32Len != nullptr);
    if (!(m_u32State & kConnected))
        return ENOTCONN;
    ssize_t n;
    // A signal can interrupt the call before any data moves. Only that case is retried here; a
    // would-block goes back to the caller.
    do {
        n = recv(m_s32FileDesc, o_pBuffer, i_u32Size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return TransferFailed();
    // On a stream socket zero bytes mean that the peer has closed its sending side. Clearing the
    // bit makes later reads and writes return ENOTCONN without a system call.
    if (n == 0) {
        m_u32State &= ~kConnected;
        return ENOTCONN;
    }
    *o_pu32Len = static_cast<UInt32>(n);
    return OS_NoErr;
}

OS_Error CSocket::WriteV(const iovec* i_pVec, UInt32 i_u32Count, UInt32* o_pu32Len)
{
    KIV_ASSERT(i_pVec != nullptr);
    if (!(m_u32State & kConnected))
        return ENOTCONN;
    // writev with the MSG_NOSIGNAL of sendmsg.
    msghdr stMsg;
    std::memset(&stMsg, 0, sizeof(stMsg));
    // The const is dropped only to fit the msghdr field; sendmsg does not change the vector. The
    // kernel may take fewer bytes than the vector holds, so the caller has to go by o_pu32Len and
    // send the rest later.
    stMsg.msg_iov = const_cast<iovec*>(i_pVec);
    stMsg.msg_iovlen = i_u32Count;
    ssize_t n;
    do {
        n = sendmsg(m_s32FileDesc, &stMsg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return TransferFailed();
    if (o_pu32Len != nullptr)
        *o_pu32Len = static_cast<UInt32>(n);
    return OS_NoErr;
}

OS_Error CSocket::Send(const char* i_pData, UInt32 i_u32Len, UInt32* o_pu32Len)
{
    // Unlike in WriteV, the length pointer is required here. It is zeroed first, so it reads 0
    // after an error.
    KIV_ASSERT(i_pData != nullptr && o_pu32Len != nullptr);
    *o_pu32Len = 0;
    iovec stVec = {const_cast<char*>(i_pData), i_u32Len};
    return WriteV(&stVec, 1, o_pu32Len);
}

// For options that are expected to succeed: a refusal trips the assert, so the socket must already
// be open.
void CSocket::SetIntOption(int i_s32Level, int i_s32Option, int i_s32Value)
{
    int s32Ret = setsockopt(m_s32FileDesc, i_s32Level, i_s32Option, &i_s32Value, sizeof(i_s32Value));
    KIV_ASSERT(s32Ret == 0);
}

void CSocket::SetSocketBufSize(UInt32 i_u32Size)
{
    SetIntOption(SOL_SOCKET, SO_SNDBUF, static_cast<int>(i_u32Size));
}

// Here a refusal comes back as an error code instead of tripping an assert, which leaves the
// reaction to the caller.
OS_Error CSocket::SetSocketRcvBufSize(UInt32 i_u32Size)
{
    int s32Size = static_cast<int>(i_u32Size);
    if (setsockopt(m_s32FileDesc, SOL_SOCKET, SO_RCVBUF, &s32Size, sizeof(s32Size)) != 0)
        return errno;
    return OS_NoErr;
}

void CSocket::KeepAlive()
{
    SetIntOption(SOL_SOCKET, SO_KEEPALIVE, 1);
}

void CSocket::NoDelay()
{
    SetIntOption(IPPROTO_TCP, TCP_NODELAY, 1);
}

void CSocket::ReuseAddr()
{
    SetIntOption(SOL_SOCKET, SO_REUSEADDR, 1);
}

// The result points into the CSocketUtils table and is not owned by the socket. The local address
// must equal one of the table's addresses, otherwise the assert trips.
CPLString* CSocket::GetLocalAddrStr()
{
    if (m_pLocalAddrStrPtr == nullptr) {
        UInt32 u32Addr = GetLocalAddr();
        for (UInt32 i = 0; i < CSocketUtils::GetNumIPAddrs(); ++i) {
            if (CSocketUtils::GetIPAddr(i) == u32Addr) {
                m_pLocalAddrStrPtr = CSocketUtils::GetIPAddrStr(i);
                break;
            }
        }
        KIV_ASSERT(m_pLocalAddrStrPtr != nullptr);
    }
    return m_pLocalAddrStrPtr;
}

CPLString* CSocket::GetLocalDNSStr()
{
    // Checked on each call, so the address must be nonzero even when the name is already cached.
    UInt32 u32Addr = GetLocalAddr();
    KIV_ASSERT(u32Addr != 0);
    if (m_pLocalDNSStrPtr == nullptr) {
        for (UInt32 i = 0; i < CSocketUtils::GetNumIPAddrs(); ++i) {
            if (CSocketUtils::GetIPAddr(i) == u32Addr) {
                m_pLocalDNSStrPtr = CSocketUtils::GetDNSNameStr(i);
                break;
            }
        }
        if (m_pLocalDNSStrPtr == nullptr)
            m_pLocalDNSStrPtr = GetLocalAddrStr();
    }
    return m_pLocalDNSStrPtr;
}

CPLString* CSocket::GetLocalPortStr()
{
    // Once formatted, the length is the number of digits, 4 for port 8080, and the text is not
    // built again. Ask for it after Bind, or the earlier port stays cached.
    if (m_objPortStr.m_u32Len == sizeof(m_szPortStr)) {
        int n = snprintf(m_szPortStr, sizeof(m_szPortStr), "%d", GetLocalPort());
        m_objPortStr.m_u32Len = static_cast<UInt32>(n);
    }
    return &m_objPortStr;
}
