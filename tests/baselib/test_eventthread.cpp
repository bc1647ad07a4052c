// Event contexts on the event thread: descriptors wake their tasks with
// event 0x10, one-shot until RequestEvent; Cleanup, reuse, hand-over and
// id wrap.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/eventcontext.h"
#include "baselib/eventthread.h"
#include "baselib/osclock.h"
#include "baselib/selectevent.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

namespace {

// Counts its read events; re-arms its context when asked to.
class CReaderTask : public CTask
{
public:
    // Kill is tested first, so a read that arrives together with it is not counted. Returning -1
    // ends the task, 0 keeps it for further events.
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        if (u32Events & TASK_EVENT_READ) {
            // The count is written on a task thread and read by the test's thread in WaitReads.
            std::lock_guard<std::mutex> l(m_mutex);
            m_u32Reads++;
            m_cv.notify_all();
        }
        return 0;
    }
    // Waits up to i_s32Ms for the count to reach n; returns the count.
    UInt32 WaitReads(UInt32 n, SInt32 i_s32Ms = 5000)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        // The predicate also covers a count reached before the wait began. On a timeout the
        // current count is returned, so asking for one more than expected with a short limit shows
        // that no further event came.
        m_cv.wait_for(l, std::chrono::milliseconds(i_s32Ms), [&] { return m_u32Reads >= n; });
        return m_u32Reads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    UInt32 m_u32Reads = 0;
};

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    // Closes the write end only. The read end belongs to the context it is given to, and a second
    // close here could hit a reused descriptor number.
    ~Pipe()
    {
        if (fds[1] >= 0)
            close(fds[1]);
    }
    void Put() { ASSERT_EQ(write(fds[1], "d", 1), 1); }
    int fds[2] = {-1, -1};
};

bool IsOpen(int i_s32FD)
{
    // F_GETFD fails on a closed descriptor. A number that has been reused would count as open, so
    // nothing new may be opened between the close and this check.
    return fcntl(i_s32FD, F_GETFD) != -1;
}

// Polls for up to about 5 seconds, because an armed descriptor is closed by the event thread some
// time after Cleanup returns.
bool WaitClosed(int i_s32FD)
{
    for (int i = 0; i < 1000 && IsOpen(i_s32FD); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !IsOpen(i_s32FD);
}

// Shared by the whole suite and valid only between SetUpTestSuite and TearDownTestSuite.
CEventThread* g_pEventThread = nullptr;

class EventThread : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CTaskThreadPool::AddThreadPools(1);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        select_startevents();
        g_pEventThread = new CEventThread;
        g_pEventThread->Start();
    }
    static void TearDownTestSuite()
    {
        // The event thread goes first, while the task threads that its events wake are still
        // running.
        delete g_pEventThread;
        g_pEventThread = nullptr;
        CTaskThreadPool::RemoveThreads();
    }
    // A new task for each test, so the read count starts at zero.
    void SetUp() override { m_pTask = new CReaderTask; }
    void TearDown() override
    {
        // Deleted by its task thread.
        m_pTask->PostEvents(TASK_EVENT_KILL);
        // Gives the task thread time to handle the kill before the next test starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CReaderTask* m_pTask = nullptr;
};

} // namespace

TEST_F(EventThread, ReadableDescriptorWakesItsTaskOnceUntilReArmed)
{
    Pipe p;
    CEventContext ctx(CEventContext::kInvalidFileDesc, g_pEventThread);
    ctx.SetTask(m_pTask);
    ctx.InitNonBlocking(p.fds[0]);
    EXPECT_NE(fcntl(p.fds[0], F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(ctx.RequestEvent(EV_RE), 0);
    EXPECT_NE(ctx.GetUniqueID(), 0u);
    p.Put();
    EXPECT_EQ(m_pTask->WaitReads(1), 1u);
    p.Put(); // more data, not re-armed: no report
    // Waits for a second read that must not come: after 200 ms the count is still 1. The test
    // never reads the pipe, so it stays readable throughout.
    EXPECT_EQ(m_pTask->WaitReads(2, 200), 1u);
    ASSERT_EQ(ctx.RequestEvent(EV_RE), 0); // still readable: reported again
    EXPECT_EQ(m_pTask->WaitReads(2), 2u);
    ctx.Cleanup();
    EXPECT_TRUE(WaitClosed(p.fds[0]));
}

TEST_F(EventThread, CleanupWaitsForTheDispatchAndTheEventThreadCloses)
{
    // HandleEvent that takes its time.
    struct CSlowContext : CEventContext {
        using CEventContext::CEventContext;
        // Runs on the event thread. The two flags mark entry and end of the slow part, and the
        // base call comes last, so the task is woken only after it.
        void HandleEvent(UInt32 i_u32Bits) override
        {
            bInside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            bDone = true;
            CEventContext::HandleEvent(i_u32Bits);
        }
        // Atomic, since the event thread sets the flags while the test's thread reads them.
        std::atomic<bool> bInside{false};
        std::atomic<bool> bDone{false};
    };
    Pipe p;
    CSlowContext ctx(CEventContext::kInvalidFileDesc, g_pEventThread);
    ctx.SetTask(m_pTask);
    ctx.InitNonBlocking(p.fds[0]);
    ASSERT_EQ(ctx.RequestEvent(EV_RE), 0);
    p.Put();
    // Waits up to about 2 seconds for the dispatch to begin. A Cleanup called before that would
    // not show whether it waits for a running HandleEvent.
    for (int i = 0; i < 1000 && !ctx.bInside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(ctx.bInside.load());
    ctx.Cleanup();
    EXPECT_TRUE(ctx.bDone.load()) << "Cleanup returned during HandleEvent";
    EXPECT_EQ(ctx.GetFileDesc(), CEventContext::kInvalidFileDesc);
    EXPECT_TRUE(WaitClosed(p.fds[0]));
}

TEST_F(EventThread, NeverArmedContextClosesAtOnce)
{
    Pipe p;
    {
        CEventContext ctx(p.fds[0], g_pEventThread);
        ctx.Cleanup();
        // Checked without polling: the context was never registered, so Cleanup closes the
        // descriptor itself. The check also has to precede the next pipe, which may get the same
        // number.
        EXPECT_FALSE(IsOpen(p.fds[0]));
    }
    Pipe q;
    {
        CEventContext ctx(q.fds[0], g_pEventThread); // destructor cleans up
    }
    EXPECT_FALSE(IsOpen(q.fds[0]));
}

TEST_F(EventThread, ContextReusedAfterCleanupRegistersAfresh)
{
    // Both pipes are opened up front, so the second cannot take over the first one's descriptor
    // number and spoil the WaitClosed check at the end.
    Pipe p1, p2;
    CEventContext ctx(CEventContext::kInvalidFileDesc, g_pEventThread);
    ctx.SetTask(m_pTask);
    ctx.InitNonBlocking(p1.fds[0]);
    ASSERT_EQ(ctx.RequestEvent(EV_RE), 0);
    ctx.Cleanup();
    EXPECT_EQ(ctx.RequestEvent(EV_RE), EBADF); // no descriptor: refused
    ctx.InitNonBlocking(p2.fds[0]);
    ASSERT_EQ(ctx.RequestEvent(EV_RE), 0);
    EXPECT_NE(ctx.GetUniqueID(), 0u);
    // Only the second pipe gets data, so the one read counted must come from the new registration.
    p2.Put();
    EXPECT_EQ(m_pTask->WaitReads(1), 1u);
    EXPECT_TRUE(WaitClosed(p1.fds[0]));
}

TEST_F(EventThread, MoveFromHandsTheRegistrationOver)
{
    CReaderTask* pOther = new CReaderTask;
    Pipe p;
    CEventContext from(CEventContext::kInvalidFileDesc, g_pEventThread);
    from.SetTask(pOther);
    from.InitNonBlocking(p.fds[0]);
    ASSERT_EQ(from.RequestEvent(EV_RE), 0);
    UInt32 u32ID = from.GetUniqueID();
    CEventContext to(CEventContext::kInvalidFileDesc, g_pEventThread);
    to.SetTask(m_pTask);
    to.MoveFrom(from);
    to.InitNonBlocking(p.fds[0]); // the caller stores the descriptor
    // The registration moves as it is: same id, no new RequestEvent, but its events now go to the
    // task of the receiving context.
    EXPECT_EQ(to.GetUniqueID(), u32ID);
    EXPECT_EQ(from.GetFileDesc(), CEventContext::kInvalidFileDesc);
    p.Put();
    EXPECT_EQ(m_pTask->WaitReads(1), 1u);
    // Allows 100 ms for a stray event to reach the former task.
    EXPECT_EQ(pOther->WaitReads(1, 100), 0u);
    // The fixture ends only m_pTask, so this second task needs its own kill.
    pOther->PostEvents(TASK_EVENT_KILL);
}

TEST_F(EventThread, UniqueIDsWrapToOne)
{
    Pipe p1, p2;
    CEventContext a(p1.fds[0], g_pEventThread);
    CEventContext b(p2.fds[0], g_pEventThread);
    // Ids are handed out by RequestEvent, not by the constructor, so setting the counter here
    // still affects both contexts. From 10000000 the next ids are 1 and 2, skipping 0.
    CEventContext::s_u32UniqueID = 10000000;
    ASSERT_EQ(a.RequestEvent(EV_RE), 0);
    ASSERT_EQ(b.RequestEvent(EV_RE), 0);
    EXPECT_EQ(a.GetUniqueID(), 1u);
    EXPECT_EQ(b.GetUniqueID(), 2u);
    // One step below the limit: 10000000 itself is still given out, and the wrap comes after it.
    CEventContext::s_u32UniqueID = 9999999;
    Pipe p3;
    CEventContext c(p3.fds[0], g_pEventThread);
    ASSERT_EQ(c.RequestEvent(EV_RE), 0);
    EXPECT_EQ(c.GetUniqueID(), 10000000u);
}
