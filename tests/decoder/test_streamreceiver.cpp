// Runs inside a sandboxed host: stream receivers on real sockets of "eth0".
// Datagrams come from a socket of the same host (group datagrams loop back,
// unicast ones go to the host's own address); the IGMP reports are seen by
// a tap on "eth0" and the memberships in "/proc/net/igmp". Time-outs are
// posted to the receivers as event 8, as the time-out thread would; the
// receivers' own stream time-out is set an hour long, so that a step that
// takes over a second on a loaded machine adds none (one test keeps it).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/eventcontext.h"
#include "baselib/mutexguard.h"
#include "baselib/socket.h"
#include "baselib/udpsocket.h"

#include "decoder/txbackupinfo.h"

#include "baseruntime.h"
#include "logcapture.h"
#include "receivertestutil.h"
#include "testselect.h"
#include "udptap.h"

namespace {

CCountingHooks g_objHooks;

class CReceiverEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartBaseRuntime();
        CStreamReceiver::SetHooks(&g_objHooks);
    }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReceiverEnv);

const char kPairFile[] = "<enc-backup-info><group><node>001122334455</node><node>001122334466</node></group>"
                         "</enc-backup-info>";

void WriteBackupFile(const char* i_pszText)
{
    if (i_pszText == nullptr) {
        std::remove(ENC_BACKUP_INFO_PATH);
        return;
    }
    FILE* pFile = std::fopen(ENC_BACKUP_INFO_PATH, "w");
    ASSERT_NE(pFile, nullptr);
    std::fputs(i_pszText, pFile);
    std::fclose(pFile);
}

std::string Hex(UInt32 i_u32Addr)
{
    char sz[16];
    std::snprintf(sz, sizeof(sz), "0x%x", i_u32Addr);
    return sz;
}

// One receiver with its recording handler, started on an address and port
// and stopped (and seen deleted) at the end.
class ReceiverTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        StopReceiver();
        CTXBackupInfo::LoadConfig("/nonexistent");
    }
    // Waits for the first open's result: 0, or 10000 for one that fails.
    void StartReceiver(const char* i_pszAddr, UInt16 i_u16Port, Bool i_bNotify = TRUE, int i_s32Open = 0)
    {
        m_u32Addr = Addr(i_pszAddr);
        m_u16Port = i_u16Port;
        m_pRecv = new CTestReceiver(i_bNotify, &m_bDeleted);
        // Before its first run: the time-out thread does not read it yet.
        if (!m_bRealTimeout)
            m_pRecv->m_objStreamTimeout.SetTimeoutMs(kHandTimeoutsOnlyMs);
        g_objHooks.Watch(m_pRecv);
        m_pRecv->Init(i_pszAddr, i_u16Port, &m_objHandler);
        const std::string strOpen = "CStreamReceiver OpenSocket get <" + std::to_string(i_s32Open) + ">";
        ASSERT_TRUE(WaitFor([&] { return m_objLog.Contains(strOpen); }));
    }
    void StopReceiver()
    {
        if (m_pRecv == nullptr)
            return;
        m_pRecv->Stop();
        m_pRecv = nullptr;
        EXPECT_TRUE(WaitFor([&] { return m_bDeleted.load(); }));
    }
    void Send(const Bytes& i_vec) { ASSERT_TRUE(m_objSender.Send(m_u32Addr, m_u16Port, i_vec)); }
    // Sends and waits until the receiver has read it (handed on or not).
    void SendAndWaitRead(const Bytes& i_vec)
    {
        size_t nBefore = ReadCount();
        Send(i_vec);
        ASSERT_TRUE(WaitFor([&] { return ReadCount() > nBefore; }));
    }
    size_t ReadCount() const
    {
        size_t n = 0;
        for (size_t nRun : m_pRecv->Runs())
            n += nRun;
        return n;
    }
    // Posts one time-out and waits until the receiver has handled it.
    void PostTimeout()
    {
        size_t nBefore = m_objHandler.Timeouts();
        m_pRecv->PostEvents(TASK_EVENT_TIMEOUT);
        ASSERT_TRUE(WaitFor([&] { return m_objHandler.Timeouts() > nBefore; }));
    }

    CLogCapture m_objLog;
    CRecordingHandler m_objHandler;
    CTestSender m_objSender;
    CTestReceiver* m_pRecv = nullptr;
    std::atomic<bool> m_bDeleted{false};
    UInt32 m_u32Addr = 0;
    UInt16 m_u16Port = 0;
    // The receiver keeps its own one-second stream time-out.
    bool m_bRealTimeout = false;
    static constexpr SInt64 kHandTimeoutsOnlyMs = 3600 * 1000;
};

TEST_F(ReceiverTest, GroupStreamIsJoinedAndHandsOnDatagramsUnchangedInOrder)
{
    StartReceiver("239.1.1.1", 12345);
    EXPECT_EQ(m_objLog.Count(600, "CStreamReceiver init MutiIp<239.1.1.1:12345><ef010101:12345>."), 1u);
    EXPECT_EQ(m_objLog.Count(600, "switch to master TX, IP: 0xef010101"), 1u);
    EXPECT_TRUE(WaitFor([] { return IgmpListsGroup("eth0", Addr("239.1.1.1")); }));

    // Sizes around the buffer: one byte, a full 4096 and one past it.
    const size_t anSizes[] = {1, 100, 1316, 4095, 4096, 4097, 5000, 36, 7 * 188};
    std::vector<Bytes> vecSent;
    for (size_t i = 0; i < sizeof(anSizes) / sizeof(anSizes[0]); ++i) {
        vecSent.push_back(Tagged(static_cast<UInt32>(i), anSizes[i]));
        Send(vecSent.back());
    }
    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == vecSent.size(); }));
    std::vector<Bytes> vecGot = m_objHandler.Data();
    for (size_t i = 0; i < vecSent.size(); ++i) {
        Bytes vecWant(vecSent[i].begin(), vecSent[i].begin() + std::min<size_t>(vecSent[i].size(), 4096));
        EXPECT_EQ(vecGot[i], vecWant) << "datagram " << i << " of " << anSizes[i] << " bytes";
    }
    EXPECT_EQ(g_objHooks.Recovered(), 1u);
    EXPECT_TRUE(m_pRecv->IsStreamOn());

    StopReceiver();
    EXPECT_TRUE(WaitFor([] { return !IgmpListsGroup("eth0", Addr("239.1.1.1")); }));
}

// A backlog of one run and a bit, and of several runs: every run after a
// full one goes on with the queue, each at most 256, none lost or reordered.
class QueuedBacklogTest : public ReceiverTest, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(QueuedBacklogTest, QueuedDatagramsAllArriveInRunsOfAtMost256)
{
    StartReceiver("239.1.1.3", 12348);
    const size_t nTotal = GetParam();
    m_objHandler.Hold();
    Send(Tagged(0, 16));
    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == 1; }));
    // The handler now holds the receiver's first call: the rest queue up.
    Send(Tagged(1, 16));
    long s32One = 0;
    ASSERT_TRUE(WaitFor([&] { return (s32One = UdpRxQueue(12348)) > 0; }));
    for (UInt32 i = 2; i < nTotal; ++i)
        Send(Tagged(i, 16));
    ASSERT_TRUE(WaitFor([&] { return UdpRxQueue(12348) >= 256 * s32One; }))
        << "queued " << UdpRxQueue(12348) << " of " << s32One << " per datagram";
    m_objHandler.Release();

    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == nTotal; }));
    std::vector<Bytes> vecGot = m_objHandler.Data();
    for (UInt32 i = 0; i < nTotal; ++i)
        EXPECT_EQ(vecGot[i], Tagged(i, 16)) << "datagram " << i;
    std::vector<size_t> vecRuns = m_pRecv->Runs();
    size_t nSum = 0;
    for (size_t nRun : vecRuns) {
        EXPECT_LE(nRun, 256u);
        nSum += nRun;
    }
    EXPECT_EQ(nSum, nTotal);
    ASSERT_FALSE(vecRuns.empty());
    EXPECT_EQ(vecRuns.front(), 256u);
    EXPECT_GE(vecRuns.size(), (nTotal + 255) / 256);
}

INSTANTIATE_TEST_SUITE_P(Table, QueuedBacklogTest, ::testing::Values(size_t(300), size_t(1000)));

// Holds the select event thread inside a dispatch to a pipe of its own until
// released (at the latest when it goes), so that no readiness reaches any
// task meanwhile.
class CEventThreadStall : public CEventContext
{
public:
    CEventThreadStall() : CEventContext(kInvalidFileDesc, CSocket::s_pEventThread)
    {
        if (pipe(m_as32Pipe) != 0)
            return;
        InitNonBlocking(m_as32Pipe[0]);
        (void)RequestEvent(EV_RE);
    }
    ~CEventThreadStall() override
    {
        Release();
        EndWatchOnDelete();
        if (m_as32Pipe[1] >= 0)
            close(m_as32Pipe[1]);
    }
    // Returns once the event thread is held.
    bool Hold()
    {
        const char c = 'x';
        if (m_as32Pipe[1] < 0 || write(m_as32Pipe[1], &c, 1) != 1)
            return false;
        std::unique_lock<std::mutex> objLock(m_objMutex);
        return m_objCond.wait_for(objLock, std::chrono::seconds(10 * kWaitForScale), [this] { return m_bHeld; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_bReleased = true;
        m_objCond.notify_all();
    }
    void HandleEvent(UInt32) override
    {
        std::unique_lock<std::mutex> objLock(m_objMutex);
        m_bHeld = true;
        m_objCond.notify_all();
        m_objCond.wait(objLock, [this] { return m_bReleased; });
    }

private:
    int m_as32Pipe[2] = {-1, -1};
    std::mutex m_objMutex;
    std::condition_variable m_objCond;
    bool m_bHeld = false;
    bool m_bReleased = false;
};

// A run that stops at its 256 datagrams goes on by itself: the queue behind
// it is read while the event thread, which would report the socket readable
// again, is held elsewhere.
TEST_F(ReceiverTest, BacklogBeyondOneRunIsReadWithoutTheEventThread)
{
    StartReceiver("239.1.1.5", 12350);
    const size_t nTotal = 1000;
    m_objHandler.Hold();
    Send(Tagged(0, 16));
    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == 1; }));
    CEventThreadStall objStall;
    ASSERT_TRUE(objStall.Hold());
    for (UInt32 i = 1; i < nTotal; ++i)
        Send(Tagged(i, 16));
    ASSERT_TRUE(WaitFor([&] { return UdpRxQueue(12350) > 0; }));
    m_objHandler.Release();

    EXPECT_TRUE(WaitFor([&] { return m_objHandler.Count() == nTotal; }))
        << m_objHandler.Count() << " of " << nTotal << " read while the event thread was held";
    objStall.Release();
    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == nTotal; }));
    std::vector<Bytes> vecGot = m_objHandler.Data();
    for (UInt32 i = 0; i < nTotal; ++i)
        EXPECT_EQ(vecGot[i], Tagged(i, 16)) << "datagram " << i;
}

// Datagrams are taken off the socket several at a time: an empty one among
// them ends the run, but those taken with it still reach the handler, in
// order, and so do those still queued.
TEST_F(ReceiverTest, EmptyDatagramAmongQueuedOnesLosesNoneOfTheOthers)
{
    StartReceiver("239.1.1.4", 12349);
    m_objHandler.Hold();
    Send(Tagged(0, 16));
    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == 1; }));
    // Queued behind the held call: two, the empty one, then three more.
    std::vector<Bytes> vecWant{Tagged(0, 16)};
    for (UInt32 i = 1; i <= 5; ++i) {
        if (i == 3)
            Send(Bytes());
        vecWant.push_back(Tagged(i, 16 + i));
        Send(vecWant.back());
    }
    ASSERT_TRUE(WaitFor([&] { return UdpRxQueue(12349) > 0; }));
    m_objHandler.Release();

    ASSERT_TRUE(WaitFor([&] { return m_objHandler.Count() == vecWant.size(); }));
    EXPECT_EQ(m_objHandler.Data(), vecWant);
    EXPECT_TRUE(WaitFor([&] { return m_objLog.Count(300, "recv end?") == 1u; }));
}

TEST_F(ReceiverTest, BadAddressTextLeavesTheReceiverIdle)
{
    m_pRecv = new CTestReceiver(TRUE, &m_bDeleted);
    m_pRecv->Init("239.1.1.x", 12345, &m_objHandler);
    m_pRecv->Init(nullptr, 12345, &m_objHandler);
    EXPECT_EQ(m_objLog.Count(300, "CStreamReceiver init bad address"), 2u);
    EXPECT_EQ(m_pRecv->RunCount(), 0u);
    EXPECT_FALSE(m_objLog.Contains("switch to master TX"));
}

// A silent group stream, with and without the master/backup table that
// pairs its group: lost at the 10th and 20th time-out only, never re-opened
// (one IGMP report per time-out instead), back with the next datagram.
struct T_GroupCase {
    const char* pszGroup;
    UInt16 u16Port;
    bool bTable;
};

class SilentGroupTest : public ReceiverTest, public ::testing::WithParamInterface<T_GroupCase>
{
};

TEST_P(SilentGroupTest, LostEveryTenthTimeoutStaysOnItsGroupAndRecovers)
{
    const T_GroupCase& stCase = GetParam();
    WriteBackupFile(stCase.bTable ? kPairFile : nullptr);
    CTXBackupInfo::LoadConfig();
    const UInt32 u32Group = Addr(stCase.pszGroup);
    ASSERT_EQ(CTXBackupInfo::GetBackupIp(u32Group), stCase.bTable ? Addr("224.19.68.102") : u32Group);

    CUdpTap objTap;
    ASSERT_TRUE(objTap.Ok());
    StartReceiver(stCase.pszGroup, stCase.u16Port);
    SendAndWaitRead(Tagged(1, 64));
    EXPECT_EQ(g_objHooks.Recovered(), 1u);

    while (m_objHandler.Timeouts() < 20) {
        PostTimeout();
        if (m_objHandler.Timeouts() == 19) {
            EXPECT_EQ(g_objHooks.LostAt().size(), 1u);
        }
    }
    EXPECT_EQ(g_objHooks.LostAt(), (std::vector<size_t>{10, 20}));
    EXPECT_FALSE(m_pRecv->IsStreamOn());
    EXPECT_FALSE(m_objLog.Contains("switch to backup TX"));
    EXPECT_EQ(m_objLog.Count("CStreamReceiver CloseSocket"), 0u);
    EXPECT_TRUE(IgmpListsGroup("eth0", u32Group));
    ASSERT_TRUE(WaitFor([&] { return objTap.Igmp(u32Group, 0x16).size() >= 20; }));
    const CUdpTap::T_IgmpPacket stReport = objTap.Igmp(u32Group, 0x16).front();
    EXPECT_EQ(stReport.u32Src, get_if_addr_value("eth0"));

    Bytes vecBack = Tagged(2, 64);
    SendAndWaitRead(vecBack);
    EXPECT_EQ(g_objHooks.Recovered(), 2u);
    EXPECT_TRUE(m_pRecv->IsStreamOn());
    EXPECT_EQ(m_objHandler.Data().back(), vecBack);
}

INSTANTIATE_TEST_SUITE_P(Table, SilentGroupTest,
                         ::testing::Values(T_GroupCase{"239.1.1.2", 12346, false},
                                           T_GroupCase{"224.19.68.85", 12350, true}));

// A silent unicast stream re-opens at every time-out; the table pairs
// groups only, so each re-open is on the master address again.
class SilentUnicastTest : public ReceiverTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SilentUnicastTest, ReopensOnItsMasterAtEveryTimeout)
{
    WriteBackupFile(GetParam() ? kPairFile : nullptr);
    CTXBackupInfo::LoadConfig();
    const UInt32 u32Own = get_if_addr_value("eth0");
    char szOwn[16];
    std::snprintf(szOwn, sizeof(szOwn), "%u.%u.%u.%u", u32Own >> 24, (u32Own >> 16) & 0xFF, (u32Own >> 8) & 0xFF,
                  u32Own & 0xFF);
    StartReceiver(szOwn, 12347);
    EXPECT_EQ(m_objLog.Count(600, "switch to master TX, IP: " + Hex(u32Own)), 1u);
    SendAndWaitRead(Tagged(1, 32));

    for (int i = 1; i <= 3; ++i) {
        PostTimeout();
        EXPECT_EQ(m_objLog.Count(600, "switch to backup TX, IP: " + Hex(u32Own)), static_cast<size_t>(i));
    }
    EXPECT_EQ(m_objLog.Count("switch to master TX"), 1u);
    EXPECT_EQ(m_objLog.Count("CStreamReceiver OpenSocket get <0>"), 4u);
    // The re-opened socket still receives.
    Bytes vecLater = Tagged(2, 32);
    SendAndWaitRead(vecLater);
    EXPECT_EQ(m_objHandler.Data().back(), vecLater);
}

INSTANTIATE_TEST_SUITE_P(TableLoadedOrNot, SilentUnicastTest, ::testing::Bool());

// A unicast source whose socket cannot be opened (no such address on this
// host): every time-out counts, is handed on and retries the open, and the
// stream is reported lost at the tenth and twentieth.
TEST_F(ReceiverTest, UnicastWhoseOpenFailsCountsRetriesAndIsReportedLost)
{
    StartReceiver("10.250.0.1", 12353, TRUE, 10000);
    EXPECT_EQ(m_objLog.Count(300, "CStreamReceiver Bind<"), 1u);
    for (int i = 0; i < 20; ++i)
        ASSERT_NO_FATAL_FAILURE(PostTimeout());
    EXPECT_EQ(m_objHandler.Timeouts(), 20u);
    EXPECT_EQ(g_objHooks.LostAt(), (std::vector<size_t>{10, 20}));
    EXPECT_FALSE(m_pRecv->IsStreamOn());
    EXPECT_EQ(m_objLog.Count("CStreamReceiver OpenSocket get <10000>"), 21u);
    EXPECT_EQ(m_objLog.Count(600, "switch to backup TX, IP: 0xafa0001"), 20u);
}

// The host's address of a unicast stream goes away mid-stream: the re-opens
// fail, the stream is reported lost at the tenth time-out, and once the
// address is back the next time-out opens the socket and the stream returns.
TEST_F(ReceiverTest, UnicastAddressRemovedMidStreamIsReportedLostAndReturns)
{
    const char* const ADDR = "10.77.0.5";
    auto Ip = [ADDR](const char* i_pszVerb) {
        return std::system((std::string("ip addr ") + i_pszVerb + " " + ADDR + "/32 dev eth0").c_str());
    };
    ASSERT_EQ(Ip("add"), 0);
    StartReceiver(ADDR, 12354);
    SendAndWaitRead(Tagged(1, 32));
    EXPECT_EQ(g_objHooks.Recovered(), 1u);
    ASSERT_EQ(Ip("del"), 0);
    for (int i = 1; i <= 10; ++i)
        ASSERT_NO_FATAL_FAILURE(PostTimeout());
    EXPECT_EQ(g_objHooks.LostAt(), (std::vector<size_t>{10}));
    EXPECT_FALSE(m_pRecv->IsStreamOn());
    EXPECT_EQ(m_objLog.Count("CStreamReceiver OpenSocket get <10000>"), 10u);

    ASSERT_EQ(Ip("add"), 0);
    ASSERT_NO_FATAL_FAILURE(PostTimeout());
    EXPECT_EQ(m_objLog.Count("CStreamReceiver OpenSocket get <0>"), 2u);
    Bytes vecBack = Tagged(2, 32);
    SendAndWaitRead(vecBack);
    EXPECT_EQ(g_objHooks.Recovered(), 2u);
    EXPECT_TRUE(m_pRecv->IsStreamOn());
    EXPECT_EQ(m_objHandler.Data().back(), vecBack);
    StopReceiver();
    Ip("del");
}

// A group receiver whose socket could not be bound (the group's port held
// by a socket that allows no sharing) is not connected: with the real
// time-out thread, each expiry only re-arms the time-out (it is not posted
// again at every scan), and nothing is counted or retried.
TEST_F(ReceiverTest, GroupReceiverThatCouldNotOpenWaitsASecondAtATime)
{
    const int s32Holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s32Holder, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = htonl(Addr("239.1.1.7"));
    stAddr.sin_port = htons(12355);
    ASSERT_EQ(bind(s32Holder, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);
    m_bRealTimeout = true;
    StartReceiver("239.1.1.7", 12355, TRUE, 10000);
    // The first expiry comes a second after the start; the run it causes
    // sets the next one a second ahead.
    ASSERT_TRUE(WaitFor([&] { return m_pRecv->RunCount() >= 2; }));
    EXPECT_TRUE(WaitFor([&] { return m_pRecv->m_objStreamTimeout.GetTimeLeft() > 0; }));
    EXPECT_EQ(m_objHandler.Timeouts(), 0u);
    EXPECT_TRUE(g_objHooks.LostAt().empty());
    EXPECT_EQ(m_objLog.Count("CStreamReceiver OpenSocket get"), 1u);
    StopReceiver();
    close(s32Holder);
}

namespace {
// Clears or sets CAP_NET_ADMIN in the calling thread's effective set (the
// permitted set keeps it, so it can come back).
bool SetNetAdmin(bool i_bOn)
{
    __user_cap_header_struct stHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct astData[2] = {};
    if (syscall(SYS_capget, &stHeader, astData) != 0)
        return false;
    const UInt32 u32Bit = 1u << CAP_NET_ADMIN;
    if (i_bOn)
        astData[0].effective |= u32Bit & astData[0].permitted;
    else
        astData[0].effective &= ~u32Bit;
    return syscall(SYS_capset, &stHeader, astData) == 0;
}

// Half of what the kernel reports: the size granted.
int ReceiveBuffer(CStreamReceiver& i_objRecv)
{
    CMutexGuard objGuard(&i_objRecv.m_objRecvMutex);
    int s32Held = 0;
    socklen_t u32Len = sizeof(s32Held);
    if (i_objRecv.m_pUdpSocket == nullptr ||
        getsockopt(i_objRecv.m_pUdpSocket->GetFileDesc(), SOL_SOCKET, SO_RCVBUF, &s32Held, &u32Len) != 0)
        return -1;
    return s32Held / 2;
}
} // namespace

// The 5 MB receive buffer is granted beyond the host's limit to a program
// that may set it so; one that may not gets what the host allows and the
// program says so once, however many sockets it opens.
TEST_F(ReceiverTest, ReceiveBufferOfFiveMegabytesOrOneWarning)
{
    StartReceiver("239.1.1.8", 12356);
    EXPECT_EQ(ReceiveBuffer(*m_pRecv), static_cast<int>(CStreamReceiver::SOCKET_RCV_BUF));
    EXPECT_EQ(m_objLog.Count(400, "CStreamReceiver receive buffer"), 0u);
    StopReceiver();

    // Opened on this thread, with the capability out of its effective set.
    m_bDeleted = false;
    m_pRecv = new CTestReceiver(TRUE, &m_bDeleted);
    m_pRecv->m_u32MasterAddr = Addr("239.1.1.8");
    m_pRecv->m_u16Port = 12356;
    ASSERT_TRUE(SetNetAdmin(false));
    int as32Granted[2] = {0, 0};
    for (int& s32Granted : as32Granted) {
        CMutexGuard objGuard(&m_pRecv->m_objRecvMutex);
        EXPECT_EQ(m_pRecv->OpenSocket(), 0);
        s32Granted = ReceiveBuffer(*m_pRecv);
    }
    ASSERT_TRUE(SetNetAdmin(true));
    EXPECT_EQ(as32Granted[1], as32Granted[0]);
    std::ifstream objMax("/proc/sys/net/core/rmem_max");
    int s32Max = 0;
    objMax >> s32Max;
    const int s32Want = std::min<int>(s32Max, CStreamReceiver::SOCKET_RCV_BUF);
    EXPECT_EQ(as32Granted[0], s32Want);
    const bool bShort = s32Want < static_cast<int>(CStreamReceiver::SOCKET_RCV_BUF);
    EXPECT_EQ(m_objLog.Count(400, "CStreamReceiver receive buffer <" + std::to_string(s32Want) +
                                      "> bytes, less than <" + std::to_string(CStreamReceiver::SOCKET_RCV_BUF) + ">"),
              bShort ? 1u : 0u);
    EXPECT_EQ(m_objLog.Count(400, "CStreamReceiver receive buffer"), bShort ? 1u : 0u);
}

TEST_F(ReceiverTest, ReceiverWithoutNotifyNeverCallsTheHooks)
{
    StartReceiver("239.1.1.4", 12349, FALSE);
    SendAndWaitRead(Tagged(1, 10));
    for (int i = 0; i < 10; ++i)
        PostTimeout();
    EXPECT_FALSE(m_pRecv->IsStreamOn());
    SendAndWaitRead(Tagged(2, 10));
    EXPECT_TRUE(m_pRecv->IsStreamOn());
    EXPECT_EQ(g_objHooks.Recovered(), 0u);
    EXPECT_TRUE(g_objHooks.LostAt().empty());
}

TEST_F(ReceiverTest, WithForwardingOffDatagramsAreReadAndKeepTheStreamPresent)
{
    StartReceiver("239.1.1.5", 12351);
    m_pRecv->m_bForwarding.store(0);
    SendAndWaitRead(Tagged(1, 10));
    EXPECT_TRUE(m_pRecv->IsStreamOn());
    // Nine silent seconds, then a datagram that is not handed on: the count
    // starts again, so the tenth time-out after it reports nothing.
    for (int i = 0; i < 9; ++i)
        PostTimeout();
    SendAndWaitRead(Tagged(2, 10));
    PostTimeout();
    EXPECT_TRUE(g_objHooks.LostAt().empty());
    EXPECT_TRUE(m_pRecv->IsStreamOn());
    EXPECT_EQ(m_objHandler.Count(), 0u);

    m_pRecv->m_bForwarding.store(1);
    Bytes vecOn = Tagged(3, 10);
    SendAndWaitRead(vecOn);
    ASSERT_EQ(m_objHandler.Count(), 1u);
    EXPECT_EQ(m_objHandler.Data()[0], vecOn);
}

// The owner may stop a receiver right after Init, while the task thread has
// taken the start event but waits for the receiver lock that Stop holds:
// the start event must then open nothing (a socket opened after Stop would
// join the group and could hand datagrams to a handler already deleted).
class CStartHeldReceiver : public CTestReceiver
{
public:
    CStartHeldReceiver(std::atomic<bool>* o_pbDeleted, std::atomic<bool>* o_pbOpenAtDelete)
        : CTestReceiver(TRUE, o_pbDeleted), m_pbOpenAtDelete(o_pbOpenAtDelete)
    {
    }
    ~CStartHeldReceiver() override { m_pbOpenAtDelete->store(m_pUdpSocket != nullptr); }
    SInt64 Run() override
    {
        m_s32Tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
        return CTestReceiver::Run();
    }
    // The task thread has entered a run and sleeps (on the receiver lock:
    // nothing else in a run before it sleeps).
    bool RunSleeps() const
    {
        const pid_t s32Tid = m_s32Tid.load();
        if (s32Tid == 0)
            return false;
        std::ifstream objStat("/proc/self/task/" + std::to_string(s32Tid) + "/stat");
        std::string strStat((std::istreambuf_iterator<char>(objStat)), std::istreambuf_iterator<char>());
        const size_t nEnd = strStat.rfind(')');
        return nEnd != std::string::npos && nEnd + 2 < strStat.size() && strStat[nEnd + 2] == 'S';
    }

private:
    std::atomic<bool>* m_pbOpenAtDelete;
    std::atomic<pid_t> m_s32Tid{0};
};

TEST_F(ReceiverTest, StopBeforeTheStartEventRanOpensNothing)
{
    std::atomic<bool> bOpenAtDelete{true};
    CStartHeldReceiver* pRecv = new CStartHeldReceiver(&m_bDeleted, &bOpenAtDelete);
    pRecv->m_objRecvMutex.RecursiveLock();
    pRecv->Init("239.1.1.6", 12352, &m_objHandler);
    // The task thread took the start event and waits for the lock.
    const bool bWaiting = WaitFor([pRecv] { return pRecv->RunSleeps(); });
    pRecv->Stop(); // the lock is recursive: this thread holds it already
    pRecv->m_objRecvMutex.RecursiveUnlock();
    EXPECT_TRUE(bWaiting);
    m_u32Addr = Addr("239.1.1.6");
    m_u16Port = 12352;
    Send(Tagged(1, 16));
    ASSERT_TRUE(WaitFor([&] { return m_bDeleted.load(); }));
    EXPECT_FALSE(bOpenAtDelete.load());
    EXPECT_FALSE(m_objLog.Contains("CStreamReceiver OpenSocket"));
    EXPECT_FALSE(IgmpListsGroup("eth0", Addr("239.1.1.6")));
    EXPECT_EQ(m_objHandler.Count(), 0u);
}

// The IGMP re-join interval of a new receiver and after each report.
struct T_IntervalCase {
    const char* pszValue; // null: unset
    SInt64 s64MinS;       // seconds; 0: no periodic report
    SInt64 s64MaxS;
};

class IgmpIntervalTest : public ReceiverTest, public ::testing::WithParamInterface<T_IntervalCase>
{
protected:
    void TearDown() override
    {
        unsetenv("KIV_IGMP_INTERVAL");
        ReceiverTest::TearDown();
    }
    // Time left on the timer in whole seconds (rounded up), or 0 when
    // disarmed.
    SInt64 TimerSeconds() const
    {
        SInt64 s64Left = m_pRecv->m_objIGMPTimer.GetTimeLeft();
        return s64Left > 0 ? (s64Left + 999) / 1000 : 0;
    }
};

TEST_P(IgmpIntervalTest, FollowsTheEnvironmentAndIsDrawnAnewAtEachReport)
{
    const T_IntervalCase& stCase = GetParam();
    if (stCase.pszValue != nullptr)
        setenv("KIV_IGMP_INTERVAL", stCase.pszValue, 1);
    else
        unsetenv("KIV_IGMP_INTERVAL");
    m_pRecv = new CTestReceiver(TRUE, &m_bDeleted);
    std::set<SInt64> setSeen;
    for (size_t nReports = 0; nReports < 20; ++nReports) {
        SInt64 s64S = TimerSeconds();
        if (stCase.s64MinS == 0) {
            EXPECT_EQ(s64S, 0);
        } else {
            EXPECT_GE(s64S, stCase.s64MinS);
            EXPECT_LE(s64S, stCase.s64MaxS);
        }
        setSeen.insert(s64S);
        // As the timer itself would: event 0x80 sends and re-arms.
        size_t nRuns = m_pRecv->RunCount();
        m_pRecv->PostEvents(TASK_EVENT_USER);
        ASSERT_TRUE(WaitFor([&] { return m_pRecv->RunCount() > nRuns; }));
    }
    if (stCase.s64MinS != stCase.s64MaxS) {
        EXPECT_GE(setSeen.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IgmpIntervalTest,
                         ::testing::Values(T_IntervalCase{nullptr, 60, 60}, T_IntervalCase{"0", 0, 0},
                                           T_IntervalCase{"abc", 0, 0}, T_IntervalCase{"15", 60, 60},
                                           T_IntervalCase{"-5", 60, 60}, T_IntervalCase{"29", 60, 60},
                                           T_IntervalCase{"30", 21, 30}, T_IntervalCase{"45", 36, 45}));

} // namespace
