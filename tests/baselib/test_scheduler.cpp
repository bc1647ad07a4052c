// Tasks on task-thread pools: event merging, the meaning of Run's result,
// thread choice, the writer run, missing pools and shutdown.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/osclock.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

#include "logcapture.h"
#include "taskthread.h"
#include "waitfor.h"

namespace {

// One entry per run: the event bits it took, the thread it ran on, compared by pointer only, and
// its start time on the monotonic clock.
struct RunRecord {
    UInt32 u32Events;
    CThread* pThread;
    SInt64 s64AtMs;
};

// Records every run; the body decides Run's result.
class CProbeTask : public CTask
{
public:
    using Body = std::function<SInt64(CProbeTask&, UInt32)>;
    explicit CProbeTask(Body i_body, std::function<void(CProbeTask&)> i_onDelete = nullptr)
        : m_body(std::move(i_body)), m_onDelete(std::move(i_onDelete))
    {
    }
    // The hook runs in the destructor's body, while the members are still alive, so it may still
    // call RunCount and GetName on the task.
    ~CProbeTask() override
    {
        if (m_onDelete)
            m_onDelete(*this);
    }
    SInt64 Run() override
    {
        // Taking the events also clears them, so bits posted from here on belong to a later run.
        UInt32 u32Events = TakeEvents();
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_vecRuns.push_back({u32Events, CThread::GetCurrent(), GetMonotonicMs()});
        }
        // The run is recorded and announced before the body is called, so a waiter can return
        // while the body is still busy. The mutex is free by then, which keeps a slow body from
        // blocking WaitRuns or RunCount.
        m_cv.notify_all();
        return m_body(*this, u32Events);
    }
    // Waits (up to 5 s) for at least n runs and returns a copy of them.
    std::vector<RunRecord> WaitRuns(size_t n)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        // On a time-out the shorter list is returned without an error, so callers check its size
        // before they index it.
        m_cv.wait_for(l, std::chrono::seconds(5), [&] { return m_vecRuns.size() >= n; });
        return m_vecRuns;
    }
    size_t RunCount()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_vecRuns.size();
    }

private:
    Body m_body;
    std::function<void(CProbeTask&)> m_onDelete;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<RunRecord> m_vecRuns;
};

// Run's result steers the pool: -1 has the task deleted, 0 leaves it idle until the next post, and
// a positive value asks for another run after that many milliseconds.
SInt64 WaitForEvents(CProbeTask&, UInt32 i_u32Events)
{
    return (i_u32Events & TASK_EVENT_KILL) ? -1 : 0;
}

// Signals when a task's destructor has run.
struct Deleted {
    // Lives on the test's stack and must outlast the task, whose destructor hook writes to it from
    // a task thread.
    std::mutex m;
    std::condition_variable cv;
    bool bDone = false;
    CThread* pThread = nullptr;
    std::string strName;
    void Note(CProbeTask& i_task)
    {
        std::lock_guard<std::mutex> l(m);
        bDone = true;
        pThread = CThread::GetCurrent();
        // Copied because the task is gone once the destructor ends. By now the first character is
        // D instead of the l of "live_".
        strName = i_task.GetName();
        // Notified with the mutex still held: the waiter cannot leave Wait and destroy this object
        // before notify_all has finished.
        cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(5), [&] { return bDone; });
    }
};

class Scheduler : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test gets fresh pools: pool 0 with two threads, pool 1 with one. The thread-choice
        // test depends on this, as the first thread picked is that of an unused pool.
        CTaskThreadPool::AddThreadPools(2);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        CTaskThreadPool::AddThreads(1, 1, 0, 0);
    }
    // Needed before the next SetUp, because AddThreadPools is fatal while pools are still set up.
    void TearDown() override { CTaskThreadPool::RemoveThreads(); }

    // Kills the task and waits until its task thread has deleted it.
    static void Kill(CProbeTask* i_pTask, Deleted& io_deleted)
    {
        // Works only for bodies that answer TASK_EVENT_KILL with -1. The task pointer is dead
        // after this call, and a failed assertion here ends only Kill, not the calling test.
        i_pTask->PostEvents(TASK_EVENT_KILL);
        ASSERT_TRUE(io_deleted.Wait());
    }
};

} // namespace

TEST_F(Scheduler, EventsPostedBeforeARunArriveTogether)
{
    Deleted del;
    auto* pTask = new CProbeTask(WaitForEvents, [&](CProbeTask& t) { del.Note(t); });
    // Holding the scheduler lock as writer keeps the task from running.
    CTaskThreadPool::s_objMutexRW.WriteLock();
    pTask->PostEvents(TASK_EVENT_START);
    pTask->PostEvents(TASK_EVENT_UPDATE);
    CTaskThreadPool::s_objMutexRW.Unlock();
    auto runs = pTask->WaitRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    // 0x24 is TASK_EVENT_START (0x04) together with TASK_EVENT_UPDATE (0x20): two posts, one run.
    EXPECT_EQ(runs[0].u32Events, 0x24u);

    // Result 0 left it idle: the next post runs it again.
    pTask->PostEvents(TASK_EVENT_UPDATE);
    runs = pTask->WaitRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].u32Events, 0x20u);
    Kill(pTask, del);
    // Deleted on a task thread of its pool, after a run that saw the kill.
    EXPECT_EQ(del.strName[0], 'D');
    EXPECT_TRUE(del.pThread == CTaskThreadPool::GetThread(0, 0) || del.pThread == CTaskThreadPool::GetThread(0, 1));
}

TEST_F(Scheduler, SelfPostRunsAgainAtOnceOnTheSameThread)
{
    Deleted del;
    auto* pTask = new CProbeTask(
        [](CProbeTask& t, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            // The post comes while the task is running. The run still returns 0, yet the pending
            // bit brings a second run, so the words are 0x04 and then 0x20.
            if (e & TASK_EVENT_START)
                t.PostEvents(TASK_EVENT_UPDATE);
            return 0;
        },
        [&](CProbeTask& t) { del.Note(t); });
    pTask->PostEvents(TASK_EVENT_START);
    auto runs = pTask->WaitRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].u32Events, 0x4u);
    EXPECT_EQ(runs[1].u32Events, 0x20u);
    EXPECT_EQ(runs[0].pThread, runs[1].pThread);
    EXPECT_GE(runs[1].s64AtMs, runs[0].s64AtMs);
    Kill(pTask, del);
}

// A task that posts to itself to work through a backlog does not hold its
// thread: a task queued on the same thread meanwhile runs before the next
// run of the busy one (pool 1 has one thread).
TEST_F(Scheduler, SelfPostingTaskLetsTheThreadsOtherTasksRunBetweenItsRuns)
{
    Deleted delBusy, delOther;
    std::atomic<int> s32BusyRuns{0};
    // -1 marks that the other task has not run, which keeps that case apart from any real count.
    std::atomic<int> s32BusyRunsSeenByOther{-1};
    auto* pOther = new CProbeTask(
        [&](CProbeTask&, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            s32BusyRunsSeenByOther = s32BusyRuns.load();
            return 0;
        },
        [&](CProbeTask& t) { delOther.Note(t); });
    pOther->SetThreadPoolID(1);
    auto* pBusy = new CProbeTask(
        [&](CProbeTask& t, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            // The other task is posted before the busy one posts to itself, so it is ahead in the
            // single thread's queue and must read a count of 1. If the busy task kept its thread,
            // the value read would be 300.
            if (++s32BusyRuns == 1)
                pOther->PostEvents(TASK_EVENT_UPDATE);
            // Runs 1 to 299 post again and run 300 does not, so the backlog ends at exactly 300
            // runs.
            if (s32BusyRuns < 300)
                t.PostEvents(TASK_EVENT_UPDATE);
            return 0;
        },
        [&](CProbeTask& t) { delBusy.Note(t); });
    pBusy->SetThreadPoolID(1);
    pBusy->PostEvents(TASK_EVENT_START);
    // Both conditions are polled, since either task could be the last to finish if the order were
    // wrong.
    ASSERT_TRUE(WaitFor([&] { return s32BusyRuns.load() >= 300 && pOther->RunCount() >= 1; }));
    EXPECT_EQ(s32BusyRunsSeenByOther.load(), 1);
    auto runs = pBusy->WaitRuns(300);
    EXPECT_EQ(runs.front().pThread, runs.back().pThread);
    Kill(pBusy, delBusy);
    Kill(pOther, delOther);
}

TEST_F(Scheduler, DelayedRunGetsTheTimerBitAndTheBitsPostedMeanwhile)
{
    Deleted del;
    auto* pTask = new CProbeTask(
        [](CProbeTask&, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            // The first run asks for another in 100 ms; the delayed run carries no START bit and
            // so returns 0 and goes idle.
            return (e & TASK_EVENT_START) ? 100 : 0;
        },
        [&](CProbeTask& t) { del.Note(t); });
    pTask->PostEvents(TASK_EVENT_START);
    auto runs = pTask->WaitRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    pTask->PostEvents(TASK_EVENT_UPDATE); // must wait for the due time
    runs = pTask->WaitRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    // 0x22 is the timer bit 0x02 plus the UPDATE bit 0x20 that was posted during the delay. The
    // post is merged into the due run and does not start one early.
    EXPECT_EQ(runs[1].u32Events, 0x22u);
    // Both times are taken at the start of a run; 95 leaves 5 ms of slack below the 100 asked for.
    EXPECT_GE(runs[1].s64AtMs - runs[0].s64AtMs, 95);
    EXPECT_EQ(runs[1].pThread, runs[0].pThread);
    Kill(pTask, del);
}

TEST_F(Scheduler, DeletedTaskIgnoresPosts)
{
    // Starts at 1 so that the expected 0 can only come from the hook.
    UInt32 u32AfterPost = 1;
    size_t u32Runs = 0;
    Deleted del;
    auto* pTask = new CProbeTask(WaitForEvents, [&](CProbeTask& t) {
        // The task thread is deleting it: a post from another thread now
        // must neither queue it nor change its word.
        std::thread poster([&] { t.PostEvents(TASK_EVENT_UPDATE); });
        // Joined inside the hook, so the post is over while the task object still exists and its
        // effect can be read on the next lines.
        poster.join();
        u32AfterPost = t.IsLive();
        u32Runs = t.RunCount();
        // Comes last because it wakes the test thread, which then reads the two values set above.
        del.Note(t);
    });
    pTask->PostEvents(TASK_EVENT_KILL);
    ASSERT_TRUE(del.Wait());
    EXPECT_EQ(u32AfterPost, 0u);
    EXPECT_EQ(u32Runs, 1u) << "only the killing run";
}

TEST_F(Scheduler, RoundRobinStartsAtIndexOneInAFreshPool)
{
    Deleted delA, delB;
    auto* pA = new CProbeTask(WaitForEvents, [&](CProbeTask& t) { delA.Note(t); });
    auto* pB = new CProbeTask(WaitForEvents, [&](CProbeTask& t) { delB.Note(t); });
    pA->PostEvents(TASK_EVENT_START);
    // Waiting for the first task's run before posting the second fixes the order in which the pool
    // hands out its threads.
    auto runsA = pA->WaitRuns(1);
    pB->PostEvents(TASK_EVENT_START);
    auto runsB = pB->WaitRuns(1);
    ASSERT_EQ(runsA.size(), 1u);
    ASSERT_EQ(runsB.size(), 1u);
    // The first task lands on index 1, and with only two threads the next choice wraps round to
    // index 0.
    EXPECT_EQ(runsA[0].pThread, CTaskThreadPool::GetThread(0, 1));
    EXPECT_EQ(runsB[0].pThread, CTaskThreadPool::GetThread(0, 0));
    Kill(pA, delA);
    Kill(pB, delB);
}

TEST_F(Scheduler, TaskOfAMissingPoolRunsOnPoolZeroWithOneError)
{
    CLogCapture cap;
    Deleted del;
    auto* pTask = new CProbeTask(WaitForEvents, [&](CProbeTask& t) { del.Note(t); });
    pTask->SetName("lost");
    // Only pools 0 and 1 exist, so the task falls back to pool 0, where either thread may take it.
    pTask->SetThreadPoolID(7);
    pTask->PostEvents(TASK_EVENT_START);
    ASSERT_EQ(pTask->WaitRuns(1).size(), 1u);
    pTask->PostEvents(TASK_EVENT_UPDATE);
    auto runs = pTask->WaitRuns(2);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& r : runs)
        EXPECT_TRUE(r.pThread == CTaskThreadPool::GetThread(0, 0) || r.pThread == CTaskThreadPool::GetThread(0, 1));
    // Two posts and two runs have gone by, but the error naming the task is logged only once.
    EXPECT_EQ(cap.Count(300, "live_lost"), 1u);
    Kill(pTask, del);

    // Pool 1 exists: its one thread runs the task, no error.
    Deleted del1;
    auto* pOne = new CProbeTask(WaitForEvents, [&](CProbeTask& t) { del1.Note(t); });
    pOne->SetThreadPoolID(1);
    pOne->PostEvents(TASK_EVENT_START);
    runs = pOne->WaitRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pThread, CTaskThreadPool::GetThread(1, 0));
    Kill(pOne, del1);
    // Still the one entry from the lost task, so the task on pool 1 logged nothing about its pool.
    EXPECT_EQ(cap.Count(300, "pool"), 1u);
}

TEST_F(Scheduler, WriterRunExcludesOtherRuns)
{
    std::atomic<bool> bReaderInside{false};
    std::atomic<bool> bOverlap{false};
    Deleted delR, delW;
    auto* pReader = new CProbeTask(
        [&](CProbeTask&, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            bReaderInside = true;
            // Keeps the reader's run open long enough for the writer to be posted to the pool's
            // other, idle thread. Only the writer's exclusive run then keeps the two bodies apart.
            CThread::SleepMs(150);
            bReaderInside = false;
            return 0;
        },
        [&](CProbeTask& t) { delR.Note(t); });
    auto* pWriter = new CProbeTask(
        [&](CProbeTask&, UInt32 e) -> SInt64 {
            if (e & TASK_EVENT_KILL)
                return -1;
            if (bReaderInside)
                bOverlap = true;
            return 0;
        },
        [&](CProbeTask& t) { delW.Note(t); });
    pReader->PostEvents(TASK_EVENT_START); // thread 1
    // Returns when the reader's run has been recorded, not when it has ended.
    pReader->WaitRuns(1);
    // Set before the first post, so that the task's first run is already exclusive.
    pWriter->SetRunAsWriter();
    pWriter->PostEvents(TASK_EVENT_START); // thread 0, while the reader sleeps
    ASSERT_EQ(pWriter->WaitRuns(1).size(), 1u);
    EXPECT_FALSE(bOverlap.load());
    Kill(pReader, delR);
    Kill(pWriter, delW);
}

TEST(TaskName, PrefixAndTruncation)
{
    // The task lives on the stack and is never posted, so no pool gets to delete it.
    struct CNop : CTask {
        SInt64 Run() override { return 0; }
    } task;
    struct Case {
        const char* in;
        std::string want;
    };
    // Longer than a name can hold: the 5 characters of "live_" plus 42 of the 60 are kept, 47 in
    // all.
    const std::string str60(60, 'x');
    const Case cases[] = {
        {nullptr, "live_unknown"},
        {"enc", "live_enc"},
        {str60.c_str(), "live_" + std::string(42, 'x')},
        {"", "live_"},
    };
    for (const Case& c : cases) {
        // One task takes all the names in turn, so the empty name right after the longest also
        // shows that nothing of the old text is left behind.
        task.SetName(c.in);
        EXPECT_EQ(task.GetName(), c.want);
        EXPECT_TRUE(task.IsLive());
    }
}

TEST(TaskThreadPool, RemoveThreadsEndsEveryThread)
{
    // Sets up pool 0 with three threads, at indexes 0 to 2; index 3 is past the end and gives
    // null.
    CTaskThreadPool::AddDefaultThreads(3);
    std::vector<CTaskThread*> threads;
    for (UInt32 i = 0; i < 3; ++i)
        threads.push_back(CTaskThreadPool::GetThread(0, i));
    EXPECT_EQ(CTaskThreadPool::GetThread(0, 3), nullptr);
    for (CTaskThread* p : threads)
        ASSERT_NE(p, nullptr);
    CTaskThreadPool::RemoveThreads(); // joins them all
    EXPECT_EQ(CTaskThreadPool::GetThread(0, 0), nullptr);
    // Pools can be set up again afterwards.
    EXPECT_TRUE(CTaskThreadPool::AddThreadPools(1));
    CTaskThreadPool::RemoveThreads();
}

TEST(TaskThreadPool, PostsWhileAndAfterThePoolsStopAreDroppedWithOneError)
{
    CLogCapture objLog;
    CTaskThreadPool::AddDefaultThreads(2);
    // The tasks outlive the test, as a program's tasks outlive its pools:
    // kept reachable for good (queued on stopped threads, they cannot go).
    static std::vector<CProbeTask*>& vecTasks = *new std::vector<CProbeTask*>;
    for (int i = 0; i < 8; ++i)
        vecTasks.push_back(new CProbeTask(WaitForEvents));
    // Other threads keep posting (as the event, idle and time-out threads
    // do) while the pools stop: nothing they touch may be freed under them.
    std::atomic<bool> bStop{false};
    std::vector<std::thread> vecPosters;
    for (int t = 0; t < 3; ++t)
        vecPosters.emplace_back([&] {
            // The flag is looked at only between rounds over all eight tasks, so a poster may make
            // a few more posts after it is set.
            while (!bStop)
                for (CProbeTask* p : vecTasks)
                    p->PostEvents(TASK_EVENT_UPDATE);
        });
    // Makes sure the pools are really running tasks before they are stopped; otherwise the stop
    // would not meet live traffic.
    EXPECT_TRUE(WaitFor([&] { return vecTasks[7]->RunCount() > 0; }));
    CTaskThreadPool::RemoveThreads();
    EXPECT_TRUE(CTaskThreadPool::IsStopped());
    // Read after RemoveThreads has joined the task threads, so the count is final and can be
    // compared below.
    size_t szRuns = vecTasks[0]->RunCount();
    // The posters must still be running here, since it is one of their dropped posts that logs the
    // error. That is why bStop is set only afterwards.
    EXPECT_TRUE(WaitFor([&] { return objLog.Count(300, "after the task pools stopped") > 0; }));
    bStop = true;
    for (std::thread& t : vecPosters)
        t.join();
    // With the posters joined, this is one more dropped post, made by the test thread itself. It
    // must neither run the task nor add a second error.
    vecTasks[0]->PostEvents(TASK_EVENT_UPDATE);
    EXPECT_EQ(vecTasks[0]->RunCount(), szRuns) << "nothing runs after the stop";
    EXPECT_EQ(objLog.Count("after the task pools stopped"), 1u) << "one ERROR for all dropped posts";
}

TEST(TaskThreadPoolDeathTest, SecondPoolSetUpIsFatal)
{
    // Both calls run in the child process, so the test program itself is left without pools. The
    // first call succeeds and the second, with no RemoveThreads between them, ends the child.
    EXPECT_DEATH(
        {
            CTaskThreadPool::AddThreadPools(1);
            CTaskThreadPool::AddThreadPools(1);
        },
        "fatal check failed");
}
