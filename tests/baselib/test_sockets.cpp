// Runs inside a sandboxed host ("eth0" with 10.0.0.7/24 and a multicast
// route): sockets owned by tasks send and receive through the event thread.
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/netutils.h"
#include "baselib/selectevent.h"
#include "baselib/socketutils.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/tcpsocket.h"
#include "baselib/thread.h"
#include "baselib/udpsocket.h"

#include "testselect.h"
#include "udpdemuxer.h"
#include "waitfor.h"

namespace {

// Tests UDP and TCP sockets of the runtime against real kernel sockets, most of them owned by echo
// tasks. An environment starts the worker threads, the select engine and the event thread once,
// before the tests. A test arms a task's socket with RequestEvent; readiness then wakes the task,
// which drains the socket, logs each piece, answers it and arms the socket again. The test thread
// acts as the peer through plain descriptors and reads the shared log, so it has to wait for an
// echo or a log entry before it checks results. Addresses are kept in host byte order and
// converted where a sockaddr is filled.
const UInt32 kLoopback = 0x7F000001;
const UInt32 kEth0Addr = 0x0A000007; // the host's --addr

// The program start-up order: task threads, select engine, event thread.
class CSocketEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CTaskThreadPool::AddThreadPools(1);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        select_startevents();
        CSocket::s_pEventThread = new CEventThread;
        CSocket::s_pEventThread->Start();
        CSocketUtils::Initialize(FALSE);
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSocketEnv);

// Thread-safe record of what a task saw.
class CLog
{
public:
    void Add(const std::string& i_str)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vec.push_back(i_str);
    }
    // Returns a copy made under the lock, so the caller can compare or index it while a worker
    // thread goes on adding.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vec;
    }
    // Takes no lock of its own: Get does, and std::mutex must not be locked twice by one thread.
    size_t Size() { return Get().size(); }

private:
    std::mutex m_objMutex;
    std::vector<std::string> m_vec;
};

// Owns one socket; on event 0x10 drains it (answering every piece with
// "echo:" plus the data) and re-arms it while it would block. Ends on the
// kill event.
template <class TSocket> class CEchoTask : public CTask
{
public:
    // The socket is given this task as the one to wake. It must be non-blocking, since Drain reads
    // until the socket would block and would otherwise hold up a worker thread.
    explicit CEchoTask(std::shared_ptr<CLog> i_pLog)
        : m_objSocket(this, CSocket::kNonBlocking), m_pLog(std::move(i_pLog))
    {
        SetName("echo");
    }
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        // Tested before the read event, so a task that finds both set ends without touching its
        // socket again.
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        if (u32Events & TASK_EVENT_READ) {
            OS_Error err = Drain();
            // A watch is one-shot, so without this call the task would hear of no further data.
            // After another error the socket is not armed again, and the reason is logged once.
            if (err == EAGAIN)
                m_objSocket.RequestEvent(EV_RE);
            else
                m_pLog->Add(err == ENOTCONN ? "closed" : "error " + std::to_string(err));
        }
        return 0;
    }
    // Public because the tests open, bind and arm it from their own thread before the task has
    // anything to do.
    TSocket m_objSocket;

protected:
    // Reads until a call fails and returns that error, never OS_NoErr: Run takes EAGAIN as "wait
    // for more" and everything else as the end of the traffic.
    virtual OS_Error Drain() = 0;
    // Shared: the task may still run once more after the test posted the
    // kill event and left.
    std::shared_ptr<CLog> m_pLog;
};

class CUDPEchoTask : public CEchoTask<CUDPSocket>
{
public:
    using CEchoTask::CEchoTask;

protected:
    OS_Error Drain() override
    {
        char aBuf[1500];
        UInt32 u32Addr = 0, u32Len = 0;
        UInt16 u16Port = 0;
        OS_Error err;
        while ((err = m_objSocket.RecvFrom(&u32Addr, &u16Port, aBuf, sizeof(aBuf), &u32Len)) == OS_NoErr) {
            std::string strData(aBuf, u32Len);
            // Logged before the answer goes out: a test that has received the echo can read the
            // log at once, without waiting.
            m_pLog->Add(strData);
            std::string strReply = "echo:" + strData;
            m_objSocket.SendTo(u32Addr, u16Port, strReply.data(), static_cast<UInt32>(strReply.size()));
        }
        return err;
    }
};

class CTCPEchoTask : public CEchoTask<CTCPSocket>
{
public:
    using CEchoTask::CEchoTask;

protected:
    // A stream has no message borders: one log entry and one "echo:" belong to each successful
    // Read, whatever the peer passed to a single send.
    OS_Error Drain() override
    {
        char aBuf[1500];
        UInt32 u32Len = 0;
        OS_Error err;
        while ((err = m_objSocket.Read(aBuf, sizeof(aBuf), &u32Len)) == OS_NoErr) {
            m_pLog->Add(std::string(aBuf, u32Len));
            // Prefix and data go out in one gathered write, without a joined copy. The cast is
            // needed because iov_base is not const; a write only reads from it.
            iovec aVec[2] = {{const_cast<char*>("echo:"), 5}, {aBuf, u32Len}};
            UInt32 u32Sent = 0;
            m_objSocket.WriteV(aVec, 2, &u32Sent);
        }
        return err;
    }
};

// Listening stream socket on an ephemeral port of the address; its
// address (with the port) in o_pAddr.
int Listener(UInt32 i_u32Addr, sockaddr_in* o_pAddr)
{
    // The port stays 0 from the value initialisation, so the kernel picks a free one and
    // getsockname reads it back. It is left in network order, so callers apply ntohs. A failed
    // bind or listen gives -1.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    *o_pAddr = sockaddr_in{};
    o_pAddr->sin_family = AF_INET;
    o_pAddr->sin_addr.s_addr = htonl(i_u32Addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(o_pAddr), sizeof(*o_pAddr)) != 0 || listen(fd, 4) != 0)
        return -1;
    socklen_t len = sizeof(*o_pAddr);
    getsockname(fd, reinterpret_cast<sockaddr*>(o_pAddr), &len);
    return fd;
}

int PlainUDPSocket(UInt32 i_u32BindAddr)
{
    // The peer's side, independent of the class under test. Port 0 lets the kernel choose, and the
    // receive timeout of 5 seconds turns a lost echo into a failed comparison instead of a hang.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = htonl(i_u32BindAddr);
    bind(fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr));
    timeval stTimeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stTimeout, sizeof(stTimeout));
    return fd;
}

void SendPlain(int i_fd, UInt32 i_u32Addr, UInt16 i_u16Port, const std::string& i_strData)
{
    sockaddr_in stTo{};
    stTo.sin_family = AF_INET;
    stTo.sin_port = htons(i_u16Port);
    stTo.sin_addr.s_addr = htonl(i_u32Addr);
    sendto(i_fd, i_strData.data(), i_strData.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
}

// A timeout, an error and a closed connection all give the empty string, which matches no expected
// echo.
std::string RecvPlain(int i_fd)
{
    char aBuf[1500];
    ssize_t n = recv(i_fd, aBuf, sizeof(aBuf), 0);
    return n > 0 ? std::string(aBuf, n) : std::string();
}

// True when /proc/net/igmp lists the group under the interface.
bool IGMPJoined(const std::string& i_strIf, UInt32 i_u32Group)
{
    char szGroup[9];
    snprintf(szGroup, sizeof(szGroup), "%08X", htonl(i_u32Group)); // printed as the raw word
    std::ifstream f("/proc/net/igmp");
    std::string strLine, strDev;
    while (std::getline(f, strLine)) {
        // The heading starts with 'I' and group lines with a tab, so what remains is an interface
        // line. Its name is kept for the group lines that follow, because those do not repeat it.
        if (!strLine.empty() && strLine[0] != '\t' && strLine[0] != 'I') {
            char szDev[32] = "";
            sscanf(strLine.c_str(), "%*d %31s", szDev);
            strDev = szDev;
        } else if (strDev == i_strIf && strLine.find(szGroup) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(UDPSocket, TaskReceivesAndAnswersThroughTheEventThread)
{
    auto pLog = std::make_shared<CLog>();
    CLog& objLog = *pLog;
    // On the heap, because the task can still run after the test function has returned.
    CUDPEchoTask* pTask = new CUDPEchoTask(pLog);
    ASSERT_EQ(pTask->m_objSocket.Open(), OS_NoErr);
    // Port 0 leaves the choice to the kernel; GetLocalPort must then report the real port, which
    // the peer sends to.
    ASSERT_EQ(pTask->m_objSocket.Bind(kLoopback, 0), OS_NoErr);
    EXPECT_TRUE(pTask->m_objSocket.IsBound());
    UInt16 u16Port = pTask->m_objSocket.GetLocalPort();
    ASSERT_NE(u16Port, 0);
    // Nothing waits yet: a non-blocking read says so.
    char aBuf[16];
    UInt32 u32Addr, u32Len;
    UInt16 u16From;
    EXPECT_EQ(pTask->m_objSocket.RecvFrom(&u32Addr, &u16From, aBuf, sizeof(aBuf), &u32Len), EAGAIN);
    ASSERT_EQ(pTask->m_objSocket.RequestEvent(EV_RE), OS_NoErr);

    int fd = PlainUDPSocket(kLoopback);
    for (int i = 0; i < 3; ++i) {
        std::string strMsg = "ping" + std::to_string(i);
        SendPlain(fd, kLoopback, u16Port, strMsg);
        // Waiting for each echo before the next send fixes the log order. The second and third
        // rounds succeed only if the task armed its socket again.
        EXPECT_EQ(RecvPlain(fd), "echo:" + strMsg);
    }
    EXPECT_EQ(objLog.Get(), (std::vector<std::string>{"ping0", "ping1", "ping2"}));
    close(fd);
    pTask->PostEvents(TASK_EVENT_KILL);
}

TEST(UDPSocket, BusyPortGivesAddrInUseAndLeavesTheSocketUnbound)
{
    CUDPSocket objFirst(nullptr, 0), objSecond(nullptr, 0);
    ASSERT_EQ(objFirst.Open(), OS_NoErr);
    ASSERT_EQ(objFirst.Bind(0, 5004), OS_NoErr);
    CPLString* pPort = objFirst.GetLocalPortStr();
    EXPECT_EQ(std::string(pPort->m_pPtr, pPort->m_u32Len), "5004");
    // The same pointer is expected, so repeated calls hand out one text object.
    EXPECT_EQ(objFirst.GetLocalPortStr(), pPort);

    ASSERT_EQ(objSecond.Open(), OS_NoErr);
    // 98 is EADDRINUSE on Linux. Neither socket asked for address reuse, and both bind to every
    // local address.
    EXPECT_EQ(objSecond.Bind(0, 5004), 98);
    EXPECT_FALSE(objSecond.IsBound());
    EXPECT_EQ(objSecond.GetLocalPort(), 0);
    EXPECT_EQ(objSecond.GetLocalAddr(), 0u);
    pPort = objSecond.GetLocalPortStr();
    EXPECT_EQ(std::string(pPort->m_pPtr, pPort->m_u32Len), "0");
}

TEST(UDPSocket, DemultiplexerOnlyWhenAsked)
{
    CUDPSocket objPlain(nullptr, CSocket::kNonBlocking);
    EXPECT_EQ(objPlain.GetDemuxer(), nullptr);
    CUDPSocket objDemux(nullptr, CSocket::kNonBlocking | CSocket::kWantsDemuxer);
    // The demultiplexer exists from construction on; Open is not needed first.
    ASSERT_NE(objDemux.GetDemuxer(), nullptr);
    EXPECT_EQ(objDemux.GetDemuxer()->GetHashTable().GetBucketCount(), 2747u);
    EXPECT_EQ(objDemux.GetDemuxer()->GetHashTable().GetNumEntries(), 0u);
}

TEST(Multicast, JoinOnEth0ShowsInProcAndDatagramsArrive)
{
    const UInt32 kGroup = 0xE2020009; // 226.2.0.9
    ASSERT_EQ(get_if_addr_value("eth0"), kEth0Addr) << "needs a sandboxed host with --addr 10.0.0.7/24";
    auto pLog = std::make_shared<CLog>();
    CLog& objLog = *pLog;
    CUDPEchoTask* pTask = new CUDPEchoTask(pLog);
    CUDPSocket& objSock = pTask->m_objSocket;
    ASSERT_EQ(objSock.Open(), OS_NoErr);
    // Has to come before Bind, as address reuse is considered when the port is bound.
    objSock.ReuseAddr();
    ASSERT_EQ(objSock.Bind(0, 4321), OS_NoErr);
    EXPECT_EQ(objSock.SetMulticastInterface(kEth0Addr), OS_NoErr);
    // Checked before the join too, so that the entry found afterwards can only come from
    // JoinMulticast.
    EXPECT_FALSE(IGMPJoined("eth0", kGroup));
    ASSERT_EQ(objSock.JoinMulticast(kGroup), OS_NoErr);
    EXPECT_TRUE(IGMPJoined("eth0", kGroup));
    ASSERT_EQ(objSock.RequestEvent(EV_RE), OS_NoErr);

    // A second socket of ours sends to the group; loopback delivers it.
    CUDPSocket objSender(nullptr, 0);
    ASSERT_EQ(objSender.Open(), OS_NoErr);
    EXPECT_EQ(objSender.SetMulticastInterface(kEth0Addr), OS_NoErr);
    // On Linux the loop option counts on the sending socket, so it is set here and not on the
    // receiver. The TTL of 1 keeps the datagram within the local network.
    EXPECT_EQ(objSender.SetMulticastLoop(1), OS_NoErr);
    EXPECT_EQ(objSender.SetMulticastTTL(1), OS_NoErr);
    EXPECT_EQ(objSender.SendTo(kGroup, 4321, "switch", 6), OS_NoErr);
    // The echo goes back to objSender, which nobody reads, so the log is the only sign that the
    // datagram arrived.
    EXPECT_TRUE(WaitFor([&] { return objLog.Size() >= 1; }));
    EXPECT_EQ(objLog.Get().at(0), "switch");

    EXPECT_EQ(objSock.LeaveMulticast(kGroup), OS_NoErr);
    EXPECT_FALSE(IGMPJoined("eth0", kGroup));
    pTask->PostEvents(TASK_EVENT_KILL);

    // Without an interface the kernel picks one by route: the multicast
    // route of the host leads to eth0.
    CUDPSocket objAny(nullptr, 0);
    ASSERT_EQ(objAny.Open(), OS_NoErr);
    ASSERT_EQ(objAny.JoinMulticast(0xE2020008), OS_NoErr);
    EXPECT_TRUE(IGMPJoined("eth0", 0xE2020008));
    EXPECT_EQ(objAny.JoinMulticast(0xC0A8010A), EINVAL); // not a group
}

TEST(TCPSocket, ConnectedTaskEchoesAndSeesThePeerClose)
{
    sockaddr_in stAddr;
    int fdListen = Listener(kLoopback, &stAddr);
    ASSERT_GE(fdListen, 0);
    UInt16 u16Port = ntohs(stAddr.sin_port);

    auto pLog = std::make_shared<CLog>();
    CLog& objLog = *pLog;
    CTCPEchoTask* pTask = new CTCPEchoTask(pLog);
    CTCPSocket& objSock = pTask->m_objSocket;
    ASSERT_EQ(objSock.Open(), OS_NoErr);
    // Non-blocking: under way counts as connected, but as a failed call
    // it leaves no remote address.
    OS_Error err = objSock.Connect(kLoopback, u16Port);
    EXPECT_TRUE(err == OS_NoErr || err == EINPROGRESS) << err;
    EXPECT_TRUE(objSock.IsConnected());
    EXPECT_EQ(objSock.GetRemotePort(), err == OS_NoErr ? u16Port : 0);
    // Blocks until the handshake is done, so the connection is complete before the socket is
    // armed.
    int fdPeer = accept(fdListen, nullptr, nullptr);
    ASSERT_GE(fdPeer, 0);
    timeval stTimeout{5, 0};
    setsockopt(fdPeer, SOL_SOCKET, SO_RCVTIMEO, &stTimeout, sizeof(stTimeout));
    ASSERT_EQ(objSock.RequestEvent(EV_RE), OS_NoErr);

    ASSERT_EQ(send(fdPeer, "hello", 5, 0), 5);
    EXPECT_EQ(RecvPlain(fdPeer), "echo:hello");
    close(fdPeer);
    // The peer's close reaches the task as a read event; Read then gives ENOTCONN, which Run logs
    // as "closed". Waiting for this second entry also means the socket has already left its
    // connected state.
    EXPECT_TRUE(WaitFor([&] { return objLog.Size() >= 2; }));
    EXPECT_EQ(objLog.Get(), (std::vector<std::string>{"hello", "closed"}));
    EXPECT_FALSE(objSock.IsConnected());
    // Later calls answer 107 at once.
    char aBuf[8];
    UInt32 u32Len;
    EXPECT_EQ(objSock.Read(aBuf, sizeof(aBuf), &u32Len), ENOTCONN);
    EXPECT_EQ(objSock.Send("x", 1, &u32Len), ENOTCONN);
    pTask->PostEvents(TASK_EVENT_KILL);
    close(fdListen);
}

TEST(TCPSocket, HandedOverConnectionReachesTheNewTask)
{
    sockaddr_in stAddr;
    int fdListen = Listener(kEth0Addr, &stAddr);
    ASSERT_GE(fdListen, 0);
    int fdClient = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the handshake from the listen backlog, so this blocking connect returns
    // before accept is called on the same thread.
    ASSERT_EQ(connect(fdClient, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);
    timeval stTimeout{5, 0};
    setsockopt(fdClient, SOL_SOCKET, SO_RCVTIMEO, &stTimeout, sizeof(stTimeout));
    sockaddr_in stRemote{};
    socklen_t len = sizeof(stRemote);
    int fdAccepted = accept(fdListen, reinterpret_cast<sockaddr*>(&stRemote), &len);
    ASSERT_GE(fdAccepted, 0);

    // The accepting side's socket, armed, then handed to the worker task.
    auto pFirstLog = std::make_shared<CLog>();
    auto pLog = std::make_shared<CLog>();
    CLog& objFirstLog = *pFirstLog;
    CLog& objLog = *pLog;
    CTCPEchoTask* pFirst = new CTCPEchoTask(pFirstLog);
    // Takes on a descriptor that is already connected: the bound and connected flags must appear
    // without any Bind or Connect call.
    pFirst->m_objSocket.Set(fdAccepted, &stRemote);
    pFirst->m_objSocket.InitNonBlocking(fdAccepted);
    EXPECT_EQ(pFirst->m_objSocket.GetState() & (CSocket::kBound | CSocket::kConnected),
              UInt32(CSocket::kBound | CSocket::kConnected));
    ASSERT_EQ(pFirst->m_objSocket.RequestEvent(EV_RE), OS_NoErr);
    CPLString* pLocal = pFirst->m_objSocket.GetLocalAddrStr();
    EXPECT_EQ(std::string(pLocal->m_pPtr, pLocal->m_u32Len), "10.0.0.7");
    CPLString* pDNS = pFirst->m_objSocket.GetLocalDNSStr(); // no names looked up: the text
    EXPECT_EQ(std::string(pDNS->m_pPtr, pDNS->m_u32Len), "10.0.0.7");
    EXPECT_EQ(pFirst->m_objSocket.GetLocalDNSStr(), pDNS);
    CPLString* pRemote = pFirst->m_objSocket.GetRemoteAddrStr();
    EXPECT_EQ(std::string(pRemote->m_pPtr, pRemote->m_u32Len), "10.0.0.7");
    EXPECT_EQ(pFirst->m_objSocket.GetRemoteAddrStr(), pRemote);
    CTCPEchoTask* pWorker = new CTCPEchoTask(pLog);
    // Moves the descriptor, its state and the armed watch. The worker never calls RequestEvent
    // before the data arrives, so its echo shows that the watch now wakes the new owner, and the
    // empty first log that the old one is left alone.
    pWorker->m_objSocket.SnarfSocket(pFirst->m_objSocket);
    EXPECT_EQ(pFirst->m_objSocket.GetFileDesc(), CEventContext::kInvalidFileDesc);
    EXPECT_EQ(pFirst->m_objSocket.GetState(), 0u);
    EXPECT_EQ(pWorker->m_objSocket.GetFileDesc(), fdAccepted);
    EXPECT_TRUE(pWorker->m_objSocket.IsConnected());

    ASSERT_EQ(send(fdClient, "moved", 5, 0), 5);
    EXPECT_EQ(RecvPlain(fdClient), "echo:moved");
    EXPECT_EQ(objLog.Get().at(0), "moved");
    EXPECT_EQ(objFirstLog.Size(), 0u);
    pFirst->PostEvents(TASK_EVENT_KILL);
    pWorker->PostEvents(TASK_EVENT_KILL);
    close(fdClient);
    close(fdListen);
}

TEST(TCPSocket, SendToAResetPeerGivesAnErrorNotADeadProcess)
{
    sockaddr_in stAddr;
    int fdListen = Listener(kLoopback, &stAddr);
    ASSERT_GE(fdListen, 0);

    CTCPSocket objSock(nullptr, 0); // blocking connect
    ASSERT_EQ(objSock.Open(), OS_NoErr);
    ASSERT_EQ(objSock.Connect(kLoopback, ntohs(stAddr.sin_port)), OS_NoErr);
    int fdPeer = accept(fdListen, nullptr, nullptr);
    // Linger switched on with a time of 0 makes close send a reset instead of an orderly end.
    linger stLinger{1, 0}; // close with a reset
    setsockopt(fdPeer, SOL_SOCKET, SO_LINGER, &stLinger, sizeof(stLinger));
    close(fdPeer);
    CThread::SleepMs(50);
    OS_Error err = OS_NoErr;
    UInt32 u32Sent = 0;
    // Stops at the first error, because a later Send on the disconnected socket would answer
    // ENOTCONN and hide the code wanted here.
    for (int i = 0; i < 10 && err == OS_NoErr; ++i)
        err = objSock.Send("data", 4, &u32Sent);
    EXPECT_TRUE(err == EPIPE || err == ECONNRESET) << err;
    EXPECT_FALSE(objSock.IsConnected());
    close(fdListen);

    // Connect to a closed port: refused, remote address reset.
    CTCPSocket objRefused(nullptr, 0);
    ASSERT_EQ(objRefused.Open(), OS_NoErr);
    // The listener was closed just above, so nothing accepts on its port any more.
    EXPECT_EQ(objRefused.Connect(kLoopback, ntohs(stAddr.sin_port)), ECONNREFUSED);
    EXPECT_EQ(objRefused.GetRemotePort(), 0);
}

TEST(SocketUtils, Eth0AddressComesBeforeLoopback)
{
    // An assertion that ends the test, since GetIPAddr with an index out of range is fatal to the
    // process.
    ASSERT_EQ(CSocketUtils::GetNumIPAddrs(), 2u);
    EXPECT_EQ(CSocketUtils::GetIPAddr(0), kEth0Addr);
    EXPECT_EQ(CSocketUtils::GetIPAddr(1), kLoopback);
    EXPECT_TRUE(CSocketUtils::IsLocalAddr(kEth0Addr));
}
