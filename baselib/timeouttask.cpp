/*
 * Manages time-outs that one shared scanner task watches. Each object enters the scanner's list
 * when built and leaves it when destroyed, and the scanner posts its events once the due time has
 * passed. SetScanConstants only matters before StartTimeoutThread, which must itself precede the
 * first time-out.
 */
#include "baselib/timeouttask.h"

#include "baselib/fatalcheck.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/task.h"
#include "baselib/thread.h"

#include "timeouttaskthread.h"

CTimeoutTaskThread* CTimeoutTask::s_pThread = nullptr;

namespace {

SInt64 s_s64FixedScanPeriod = 0;
SInt64 s_s64ScanMargin = 50;

} // namespace

CTimeoutTask::CTimeoutTask(CTask* i_pTask, SInt64 i_s64TimeoutMs, UInt32 i_u32Events)
    : m_pTask(i_pTask), m_s64TimeoutAtThisTime(0), m_s64TimeoutInMilSecs(0), m_objQueueElem(this),
      m_u32TimeoutEvents(i_u32Events)
{
    KIV_ASSERT(s_pThread != nullptr);
    // Set before the object is listed, so a scan never meets it without its due time.
    SetTimeoutMs(i_s64TimeoutMs);
    CMutexGuard objGuard(&s_pThread->m_objListMutex);
    s_pThread->m_objTimeoutList.EnQueue(&m_objQueueElem);
}

CTimeoutTask::~CTimeoutTask()
{
    // Scan holds this mutex for its whole walk, so after the removal no scan can still be using
    // the object.
    CMutexGuard objGuard(&s_pThread->m_objListMutex);
    s_pThread->m_objTimeoutList.Remove(&m_objQueueElem);
}

void CTimeoutTask::SetTimeoutMs(SInt64 i_s64Ms)
{
    m_s64TimeoutInMilSecs = i_s64Ms;
    // A due time of 0 means disarmed, and Scan skips it. Otherwise 5000 ms set at clock 120000
    // falls due at 125000.
    m_s64TimeoutAtThisTime = i_s64Ms == 0 ? 0 : GetMonotonicMs() + i_s64Ms;
}

void CTimeoutTask::RefreshTimeout()
{
    SInt64 s64Due = GetMonotonicMs() + m_s64TimeoutInMilSecs;
    KIV_ASSERT(s64Due > 0);
    m_s64TimeoutAtThisTime = s64Due;
}

SInt64 CTimeoutTask::GetTimeLeft() const
{
    return m_s64TimeoutAtThisTime - GetMonotonicMs();
}

void CTimeoutTask::StartTimeoutThread(SInt64 i_s64ScanPeriodMs)
{
    if (s_pThread != nullptr)
        return;
    // Lives until the process ends.
    CTimeoutTaskThread* pThread = new CTimeoutTaskThread;
    // Set before the first scan can run, so it never uses the defaults.
    pThread->m_s64ScanPeriod = s_s64FixedScanPeriod > 0 ? s_s64FixedScanPeriod : i_s64ScanPeriodMs;
    pThread->m_s64ScanMargin = s_s64ScanMargin;
    s_pThread = pThread;
    // Brings about the first run; after that the scanner's return value asks for the next.
    pThread->PostEvents(0x4);
}

void CTimeoutTask::StartTimeoutThread(SInt64 i_s64ScanPeriodMs, SInt32 /*i_s32Flag*/)
{
    StartTimeoutThread(i_s64ScanPeriodMs);
}

void CTimeoutTask::SetScanConstants(SInt64 i_s64FixedPeriodMs, SInt64 i_s64MarginMs)
{
    s_s64FixedScanPeriod = i_s64FixedPeriodMs;
    s_s64ScanMargin = i_s64MarginMs;
}
