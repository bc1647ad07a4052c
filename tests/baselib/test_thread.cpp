// Threads: start, cooperative stop, current-thread lookup, user switch and
// processor affinity.
#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/osclock.h"
#include "baselib/thread.h"

namespace {

// pSeen tells that Entry is running and what GetCurrent returned inside the thread; bLeft is set
// only when the loop has ended by a stop request.
class CLoopThread : public CThread
{
public:
    void Entry() override
    {
        pSeen = GetCurrent();
        while (!m_bStopRequested)
            SleepMs(2);
        bLeft = true;
    }
    std::atomic<CThread*> pSeen{nullptr};
    std::atomic<bool> bLeft{false};
};

class CIdleThread : public CThread
{
public:
    void Entry() override {}
};

} // namespace

TEST(Thread, StopRequestEndsTheLoopAndDeleteJoins)
{
    // The test's own thread was not started through CThread, so it has no current object.
    EXPECT_EQ(CThread::GetCurrent(), nullptr);
    CLoopThread* p = new CLoopThread;
    p->Start();
    SInt64 s64Start = GetMonotonicMs();
    // Waits at most 5 seconds for the thread to report itself, so a failed start ends in a failed
    // check and not in a hang.
    while (p->pSeen.load() == nullptr && GetMonotonicMs() - s64Start < 5000)
        CThread::SleepMs(1);
    EXPECT_EQ(p->pSeen.load(), p);
    EXPECT_FALSE(p->bLeft.load());
    p->StopAndJoin();
    EXPECT_TRUE(p->bLeft.load());
    delete p; // already joined: returns at once
}

TEST(Thread, NeverStartedObjectDeletesAtOnce)
{
    CIdleThread* p = new CIdleThread;
    delete p;
    CIdleThread t;
    // With no thread to join this returns at once, but it leaves the stop request set;
    // ClearStopRequest then reports true and resets it.
    t.StopAndJoin();
    EXPECT_TRUE(t.IsStopRequested());
    EXPECT_TRUE(t.ClearStopRequest());
    EXPECT_FALSE(t.IsStopRequested());
}

TEST(ThreadDeathTest, SecondJoinIsFatal)
{
    EXPECT_DEATH(
        {
            CIdleThread t;
            t.Start();
            t.Join();
            t.Join();
        },
        "m_bJoined");
}

TEST(Thread, UnknownGroupStopsTheSwitch)
{
    std::strcpy(CThread::s_szGroup, "no-such-group-kiv");
    std::strcpy(CThread::s_szUser, "root");
    EXPECT_FALSE(CThread::SwitchUserGroup());
    // The names are static and shared by the whole process, so they are cleared for whatever runs
    // next.
    CThread::s_szGroup[0] = '\0';
    CThread::s_szUser[0] = '\0';
    EXPECT_TRUE(CThread::SwitchUserGroup());
}

TEST(Thread, AffinityPrintsTheOneProcessor)
{
    // The calls below change the processors of the test's own thread, so the old set is saved and
    // put back after each.
    cpu_set_t stOld;
    ASSERT_EQ(sched_getaffinity(0, sizeof(stOld), &stOld), 0);
    int s32Cpu = -1;
    for (int i = 0; i < CPU_SETSIZE && s32Cpu < 0; ++i) {
        // Takes the first permitted processor above 0, so that code which ignored the number and
        // used 0 would be noticed; 0 is the fallback.
        if (CPU_ISSET(i, &stOld) && i > 0)
            s32Cpu = i;
    }
    if (s32Cpu < 0)
        s32Cpu = 0;
    testing::internal::CaptureStdout();
    SetThreadAffinity(static_cast<UInt32>(s32Cpu), "enc");
    fflush(stdout);
    std::string strOut = testing::internal::GetCapturedStdout();
    sched_setaffinity(0, sizeof(stOld), &stOld);
    std::string strWant =
        "[enc] thread " + std::to_string(syscall(SYS_gettid)) + " run on processor " + std::to_string(s32Cpu) + "\n";
    EXPECT_EQ(strOut, strWant);

    testing::internal::CaptureStdout();
    SetThreadAffinity(5000, nullptr); // empty set: refused by the kernel
    fflush(stdout);
    strOut = testing::internal::GetCapturedStdout();
    sched_setaffinity(0, sizeof(stOld), &stOld);
    EXPECT_EQ(strOut, "sched_setaffinity failed \n");
}
