#include "baselib/cond.h"

#include <time.h>

#include "baselib/fatalcheck.h"
#include "baselib/mutex.h"

CCond::CCond()
{
    pthread_condattr_t stAttr;
    KIV_ASSERT(pthread_condattr_init(&stAttr) == 0);
    KIV_ASSERT(pthread_condattr_setclock(&stAttr, CLOCK_MONOTONIC) == 0);
    KIV_ASSERT(pthread_cond_init(&m_stCond, &stAttr) == 0);
    pthread_condattr_destroy(&stAttr);
}

CCond::~CCond()
{
    pthread_cond_destroy(&m_stCond);
}

void CCond::Signal()
{
    pthread_cond_signal(&m_stCond);
}

void CCond::Broadcast()
{
    pthread_cond_broadcast(&m_stCond);
}

void CCond::TimedWait(CMutex* i_pMutex, SInt32 i_s32TimeoutInMilSecs)
{
    // The wait releases the POSIX mutex once: the caller must hold it exactly
    // once, or another thread would enter while the caller still counts as
    // the holder.
    KIV_ASSERT(i_pMutex->IsHeldByMe() && i_pMutex->m_u32HolderCount == 1);
    // Hand the owner record over to the wait.
    i_pMutex->m_stHolder.store(0, std::memory_order_relaxed);
    i_pMutex->m_u32HolderCount--;
    if (i_s32TimeoutInMilSecs == 0) {
        pthread_cond_wait(&m_stCond, &i_pMutex->m_stMutex);
    } else {
        struct timespec stNow;
        clock_gettime(CLOCK_MONOTONIC, &stNow);
        KIV_ASSERT(i_s32TimeoutInMilSecs % 1000 < 1000);
        KIV_ASSERT(stNow.tv_nsec < 1000000000L);
        struct timespec stDeadline;
        stDeadline.tv_sec = stNow.tv_sec + i_s32TimeoutInMilSecs / 1000;
        stDeadline.tv_nsec = stNow.tv_nsec + static_cast<long>(i_s32TimeoutInMilSecs % 1000) * 1000000L;
        if (stDeadline.tv_nsec > 999999999L) {
            stDeadline.tv_sec += 1;
            stDeadline.tv_nsec -= 1000000000L;
        }
        pthread_cond_timedwait(&m_stCond, &i_pMutex->m_stMutex, &stDeadline);
    }
    i_pMutex->m_u32HolderCount++;
    i_pMutex->m_stHolder.store(pthread_self(), std::memory_order_relaxed);
}
