// The one thread that serves every idle timer: a heap of pending timers
// keyed by due time, and a sleep until the earliest one.
#ifndef BASELIB_IDLETASKTHREAD_H
#define BASELIB_IDLETASKTHREAD_H

#include "baselib/cond.h"
#include "baselib/heap.h"
#include "baselib/mutex.h"
#include "baselib/thread.h"

class CIdleTask;

class CIdleTaskThread : public CThread
{
public:
    CIdleTaskThread();
    // Only with no timer pending (fatal otherwise).
    ~CIdleTaskThread() override;

    // Arms the task's timer for now + ms. When one is already pending the
    // earlier timer stays and this call changes nothing. Any thread.
    void AddTimeout(CIdleTask* i_pTask, SInt64 i_s64Ms);
    // Drops the task's pending timer, if any. Any thread.
    void CancelTimeout(CIdleTask* i_pTask);

    // Ends Entry and joins it; later calls do nothing. Any thread but this.
    void Stop();

    void Entry() override;

private:
    CHeap m_objIdleHeap;
    CMutex m_objHeapMutex;
    CCond m_objHeapCond;
};

#endif
