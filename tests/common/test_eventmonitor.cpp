// Runs inside a sandboxed host ("eth0" with 10.0.0.9/24 and a multicast
// route): the event task on its fixed port, driven by real datagrams.
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/thread.h"

#include "baseruntime.h"
#include "eventmonitor/eventmonitor.h"
#include "logcapture.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

class CEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CEnv);

std::mutex s_objMutex;
std::vector<std::string> s_vecPlain, s_vecFeedback;

void EventCallback(const char* i_pszMsg)
{
    std::lock_guard<std::mutex> objLock(s_objMutex);
    s_vecPlain.push_back(i_pszMsg);
}

// Answers "ok:<text>" except for texts starting with "quiet", and "R" + 300
// characters for "long" (only 255 may go out).
void EventCallbackFeedback(const char* i_pszMsg, char* o_pszReply, int i_s32Size)
{
    {
        std::lock_guard<std::mutex> objLock(s_objMutex);
        s_vecFeedback.push_back(i_pszMsg);
    }
    bool bZeroed = i_s32Size == 256;
    for (int i = 0; i < i_s32Size; ++i)
        bZeroed = bZeroed && o_pszReply[i] == 0;
    if (!bZeroed)
        snprintf(o_pszReply, i_s32Size, "reply buffer not zeroed");
    else if (std::strncmp(i_pszMsg, "quiet", 5) == 0)
        return;
    else
        snprintf(o_pszReply, i_s32Size, "ok:%.20s", i_pszMsg);
}

// A socket bound to 127.0.0.1:i_u16Port without SO_REUSEADDR, so the bind
// succeeds only while nobody else holds the port; -1 otherwise.
int BindExclusive(UInt16 i_u16Port)
{
    int s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(i_u16Port);
    if (bind(s32Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(s32Fd);
        return -1;
    }
    return s32Fd;
}

size_t Count(const std::vector<std::string>& i_vec)
{
    std::lock_guard<std::mutex> objLock(s_objMutex);
    return i_vec.size();
}

std::vector<std::string> Get(const std::vector<std::string>& i_vec)
{
    std::lock_guard<std::mutex> objLock(s_objMutex);
    return i_vec;
}

// A client socket on 127.0.0.1 with a receive time-out.
class CClient
{
public:
    explicit CClient(UInt32 i_u32Bind = INADDR_LOOPBACK, UInt16 i_u16Port = 0)
    {
        m_s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
        int s32On = 1;
        setsockopt(m_s32Fd, SOL_SOCKET, SO_REUSEADDR, &s32On, sizeof s32On);
        struct timeval tv = {0, 300 * 1000};
        setsockopt(m_s32Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(i_u32Bind);
        sa.sin_port = htons(i_u16Port);
        m_bBound = bind(m_s32Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~CClient() { close(m_s32Fd); }
    void Send(const std::string& i_str, const char* i_pszAddr = LOCAL_EVENT_ADDR, UInt16 i_u16Port = LOCAL_EVENT_PORT)
    {
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = inet_addr(i_pszAddr);
        sa.sin_port = htons(i_u16Port);
        sendto(m_s32Fd, i_str.data(), i_str.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // One datagram, or "<none>" after the time-out.
    std::string Recv(int i_s32Tries = 10)
    {
        char buf[5000];
        for (int i = 0; i < i_s32Tries; ++i) {
            ssize_t n = recv(m_s32Fd, buf, sizeof buf, 0);
            if (n >= 0)
                return std::string(buf, static_cast<size_t>(n));
        }
        return "<none>";
    }
    int m_s32Fd;
    bool m_bBound;
};

class EventMonitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> objLock(s_objMutex);
        s_vecPlain.clear();
        s_vecFeedback.clear();
    }
    // Builds the task as the encoder-recorder does.
    CEventMonitorTask* Start(const char* i_pszAddr, bool i_bPlain, bool i_bFeedback)
    {
        CEventMonitorTask* pTask = new CEventMonitorTask;
        pTask->m_pszAddr = i_pszAddr;
        pTask->m_u16Port = 1234;
        if (i_bPlain)
            pTask->m_pEventCallback = EventCallback;
        if (i_bFeedback)
            pTask->m_pEventCallbackFeedback = EventCallbackFeedback;
        pTask->InitSendSocket();
        pTask->PostEvents(TASK_EVENT_START);
        EXPECT_TRUE(WaitFor([&] { return pTask->GetSocketState() == SOCKET_STATE_READY; }));
        return pTask;
    }
    // Kills the task; its port is free again afterwards.
    void Stop(CEventMonitorTask* i_pTask)
    {
        i_pTask->PostEvents(TASK_EVENT_KILL);
        ExpectPortFreed();
    }
    // The task has ended: its socket is closed.
    static void ExpectPortFreed()
    {
        EXPECT_TRUE(WaitFor([] {
            int s32Fd = BindExclusive(1234);
            if (s32Fd < 0)
                return false;
            close(s32Fd);
            return true;
        })) << "port not freed";
    }
};

} // namespace

TEST_F(EventMonitor, RepliesToTheSenderWithExactBytes)
{
    CEventMonitorTask* pTask = Start("127.0.0.1", true, true);
    EXPECT_LT(pTask->m_objTimeoutTask.GetTimeLeft(), 0) << "unicast: the timer stays disarmed";
    CClient objClient;
    objClient.Send("e_reselect");
    EXPECT_EQ(objClient.Recv(), "ok:e_reselect");
    objClient.Send("quiet please");
    objClient.Send("");
    EXPECT_EQ(objClient.Recv(), "ok:"); // nothing for the quiet one; the empty text is answered
    EXPECT_TRUE(WaitFor([] { return Count(s_vecPlain) == 3; }));
    EXPECT_EQ(Get(s_vecPlain), (std::vector<std::string>{"e_reselect", "quiet please", ""}));
    EXPECT_EQ(Get(s_vecFeedback), Get(s_vecPlain));

    // Texts of 4096 bytes arrive whole, longer ones cut to 4096.
    std::string strFull(4096, 'a'), strLong(5000, 'b');
    objClient.Send(strFull);
    EXPECT_EQ(objClient.Recv(), "ok:" + strFull.substr(0, 20));
    objClient.Send(strLong);
    EXPECT_EQ(objClient.Recv(), "ok:" + strLong.substr(0, 20));
    ASSERT_TRUE(WaitFor([] { return Count(s_vecPlain) == 5; }));
    EXPECT_EQ(Get(s_vecPlain)[3], strFull);
    EXPECT_EQ(Get(s_vecPlain)[4], strLong.substr(0, 4096));
    Stop(pTask);
}

TEST_F(EventMonitor, BurstGetsOneReplyEach)
{
    CEventMonitorTask* pTask = Start("127.0.0.1", false, true);
    CClient objClient;
    for (int i = 0; i < 20; ++i)
        objClient.Send("m" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(objClient.Recv(), "ok:m" + std::to_string(i));
    EXPECT_EQ(objClient.Recv(1), "<none>");
    EXPECT_EQ(Count(s_vecPlain), 0u);
    Stop(pTask);
}

TEST_F(EventMonitor, RetriesTheBindUntilThePortIsFree)
{
    int s32Blocker = BindExclusive(1234);
    ASSERT_GE(s32Blocker, 0);

    CEventMonitorTask* pTask = new CEventMonitorTask;
    pTask->m_pszAddr = "127.0.0.1";
    pTask->m_u16Port = 1234;
    pTask->m_pEventCallbackFeedback = EventCallbackFeedback;
    pTask->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([&] { return pTask->GetSocketState() == SOCKET_STATE_OPEN; }));
    CThread::SleepMs(1500); // at least one retry while the port is taken
    EXPECT_EQ(pTask->GetSocketState(), SOCKET_STATE_OPEN);
    close(s32Blocker);
    ASSERT_TRUE(WaitFor([&] { return pTask->GetSocketState() == SOCKET_STATE_READY; }));
    CClient objClient;
    objClient.Send("after");
    EXPECT_EQ(objClient.Recv(), "ok:after");
    Stop(pTask);
}

// A message the task has taken off the socket but not yet handed on when
// Stop is called reaches no callback: the task's print of it is held on
// stdout's lock until Stop has returned.
TEST_F(EventMonitor, NoMessageReachesTheCallbacksAfterStop)
{
    CEventMonitorTask* pTask = Start("127.0.0.1", true, true);
    const int s32Fd = pTask->m_udpRecvSocket.GetFileDesc();
    CClient objClient;
    flockfile(stdout);
    objClient.Send("held");
    objClient.Send("queued");
    // The second waits first in line once the task has taken the first.
    const bool bTaken = WaitFor([&] {
        int s32Next = 0;
        return ioctl(s32Fd, FIONREAD, &s32Next) == 0 && s32Next == 6;
    });
    pTask->Stop();
    funlockfile(stdout);
    ASSERT_TRUE(bTaken);
    ExpectPortFreed();
    EXPECT_EQ(Count(s_vecPlain), 0u);
    EXPECT_EQ(Count(s_vecFeedback), 0u);
    EXPECT_EQ(objClient.Recv(1), "<none>");
}

TEST_F(EventMonitor, MulticastGroupIsJoinedAndKeptAlive)
{
    CUdpTap objTap;
    ASSERT_TRUE(objTap.Ok());
    CEventMonitorTask* pTask = Start("226.1.0.0", true, false);
    // The timer is armed right after the state turns ready, on the task's thread.
    SInt64 s64Left = 0;
    EXPECT_TRUE(WaitFor([&] { return (s64Left = pTask->m_objTimeoutTask.GetTimeLeft()) > 0; }))
        << "re-join timer armed";
    EXPECT_LE(s64Left, 60000);
    // The join's own reports are the kernel's (IGMPv3); ours (IGMPv2, from
    // eth0's address) comes when the re-join time is up, brought forward
    // here, and the timer is armed again.
    EXPECT_TRUE(objTap.Igmp(0xE2010000, 0x16).empty());
    pTask->m_objTimeoutTask.SetTimeoutMs(1);
    ASSERT_TRUE(WaitFor([&] { return !objTap.Igmp(0xE2010000, 0x16).empty(); }));
    EXPECT_EQ(objTap.Igmp(0xE2010000, 0x16).front().u32Src, 0x0A000009u);
    EXPECT_TRUE(WaitFor([&] { return pTask->m_objTimeoutTask.GetTimeLeft() > 1000; })) << "re-join timer armed again";
    CClient objClient(INADDR_ANY);
    in_addr stIf = {};
    stIf.s_addr = inet_addr("10.0.0.9");
    setsockopt(objClient.m_s32Fd, IPPROTO_IP, IP_MULTICAST_IF, &stIf, sizeof stIf);
    objClient.Send("remote_event", "226.1.0.0");
    EXPECT_TRUE(WaitFor([] { return Count(s_vecPlain) == 1; }));
    EXPECT_EQ(Get(s_vecPlain), std::vector<std::string>{"remote_event"});
    pTask->PostEvents(TASK_EVENT_KILL);
}

TEST_F(EventMonitor, NotificationsGoToTheLocalPort)
{
    CClient objReceiver(INADDR_LOOPBACK, 23456);
    ASSERT_TRUE(objReceiver.m_bBound);
    CEventMonitorTask* pTask = Start("127.0.0.1", false, true);
    pTask->SendNotifyMsg("stream_send_begin", 17);
    EXPECT_EQ(objReceiver.Recv(), "stream_send_begin");
    CLogCapture objCap;
    pTask->SendNotifyMsg(nullptr, 5);
    pTask->SendNotifyMsg("x", 0);
    EXPECT_EQ(objCap.Count(300, "CEventMonitorTask SendNotifyMsg para <5> err"), 1u);
    EXPECT_EQ(objCap.Count(300, "CEventMonitorTask SendNotifyMsg para <0> err"), 1u);
    EXPECT_EQ(objReceiver.Recv(1), "<none>");
    Stop(pTask);
}
