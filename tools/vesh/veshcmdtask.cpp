/*
 * Sends one encoded message from a task and reports the outcome to the waiting main thread. The
 * events form a chain: start opens the socket and posts update, update sends and posts kill, kill
 * deletes the socket and raises g_bEnd. The send result is stored before kill is posted, so it is
 * in place once g_bEnd is seen.
 */
#include "veshcmdtask.h"

#include <cstdio>
#include <cstring>

#include <netinet/in.h>
#include <unistd.h>

#include "baselib/thread.h"
#include "baselib/udpsocket.h"

std::atomic<Bool> g_bEnd(FALSE);
std::atomic<SInt32> g_s32SendError(0);

CVeshCmdTask::CVeshCmdTask(const CVeshMsg& i_objMsg) : m_objMsg(i_objMsg), m_pSocket(nullptr)
{
    SetName("CVeshCmdTask");
}

CVeshCmdTask::~CVeshCmdTask()
{
    delete m_pSocket;
}

SInt64 CVeshCmdTask::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL) {
        delete m_pSocket;
        // The destructor deletes this pointer too, so it must be null from here on.
        m_pSocket = nullptr;
        g_bEnd = TRUE;
        return -1;
    }
    if (u32Events & TASK_EVENT_START)
        OpenSocket();
    if (u32Events & TASK_EVENT_UPDATE)
        SendMsg();
    return 0;
}

void CVeshCmdTask::OpenSocket()
{
    m_pSocket = new CUDPSocket(this, CSocket::kNonBlocking);
    OS_Error err = m_pSocket->Open();
    if (err == OS_NoErr) {
        m_pSocket->ReuseAddr();
        err = m_pSocket->Bind(INADDR_LOOPBACK, kLocalPort);
    }
    if (err != OS_NoErr) {
        // Nothing can be sent: say so rather than end as if it had gone out.
        std::fprintf(stderr, "ERROR: cannot bind 127.0.0.1:%u: %s\n", static_cast<unsigned>(kLocalPort),
                     std::strerror(err));
        // _exit does not flush the stdio buffers, so the message is flushed first.
        std::fflush(stderr);
        _exit(1);
    }
    PostEvents(TASK_EVENT_UPDATE);
}

void CVeshCmdTask::SendMsg()
{
    UInt8 au8Buffer[kBufferSize];
    std::memset(au8Buffer, 0, sizeof(au8Buffer));
    // The caller refused anything longer.
    UInt32 u32Len = m_objMsg.GetEncodedLength() <= kBufferSize ? m_objMsg.Encode(au8Buffer) : 0;
    OS_Error err = u32Len == 0 ? EMSGSIZE : m_pSocket->SendTo(INADDR_LOOPBACK, VESH_SERVER_PORT, au8Buffer, u32Len);
    g_s32SendError = err;
    CThread::SleepMs(kSendPauseMs);
    PostEvents(TASK_EVENT_KILL);
}
