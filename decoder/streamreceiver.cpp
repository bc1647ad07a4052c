#include "decoder/streamreceiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <sys/socket.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/netutils.h"
#include "baselib/socketutils.h"
#include "baselib/udpsocket.h"

#include "decoder/multicastleave.h"
#include "decoder/streamdatahandler.h"
#include "decoder/streamreceiverhooks.h"
#include "decoder/txbackupinfo.h"

std::atomic<CStreamReceiverHooks*> CStreamReceiver::s_pHooks(nullptr);

namespace {
// A short receive buffer is a setting of the host, the same for every
// receiver: said once per program.
std::atomic<bool> s_bShortBufferTold(false);

// The receive buffer of SOCKET_RCV_BUF bytes: past the host's limit where
// the program may (SO_RCVBUFFORCE), else up to that limit (SO_RCVBUF).
// Linux keeps twice the size asked for (its bookkeeping); half of what it
// reports is the size granted.
void SetReceiveBuffer(CUDPSocket* i_pSocket)
{
    const int s32Fd = i_pSocket->GetFileDesc();
    int s32Size = CStreamReceiver::SOCKET_RCV_BUF;
    if (setsockopt(s32Fd, SOL_SOCKET, SO_RCVBUFFORCE, &s32Size, sizeof(s32Size)) != 0) {
        OS_Error err = i_pSocket->SetSocketRcvBufSize(CStreamReceiver::SOCKET_RCV_BUF);
        if (err != OS_NoErr)
            LOG_ERROR("CStreamReceiver SetSocketRcvBufSize faild <%s>.", strerror(err));
    }
    int s32Held = 0;
    socklen_t u32Len = sizeof(s32Held);
    if (getsockopt(s32Fd, SOL_SOCKET, SO_RCVBUF, &s32Held, &u32Len) != 0)
        return;
    const int s32Granted = s32Held / 2;
    if (s32Granted < CStreamReceiver::SOCKET_RCV_BUF && !s_bShortBufferTold.exchange(true))
        LOG_WARN("CStreamReceiver receive buffer <%d> bytes, less than <%d>: raise net.core.rmem_max", s32Granted,
                 static_cast<int>(CStreamReceiver::SOCKET_RCV_BUF));
}
} // namespace

CStreamReceiver::CStreamReceiver(Bool i_bNotify)
    : m_bConnected(0), m_pUdpSocket(nullptr), m_u32MasterAddr(0), m_u16Port(0),
      m_objStreamTimeout(this, STREAM_TIMEOUT_MS, TASK_EVENT_TIMEOUT),
      m_objIGMPTimer(this, GetIGMPIntervalMs(), TASK_EVENT_USER), m_bStreamOn(0), m_u32TimeoutCnt(0),
      m_pDataHandler(nullptr), m_u32CurAddr(0), m_bForwarding(1), m_bNotify(i_bNotify), m_bStopped(FALSE)
{
    SetName("CStreamReceiver");
}

CStreamReceiver::~CStreamReceiver()
{
    CMutexGuard objGuard(&m_objRecvMutex);
    CloseSocket();
}

void CStreamReceiver::SetHooks(CStreamReceiverHooks* i_pHooks)
{
    s_pHooks.store(i_pHooks);
}

void CStreamReceiver::Init(const char* i_pszAddr, UInt16 i_u16Port, CStreamDataHandler* i_pHandler)
{
    in_addr stAddr;
    if (i_pszAddr == nullptr || inet_aton(i_pszAddr, &stAddr) == 0) {
        LOG_ERROR("CStreamReceiver init bad address <%s:%d>.", i_pszAddr ? i_pszAddr : "(null)", i_u16Port);
        return;
    }
    m_u32MasterAddr = ntohl(stAddr.s_addr);
    m_u16Port = i_u16Port;
    m_pDataHandler = i_pHandler;
    m_objIGMPReporter.Init(get_if_addr_value(g_szEthSelect), m_u32MasterAddr);
    const UInt32 u32Addr = m_u32MasterAddr;
    PostEvents(TASK_EVENT_START);
    LOG_INFO("CStreamReceiver init MutiIp<%s:%d><%x:%d>.", i_pszAddr, i_u16Port, u32Addr, i_u16Port);
}

void CStreamReceiver::Stop()
{
    {
        CMutexGuard objGuard(&m_objRecvMutex);
        m_bStopped = TRUE;
        CloseSocket();
    }
    PostEvents(TASK_EVENT_KILL);
}

SInt64 CStreamReceiver::Run()
{
    const UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    CMutexGuard objGuard(&m_objRecvMutex);
    // A run that took its events before Stop got the lock (the start event
    // of a receiver stopped right after Init) opens nothing and reads
    // nothing; the kill event follows.
    if (m_bStopped)
        return 0;
    if (u32Events & TASK_EVENT_START) {
        (void)OpenSocket();
        CMulticastLeave::SaveGroup(m_u32MasterAddr);
    }
    if ((u32Events & TASK_EVENT_READ) && m_bConnected)
        RecvData();
    if (u32Events & TASK_EVENT_TIMEOUT) {
        // A unicast source whose socket could not be (re)opened goes on
        // counting and retrying, so that it is reported lost and comes back
        // when its address does; any other receiver that is not connected
        // only waits another second rather than being woken at every scan.
        if (m_bConnected || !CSocketUtils::IsMulticastAddr(m_u32MasterAddr))
            OnTimeout();
        else
            m_objStreamTimeout.RefreshTimeout();
    }
    if (u32Events & TASK_EVENT_USER) {
        m_objIGMPReporter.Send();
        m_objIGMPTimer.SetTimeoutMs(GetIGMPIntervalMs());
    }
    return 0;
}

void CStreamReceiver::ProcessData(UInt8* i_pData, UInt32 i_u32Len)
{
    if (m_bForwarding.load() && m_pDataHandler != nullptr)
        m_pDataHandler->InputData(i_pData, i_u32Len);
}

SInt32 CStreamReceiver::OpenSocket()
{
    UInt32 u32Local = 0;
    (void)get_if_addr(g_szEthSelect, &u32Local);
    // A second start must not open a second descriptor on the same object.
    if (m_pUdpSocket != nullptr && m_pUdpSocket->GetFileDesc() != CEventContext::kInvalidFileDesc)
        CloseSocket();
    if (m_pUdpSocket == nullptr)
        m_pUdpSocket = new (std::nothrow) CUDPSocket(this, CSocket::kNonBlocking);
    if (m_pUdpSocket == nullptr) {
        LOG_ERROR("CStreamReceiver Open faild <%s>.", strerror(ENOMEM));
        return ERR_OPEN;
    }

    SInt32 s32Result = ERR_OPEN;
    OS_Error err = m_pUdpSocket->Open();
    if (err != OS_NoErr) {
        LOG_ERROR("CStreamReceiver Open faild <%s>.", strerror(err));
    } else {
        m_pUdpSocket->ReuseAddr();
        SetReceiveBuffer(m_pUdpSocket);

        if (m_u32CurAddr == m_u32MasterAddr) {
            m_u32CurAddr = CTXBackupInfo::GetBackupIp(m_u32MasterAddr);
            LOG_INFO("switch to backup TX, IP: 0x%x", m_u32CurAddr);
        } else {
            m_u32CurAddr = m_u32MasterAddr;
            LOG_INFO("switch to master TX, IP: 0x%x", m_u32CurAddr);
        }

        err = m_pUdpSocket->Bind(m_u32CurAddr, m_u16Port);
        if (err != OS_NoErr) {
            LOG_ERROR("CStreamReceiver Bind<0x%x:%u> faild <%s>.", u32Local, m_u16Port, strerror(err));
        } else if (!CSocketUtils::IsMulticastAddr(m_u32CurAddr)) {
            m_bConnected = 1;
            s32Result = 0;
        } else if ((err = m_pUdpSocket->SetMulticastInterface(u32Local)) != OS_NoErr) {
            LOG_ERROR("CStreamReceiver SetMulticastInterface<0x%x> faild <%s>.", u32Local, strerror(err));
        } else if ((err = m_pUdpSocket->JoinMulticast(m_u32CurAddr)) != OS_NoErr) {
            LOG_ERROR("CStreamReceiver JoinMulticast<0x%x> faild <%s>.", m_u32CurAddr, strerror(err));
        } else {
            m_bConnected = 1;
            s32Result = 0;
        }
    }

    if (m_pUdpSocket->GetFileDesc() != CEventContext::kInvalidFileDesc)
        (void)m_pUdpSocket->RequestEvent(EV_RE);
    LOG_DEBUG("CStreamReceiver OpenSocket get <%d> MutiIp<%x> MultiPort<%u> LocalIp<%x>.", s32Result, m_u32CurAddr,
              m_u16Port, u32Local);
    return s32Result;
}

void CStreamReceiver::CloseSocket()
{
    if (m_pUdpSocket == nullptr)
        return;
    if (m_u32CurAddr != 0 && CSocketUtils::IsMulticastAddr(m_u32CurAddr))
        (void)m_pUdpSocket->LeaveMulticast(m_u32CurAddr);
    // Unregistered from the event thread (waiting for a dispatch to it in
    // progress) before its destructors start, which the event thread's
    // virtual call could otherwise meet half-way.
    m_pUdpSocket->Cleanup();
    delete m_pUdpSocket;
    m_pUdpSocket = nullptr;
    m_bConnected = 0;
    LOG_DEBUG("CStreamReceiver CloseSocket MutiIp<%x> MultiPort<%u>.", m_u32CurAddr, m_u16Port);
}

void CStreamReceiver::RecvData()
{
    mmsghdr astMsg[RECV_BATCH];
    iovec astIov[RECV_BATCH];
    Bool bEnd = FALSE;
    UInt32 u32Read = 0;
    while (u32Read < MAX_DATAGRAMS_PER_RUN && !bEnd && m_pUdpSocket != nullptr) {
        std::memset(astMsg, 0, sizeof(astMsg));
        for (UInt32 i = 0; i < RECV_BATCH; ++i) {
            astIov[i].iov_base = m_au8Batch[i];
            astIov[i].iov_len = RECV_BUF_SIZE;
            astMsg[i].msg_hdr.msg_iov = &astIov[i];
            astMsg[i].msg_hdr.msg_iovlen = 1;
        }
        // The socket is non-blocking: only what is queued now, none waited for.
        const UInt32 u32Want = std::min<UInt32>(RECV_BATCH, MAX_DATAGRAMS_PER_RUN - u32Read);
        const int s32Got = recvmmsg(m_pUdpSocket->GetFileDesc(), astMsg, u32Want, 0, nullptr);
        if (s32Got <= 0) {
            bEnd = TRUE;
            break;
        }
        u32Read += static_cast<UInt32>(s32Got);
        for (int i = 0; i < s32Got; ++i) {
            // Taken off the socket already: the rest of the batch is still
            // handed on, and the run ends after it.
            const UInt32 u32Len = astMsg[i].msg_len;
            if (u32Len == 0) {
                LOG_ERROR("recv end?");
                bEnd = TRUE;
                continue;
            }
            ProcessData(m_au8Batch[i], u32Len);
            m_objStreamTimeout.RefreshTimeout();
            m_u32TimeoutCnt = 0;
            if (!m_bStreamOn.load()) {
                m_bStreamOn.store(1);
                CStreamReceiverHooks* pHooks = s_pHooks.load();
                if (m_bNotify && pHooks != nullptr)
                    pHooks->OnStreamRecover();
            }
            // A handler that closed the socket ends the run, as the closed
            // socket's other datagrams would have been.
            if (m_pUdpSocket == nullptr)
                break;
        }
    }
    if (m_pUdpSocket == nullptr)
        return;
    (void)m_pUdpSocket->RequestEvent(EV_RE);
    // A run that stopped at its limit left datagrams queued: the task's own
    // post runs it again as soon as the thread's other due tasks have had
    // their turn. Waiting for the watch alone would leave the socket unread
    // for the event thread's select and wake-up, long enough for a fast
    // stream to overflow the receive buffer.
    if (!bEnd)
        PostEvents(TASK_EVENT_READ);
}

void CStreamReceiver::OnTimeout()
{
    ++m_u32TimeoutCnt;
    if (m_u32TimeoutCnt % LOST_EVERY_TIMEOUTS == 0) {
        m_bStreamOn.store(0);
        CStreamReceiverHooks* pHooks = s_pHooks.load();
        if (m_bNotify && pHooks != nullptr)
            pHooks->OnStreamLost();
    }
    if (CSocketUtils::IsMulticastAddr(m_u32CurAddr)) {
        m_objIGMPReporter.Send();
    } else {
        CloseSocket();
        (void)OpenSocket();
    }
    if (m_pDataHandler != nullptr)
        m_pDataHandler->OnStreamTimeout();
    m_objStreamTimeout.RefreshTimeout();
}
