// The runtime threads from a pool table: each pool gets its threads, run
// with its scheduling where the machine allows it, and the signal thread
// hands the listed signals to the program's callback.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

#include "common/programstart.h"

#include "waitfor.h"

namespace {

std::atomic<int> s_s32Signal{0};
std::atomic<pthread_t> s_stSignalThread{};

void NoteSignal(int i_s32Signal)
{
    s_stSignalThread.store(pthread_self());
    s_s32Signal.store(i_s32Signal);
}

// Runs once on a thread of its pool and notes that thread's policy.
class CPolicyProbe : public CTask
{
public:
    CPolicyProbe(UInt32 i_u32Pool, std::atomic<int>* o_ps32Policy) : m_ps32Policy(o_ps32Policy)
    {
        SetThreadPoolID(i_u32Pool);
    }
    SInt64 Run() override
    {
        (void)TakeEvents();
        int s32Policy = -1;
        sched_param stParam{};
        (void)pthread_getschedparam(pthread_self(), &s32Policy, &stParam);
        m_ps32Policy->store(s32Policy);
        return -1;
    }

private:
    std::atomic<int>* m_ps32Policy;
};

// Whether this process may run a thread round-robin (CI machines may not).
bool RoundRobinAllowed()
{
    bool bAllowed = false;
    std::thread objProbe([&] {
        sched_param stParam{};
        stParam.sched_priority = 1;
        bAllowed = pthread_setschedparam(pthread_self(), SCHED_RR, &stParam) == 0;
    });
    objProbe.join();
    return bAllowed;
}

TEST(ProgramStart, PoolTableMakesEachPoolWithItsThreadsAndScheduling)
{
    const struct {
        UInt32 u32Threads;
        SInt32 s32Policy;
    } aPools[] = {{2, 0}, {1, SCHED_RR}, {3, 0}};
    StartRuntimeThreads({SIGUSR2}, NoteSignal, {{2, 0, 0}, {1, SCHED_RR, 1}, {3, 0, 0}});

    const int s32RoundRobin = RoundRobinAllowed() ? SCHED_RR : SCHED_OTHER;
    for (UInt32 u32Pool = 0; u32Pool < 3; ++u32Pool) {
        SCOPED_TRACE(u32Pool);
        EXPECT_EQ(CTaskThreadPool::GetThreadCount(u32Pool), aPools[u32Pool].u32Threads);
        for (UInt32 i = 0; i < aPools[u32Pool].u32Threads; ++i)
            EXPECT_NE(CTaskThreadPool::GetThread(u32Pool, i), nullptr);
        EXPECT_EQ(CTaskThreadPool::GetThread(u32Pool, aPools[u32Pool].u32Threads), nullptr);
        std::atomic<int> s32Policy{-1};
        (new CPolicyProbe(u32Pool, &s32Policy))->PostEvents(TASK_EVENT_START);
        ASSERT_TRUE(WaitFor([&] { return s32Policy.load() != -1; }, 30000));
        EXPECT_EQ(s32Policy.load(), aPools[u32Pool].s32Policy == SCHED_RR ? s32RoundRobin : SCHED_OTHER);
    }

    // The listed signal reaches the callback on the signal thread.
    ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
    ASSERT_TRUE(WaitFor([] { return s_s32Signal.load() == SIGUSR2; }, 30000));
    EXPECT_FALSE(pthread_equal(s_stSignalThread.load(), pthread_self()));
    CTaskThreadPool::RemoveThreads();
}

} // namespace
