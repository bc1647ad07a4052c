// Event-driven task: signals are bits ORed into the event word; the first
// signal of an idle task queues it on a task thread of its pool, which calls
// Run. Run takes the bits and returns what happens next: negative deletes
// the task (on its task thread), positive runs it again after that many ms
// (with the timer bit), 0 waits for the next signal.
#ifndef BASELIB_TASK_H
#define BASELIB_TASK_H

#include <atomic>

#include "baselib/heap.h"
#include "baselib/ostypes.h"
#include "baselib/queue.h"

class CTaskThread;

// Event bits of the system.
enum {
    TASK_EVENT_KILL = 0x1,      // Run returns a negative value
    TASK_EVENT_TIMER = 0x2,     // a run that comes from a delay
    TASK_EVENT_START = 0x4,     // posted after creating a task
    TASK_EVENT_TIMEOUT = 0x8,   // time-out of a time-out task
    TASK_EVENT_READ = 0x10,     // the task's event context is ready
    TASK_EVENT_UPDATE = 0x20,   // application-defined update
    TASK_EVENT_USER = 0x80,     // application-defined
    TASK_ALIVE_BIT = 0x80000000 // queued, running or timed
};

class CTask
{
public:
    CTask();
    virtual ~CTask();
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    virtual SInt64 Run() = 0;

    // The name becomes "live_" + the text, cut to 47 characters. Null: no
    // change.
    void SetName(const char* i_pszName);
    const char* GetName() const { return m_szName; }
    Bool IsLive() const;
    // True once a task thread has begun its first run: its construction has
    // finished (other threads may then post to it without racing it).
    Bool HasStarted() const { return m_bStarted.load(std::memory_order_acquire); }
    void SetThreadPoolID(UInt32 i_u32PoolID) { m_u32ThreadPoolID = i_u32PoolID; }
    UInt32 GetThreadPoolID() const { return m_u32ThreadPoolID; }
    // Any thread, also the task's own Run.
    void PostEvents(UInt32 i_u32Events);
    // The next run holds the scheduler lock as writer (excludes all other
    // runs).
    void SetRunAsWriter() { m_bRunAsWriter = TRUE; }

protected:
    // Only the task's own Run: takes the pending bits (without the alive
    // bit); bits posted meanwhile stay.
    UInt32 TakeEvents();

private:
    friend class CTaskThread;

    char m_szName[48];
    UInt32 m_u32Events; // changed only through the atomic operations
    CTaskThread* m_pNextThread;
    CTaskThread* m_pBoundThread;
    Bool m_bRunAsWriter;
    CHeapElem m_objTimerElem;
    CQueueElem m_objRunQueueElem;
    UInt32 m_u32ThreadPoolID;
    // Touched only by the poster that moved the task out of idle.
    Bool m_bPoolErrorLogged;
    std::atomic<Bool> m_bStarted;
};

#endif
