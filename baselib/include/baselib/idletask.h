// A task with one one-shot timer: after AddTimeout the idle-timer thread
// posts event 0x2 to it once the delay has passed.
#ifndef BASELIB_IDLETASK_H
#define BASELIB_IDLETASK_H

#include "baselib/heap.h"
#include "baselib/idletaskthread.h"
#include "baselib/task.h"

class CIdleTask : public CTask
{
public:
    CIdleTask();
    // Cancels a pending timer, so no event arrives after destruction.
    ~CIdleTask() override;

    // Once at program start-up; later calls do nothing.
    static void StartIdleThread();
    // At the program's end: the thread stopped and joined, so no timer
    // fires any more (pending ones stay, never posted). The object stays for
    // the tasks' destructors. Later calls do nothing.
    static void StopIdleThread();
    static CIdleTaskThread* s_pIdleThread;

private:
    friend class CIdleTaskThread;
    // Key = due time (ms of GetMonotonicMs) while a timer is pending.
    CHeapElem m_objIdleElem;
};

#endif
