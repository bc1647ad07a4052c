#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/idletask.h"
#include "baselib/osclock.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"

#include "timeouttaskthread.h"
#include "waitfor.h"

namespace {

const UInt32 kOrderPool = 1;

// Both timer services need the task threads; they start once per process,
// as a program's start-up does, on first use by a test.
void StartServices()
{
    static std::once_flag s_objOnce;
    std::call_once(s_objOnce, [] {
        CTaskThreadPool::AddThreadPools(2);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        // One thread runs its queue in the order the tasks were posted, so
        // the runs of tasks of this pool show the order of the posts.
        CTaskThreadPool::AddThreads(kOrderPool, 1, 0, 0);
        CTimeoutTask::StartTimeoutThread(100);
        CIdleTask::StartIdleThread();
    });
}

// Records when each event bit arrived; ends itself on the kill event.
class CRecorder
{
public:
    void Add(UInt32 i_u32Events)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecEvents.push_back({GetMonotonicMs(), i_u32Events});
    }
    // Times (ms) of the runs that carried the bit.
    std::vector<SInt64> Times(UInt32 i_u32Bit)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        std::vector<SInt64> vec;
        for (auto& st : m_vecEvents)
            if (st.second & i_u32Bit)
                vec.push_back(st.first);
        return vec;
    }
    // Tags (the bits from TASK_EVENT_USER up) of the runs that carried the
    // bit, in the order of the runs.
    std::vector<UInt32> Tags(UInt32 i_u32Bit)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        std::vector<UInt32> vec;
        for (auto& st : m_vecEvents)
            if (st.second & i_u32Bit)
                vec.push_back(st.second & ~(static_cast<UInt32>(TASK_EVENT_USER) - 1));
        return vec;
    }

private:
    std::mutex m_objMutex;
    std::vector<std::pair<SInt64, UInt32>> m_vecEvents;
};

class CTimerTestTask : public CIdleTask
{
public:
    // i_u32Tag: bits from TASK_EVENT_USER up that mark this task's runs in
    // a recorder that several tasks share.
    explicit CTimerTestTask(CRecorder* i_pRecorder, UInt32 i_u32Tag = 0) : m_pRecorder(i_pRecorder), m_u32Tag(i_u32Tag)
    {
        SetName("timer-test");
    }
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        m_pRecorder->Add(u32Events | m_u32Tag);
        return 0;
    }

private:
    CRecorder* m_pRecorder;
    UInt32 m_u32Tag;
};

// Owns a time-out; re-arms it on every expiry when asked to.
class CTimeoutOwner : public CIdleTask
{
public:
    CTimeoutOwner(CRecorder* i_pRecorder, SInt64 i_s64Ms, bool i_bRefresh)
        : m_objTimeout(this, i_s64Ms, TASK_EVENT_TIMEOUT), m_pRecorder(i_pRecorder), m_bRefresh(i_bRefresh)
    {
        SetName("timeout-test");
    }
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        if (u32Events & TASK_EVENT_UPDATE)
            m_objTimeout.SetTimeoutMs(0);
        m_pRecorder->Add(u32Events);
        if ((u32Events & TASK_EVENT_TIMEOUT) && m_bRefresh)
            m_objTimeout.RefreshTimeout();
        return 0;
    }
    CTimeoutTask m_objTimeout;

private:
    CRecorder* m_pRecorder;
    bool m_bRefresh;
};

} // namespace

TEST(IdleTimer, FiresOnceAndAnEarlierPendingTimerStays)
{
    StartServices();
    CRecorder objRec;
    CTimerTestTask* pTask = new CTimerTestTask(&objRec);
    SInt64 s64Start = GetMonotonicMs();
    CIdleTask::s_pIdleThread->AddTimeout(pTask, 500);
    CIdleTask::s_pIdleThread->AddTimeout(pTask, 100); // ignored: one is pending
    ASSERT_TRUE(WaitFor([&] { return !objRec.Times(TASK_EVENT_TIMER).empty(); }));
    CThread::SleepMs(300); // room for a wrong second firing
    std::vector<SInt64> vec = objRec.Times(TASK_EVENT_TIMER);
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_GE(vec[0] - s64Start, 500) << "the 100 ms call must not replace the 500 ms timer";

    // Fired timers are one-shot; the task can arm again.
    CIdleTask::s_pIdleThread->AddTimeout(pTask, 50);
    EXPECT_TRUE(WaitFor([&] { return objRec.Times(TASK_EVENT_TIMER).size() >= 2; }));
    EXPECT_EQ(objRec.Times(TASK_EVENT_TIMER).size(), 2u);
    pTask->PostEvents(TASK_EVENT_KILL);
}

TEST(IdleTimer, ManyTasksFireInDueOrder)
{
    StartServices();
    // The idle thread posts every due timer in one pass, so a late wake-up
    // posts several within the same millisecond: the order of the posts is
    // what must follow the due times, not the clock. All three run on the
    // one-thread pool, whose runs come in the order of the posts.
    CRecorder objOrder;
    CTimerTestTask* apTask[3];
    const SInt64 as64Delay[3] = {300, 100, 200};
    SInt64 s64Start = GetMonotonicMs();
    for (int i = 0; i < 3; ++i) {
        apTask[i] = new CTimerTestTask(&objOrder, static_cast<UInt32>(TASK_EVENT_USER) << i);
        apTask[i]->SetThreadPoolID(kOrderPool);
    }
    for (int i = 0; i < 3; ++i)
        CIdleTask::s_pIdleThread->AddTimeout(apTask[i], as64Delay[i]);
    ASSERT_TRUE(WaitFor([&] { return objOrder.Times(TASK_EVENT_TIMER).size() >= 3; }));
    CThread::SleepMs(300); // room for a wrong second firing
    const int aDueOrder[3] = {1, 2, 0};
    std::vector<UInt32> vecDue;
    for (int i : aDueOrder)
        vecDue.push_back(static_cast<UInt32>(TASK_EVENT_USER) << i);
    EXPECT_EQ(objOrder.Tags(TASK_EVENT_TIMER), vecDue) << "each timer fires once, in the order of the due times";
    // Late is allowed, early is not.
    std::vector<SInt64> vecTimes = objOrder.Times(TASK_EVENT_TIMER);
    for (size_t i = 0; i < vecTimes.size() && i < 3; ++i)
        EXPECT_GE(vecTimes[i] - s64Start, as64Delay[aDueOrder[i]]) << "run " << i << " came before its due time";
    for (CTimerTestTask* p : apTask)
        p->PostEvents(TASK_EVENT_KILL);
}

namespace {
std::atomic<int> g_s32DeadRuns{0};
class CCountingIdleTask : public CIdleTask
{
public:
    SInt64 Run() override
    {
        ++g_s32DeadRuns;
        TakeEvents();
        return 0;
    }
};
} // namespace

TEST(IdleTimer, DestroyingTheTaskCancelsItsTimer)
{
    StartServices();
    // Never posted, so it may be deleted directly; its timer must go too.
    CCountingIdleTask* pTask = new CCountingIdleTask;
    CIdleTask::s_pIdleThread->AddTimeout(pTask, 100);
    delete pTask;
    // A witness timer armed later than the cancelled one shows the idle
    // thread has passed the cancelled due time.
    CRecorder objRec;
    CTimerTestTask* pWitness = new CTimerTestTask(&objRec);
    CIdleTask::s_pIdleThread->AddTimeout(pWitness, 300);
    EXPECT_TRUE(WaitFor([&] { return !objRec.Times(TASK_EVENT_TIMER).empty(); }));
    EXPECT_EQ(objRec.Times(TASK_EVENT_TIMER).size(), 1u);
    EXPECT_EQ(g_s32DeadRuns.load(), 0);
    pWitness->PostEvents(TASK_EVENT_KILL);
}

// Built and then started, as programs start their tasks.
CTimeoutOwner* StartOwner(CRecorder* i_pRecorder, SInt64 i_s64Ms, bool i_bRefresh)
{
    CTimeoutOwner* pOwner = new CTimeoutOwner(i_pRecorder, i_s64Ms, i_bRefresh);
    pOwner->PostEvents(TASK_EVENT_START);
    return pOwner;
}

TEST(Timeout, ExpiredTimeoutPostsOnEveryScanUntilDisarmed)
{
    StartServices();
    CRecorder objRec;
    SInt64 s64Start = GetMonotonicMs();
    CTimeoutOwner* pOwner = StartOwner(&objRec, 400, false);
    ASSERT_TRUE(WaitFor([&] { return objRec.Times(TASK_EVENT_TIMEOUT).size() >= 2; })) << "posted again on later scans";
    std::vector<SInt64> vec = objRec.Times(TASK_EVENT_TIMEOUT);
    EXPECT_GE(vec[0] - s64Start, 400);
    EXPECT_LT(pOwner->m_objTimeout.GetTimeLeft(), 0);

    // Disarm from the task's own run; posting stops. A scan that had already
    // posted may still deliver one run after it: the count settles.
    pOwner->PostEvents(TASK_EVENT_UPDATE);
    ASSERT_TRUE(WaitFor([&] { return !objRec.Times(TASK_EVENT_UPDATE).empty(); }));
    SInt64 s64Disarmed = objRec.Times(TASK_EVENT_UPDATE)[0];
    CThread::SleepMs(600); // several scans that must not post
    size_t szLate = 0;
    for (SInt64 s64When : objRec.Times(TASK_EVENT_TIMEOUT))
        szLate += s64When > s64Disarmed ? 1 : 0;
    EXPECT_LE(szLate, 1u) << "at most the post of a scan that read the due time before the disarm";
    EXPECT_LT(pOwner->m_objTimeout.GetTimeLeft(), 0);
    pOwner->PostEvents(TASK_EVENT_KILL);
}

TEST(Timeout, RefreshedTimeoutPostsAtItsInterval)
{
    StartServices();
    CRecorder objRec;
    CTimeoutOwner* pOwner = StartOwner(&objRec, 300, true);
    ASSERT_TRUE(WaitFor([&] { return objRec.Times(TASK_EVENT_TIMEOUT).size() >= 3; }));
    std::vector<SInt64> vec = objRec.Times(TASK_EVENT_TIMEOUT);
    // Each refresh pushes the next expiry one full interval away.
    for (size_t i = 1; i < vec.size(); ++i)
        EXPECT_GE(vec[i] - vec[i - 1], 300);
    pOwner->PostEvents(TASK_EVENT_KILL);
}

TEST(Timeout, ExpiryWaitsUntilTheOwnerHasStarted)
{
    StartServices();
    // The time-out is a member of its task: until the task has run once, its
    // construction may not have finished, so no expiry is posted to it.
    CRecorder objRec;
    CTimeoutOwner* pOwner = new CTimeoutOwner(&objRec, 50, false);
    CRecorder objWitnessRec;
    CTimeoutOwner* pWitness = StartOwner(&objWitnessRec, 50, false);
    // Expiries of the started witness show that scans ran past the due time.
    ASSERT_TRUE(WaitFor([&] { return objWitnessRec.Times(TASK_EVENT_TIMEOUT).size() >= 2; }));
    EXPECT_TRUE(objRec.Times(TASK_EVENT_TIMEOUT).empty());
    // Started: the overdue time-out arrives at the next scans.
    pOwner->PostEvents(TASK_EVENT_START);
    EXPECT_TRUE(WaitFor([&] { return !objRec.Times(TASK_EVENT_TIMEOUT).empty(); }));
    pOwner->PostEvents(TASK_EVENT_KILL);
    pWitness->PostEvents(TASK_EVENT_KILL);
}

TEST(Timeout, DisarmedTimeoutNeverPostsAndNullTaskIsHarmless)
{
    StartServices();
    CRecorder objRec;
    CTimeoutOwner* pOwner = StartOwner(&objRec, 0, false);
    {
        CTimeoutTask objOrphan(nullptr, 50, TASK_EVENT_TIMEOUT);
        CThread::SleepMs(400);
    }
    EXPECT_TRUE(objRec.Times(TASK_EVENT_TIMEOUT).empty());
    EXPECT_LT(pOwner->m_objTimeout.GetTimeLeft(), 0);
    pOwner->PostEvents(TASK_EVENT_KILL);
}

TEST(Timeout, NextScanComesBeforeTheNearestTimeoutDueWithinOnePeriod)
{
    StartServices();
    // Fixed clock: the scan is computed for a chosen "now" far from the
    // real one, so the service's own periodic scans cannot disturb it.
    CTimeoutTaskThread* pScanner = CTimeoutTask::s_pThread;
    struct Case {
        std::vector<SInt64> vecRemaining; // 0 = disarmed
        SInt64 s64Expected;
    } aCases[] = {
        {{}, 100},      {{80}, 130},      {{30}, 80},
        {{500}, 100},   {{90, 120}, 140}, // only the one within the period counts
        {{80, 30}, 80}, {{0, 0}, 100},
    };
    for (const Case& c : aCases) {
        std::vector<CTimeoutTask*> vecTimeouts;
        SInt64 s64EvalNow = GetMonotonicMs() + 200000;
        for (SInt64 s64Rem : c.vecRemaining) {
            CTimeoutTask* p = new CTimeoutTask(nullptr, 0, 0);
            if (s64Rem != 0)
                p->SetTimeoutMs(s64EvalNow + s64Rem - GetMonotonicMs());
            vecTimeouts.push_back(p);
        }
        // The clock may move between arming and reading; allow 5 ms.
        EXPECT_NEAR(pScanner->Scan(s64EvalNow), c.s64Expected, 5);
        for (CTimeoutTask* p : vecTimeouts)
            delete p;
    }
}

TEST(TimeoutDeathTest, TimeoutBeforeTheServiceStartsIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the re-executed child only this test runs, so nothing started the
    // service.
    EXPECT_DEATH({ CTimeoutTask objTimeout(nullptr, 100, TASK_EVENT_TIMEOUT); }, "s_pThread");
}
