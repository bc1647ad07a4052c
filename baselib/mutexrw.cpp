/*
 * Lets several readers or one writer in, and holds new readers back while a writer waits. The
 * state is -1 for a writer, 0 when free and otherwise the number of readers; these methods change
 * it and the waiting counts under the mutex.
 */
#include "baselib/mutexrw.h"

#include <cerrno>

#include "baselib/mutexguard.h"

namespace {
// Long but bounded wait; every wait re-checks its condition in a loop.
const SInt32 kRWWaitMs = 0x0FFFFFFF;
} // namespace

CMutexRW::CMutexRW() : m_s32State(0), m_s32WaitingWriters(0), m_s32WaitingReaders(0) {}

void CMutexRW::WaitOn(CCond* i_pCond)
{
    i_pCond->TimedWait(&m_objMutex, kRWWaitMs);
}

void CMutexRW::ReadLock()
{
    CMutexGuard guard(&m_objMutex);
    m_s32WaitingReaders++;
    while (m_s32State == -1 || m_s32WaitingWriters > 0)
        WaitOn(&m_objReadCond);
    m_s32State++;
    m_s32WaitingReaders--;
}

void CMutexRW::WriteLock()
{
    CMutexGuard guard(&m_objMutex);
    m_s32WaitingWriters++;
    while (m_s32State != 0)
        WaitOn(&m_objWriteCond);
    m_s32State = -1;
    m_s32WaitingWriters--;
}

void CMutexRW::Unlock()
{
    CMutexGuard guard(&m_objMutex);
    if (m_s32State == -1) {
        m_s32State = 0;
        // Waiting writers go first; readers are woken only when none is left.
        if (m_s32WaitingWriters > 0)
            m_objWriteCond.Signal();
        else
            m_objReadCond.Broadcast();
    } else {
        m_s32State--;
        if (m_s32State <= 0) {
            m_s32State = 0;
            m_objWriteCond.Signal();
        }
    }
}

OS_Error CMutexRW::TryReadLock()
{
    CMutexGuard guard(&m_objMutex);
    if (m_s32State == -1 || m_s32WaitingWriters > 0)
        return EBUSY;
    // ReadLock takes the mutex again, so that mutex must be recursive; it does not wait, as the
    // test above still holds.
    ReadLock();
    return OS_NoErr;
}

OS_Error CMutexRW::TryWriteLock()
{
    CMutexGuard guard(&m_objMutex);
    if (m_s32State != 0 || m_s32WaitingWriters > 0)
        return EBUSY;
    WriteLock();
    return OS_NoErr;
}
