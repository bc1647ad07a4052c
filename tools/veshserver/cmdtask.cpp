#include "cmdtask.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/udpsocket.h"

#include "uarttask.h"
#include "veshcommon/feedbackmsg.h"
#include "veshcommon/hextext.h"
#include "veshcommon/settingsfile.h"
#include "veshcommon/uart.h"
#include "veshcommon/veshinitmsg.h"
#include "veshcommon/veshmsg.h"

namespace {
const UInt32 kMinMsgLen = 30;
const UInt32 kDefaultHex = 1;
// A settings change waits this long at most for the old UART task to write
// what it accepted (a line that takes nothing would block us for ever).
const SInt64 kDrainWaitMs = 10000;
const SInt64 kDrainPollMs = 10;

// The bytes for the UART: the content, converted from hex text when the
// message says so.
T_UartMsg BuildUartMsg(const CVeshMsg& i_objMsg)
{
    T_UartMsg stMsg;
    stMsg.strData = i_objMsg.HexMode != 0 ? HexTextToBytes(i_objMsg.Content) : i_objMsg.Content;
    return stMsg;
}
} // namespace

CCmdTask::CCmdTask() : m_pUartTask(nullptr), m_pSocket(nullptr), m_s64DrainDeadline(0)
{
    SetName("CCmdTask");
}

CCmdTask::~CCmdTask()
{
    if (m_pUartTask != nullptr)
        EndUartTask();
    DiscardSocket();
}

SInt64 CCmdTask::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if (u32Events & TASK_EVENT_START) {
        if (Initialize() != 0)
            std::exit(1);
        // After a lost socket the running UART task is kept: its settings
        // have not changed.
        if (m_pUartTask == nullptr && m_pPendingChange == nullptr)
            (void)StartUartTask();
    }
    if (m_pPendingChange != nullptr) {
        if (IsUartQueueDrained()) {
            FinishSettingsChange();
            u32Events |= TASK_EVENT_READ; // read on where we stopped
        } else {
            u32Events &= ~static_cast<UInt32>(TASK_EVENT_READ);
        }
    }
    if ((u32Events & TASK_EVENT_READ) && m_pSocket != nullptr)
        ProcessCmdMsg();
    if (u32Events & TASK_EVENT_UPDATE) {
        SendFeedBack();
        CMutexGuard objGuard(&m_objMutex);
        if (!m_objFeedBackQueue.empty())
            m_objFeedBackQueue.pop_front();
        if (!m_objFeedBackQueue.empty())
            PostEvents(TASK_EVENT_UPDATE);
    }
    if (m_pPendingChange != nullptr)
        return kDrainPollMs; // the socket stays unwatched until the change is done
    if (m_pSocket != nullptr)
        m_pSocket->RequestEvent(EV_RE);
    return 0;
}

SInt32 CCmdTask::Initialize()
{
    DiscardSocket();
    m_pSocket = new CUDPSocket(this, CSocket::kNonBlocking);
    OS_Error err = m_pSocket->Open();
    if (err != OS_NoErr) {
        LOG_DEBUG("######Open UDP error, error num is <%d>", err);
        return -1;
    }
    m_pSocket->ReuseAddr();
    err = m_pSocket->Bind(0, VESH_SERVER_PORT);
    if (err != OS_NoErr) {
        LOG_DEBUG("######Bind UDP error, error num is <%d>", err);
        return -1;
    }
    return ReadHostName();
}

SInt32 CCmdTask::ReadHostName()
{
    // Close-on-exec, as every descriptor of the runtime: a stream would not set it.
    FILE* pFile = std::fopen("/etc/hostname", "re");
    char* pszLine = nullptr;
    size_t uCap = 0;
    ssize_t s32Len = pFile != nullptr ? getline(&pszLine, &uCap, pFile) : -1;
    if (pFile != nullptr)
        std::fclose(pFile);
    if (s32Len < 0) {
        std::free(pszLine);
        LOG_ERROR("######Get device hostname fail");
        return -1;
    }
    LOG_DEBUG("Get device hostname sucess");
    // The first line without its line end, as getline on a stream gives it.
    m_strHostName.assign(pszLine, static_cast<size_t>(s32Len));
    std::free(pszLine);
    if (!m_strHostName.empty() && m_strHostName.back() == '\n')
        m_strHostName.pop_back();
    return 0;
}

void CCmdTask::DiscardSocket()
{
    delete m_pSocket;
    m_pSocket = nullptr;
}

void CCmdTask::ProcessCmdMsg()
{
    UInt8 au8Buf[kRecvBufSize + 1];
    std::memset(au8Buf, 0, sizeof(au8Buf));
    UInt32 u32Addr = 0;
    UInt16 u16Port = 0;
    UInt32 u32Len = 0;
    OS_Error err = m_pSocket->RecvFrom(&u32Addr, &u16Port, au8Buf, kRecvBufSize, &u32Len);
    if (err == EAGAIN) {
        LOG_WARN("UDP no message to receive");
        return;
    }
    if (err != OS_NoErr) {
        LOG_ERROR("######UDP receive message fail");
        DiscardSocket();
        PostEvents(TASK_EVENT_START);
        return;
    }
    LOG_INFO("@@@@@@UDP receive len <%u>", u32Len);
    if (u32Len < kMinMsgLen || u32Len != CMsg::ReadU32(au8Buf)) {
        LOG_WARN("UDP receive len not correct");
        return;
    }
    UInt32 u32CommandID = CMsg::ReadU32(au8Buf + 4);
    if (u32CommandID == VESH_CMD_VESH) {
        HandleVeshMsg(au8Buf, u32Len);
    } else if (u32CommandID == VESH_CMD_INIT) {
        HandleInitMsg(au8Buf, u32Len);
    } else {
        LOG_ERROR("######UDP receive msg Id is wrong");
        return;
    }
    // Read on at once: more datagrams may wait.
    if (m_pPendingChange == nullptr)
        PostEvents(TASK_EVENT_READ);
}

void CCmdTask::HandleInitMsg(const UInt8* i_pData, UInt32 i_u32Len)
{
    CVeshInitMsg objMsg;
    if (objMsg.Decode(i_pData, i_u32Len) != 0) {
        LOG_WARN("UDP receive len not correct");
        return;
    }
    if (SetXmlUInt("NET", "ip", "unsigned int", objMsg.IP) != 0)
        LOG_ERROR("######Write xml <NET> <ip> fail");
    if (SetXmlUInt("NET", "port", "short unsigned int", objMsg.Port) != 0)
        LOG_ERROR("######Write xml <NET> <port> fail");
}

void CCmdTask::HandleVeshMsg(const UInt8* i_pData, UInt32 i_u32Len)
{
    CVeshMsg objMsg;
    if (objMsg.Decode(i_pData, i_u32Len) != 0) {
        LOG_WARN("UDP receive len not correct");
        return;
    }
    // Only a terminal is ever opened as the UART; anything else is refused
    // before it can replace the running UART task or the stored settings.
    OS_Error err = CUart::CheckTerminal(objMsg.UartPort.c_str());
    if (err != OS_NoErr) {
        LOG_ERROR("######UartPort <%s> is not a usable terminal, errno is <%d>, message dropped",
                  objMsg.UartPort.c_str(), err);
        return;
    }
    // A UART task whose start failed is as good as none: the message
    // starts a new one.
    if (m_pUartTask != nullptr && m_pUartTask->HasFailed())
        EndUartTask();

    if (m_pUartTask == nullptr) {
        m_pUartTask = new CUartTask(objMsg.ToUartCfg(), this);
        m_pUartTask->PostEvents(TASK_EVENT_START);
        if (SetUartToXml(objMsg) != 0) {
            LOG_WARN("Write xml fail, return");
            return;
        }
    }

    if (CompareUartWithXml(objMsg) == 0) {
        LOG_INFO("Recv uartdata is same as xml uartdata");
        m_pUartTask->PushUartMsg(BuildUartMsg(objMsg));
        return;
    }

    m_pPendingChange.reset(new CVeshMsg(objMsg));
    m_s64DrainDeadline = GetMonotonicMs() + kDrainWaitMs;
}

Bool CCmdTask::IsUartQueueDrained()
{
    if (m_pUartTask == nullptr || m_pUartTask->IsUartMsgQueueEmpty() || m_pUartTask->HasFailed())
        return TRUE;
    if (GetMonotonicMs() < m_s64DrainDeadline)
        return FALSE;
    LOG_WARN("UART queue not written within %lld ms, the rest is dropped", static_cast<long long>(kDrainWaitMs));
    return TRUE;
}

void CCmdTask::FinishSettingsChange()
{
    std::unique_ptr<CVeshMsg> pMsg(std::move(m_pPendingChange));
    EndUartTask();
    if (SetUartToXml(*pMsg) != 0) {
        LOG_WARN("Write xml fail, return");
        return;
    }
    if (StartUartTask() != 0) {
        LOG_WARN("Start uarttask fail, return");
        return;
    }
    m_pUartTask->PushUartMsg(BuildUartMsg(*pMsg));
}

SInt32 CCmdTask::StartUartTask()
{
    if (m_pUartTask != nullptr)
        return 0;
    T_UartCfg stCfg;
    (void)GetUartFromXml(&stCfg);
    m_pUartTask = new CUartTask(stCfg, this);
    m_pUartTask->PostEvents(TASK_EVENT_START);
    return 0;
}

void CCmdTask::EndUartTask()
{
    if (m_pUartTask == nullptr)
        return;
    // The UART task closes its UART and is deleted by its task thread on
    // the kill event, so it is never destroyed in the middle of a run; we
    // let go of it now.
    m_pUartTask->PostEvents(TASK_EVENT_KILL);
    m_pUartTask = nullptr;
}

void CCmdTask::PushFeedBackData(const std::string& i_strData)
{
    {
        CMutexGuard objGuard(&m_objMutex);
        if (m_objFeedBackQueue.size() >= kMaxFeedBackItems) {
            LOG_WARN("feedback queue full, oldest block of %u bytes dropped",
                     static_cast<UInt32>(m_objFeedBackQueue.front().size()));
            m_objFeedBackQueue.pop_front();
        }
        m_objFeedBackQueue.push_back(i_strData);
    }
    PostEvents(TASK_EVENT_UPDATE);
}

void CCmdTask::SendFeedBack()
{
    UInt32 u32Hex = kDefaultHex;
    if (GetXmlUInt("SERIAL", "hex", &u32Hex) != 0) {
        LOG_ERROR("######Read xml <SERIAL> <hex> fail");
        u32Hex = kDefaultHex;
        (void)SetXmlUInt("SERIAL", "hex", "unsigned int", kDefaultHex);
    }
    UInt32 u32IP = VESH_FEEDBACK_DEFAULT_IP;
    if (GetXmlUInt("NET", "ip", &u32IP) != 0) {
        LOG_ERROR("######Read xml <NET> <ip> fail, return");
        u32IP = VESH_FEEDBACK_DEFAULT_IP;
        (void)SetXmlUInt("NET", "ip", "unsigned int", VESH_FEEDBACK_DEFAULT_IP);
    }
    UInt16 u16Port = VESH_FEEDBACK_DEFAULT_PORT;
    if (GetXmlUShort("NET", "port", &u16Port) != 0) {
        LOG_ERROR("######Read xml <NET> <port> fail, return");
        u16Port = VESH_FEEDBACK_DEFAULT_PORT;
        (void)SetXmlUInt("NET", "port", "unsigned int", VESH_FEEDBACK_DEFAULT_PORT);
    }

    CMutexGuard objGuard(&m_objMutex);
    if (m_objFeedBackQueue.empty())
        return;
    CFeedBackMsg objMsg(m_strHostName, u32Hex, m_objFeedBackQueue.front());
    std::vector<UInt8> vecBuf(objMsg.GetEncodedLength());
    UInt32 u32Len = objMsg.Encode(vecBuf.data());
    OS_Error err = m_pSocket != nullptr ? m_pSocket->SendTo(u32IP, u16Port, vecBuf.data(), u32Len) : ENOTSOCK;
    LOG_INFO("SendTo IpControlBox, ip <%u>, port <%u>", u32IP, u16Port);
    if (err != OS_NoErr) {
        LOG_ERROR("######SendTo IpControlBox fail");
        DiscardSocket();
        PostEvents(TASK_EVENT_START);
    }
}
