// How a unit's own thread waits for the platform lock: it blocks in the lock
// rather than polling it, takes it once the holder lets go, and gives up
// once stopped while the holder keeps it (a destroy holds the lock while it
// waits for the unit's thread); and the bounded wait of the exit path gives
// up after its bound.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "mediaplatform.h"
#include "waitfor.h"

namespace {
typedef std::chrono::steady_clock T_Clock;

CMediaPlatform& Media()
{
    return CMediaPlatform::Instance();
}

// Holds the platform lock on a thread of its own until Release().
class CHolder
{
public:
    CHolder()
        : m_objThread([this] {
              std::lock_guard<std::recursive_mutex> objHeld(Media().Mutex());
              std::unique_lock<std::mutex> objLock(m_objLock);
              m_bHolding = true;
              m_objCv.notify_all();
              m_objCv.wait(objLock, [this] { return m_bRelease; });
          })
    {
        std::unique_lock<std::mutex> objLock(m_objLock);
        m_objCv.wait(objLock, [this] { return m_bHolding; });
    }
    ~CHolder()
    {
        Release();
        m_objThread.join();
    }
    void Release()
    {
        std::lock_guard<std::mutex> objLock(m_objLock);
        m_bRelease = true;
        m_objCv.notify_all();
    }

private:
    std::mutex m_objLock;
    std::condition_variable m_objCv;
    bool m_bHolding = false;
    bool m_bRelease = false;
    std::thread m_objThread;
};

// Whether a thread other than the caller could take the lock now.
bool LockFree()
{
    bool bFree = false;
    std::thread([&bFree] {
        bFree = Media().Mutex().try_lock();
        if (bFree)
            Media().Mutex().unlock();
    }).join();
    return bFree;
}

long long MsSince(T_Clock::time_point i_tStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(T_Clock::now() - i_tStart).count();
}
} // namespace

// While the lock is held the waiter asks its stop condition about once a
// slice, not in a tight loop (a poll of 200 µs asked it hundreds of times
// in the same hold), and it has the lock as soon as the holder lets go.
TEST(PlatformLockWait, BlocksWhileHeldAndTakesTheLockOnRelease)
{
    const int HOLD_MS = 300;
    std::atomic<int> s32Asked(0);
    std::atomic<bool> bDone(false);
    bool bLocked = false;
    bool bHeldAlone = false;
    T_Clock::time_point tStart;
    long long s64HeldMs = 0;
    {
        CHolder objHolder;
        tStart = T_Clock::now();
        std::thread objWaiter([&] {
            bLocked = Media().LockUnless([&s32Asked] {
                ++s32Asked;
                return false;
            });
            bHeldAlone = bLocked && !LockFree();
            if (bLocked)
                Media().Mutex().unlock();
            bDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
        EXPECT_FALSE(bDone) << "the waiter went ahead while the lock was held";
        objHolder.Release();
        ASSERT_TRUE(WaitFor([&] { return bDone.load(); }, 5000)) << "the waiter never took the released lock";
        s64HeldMs = MsSince(tStart);
        objWaiter.join();
        EXPECT_TRUE(bLocked);
        EXPECT_TRUE(bHeldAlone) << "the waiter says it has the lock, yet another thread could take it";
    }
    // A loaded machine only makes the slices longer, so fewer asks.
    const long long s64MaxAsks = s64HeldMs / CMediaPlatform::STOP_CHECK_MS + 2;
    EXPECT_LE(s32Asked.load(), s64MaxAsks) << "asked " << s32Asked << " times in " << s64HeldMs << " ms";
    EXPECT_GE(s32Asked.load(), 1);
    EXPECT_TRUE(LockFree());
}

// A stop while the holder keeps the lock ends the wait without the lock,
// and a stop already set takes no lock even when it is free.
TEST(PlatformLockWait, GivesUpOnceStopped)
{
    {
        CHolder objHolder;
        std::atomic<bool> bStop(false);
        std::atomic<int> s32Result(-1);
        std::thread objWaiter([&] { s32Result = Media().LockUnless([&bStop] { return bStop.load(); }) ? 1 : 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(s32Result.load(), -1);
        bStop = true;
        EXPECT_TRUE(WaitFor([&] { return s32Result.load() != -1; }, 2000)) << "the stopped waiter kept waiting";
        objWaiter.join();
        EXPECT_EQ(s32Result.load(), 0);
    }
    EXPECT_TRUE(LockFree());
    EXPECT_FALSE(Media().LockUnless([] { return true; }));
    EXPECT_TRUE(LockFree());
}

// The exit path's bounded wait: a lock held throughout is given up after
// the bound (not before), one released within it is taken.
TEST(PlatformLockWait, BoundedWaitGivesUpAfterItsBound)
{
    const int BOUND_MS = 100;
    {
        CHolder objHolder;
        bool bLocked = true;
        T_Clock::time_point tStart = T_Clock::now();
        std::thread([&bLocked] { bLocked = Media().LockWithin(BOUND_MS); }).join();
        EXPECT_FALSE(bLocked);
        EXPECT_GE(MsSince(tStart), BOUND_MS);
    }
    {
        CHolder objHolder;
        std::atomic<int> s32Result(-1);
        std::thread objWaiter([&s32Result] {
            s32Result = Media().LockWithin(ScaledMs(5000)) ? 1 : 0;
            if (s32Result == 1)
                Media().Mutex().unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        objHolder.Release();
        objWaiter.join();
        EXPECT_EQ(s32Result.load(), 1);
    }
    EXPECT_TRUE(LockFree());
}
