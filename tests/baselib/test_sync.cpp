// Locks, conditions, the reader/writer lock, atomics and clocks.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/mutexguard.h"
#include "baselib/mutexrw.h"
#include "baselib/osclock.h"

#include "atomic.h"
#include "waitfor.h"

// Shift applied to every wall-clock reading of this process, to show that
// waits do not depend on the wall clock.
static std::atomic<long> g_s64WallShiftSec{0};

// Stands in for the C library's function of this name in the test program. It asks the kernel by
// syscall because a call to clock_gettime would come back here. Only CLOCK_REALTIME is shifted, so
// monotonic readings stay true.
extern "C" int clock_gettime(clockid_t i_clk, struct timespec* o_pTs)
{
    int rc = static_cast<int>(syscall(SYS_clock_gettime, i_clk, o_pTs));
    if (rc == 0 && i_clk == CLOCK_REALTIME)
        o_pTs->tv_sec += g_s64WallShiftSec.load();
    return rc;
}

// Built on the function above, so both ways of reading the wall clock carry the same shift.
// Nanoseconds are divided by 1000 to give microseconds.
extern "C" int gettimeofday(struct timeval* o_pTv, void*)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    o_pTv->tv_sec = ts.tv_sec;
    o_pTv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

namespace {

SInt64 ElapsedMs(SInt64 i_s64Start)
{
    return GetMonotonicMs() - i_s64Start;
}

} // namespace

// The threads take turns through step: 1 means t1 holds the mutex three times, 2 means t2 has been
// refused. After that t2 blocks in RecursiveLock while t1 gives up its holds one by one.
TEST(Mutex, RecursiveHoldUntilLastRelease)
{
    CMutex m;
    std::atomic<int> step{0};
    std::atomic<bool> otherGot{false};
    std::thread t1([&] {
        m.RecursiveLock();
        m.RecursiveLock();
        // A try by the holder succeeds and adds a level like a plain lock, so three unlocks are
        // due.
        EXPECT_TRUE(m.RecursiveTryLock());
        EXPECT_EQ(m.HolderCount(), 3u);
        step = 1;
        // Keeps the mutex held until t2 has made its failing try; without this wait t1 could
        // release first and the try would succeed.
        WaitFor([&] { return step == 2; });
        m.RecursiveUnlock();
        m.RecursiveUnlock();
        // Gives t2 time to reach its blocking lock, so a mutex freed after two unlocks would show
        // up in otherGot.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherGot.load()) << "released before the third unlock";
        m.RecursiveUnlock();
    });
    ASSERT_TRUE(WaitFor([&] { return step == 1; }));
    std::thread t2([&] {
        EXPECT_FALSE(m.RecursiveTryLock());
        step = 2;
        m.RecursiveLock();
        otherGot = true;
        EXPECT_EQ(m.HolderCount(), 1u);
        m.RecursiveUnlock();
    });
    t1.join();
    t2.join();
    EXPECT_TRUE(otherGot.load());
    EXPECT_FALSE(m.IsHeldByMe());
}

TEST(MutexGuard, ReleasesAtScopeEndOrEarlyOnce)
{
    CMutex m;
    {
        CMutexGuard g(&m);
        EXPECT_TRUE(m.IsHeldByMe());
        // The guard has to remember this early release: a second unlock in its destructor would
        // come from a thread that no longer holds the mutex, which is fatal.
        g.Unlock();
        EXPECT_FALSE(m.IsHeldByMe());
    }
    EXPECT_EQ(m.HolderCount(), 0u);
    // A guard on null locks nothing and must also get through its destructor.
    CMutexGuard nothing(nullptr);
}

TEST(MutexDeathTest, UnlockByNonHolderAndDestroyWhileHeldAreFatal)
{
    EXPECT_DEATH(
        {
            CMutex m;
            m.RecursiveUnlock();
        },
        "fatal check failed");
    // The block runs in a child process, so the held mutex does not touch this one. The expected
    // text is the condition that failed, as the child printed it.
    EXPECT_DEATH(
        {
            CMutex* p = new CMutex;
            p->RecursiveLock();
            delete p;
        },
        "m_u32HolderCount == 0");
}

TEST(CondDeathTest, WaitWithoutHoldingTheMutexExactlyOnceIsFatal)
{
    // Not held: the wait would unlock a mutex the caller does not own.
    EXPECT_DEATH(
        {
            CMutex m;
            CCond c;
            c.TimedWait(&m, 10);
        },
        "IsHeldByMe");
    // Held twice: the wait would let another thread in while the caller
    // still counts as a holder.
    EXPECT_DEATH(
        {
            CMutex m;
            CCond c;
            m.RecursiveLock();
            m.RecursiveLock();
            c.TimedWait(&m, 10);
        },
        "m_u32HolderCount == 1");
}

TEST(Cond, UnlimitedWaitReturnsOnlyAfterSignalAndRestoresHolder)
{
    CMutex m;
    CCond c;
    bool bReady = false;
    std::atomic<bool> bWoke{false};
    std::thread t([&] {
        CMutexGuard g(&m);
        // A condition wait may return without a signal, so the flag is tested again after each
        // return. A limit of 0 means no limit.
        while (!bReady)
            c.TimedWait(&m, 0);
        EXPECT_TRUE(m.IsHeldByMe());
        EXPECT_EQ(m.HolderCount(), 1u);
        bWoke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(bWoke.load());
    {
        CMutexGuard g(&m);
        // Set under the mutex, so the change cannot fall between the waiter's test of the flag and
        // the start of its wait, where the signal would be lost.
        bReady = true;
    }
    c.Signal();
    t.join();
    EXPECT_TRUE(bWoke.load());
}

TEST(Cond, TimedWaitRunsOnTheMonotonicClock)
{
    CMutex m;
    CCond c;
    // Wait start at a wall-clock time whose sub-second part forces the
    // carry into the seconds, and the wall clock set back by an hour: a wait
    // computed on the wall clock would end at once.
    struct timespec now;
    // Read by syscall, past the shifted clock_gettime above.
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    // Sleeps until the wall clock's sub-second part is about 0.7 s: at 900000000 ns the remainder
    // is 800000000, so 800 ms pass and the clock stands at 1.7 s. The half second of the 1500 ms
    // limit then makes 1.2 s and forces the carry. Starting from 1700000000 keeps the difference
    // positive.
    usleep(static_cast<useconds_t>(((1700000000L - now.tv_nsec) % 1000000000L) / 1000));
    g_s64WallShiftSec = -3600;
    m.RecursiveLock();
    SInt64 s64Start = GetMonotonicMs();
    // Nobody signals, so the wait has to end by its limit; the check below allows 50 ms of slack.
    c.TimedWait(&m, 1500);
    SInt64 s64Waited = ElapsedMs(s64Start);
    EXPECT_EQ(m.HolderCount(), 1u);
    m.RecursiveUnlock();
    // The shift acts on the whole process, so it is taken back before other tests read the wall
    // clock.
    g_s64WallShiftSec = 0;
    EXPECT_GE(s64Waited, 1450);
}

// Polls (as a reader) until some writer waits for the lock.
static bool WaitForWaitingWriter(CMutexRW& io_rw)
{
    // Works because a try-read is refused with 16 as soon as a writer waits. The caller must hold
    // a read lock meanwhile, or the writer would get in instead of waiting.
    return WaitFor([&] {
        if (io_rw.TryReadLock() == 16)
            return true;
        // The try was granted, so it is given back at once; a kept hold would block the writer and
        // leave one unlock too few.
        io_rw.Unlock();
        return false;
    });
}

TEST(MutexRW, TryLocksReportBusy)
{
    CMutexRW rw;
    ASSERT_EQ(rw.TryReadLock(), 0);
    EXPECT_EQ(rw.TryWriteLock(), 16);
    EXPECT_EQ(rw.TryReadLock(), 0);
    // Two reads were granted, so two unlocks are needed before the write try can succeed.
    rw.Unlock();
    rw.Unlock();
    ASSERT_EQ(rw.TryWriteLock(), 0);
    std::thread t([&] {
        EXPECT_EQ(rw.TryReadLock(), 16);
        EXPECT_EQ(rw.TryWriteLock(), 16);
    });
    t.join();
    rw.Unlock();

    // A waiting writer keeps even a try-reader out.
    rw.ReadLock();
    std::thread w([&] {
        rw.WriteLock();
        rw.Unlock();
    });
    EXPECT_TRUE(WaitForWaitingWriter(rw));
    rw.Unlock();
    w.join();
}

TEST(MutexRW, WaitingWriterGoesBeforeNewReaders)
{
    CMutexRW rw;
    std::mutex logMutex;
    std::vector<std::string> log;
    // Called from three threads, so the log has its own mutex, apart from the lock under test.
    auto note = [&](const char* s) {
        std::lock_guard<std::mutex> l(logMutex);
        log.push_back(s);
    };
    auto count = [&] {
        std::lock_guard<std::mutex> l(logMutex);
        return log.size();
    };
    std::atomic<bool> release{false};
    rw.ReadLock();
    std::thread r2([&] {
        rw.ReadLock();
        note("r2");
        WaitFor([&] { return release.load(); });
        rw.Unlock();
    });
    ASSERT_TRUE(WaitFor([&] { return count() == 1; }));
    std::thread w1([&] {
        rw.WriteLock();
        note("w1");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        rw.Unlock();
    });
    // r3 may start only once w1 is known to wait; started earlier, it could rightly get in before
    // the writer.
    ASSERT_TRUE(WaitForWaitingWriter(rw));
    std::thread r3([&] {
        rw.ReadLock();
        note("r3");
        rw.Unlock();
    });
    // Time for r3 to slip in wrongly. The count must still be 1, the entry of r2.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(count(), 1u) << "a reader got in while a writer waited";
    // Two read holds keep w1 out, this one and that of r2, which ends after release is set. Only
    // then may w1 go in, and r3 after it.
    rw.Unlock();
    release = true;
    r2.join();
    w1.join();
    r3.join();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "w1");
    EXPECT_EQ(log[2], "r3");
}

TEST(MutexRW, SecondWriterWaitsForRelease)
{
    CMutexRW rw;
    rw.WriteLock();
    std::atomic<bool> got{false};
    std::thread w([&] {
        rw.WriteLock();
        got = true;
        rw.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(got.load());
    rw.Unlock();
    w.join();
    EXPECT_TRUE(got.load());
}

TEST(Atomic, ResultsOfEachOperation)
{
    struct Case {
        const char* name;
        UInt32 before;
        UInt32 (*op)(UInt32*);
        UInt32 result;
        UInt32 after;
    };
    // Result is what the call returns, after is what the word then holds. The or returns the old
    // value, add and sub return the new one, and compare-and-store returns 1 or 0 for stored or
    // not. Adding -7 to 5 wraps to 0xFFFFFFFE. In the last case the word differs from the expected
    // 0x80000000, so it stays unchanged.
    const Case cases[] = {
        {"or", 0x10, [](UInt32* w) { return AtomicOr(w, 0x80000000u); }, 0x10, 0x80000010},
        {"add", 5, [](UInt32* w) { return AtomicAdd(w, 3); }, 8, 8},
        {"add negative", 5, [](UInt32* w) { return AtomicAdd(w, -7); }, 0xFFFFFFFE, 0xFFFFFFFE},
        {"sub", 5, [](UInt32* w) { return AtomicSub(w, 1); }, 4, 4},
        {"cas stores", 0x80000000, [](UInt32* w) { return UInt32(AtomicCompareAndStore(0x80000000, 0, w)); }, 1, 0},
        {"cas keeps", 0x80000004, [](UInt32* w) { return UInt32(AtomicCompareAndStore(0x80000000, 0, w)); }, 0,
         0x80000004},
    };
    for (const Case& c : cases) {
        UInt32 w = c.before;
        EXPECT_EQ(c.op(&w), c.result) << c.name;
        EXPECT_EQ(w, c.after) << c.name;
    }
    SInt32 s32Picker = 0;
    EXPECT_EQ(AtomicAdd(&s32Picker, 1), 1);
}

TEST(Atomic, ConcurrentAddsAreNotLost)
{
    // A plain integer, so only AtomicAdd protects it: four threads add 100000 each, and a lost
    // update would leave less than 400000. It is read after all joins.
    UInt32 w = 0;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
        ts.emplace_back([&] {
            for (int k = 0; k < 100000; ++k)
                AtomicAdd(&w, 1);
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(w, 400000u);
}

TEST(Clock, ReadingsAgreeWithTheSystem)
{
    // The order matters: the millisecond reading comes first, so it can never exceed the later
    // microsecond reading divided by 1000.
    SInt64 s64Ms = GetMonotonicMs();
    SInt64 s64Us = GetMonotonicUs();
    EXPECT_GT(s64Ms, 0);
    EXPECT_LE(s64Ms, s64Us / 1000);
    EXPECT_LT(s64Us / 1000 - s64Ms, 1000);
    SInt64 s64Wall = GetWallClockMs();
    // The two readings may fall on either side of a full second, so a difference of 1 is allowed.
    EXPECT_LT(std::llabs(s64Wall / 1000 - static_cast<SInt64>(time(nullptr))), 2);
    EXPECT_LT(std::llabs(GetWallClockUs() / 1000 - s64Wall), 1000);
    // A wall-clock reading after 2038 still fits (64-bit seconds).
    EXPECT_GT(s64Wall, 1700000000000LL);
    // The coarse reading is the last tick's: never ahead of an exact one
    // taken after it, and behind it by no more than a tick (bounded here
    // by a second, as above, for a thread held up between the readings).
    const SInt64 s64Coarse = GetCoarseWallClockMs();
    const SInt64 s64Exact = GetWallClockMs();
    EXPECT_LE(s64Coarse, s64Exact);
    EXPECT_LT(s64Exact - s64Coarse, 1000);
}
