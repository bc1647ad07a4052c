// The UART task's wait before each read, on a pty, with one task thread: the
// wait is a timed re-run, so another task posted meanwhile runs before the
// read instead of behind a sleeping thread.
#include <atomic>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/timeouttask.h"

#include "cmdtask.h"
#include "logcapture.h"
#include "uarttask.h"
#include "waitfor.h"

namespace {

// Notes whether the UART task's next read had already happened when it ran.
class CProbeTask : public CTask
{
public:
    CProbeTask(CLogCapture* i_pLog, std::atomic<int>* o_pReadsSeen) : m_pLog(i_pLog), m_pReadsSeen(o_pReadsSeen) {}
    SInt64 Run() override
    {
        (void)TakeEvents();
        m_pReadsSeen->store(static_cast<int>(m_pLog->Count("uart read EAGAIN")));
        return -1;
    }

private:
    CLogCapture* m_pLog;
    std::atomic<int>* m_pReadsSeen;
};

TEST(UartTask, WaitBeforeAReadLeavesTheTaskThreadFree)
{
    CTaskThreadPool::AddDefaultThreads(1);
    CTimeoutTask::StartTimeoutThread(100);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CLogCapture objLog;

    int s32Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(s32Master, 0);
    ASSERT_EQ(grantpt(s32Master), 0);
    ASSERT_EQ(unlockpt(s32Master), 0);
    T_UartCfg stCfg{115200, 8, 1, 0, 0, 0, 0, 0, 1000, 'n', ptsname(s32Master)};
    // The owner only receives what is read; it never starts its socket.
    CCmdTask* pOwner = new CCmdTask;
    CUartTask* pUart = new CUartTask(stCfg, pOwner);
    pUart->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("Uart Initialize Success!"); }));

    ASSERT_EQ(write(s32Master, "a", 1), 1);
    ASSERT_TRUE(WaitFor([&] { return objLog.Contains("@@@@@@Uart recv:<a> Len:<1>"); }));
    // Having read, the task reads again after the wait; a task posted now
    // runs first.
    EXPECT_EQ(objLog.Count("uart read EAGAIN"), 0u);
    std::atomic<int> s32ReadsSeen{-1};
    (new CProbeTask(&objLog, &s32ReadsSeen))->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([&] { return s32ReadsSeen.load() >= 0; }));
    EXPECT_EQ(s32ReadsSeen.load(), 0);
    // And the read does come after the wait.
    EXPECT_TRUE(WaitFor([&] { return objLog.Contains("uart read EAGAIN"); }));

    pUart->PostEvents(TASK_EVENT_KILL);
    EXPECT_TRUE(WaitFor([&] { return objLog.Contains("End uarttask"); }));
    close(s32Master);
}

} // namespace
