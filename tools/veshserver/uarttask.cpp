/*
 * Runs one UART as an event-driven task: received bytes go to the owning CCmdTask as feedback, and
 * blocks queued by PushUartMsg are written to the line. Run turns START, READ, UPDATE and KILL
 * events into opening, reading, sending and closing. Two threads may meet at the block queue and
 * m_bFrontInUse, which m_objMutex guards; the buffers and watch state are used from the task's own
 * runs. A block is copied to m_au8SendBuf and leaves the queue once it is written out or cannot be
 * sent, so partial writes and retries resume from that buffer.
 */
#include "uarttask.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"

#include "cmdtask.h"
#include "veshcommon/hextext.h"
#include "veshcommon/uart.h"

namespace {
const SInt64 kWriteRetryMs = 500;
const SInt64 kReadRetryMs = 1000;
// The settings' wait before each read: never longer than this, as a kill
// or a write that comes meanwhile waits for its end.
const UInt32 kMaxReadWaitMs = 1000;
const UInt8 kCR = 0x0D;
const UInt8 kLF = 0x0A;
} // namespace

// The two retry timers wake this task with UPDATE for writing and READ for reading; a time-out of
// 0 means that no retry is wanted.
CUartTask::CUartTask(const T_UartCfg& i_stCfg, CCmdTask* i_pOwner)
    : m_stCfg(i_stCfg), m_pOwner(i_pOwner), m_pUart(nullptr), m_u32RcvBufLen(0), m_u32SendLen(0), m_bPending(FALSE),
      m_s32LastWriteErr(OS_NoErr), m_u32WatchMask(0), m_bReadResting(FALSE), m_bReadWaiting(FALSE), m_bFailed(false),
      m_bFrontInUse(FALSE), m_objWriteRetry(this, 0, TASK_EVENT_UPDATE), m_objReadRetry(this, 0, TASK_EVENT_READ)
{
    SetName("CUartTask");
    m_au8RcvBuf[0] = 0;
    m_au8SendBuf[0] = 0;
}

CUartTask::~CUartTask()
{
    // Normally closed by the kill event already; never leave the
    // descriptor behind.
    delete m_pUart;
}

SInt64 CUartTask::Run()
{
    UInt32 u32Events = TakeEvents();
    // Kill comes before all other events, so blocks still queued are not written. CCmdTask
    // therefore waits, for a bounded time, for an empty queue before it changes settings.
    if (u32Events & TASK_EVENT_KILL) {
        CloseUart();
        return -1;
    }
    if (u32Events & TASK_EVENT_START) {
        if (InitUart() != 0) {
            LOG_ERROR("######Uart Initialize fail");
            delete m_pUart;
            m_pUart = nullptr;
            // The task lives on without a UART; CCmdTask sees the flag through HasFailed and
            // replaces the task on the next message.
            m_bFailed = true;
        }
        LOG_DEBUG("Start uarttask");
    }
    // The settings' wait before each read is a timed re-run, so the task
    // thread serves other tasks meanwhile; the read happens on that run.
    SInt64 s64Wait = 0;
    if (m_pUart == nullptr) {
        m_bReadWaiting = FALSE;
    } else if (m_bReadWaiting) {
        // READ events that come during the wait start no second one; the read at its end takes
        // whatever has arrived by then.
        if (u32Events & TASK_EVENT_TIMER) {
            m_bReadWaiting = FALSE;
            ReadUart();
        }
    } else if (u32Events & TASK_EVENT_READ) {
        // A Time of 100 waits 100 ms, 5000 is cut to 1000, and 0 reads in this same run.
        s64Wait = m_stCfg.Time < kMaxReadWaitMs ? m_stCfg.Time : kMaxReadWaitMs;
        if (s64Wait > 0)
            m_bReadWaiting = TRUE;
        else
            ReadUart();
    }
    // SendUartData changes just the watch mask; ArmWatch then puts it into effect.
    if (u32Events & TASK_EVENT_UPDATE) {
        SendUartData();
        ArmWatch();
    }
    return s64Wait;
}

// On failure m_pUart may still point to the object; Run deletes it.
SInt32 CUartTask::InitUart()
{
    m_pUart = new CUart(nullptr, CUart::kNonBlocking);
    OS_Error err = m_pUart->Open(m_stCfg.UartPort.c_str(), O_RDWR);
    if (err != OS_NoErr) {
        LOG_ERROR("######Fail to Open Uart <%s>, errno is <%d>", m_stCfg.UartPort.c_str(), err);
        return -1;
    }
    LOG_INFO("Open Uart:<%s>", m_stCfg.UartPort.c_str());
    SInt32 s32Result = m_pUart->SetUartOpt(m_stCfg.Baudrate, m_stCfg.DataBit, m_stCfg.CRMode, m_stCfg.StopBit);
    if (s32Result != 0) {
        LOG_ERROR("######Fail to SetUartOpt, errno is <%d>", s32Result);
        return -1;
    }
    LOG_INFO("Set Uart:\n\t\t\t\tBaudrate:<%u>\n\t\t\t\tDataBit:<%u>\n\t\t\t\tCRMode:<%c>\n\t\t\t\tStopBit:<%u>",
             m_stCfg.Baudrate, m_stCfg.DataBit, m_stCfg.CRMode, m_stCfg.StopBit);
    // In the mask, bit value 1 watches for reading and 2 for writing. The task is attached after
    // the line is set up, so no readiness event arrives for a half-configured UART.
    m_u32WatchMask |= 1;
    m_pUart->SetTask(this);
    m_pUart->RequestEvent(static_cast<SInt32>(m_u32WatchMask));
    LOG_DEBUG("Uart Initialize Success!");
    return 0;
}

void CUartTask::ReadUart()
{
    UInt32 u32RcvLen = 0;
    OS_Error err = m_pUart->Read(m_au8RcvBuf + m_u32RcvBufLen, kBufSize - m_u32RcvBufLen, &u32RcvLen);
    if (err == OS_NoErr) {
        m_bReadResting = FALSE;
        m_objReadRetry.SetTimeoutMs(0);
        KIV_ASSERT(u32RcvLen <= (1024 * 5) - m_u32RcvBufLen);
        if (u32RcvLen > 0) {
            m_u32RcvBufLen += u32RcvLen;
            HandleUartData();
            // Reading goes on, one buffer per run, until the line reports EAGAIN; the settings'
            // wait applies before each of these rounds.
            PostEvents(TASK_EVENT_READ);
        } else {
            // Ready but nothing to read: the line has hung up (a pty whose
            // other side closed). Rest the read watch as after an error
            // instead of spinning on it.
            m_bReadResting = TRUE;
            m_objReadRetry.SetTimeoutMs(kReadRetryMs);
        }
    } else if (err == EAGAIN) {
        LOG_INFO("uart read EAGAIN");
        m_bReadResting = FALSE;
        m_objReadRetry.SetTimeoutMs(0);
        m_u32WatchMask |= 1;
    } else {
        LOG_WARN("uart receive failed <%d>", err);
        m_bReadResting = TRUE;
        m_objReadRetry.SetTimeoutMs(kReadRetryMs);
    }
    // A writable line is reported as readiness too: resume a partial write.
    if (m_bPending && m_u32SendLen > 0 && m_pUart != nullptr)
        PostEvents(TASK_EVENT_UPDATE);
    ArmWatch();
}

// Leaves reading out while it rests: mask 3 becomes 2, and mask 1 becomes 0, which requests
// nothing. The read retry timer then brings the task back.
void CUartTask::ArmWatch()
{
    if (m_pUart == nullptr)
        return;
    UInt32 u32Mask = m_u32WatchMask;
    if (m_bReadResting)
        u32Mask &= ~1u;
    if (u32Mask != 0)
        m_pUart->RequestEvent(static_cast<SInt32>(u32Mask));
}

void CUartTask::HandleUartData()
{
    // The terminator is for the log line. A full read puts it at index kBufSize, so the array
    // needs one byte more than that.
    m_au8RcvBuf[m_u32RcvBufLen] = 0;
    LOG_INFO("@@@@@@Uart recv:<%s> Len:<%u>", reinterpret_cast<const char*>(m_au8RcvBuf), m_u32RcvBufLen);
    std::string strData;
    if (m_stCfg.HexMode == 1) {
        strData = ToHexText(m_au8RcvBuf, m_u32RcvBufLen);
        LOG_INFO("To Hex:<%s> Len:<%u>", strData.c_str(), static_cast<UInt32>(strData.size()));
    } else {
        strData.assign(reinterpret_cast<const char*>(m_au8RcvBuf), m_u32RcvBufLen);
    }
    m_pOwner->PushFeedBackData(strData);
    m_u32RcvBufLen = 0;
    m_au8RcvBuf[0] = 0;
}

// Called by CCmdTask from its own run, possibly on another thread; the UPDATE event makes this
// task do the writing.
void CUartTask::PushUartMsg(const T_UartMsg& i_stMsg)
{
    {
        CMutexGuard objGuard(&m_objMutex);
        if (m_objUartMsgQueue.size() >= kMaxQueuedBlocks) {
            // Keep the block being written; drop the oldest that waits.
            auto it = m_objUartMsgQueue.begin();
            // The front block's bytes are already in the send buffer. Were it erased,
            // RemoveFrontBlock would later pop a block that was not yet sent. With A in use and B,
            // C waiting, B goes.
            if (m_bFrontInUse)
                ++it;
            LOG_WARN("UART queue full, oldest waiting block of %u bytes dropped",
                     static_cast<UInt32>(it->strData.size()));
            m_objUartMsgQueue.erase(it);
        }
        m_objUartMsgQueue.push_back(i_stMsg);
    }
    PostEvents(TASK_EVENT_UPDATE);
}

// A partly written block still counts, as it stays in the queue until its last byte is accepted.
Bool CUartTask::IsUartMsgQueueEmpty()
{
    CMutexGuard objGuard(&m_objMutex);
    return m_objUartMsgQueue.empty() ? TRUE : FALSE;
}

void CUartTask::CloseUart()
{
    if (m_pUart == nullptr)
        return;
    m_pUart->Close();
    delete m_pUart;
    m_pUart = nullptr;
    LOG_INFO("End uarttask");
}

// Takes m_objMutex itself, so SendUartData calls it after its own guard has gone out of scope. The
// event posted for a remaining block gives each block its own run.
void CUartTask::RemoveFrontBlock()
{
    CMutexGuard objGuard(&m_objMutex);
    if (!m_objUartMsgQueue.empty())
        m_objUartMsgQueue.pop_front();
    m_bFrontInUse = FALSE;
    if (!m_objUartMsgQueue.empty())
        PostEvents(TASK_EVENT_UPDATE);
}

void CUartTask::SendUartData()
{
    // When m_bPending is set, the send buffer still holds the unsent rest of the front block and
    // must not be filled again.
    if (!m_bPending) {
        CMutexGuard objGuard(&m_objMutex);
        if (m_objUartMsgQueue.empty()) {
            LOG_WARN("m_objUartMsgQueue is empty, return");
            m_objWriteRetry.SetTimeoutMs(0);
            return;
        }
        const std::string& strFront = m_objUartMsgQueue.front().strData;
        UInt32 u32Len =
            strFront.size() < kBufSize ? static_cast<UInt32>(strFront.size()) : static_cast<UInt32>(kBufSize);
        // With both flags set, "ls" becomes 6C 73 0D 0A and the length 4. CR, LF and the
        // terminator can follow a full block, so the buffer needs kBufSize + 3 bytes.
        std::memcpy(m_au8SendBuf, strFront.data(), u32Len);
        if (m_stCfg.NeedReturn == 1)
            m_au8SendBuf[u32Len++] = kCR;
        if (m_stCfg.NeedEnter == 1)
            m_au8SendBuf[u32Len++] = kLF;
        m_au8SendBuf[u32Len] = 0;
        m_u32SendLen = u32Len;
        m_bFrontInUse = TRUE;
    }

    // An empty block, or one without a UART to take it, is removed so that the queue can move on.
    if (m_pUart == nullptr || m_u32SendLen == 0) {
        LOG_WARN("nothing to send or m_pUart == NULL");
        m_bPending = FALSE;
        m_u32SendLen = 0;
        m_objWriteRetry.SetTimeoutMs(0);
        RemoveFrontBlock();
        return;
    }

    UInt32 u32Sent = 0;
    if (!SendUartMsg(m_au8SendBuf, m_u32SendLen, &u32Sent)) {
        LOG_ERROR("######Uart Send fail");
        // The block stays; the time-out tries again, and a full line also
        // wakes us as soon as it takes bytes again.
        m_objWriteRetry.SetTimeoutMs(kWriteRetryMs);
        m_bPending = TRUE;
        if (m_s32LastWriteErr == EAGAIN)
            m_u32WatchMask |= 2;
        return;
    }
    m_objWriteRetry.SetTimeoutMs(0);
    LOG_INFO("Send uartmsg: <%s>, len: <%d>", reinterpret_cast<const char*>(m_au8SendBuf),
             static_cast<SInt32>(u32Sent));
    // If 4 of 10 bytes were taken, the other 6 move to the front; memmove is needed as the ranges
    // overlap. No timer runs here: the writable line wakes the task with READ, and ReadUart posts
    // the UPDATE that continues.
    if (u32Sent < m_u32SendLen) {
        m_u32SendLen -= u32Sent;
        std::memmove(m_au8SendBuf, m_au8SendBuf + u32Sent, m_u32SendLen);
        m_au8SendBuf[m_u32SendLen] = 0;
        m_bPending = TRUE;
        m_u32WatchMask |= 2;
        return;
    }
    m_bPending = FALSE;
    m_u32SendLen = 0;
    // An idle line is nearly always writable, so a write watch left on would keep waking the task
    // for nothing.
    m_u32WatchMask &= ~2u;
    RemoveFrontBlock();
}

Bool CUartTask::SendUartMsg(const UInt8* i_pData, UInt32 i_u32Len, UInt32* o_pu32Sent)
{
    KIV_ASSERT(nullptr != i_pData);
    OS_Error err = m_pUart->Write(i_pData, i_u32Len, o_pu32Sent);
    // Kept because the caller sees just TRUE or FALSE, but needs to tell a full line (EAGAIN) from
    // other errors.
    m_s32LastWriteErr = err;
    if (err != OS_NoErr) {
        LOG_ERROR("######Fail to Write, errno is [ %d ].", err);
        return FALSE;
    }
    return TRUE;
}
