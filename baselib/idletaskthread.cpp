#include "baselib/idletaskthread.h"

#include "baselib/fatalcheck.h"
#include "baselib/idletask.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"

CIdleTaskThread::CIdleTaskThread() : m_objIdleHeap(1024) {}

CIdleTaskThread::~CIdleTaskThread()
{
    KIV_ASSERT(m_objIdleHeap.CurrentHeapSize() == 0);
}

void CIdleTaskThread::AddTimeout(CIdleTask* i_pTask, SInt64 i_s64Ms)
{
    KIV_ASSERT(i_pTask != nullptr);
    CMutexGuard objGuard(&m_objHeapMutex);
    // Checked under the lock: two threads arming the same task at once must
    // not both insert it.
    if (i_pTask->m_objIdleElem.InHeap() != nullptr)
        return;
    i_pTask->m_objIdleElem.SetValue(GetMonotonicMs() + i_s64Ms);
    m_objIdleHeap.Insert(&i_pTask->m_objIdleElem);
    objGuard.Unlock();
    m_objHeapCond.Signal();
}

void CIdleTaskThread::CancelTimeout(CIdleTask* i_pTask)
{
    KIV_ASSERT(i_pTask != nullptr);
    CMutexGuard objGuard(&m_objHeapMutex);
    if (i_pTask->m_objIdleElem.InHeap() == &m_objIdleHeap)
        m_objIdleHeap.RemoveElem(&i_pTask->m_objIdleElem);
}

void CIdleTaskThread::Stop()
{
    {
        // Under the heap's lock: Entry tests the request before each wait.
        CMutexGuard objGuard(&m_objHeapMutex);
        RequestStop();
    }
    m_objHeapCond.Signal();
    StopAndJoin();
}

void CIdleTaskThread::Entry()
{
    // Longest single wait; a later timer simply waits again.
    const SInt64 kMaxWaitMs = 0x0FFFFFFF;
    CMutexGuard objGuard(&m_objHeapMutex);
    while (!IsStopRequested()) {
        CHeapElem* pTop = m_objIdleHeap.PeekMin();
        if (pTop == nullptr) {
            m_objHeapCond.TimedWait(&m_objHeapMutex, 0);
            continue;
        }
        SInt64 s64Now = GetMonotonicMs();
        while ((pTop = m_objIdleHeap.PeekMin()) != nullptr && s64Now >= pTop->GetValue()) {
            m_objIdleHeap.Extract(1);
            KIV_ASSERT(pTop->GetOwner() != nullptr);
            // Posted with the heap lock held, so a task being destroyed (its
            // destructor cancels under this lock) never receives it late.
            static_cast<CIdleTask*>(pTop->GetOwner())->PostEvents(0x2);
        }
        if (pTop == nullptr)
            continue;
        SInt64 s64Wait = pTop->GetValue() - s64Now;
        KIV_ASSERT(s64Wait > 0);
        m_objHeapCond.TimedWait(&m_objHeapMutex, static_cast<SInt32>(s64Wait < kMaxWaitMs ? s64Wait : kMaxWaitMs));
    }
}
