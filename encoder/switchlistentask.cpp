/*
 * Listens on a multicast group for switch messages, driven by the events that Run takes. A start
 * event opens the socket, joins the group and reads the host name; a read event goes to
 * ProcessReadEvent; a timeout sends the next IGMP report. The socket belongs to the task and is
 * replaced at every start.
 */
#include "encoder/switchlistentask.h"

#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/netutils.h"

namespace {

const char kHostNamePath[] = "/etc/hostname";
const UInt32 kHostNameMax = 128;
const SInt64 kFirstRejoinMs = 60;

} // namespace

CSwitchListenTask::CSwitchListenTask(UInt16 i_u16Port, UInt32 i_u32Group)
    : m_pUdpSocket(nullptr), m_objTimeoutTask(this, kFirstRejoinMs, TASK_EVENT_TIMEOUT), m_u16Port(i_u16Port),
      m_u32Group(i_u32Group)
{
}

CSwitchListenTask::~CSwitchListenTask()
{
    m_objTimeoutTask.SetTimeoutMs(0);
    CloseSocket();
}

SInt64 CSwitchListenTask::Run()
{
    // One call can carry several events. Kill wins over all others, and start comes before read so
    // that a read finds the new socket.
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL) {
        CloseSocket();
        return -1;
    }
    if (u32Events & TASK_EVENT_START) {
        if (SetupSocket() != 0)
            OnSetupFailed();
        ReadHostName();
    }
    if ((u32Events & TASK_EVENT_READ) && m_pUdpSocket != nullptr) {
        ProcessReadEvent();
        // Each read event is followed by a new request, or no further one would be asked for. The
        // pointer is tested again because the handler ran in between.
        if (m_pUdpSocket != nullptr)
            m_pUdpSocket->RequestEvent(EV_RE);
    }
    if (u32Events & TASK_EVENT_TIMEOUT)
        Rejoin();
    return 0;
}

SInt32 CSwitchListenTask::SetupSocket()
{
    // A repeated start drops the old socket first, so it neither leaks nor holds the port.
    CloseSocket();
    m_pUdpSocket = new (std::nothrow) CUDPSocket(this, CSocket::kNonBlocking);
    if (m_pUdpSocket == nullptr) {
        LOG_ERROR("######new m_pUdpSocket fail.");
        return -1;
    }
    OS_Error err = m_pUdpSocket->Open();
    if (err != OS_NoErr) {
        LOG_ERROR("######Open error <%d>.", err);
        return -1;
    }
    // Has to come before Bind, where address reuse takes effect.
    m_pUdpSocket->ReuseAddr();
    err = m_pUdpSocket->Bind(0, m_u16Port);
    if (err != OS_NoErr) {
        LOG_ERROR("######Bind error <%d>.", err);
        return -1;
    }
    err = m_pUdpSocket->JoinMulticast(m_u32Group);
    if (err != OS_NoErr) {
        LOG_ERROR("######Join Multicast fail <%d>.", err);
        return -1;
    }
    // Replaces the first 60 ms by the regular report interval, which Rejoin then sets anew after
    // each report.
    m_objTimeoutTask.SetTimeoutMs(GetIGMPIntervalMs());
    m_objIGMPReporter.Init(get_if_addr_value(g_szEthSelect), m_u32Group);
    m_pUdpSocket->RequestEvent(EV_RE);
    return 0;
}

// If the file cannot be opened or read, m_strHostName keeps its earlier value.
void CSwitchListenTask::ReadHostName()
{
    int s32Fd = open(kHostNamePath, O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0) {
        LOG_ERROR("######open %s fail.", kHostNamePath);
        return;
    }
    // One byte more than read may fill, and zeroed, so the text ends in a NUL even at 128 bytes.
    char szName[kHostNameMax + 1];
    std::memset(szName, 0, sizeof(szName));
    ssize_t s32Read = read(s32Fd, szName, kHostNameMax);
    close(s32Fd);
    if (s32Read < 0) {
        LOG_ERROR("######read %s fail.", kHostNamePath);
        return;
    }
    size_t uLen = std::strlen(szName);
    // Cuts the line end: "enc01" with a newline has length 6 and is stored with 5.
    while (uLen > 0 && (szName[uLen - 1] == '\n' || szName[uLen - 1] == '\r'))
        --uLen;
    m_strHostName.assign(szName, uLen);
    LOG_INFO("hostname is <%s>.", m_strHostName.c_str());
}

void CSwitchListenTask::CloseSocket()
{
    if (m_pUdpSocket == nullptr)
        return;
    m_pUdpSocket->Cleanup();
    delete m_pUdpSocket;
    m_pUdpSocket = nullptr;
}

void CSwitchListenTask::Rejoin()
{
    m_objIGMPReporter.Send();
    m_objTimeoutTask.SetTimeoutMs(GetIGMPIntervalMs());
}

// Needs an open socket. The sender's address and port are received but not passed on.
OS_Error CSwitchListenTask::Receive(void* o_pBuffer, UInt32 i_u32Size, UInt32* o_pu32Len)
{
    UInt32 u32Addr = 0;
    UInt16 u16Port = 0;
    return m_pUdpSocket->RecvFrom(&u32Addr, &u16Port, o_pBuffer, i_u32Size, o_pu32Len);
}
