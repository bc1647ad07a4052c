#include "timeouttaskthread.h"

#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"

CTimeoutTaskThread::CTimeoutTaskThread() : m_s64ScanPeriod(100), m_s64ScanMargin(50)
{
    SetName("CIdleTask");
    SetName("CTimeoutTask");
}

CTimeoutTaskThread::~CTimeoutTaskThread() {}

SInt64 CTimeoutTaskThread::Scan(SInt64 i_s64Now)
{
    CMutexGuard objGuard(&m_objListMutex);
    // Only time-outs due within one period bring the next scan forward; the
    // smallest of them decides, so none is noticed later than its margin.
    SInt64 s64Nearest = -1;
    SInt64 s64Period = m_s64ScanPeriod;
    for (CQueueIter objIter(&m_objTimeoutList); !objIter.IsDone(); objIter.Next()) {
        CTimeoutTask* pTimeout = static_cast<CTimeoutTask*>(objIter.GetCurrent()->GetOwner());
        SInt64 s64Due = pTimeout->m_s64TimeoutAtThisTime;
        if (s64Due <= 0)
            continue;
        if (i_s64Now >= s64Due) {
            // The due time stays: an expired time-out is posted on every
            // scan until its task refreshes or disarms it. A task that has
            // not run yet may still be under construction (the time-out is
            // one of its members): it is posted once it has started.
            if (pTimeout->m_pTask != nullptr && pTimeout->m_pTask->HasStarted())
                pTimeout->m_pTask->PostEvents(pTimeout->m_u32TimeoutEvents);
            continue;
        }
        SInt64 s64Remaining = s64Due - i_s64Now;
        if (pTimeout->m_s64TimeoutInMilSecs > 0 && s64Remaining < s64Period &&
            (s64Nearest < 0 || s64Remaining < s64Nearest))
            s64Nearest = s64Remaining;
    }
    return s64Nearest < 0 ? s64Period : s64Nearest + m_s64ScanMargin.load();
}

SInt64 CTimeoutTaskThread::Run()
{
    CMutexGuard objGuard(&m_objListMutex);
    SInt64 s64Result = Scan(GetMonotonicMs());
    TakeEvents();
    CThread::YieldCpu();
    return s64Result;
}
