// The lite encoder's scan constants: a fixed 1000 ms period whatever the
// start-up passes, and 1000 ms added to the time left of a near time-out.
#include <atomic>

#include <gtest/gtest.h>

#include "baselib/idletask.h"
#include "baselib/osclock.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"

#include "timeouttaskthread.h"

namespace {

std::atomic<SInt64> g_s64FirstTimeout{0};

// The time-out is a member armed with 1000 ms during construction, and its expiry reaches Run as
// an event bit.
class COwner : public CTask
{
public:
    COwner() : m_objTimeout(this, 1000, TASK_EVENT_TIMEOUT) {}
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        // Zero means nothing recorded yet, so later expiries do not overwrite the first time.
        if ((u32Events & TASK_EVENT_TIMEOUT) && g_s64FirstTimeout == 0)
            g_s64FirstTimeout = GetMonotonicMs();
        return 0;
    }
    CTimeoutTask m_objTimeout;
};

} // namespace

TEST(TimeoutLite, ProgramScanConstants)
{
    CTaskThreadPool::AddDefaultThreads(1);
    CTimeoutTask::SetScanConstants(1000, 1000);
    CTimeoutTask::StartTimeoutThread(100, 0);
    CTimeoutTask::StartTimeoutThread(5, 0); // second call: no change
    CIdleTask::StartIdleThread();

    // A chosen time 100 seconds ahead, so the result does not hang on when the real scans run.
    SInt64 s64EvalNow = GetMonotonicMs() + 100000;
    EXPECT_EQ(CTimeoutTask::s_pThread->Scan(s64EvalNow), 1000);
    {
        CTimeoutTask objNear(nullptr, 0, 0);
        // SetTimeoutMs counts from the real clock, so that is subtracted to leave 500 ms at the
        // chosen time; 500 + 1000 gives 1500.
        objNear.SetTimeoutMs(s64EvalNow + 500 - GetMonotonicMs());
        EXPECT_NEAR(CTimeoutTask::s_pThread->Scan(s64EvalNow), 1500, 5);
        // 1200 ms lies beyond the 1000 ms period, so the time-out does not count and the plain
        // period comes back.
        objNear.SetTimeoutMs(s64EvalNow + 1200 - GetMonotonicMs());
        EXPECT_EQ(CTimeoutTask::s_pThread->Scan(s64EvalNow), 1000);
    }

    // Taken before the owner is built, so the measured wait cannot come out shorter than the real
    // one.
    SInt64 s64Armed = GetMonotonicMs();
    COwner* pOwner = new COwner;
    pOwner->PostEvents(TASK_EVENT_START);
    // Gives up after 400 rounds of 10 ms, about 4 seconds.
    for (int i = 0; i < 400 && g_s64FirstTimeout == 0; ++i)
        CThread::SleepMs(10);
    ASSERT_NE(g_s64FirstTimeout.load(), 0);
    EXPECT_GE(g_s64FirstTimeout - s64Armed, 1000);
    pOwner->PostEvents(TASK_EVENT_KILL);
}
