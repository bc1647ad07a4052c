// The one scanner of every CTimeoutTask: a task that runs on the task
// threads, posts the events of every due time-out, and asks to run again
// before the next one falls due (at most one scan period later).
#ifndef BASELIB_TIMEOUTTASKTHREAD_H
#define BASELIB_TIMEOUTTASKTHREAD_H

#include <atomic>

#include "baselib/idletask.h"
#include "baselib/mutex.h"
#include "baselib/queue.h"

class CTimeoutTask;

class CTimeoutTaskThread : public CIdleTask
{
public:
    CTimeoutTaskThread();
    ~CTimeoutTaskThread() override;

    SInt64 Run() override;

    // Scan delay for the given time: the period, or the smallest time left
    // plus margin over the armed time-outs due within one period. Posts the
    // events of every due time-out.
    SInt64 Scan(SInt64 i_s64Now);

private:
    friend class CTimeoutTask;
    CMutex m_objListMutex;
    CQueue m_objTimeoutList;
    // Set once at start-up; atomics because the scan runs on a task thread.
    std::atomic<SInt64> m_s64ScanPeriod;
    std::atomic<SInt64> m_s64ScanMargin;
};

#endif
