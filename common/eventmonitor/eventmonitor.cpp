/*
 * Listens on a UDP port, unicast or multicast, and hands each received message to callbacks, one
 * of which can supply a reply. Work is driven by events taken in Run: the start event opens the
 * socket, SetupSocket carries it through bound to ready, and read events then deliver messages.
 * The timeout event serves both to retry a failed bind or join and to repeat the IGMP report. A
 * separate socket sends notifications to a local port.
 */
#include "eventmonitor/eventmonitor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/netutils.h"
#include "baselib/selectevent.h"

namespace {

const UInt32 kLocalhost = 0x7F000001;
const SInt64 kRetryMs = 1000;

bool IsMulticast(UInt32 i_u32Addr)
{
    return (i_u32Addr & 0xF0000000) == 0xE0000000;
}

} // namespace

CEventMonitorTask::CEventMonitorTask()
    : m_udpRecvSocket(this, CSocket::kNonBlocking), m_objTimeoutTask(this, 0, TASK_EVENT_TIMEOUT),
      m_pEventCallback(nullptr), m_pEventCallbackFeedback(nullptr), m_pszAddr(nullptr), m_u16Port(0),
      m_udpSendSocket(nullptr, CSocket::kNonBlocking), m_u32NotifyAddr(0), m_eSocketState(SOCKET_STATE_INIT)
{
}

// The address is kept as a pointer and parsed again on each SetupSocket call, so the string must
// outlive the task. All fields are set before the start event is posted, because Run may act on it
// at once.
CEventMonitorTask* CEventMonitorTask::Start(const char* i_pszAddr, UInt16 i_u16Port, PFN_EVENT_CALLBACK i_pfnCallback,
                                            PFN_EVENT_CALLBACK_FEEDBACK i_pfnFeedback)
{
    CEventMonitorTask* pTask = new CEventMonitorTask;
    pTask->m_pszAddr = i_pszAddr;
    pTask->m_u16Port = i_u16Port;
    pTask->m_pEventCallback = i_pfnCallback;
    pTask->m_pEventCallbackFeedback = i_pfnFeedback;
    pTask->InitSendSocket();
    pTask->PostEvents(TASK_EVENT_START);
    return pTask;
}

// Taking the callback mutex waits for a running callback to end, and none begins after the flag is
// set. It must not be called from inside a callback, which already runs with this non-recursive
// mutex held.
void CEventMonitorTask::Stop()
{
    {
        std::lock_guard<std::mutex> objGuard(m_objCallbackMutex);
        m_bStopped = true;
    }
    PostEvents(TASK_EVENT_KILL);
}

CEventMonitorTask::~CEventMonitorTask()
{
    m_objTimeoutTask.SetTimeoutMs(0);
}

SInt64 CEventMonitorTask::Run()
{
    UInt32 u32Events = TakeEvents();
    // Checked first, so other events taken in the same run are dropped.
    if (u32Events & TASK_EVENT_KILL) {
        m_eSocketState = SOCKET_STATE_CLOSED;
        return -1;
    }
    if ((u32Events & TASK_EVENT_START) && m_eSocketState == SOCKET_STATE_INIT) {
        if (m_udpRecvSocket.Open() == OS_NoErr) {
            m_udpRecvSocket.ReuseAddr();
            m_eSocketState = SOCKET_STATE_OPEN;
            SetupSocket();
        }
    }
    if ((u32Events & TASK_EVENT_READ) && m_eSocketState == SOCKET_STATE_READY)
        ReadMessage();
    if (u32Events & TASK_EVENT_TIMEOUT)
        SetupSocket();
    return 0;
}

void CEventMonitorTask::ReadMessage()
{
    // The extra byte leaves room for the terminator when a message fills kMaxMessageLen.
    char szMsg[kMaxMessageLen + 1];
    std::memset(szMsg, 0, sizeof szMsg);
    UInt32 u32Addr = 0, u32Len = 0;
    UInt16 u16Port = 0;
    OS_Error err = m_udpRecvSocket.RecvFrom(&u32Addr, &u16Port, szMsg, kMaxMessageLen, &u32Len);
    if (err != OS_NoErr && err != EAGAIN) {
        fprintf(stderr, "receive a message failed <0x%x>\n", static_cast<unsigned>(err));
    } else if (err == OS_NoErr) {
        szMsg[u32Len] = '\0';
        printf("receive a message, <%s>.\n", szMsg);
        fflush(stdout);
        std::lock_guard<std::mutex> objGuard(m_objCallbackMutex);
        // Tested under the same lock that Stop takes, so the flag cannot change between this test
        // and the callbacks.
        if (m_bStopped)
            return;
        if (m_pEventCallback != nullptr)
            m_pEventCallback(szMsg);
        if (m_pEventCallbackFeedback != nullptr) {
            char szReply[kReplySize];
            // Zeroed so that a callback which writes nothing leaves an empty string, and no reply
            // is sent.
            std::memset(szReply, 0, sizeof szReply);
            m_pEventCallbackFeedback(szMsg, szReply, kReplySize);
            szReply[kReplySize - 1] = '\0'; // a callback that overfills never makes us read past the buffer
            if (szReply[0] != '\0')
                m_udpRecvSocket.SendTo(u32Addr, u16Port, szReply, static_cast<UInt32>(std::strlen(szReply)));
        }
        // Read again on the next run until the socket is empty.
        PostEvents(TASK_EVENT_READ);
    }
    // Reached after an error or an empty socket too, so one failed receive does not end the
    // listening.
    m_udpRecvSocket.RequestEvent(EV_RE);
}

void CEventMonitorTask::SetupSocket()
{
    // inet_addr yields network order, while IsMulticast needs host order. A missing address
    // becomes 0, which binds to all interfaces.
    UInt32 u32Addr = m_pszAddr != nullptr ? ntohl(inet_addr(m_pszAddr)) : 0;

    // Once ready, a timeout only repeats the multicast membership report and sets the timer for
    // the next one.
    if (m_eSocketState == SOCKET_STATE_READY) {
        if (IsMulticast(u32Addr)) {
            m_objIGMPReporter.Send();
            m_objTimeoutTask.SetTimeoutMs(GetIGMPIntervalMs());
        }
        return;
    }
    if (m_eSocketState == SOCKET_STATE_OPEN) {
        if (m_udpRecvSocket.Bind(u32Addr, m_u16Port) != OS_NoErr) {
            m_objTimeoutTask.SetTimeoutMs(kRetryMs);
            return;
        }
        // Recorded before the join, so a retry after a failed join does not bind a second time.
        m_eSocketState = SOCKET_STATE_BOUND;
    }
    if (m_eSocketState != SOCKET_STATE_BOUND)
        return;

    // Unicast needs no join or periodic report, so the socket is ready at once.
    if (!IsMulticast(u32Addr)) {
        m_eSocketState = SOCKET_STATE_READY;
        m_udpRecvSocket.RequestEvent(EV_RE);
        m_objTimeoutTask.SetTimeoutMs(0);
        return;
    }
    puts("join multicast now.");
    UInt32 u32IfAddr = 0;
    if (!get_if_addr(g_szEthSelect, &u32IfAddr))
        u32IfAddr = 0;
    m_udpRecvSocket.SetMulticastInterface(u32IfAddr);
    OS_Error err = m_udpRecvSocket.JoinMulticast(u32Addr);
    if (err != OS_NoErr) {
        printf("join multicast failed, %d: %s\n", err, strerror(err));
        fflush(stdout);
        m_objTimeoutTask.SetTimeoutMs(kRetryMs);
        return;
    }
    m_eSocketState = SOCKET_STATE_READY;
    m_udpRecvSocket.RequestEvent(EV_RE);
    // The report's source is always "eth0", whatever interface was joined on.
    m_objIGMPReporter.Init(get_if_addr_value("eth0"), u32Addr);
    m_objTimeoutTask.SetTimeoutMs(GetIGMPIntervalMs());
}

void CEventMonitorTask::InitSendSocket()
{
    // Binding to loopback with port 0 lets the system choose the source port. Failures are only
    // logged, and Start carries on without them.
    m_u32NotifyAddr = kLocalhost;
    if (m_udpSendSocket.Open() != OS_NoErr) {
        LOG_ERROR("CEventMonitorTask InitSendSocket open err");
        return;
    }
    OS_Error err = m_udpSendSocket.Bind(m_u32NotifyAddr, 0);
    if (err != OS_NoErr)
        LOG_ERROR("CEventMonitorTask m_udpSendSocket failed to Bind<0x%x>, err: <%s>", m_u32NotifyAddr, strerror(err));
}

void CEventMonitorTask::SendNotifyMsg(const void* i_pData, SInt32 i_s32Len)
{
    // Rejecting lengths below 1 also protects the unsigned cast below, where -1 would become
    // 4294967295.
    if (i_pData == nullptr || i_s32Len <= 0) {
        LOG_ERROR("CEventMonitorTask SendNotifyMsg para <%d> err", i_s32Len);
        return;
    }
    OS_Error err = m_udpSendSocket.SendTo(kLocalhost, kNotifyPort, i_pData, static_cast<UInt32>(i_s32Len));
    if (err != OS_NoErr)
        LOG_ERROR("SendNotifyMsg send errno<%d>", err);
}
