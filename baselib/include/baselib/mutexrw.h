// Reader/writer lock with writer precedence: a waiting writer keeps new
// readers out, and a writer's release hands over to one waiting writer
// before any reader.
#ifndef BASELIB_MUTEXRW_H
#define BASELIB_MUTEXRW_H

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"

class CMutexRW
{
public:
    CMutexRW();
    ~CMutexRW() = default;
    CMutexRW(const CMutexRW&) = delete;
    CMutexRW& operator=(const CMutexRW&) = delete;

    void ReadLock();
    void WriteLock();
    // Releases either kind of hold.
    void Unlock();
    // 0 when taken, 16 (EBUSY) when it cannot be taken at once.
    OS_Error TryReadLock();
    OS_Error TryWriteLock();

private:
    void WaitOn(CCond* i_pCond);

    CMutex m_objMutex;
    CCond m_objReadCond;
    CCond m_objWriteCond;
    SInt32 m_s32State; // readers holding; -1 while a writer holds it
    SInt32 m_s32WaitingWriters;
    SInt32 m_s32WaitingReaders;
};

#endif
