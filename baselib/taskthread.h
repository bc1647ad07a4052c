// A task thread: runs the tasks queued on its run queue and those of its
// timer heap whose due time has come.
#ifndef BASELIB_TASKTHREAD_H
#define BASELIB_TASKTHREAD_H

#include "baselib/heap.h"
#include "baselib/thread.h"

#include "syncqueue.h"

class CTask;

class CTaskThread : public CThread
{
public:
    CTaskThread(SInt32 i_s32Policy, SInt32 i_s32Priority);
    ~CTaskThread() override;

    void Entry() override;
    // Next task to run; null once a wait brought nothing and the stop
    // request is set.
    CTask* WaitForTask();
    void EnQueueTask(CQueueElem* i_pElem) { m_objRunQueue.EnQueue(i_pElem); }
    // Wakes the thread so it sees its stop request.
    void Wake() { m_objRunQueue.Signal(); }

private:
    // Runs the task under the scheduler lock; true when the task still
    // exists afterwards and should run again at once.
    Bool RunTask(CTask* i_pTask);
    // Another task waits on the run queue or its due time has come.
    Bool OtherTaskDue();

    CHeap m_objHeap;
    CSyncQueue m_objRunQueue;
};

#endif
