// Recursive mutex on top of a plain POSIX mutex plus an owner record, so a
// thread can take it again and the record says who holds it how often.
#ifndef BASELIB_MUTEX_H
#define BASELIB_MUTEX_H

#include <atomic>

#include <pthread.h>

#include "baselib/ostypes.h"

class CCond;

// Process-wide attribute object of every CMutex (default attributes: the
// POSIX mutex itself is not recursive), created once by InitMutexAttr.
extern pthread_mutexattr_t* g_pMutexAttr;
extern pthread_once_t g_stMutexAttrInit;
void InitMutexAttr();

class CMutex
{
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void RecursiveLock();
    void RecursiveUnlock();
    Bool RecursiveTryLock();

    // True when the calling thread holds the mutex (any count).
    Bool IsHeldByMe() const { return m_stHolder.load(std::memory_order_relaxed) == pthread_self(); }
    UInt32 HolderCount() const { return m_u32HolderCount; }

private:
    friend class CCond;

    pthread_mutex_t m_stMutex;
    // Read without the POSIX mutex by the re-entry test; only the holding
    // thread stores its own id, the atomic keeps that read well defined.
    std::atomic<pthread_t> m_stHolder;
    UInt32 m_u32HolderCount;
};

#endif
