/*
 * Lets one thread take a mutex repeatedly by tracking the owner and a depth count over a plain
 * pthread mutex. The first lock takes the pthread mutex, nested locks only raise the count, and
 * the unlock that brings it to zero gives the mutex back.
 */
#include "baselib/mutex.h"

#include "baselib/fatalcheck.h"

pthread_mutexattr_t* g_pMutexAttr = nullptr;
pthread_once_t g_stMutexAttrInit = PTHREAD_ONCE_INIT;

void InitMutexAttr()
{
    // Never freed: mutexes of statics may be built and torn down around it.
    g_pMutexAttr = new pthread_mutexattr_t;
    KIV_ASSERT(pthread_mutexattr_init(g_pMutexAttr) == 0);
}

CMutex::CMutex() : m_stHolder(0), m_u32HolderCount(0)
{
    KIV_ASSERT(pthread_once(&g_stMutexAttrInit, InitMutexAttr) == 0);
    KIV_ASSERT(pthread_mutex_init(&m_stMutex, g_pMutexAttr) == 0);
}

CMutex::~CMutex()
{
    KIV_ASSERT(m_u32HolderCount == 0);
    pthread_mutex_destroy(&m_stMutex);
}

void CMutex::RecursiveLock()
{
    pthread_t self = pthread_self();
    // Relaxed order is enough: only this thread ever stores its own id here, so a match means it
    // already holds the mutex.
    if (m_stHolder.load(std::memory_order_relaxed) == self) {
        ++m_u32HolderCount;
        return;
    }
    pthread_mutex_lock(&m_stMutex);
    KIV_ASSERT(m_stHolder.load(std::memory_order_relaxed) == 0);
    KIV_ASSERT(m_u32HolderCount == 0);
    m_stHolder.store(self, std::memory_order_relaxed);
    m_u32HolderCount = 1;
}

void CMutex::RecursiveUnlock()
{
    KIV_ASSERT(m_stHolder.load(std::memory_order_relaxed) == pthread_self());
    KIV_ASSERT(m_u32HolderCount > 0);
    if (--m_u32HolderCount == 0) {
        // Cleared before the unlock, because the next thread to get the mutex asserts that no
        // holder is set.
        m_stHolder.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_stMutex);
    }
}

Bool CMutex::RecursiveTryLock()
{
    pthread_t self = pthread_self();
    if (m_stHolder.load(std::memory_order_relaxed) == self) {
        ++m_u32HolderCount;
        return TRUE;
    }
    if (pthread_mutex_trylock(&m_stMutex) != 0)
        return FALSE;
    KIV_ASSERT(m_stHolder.load(std::memory_order_relaxed) == 0);
    KIV_ASSERT(m_u32HolderCount == 0);
    m_stHolder.store(self, std::memory_order_relaxed);
    m_u32HolderCount = 1;
    return TRUE;
}
