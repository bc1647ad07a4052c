// CQueue with its own lock and condition: producers enqueue and wake, one
// consumer dequeues with a bounded wait (each task thread's run queue).
#ifndef BASELIB_SYNCQUEUE_H
#define BASELIB_SYNCQUEUE_H

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/queue.h"

class CSyncQueue
{
public:
    CSyncQueue() = default;
    CSyncQueue(const CSyncQueue&) = delete;
    CSyncQueue& operator=(const CSyncQueue&) = delete;

    void EnQueue(CQueueElem* i_pElem);
    CQueueElem* DeQueue();
    // One wait of at most i_s32TimeoutMs (0: no limit) when empty; null when
    // nothing arrived by then or the wake-up brought nothing.
    CQueueElem* DeQueueWait(SInt32 i_s32TimeoutMs);
    // Wakes the consumer without an element (used at shutdown).
    void Signal() { m_objCond.Signal(); }
    UInt32 GetLength();

private:
    CCond m_objCond;
    CMutex m_objMutex;
    CQueue m_objQueue;
};

#endif
