// A watchdog-style time-out owned by a task: once its due time has passed,
// the time-out thread posts the chosen events to the task on every scan
// until the task refreshes or disarms it.
#ifndef BASELIB_TIMEOUTTASK_H
#define BASELIB_TIMEOUTTASK_H

#include <atomic>

#include "baselib/ostypes.h"
#include "baselib/queue.h"

class CTask;
class CTimeoutTaskThread;

class CTimeoutTask
{
public:
    // Fatal before StartTimeoutThread. A null task makes expiries post
    // nothing. A time-out of 0 starts disarmed. Expiries reach the task only
    // once it has run (after its first posted event), never while its
    // constructor may still be running.
    CTimeoutTask(CTask* i_pTask, SInt64 i_s64TimeoutMs, UInt32 i_u32Events);
    ~CTimeoutTask();
    CTimeoutTask(const CTimeoutTask&) = delete;
    CTimeoutTask& operator=(const CTimeoutTask&) = delete;

    // Interval = ms; due in ms from now, or disarmed for 0.
    void SetTimeoutMs(SInt64 i_s64Ms);
    // Due one interval from now.
    void RefreshTimeout();
    // Due time minus now: negative once overdue, and when disarmed.
    SInt64 GetTimeLeft() const;

    // Once at program start-up, before the first time-out is built; later
    // calls do nothing. The scan runs at least every period ms.
    static void StartTimeoutThread(SInt64 i_s64ScanPeriodMs);
    // The form some programs call; the flag has no meaning.
    static void StartTimeoutThread(SInt64 i_s64ScanPeriodMs, SInt32 i_s32Flag);
    // Per-program scan constants, set before StartTimeoutThread. A fixed
    // period above 0 replaces the one given to StartTimeoutThread; the
    // margin is added to the time left of a time-out due within one period
    // (default: the given period and 50 ms).
    static void SetScanConstants(SInt64 i_s64FixedPeriodMs, SInt64 i_s64MarginMs);

    static CTimeoutTaskThread* s_pThread;

private:
    friend class CTimeoutTaskThread;
    CTask* const m_pTask;
    // Written by the owning task, read by the scan on another thread.
    std::atomic<SInt64> m_s64TimeoutAtThisTime; // ms of GetMonotonicMs, 0 = disarmed
    std::atomic<SInt64> m_s64TimeoutInMilSecs;
    CQueueElem m_objQueueElem;
    const UInt32 m_u32TimeoutEvents;
};

#endif
