/*
 * Queue access happens under m_objMutex, but EnQueue signals after releasing it, so the woken
 * consumer need not wait for the producer.
 */
#include "syncqueue.h"

#include "baselib/mutexguard.h"

void CSyncQueue::EnQueue(CQueueElem* i_pElem)
{
    {
        CMutexGuard guard(&m_objMutex);
        m_objQueue.EnQueue(i_pElem);
    }
    m_objCond.Signal();
}

CQueueElem* CSyncQueue::DeQueue()
{
    CMutexGuard guard(&m_objMutex);
    return m_objQueue.DeQueue();
}

CQueueElem* CSyncQueue::DeQueueWait(SInt32 i_s32TimeoutMs)
{
    CMutexGuard guard(&m_objMutex);
    // Tested under the lock, so an element queued before the wait is not missed.
    if (m_objQueue.GetLength() == 0)
        m_objCond.TimedWait(&m_objMutex, i_s32TimeoutMs);
    return m_objQueue.DeQueue();
}

UInt32 CSyncQueue::GetLength()
{
    CMutexGuard guard(&m_objMutex);
    return m_objQueue.GetLength();
}
