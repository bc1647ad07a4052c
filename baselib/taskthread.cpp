#include "taskthread.h"

#include "baselib/fatalcheck.h"
#include "baselib/osclock.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

#include "atomic.h"

namespace {
// Shortest wait: a thread with nothing timed looks at its stop request
// this often.
const SInt64 kMinWaitMs = 5;
} // namespace

CTaskThread::CTaskThread(SInt32 i_s32Policy, SInt32 i_s32Priority)
    : CThread(i_s32Policy, i_s32Priority), m_objHeap(1024)
{
}

CTaskThread::~CTaskThread()
{
    StopAndJoin();
}

CTask* CTaskThread::WaitForTask()
{
    for (;;) {
        SInt64 s64Now = GetMonotonicMs();
        SInt64 s64Wait = kMinWaitMs;
        if (CHeapElem* pTop = m_objHeap.PeekMin()) {
            if (s64Now >= pTop->GetValue())
                return static_cast<CTask*>(m_objHeap.Extract(1)->GetOwner());
            s64Wait = pTop->GetValue() - s64Now;
            KIV_ASSERT(s64Wait >= 0);
            if (s64Wait < kMinWaitMs)
                s64Wait = kMinWaitMs;
            if (s64Wait > 0x7FFFFFFF)
                s64Wait = 0x7FFFFFFF;
        }
        if (CQueueElem* pElem = m_objRunQueue.DeQueueWait(static_cast<SInt32>(s64Wait)))
            return static_cast<CTask*>(pElem->GetOwner());
        CThread* pSelf = CThread::GetCurrent();
        if (pSelf != nullptr && pSelf->IsStopRequested())
            return nullptr;
    }
}

Bool CTaskThread::RunTask(CTask* i_pTask)
{
    CMutexRW& rw = CTaskThreadPool::s_objMutexRW;
    i_pTask->m_pNextThread = nullptr;
    if (!i_pTask->m_bStarted.load(std::memory_order_relaxed))
        i_pTask->m_bStarted.store(TRUE, std::memory_order_release);
    SInt64 s64Result;
    if (i_pTask->m_bRunAsWriter) {
        rw.WriteLock();
        s64Result = i_pTask->Run();
        i_pTask->m_bRunAsWriter = FALSE;
    } else {
        rw.ReadLock();
        s64Result = i_pTask->Run();
    }
    rw.Unlock();

    if (s64Result < 0) {
        // Not live any more: posts from other threads leave it alone.
        __atomic_store_n(&i_pTask->m_szName[0], 'D', __ATOMIC_RELEASE);
        delete i_pTask;
        return FALSE;
    }
    if (s64Result > 0) {
        i_pTask->m_objTimerElem.SetValue(GetMonotonicMs() + s64Result);
        m_objHeap.Insert(&i_pTask->m_objTimerElem);
        AtomicOr(&i_pTask->m_u32Events, TASK_EVENT_TIMER);
        return FALSE;
    }
    // Idle unless bits arrived during Run; then run again on this thread.
    return AtomicCompareAndStore(TASK_ALIVE_BIT, 0, &i_pTask->m_u32Events) ? FALSE : TRUE;
}

void CTaskThread::Entry()
{
    for (;;) {
        CTask* pTask = WaitForTask();
        if (pTask == nullptr || !pTask->IsLive())
            break;
        while (RunTask(pTask)) {
            // Bits arrived during the run, most often the task's own post to
            // go on with a backlog: it runs again on this thread, at once
            // while no other task of the thread is due, otherwise behind
            // those, so that one task's backlog never holds the thread from
            // the others.
            if (OtherTaskDue()) {
                m_objRunQueue.EnQueue(&pTask->m_objRunQueueElem);
                break;
            }
            CThread::YieldCpu();
        }
        CThread::YieldCpu();
    }
}

Bool CTaskThread::OtherTaskDue()
{
    if (m_objRunQueue.GetLength() > 0)
        return TRUE;
    CHeapElem* pTop = m_objHeap.PeekMin();
    return pTop != nullptr && GetMonotonicMs() >= pTop->GetValue();
}
