// Condition variable with a millisecond timed wait that keeps the owner
// record of the CMutex right across the wait.
#ifndef BASELIB_COND_H
#define BASELIB_COND_H

#include <pthread.h>

#include "baselib/ostypes.h"

class CMutex;

class CCond
{
public:
    CCond();
    ~CCond();
    CCond(const CCond&) = delete;
    CCond& operator=(const CCond&) = delete;

    void Signal();
    void Broadcast();
    // The caller holds i_pMutex exactly once. 0 waits without limit. The
    // caller cannot tell a time-out from a wake-up and re-checks its own
    // condition. Deadlines run on the monotonic clock, so setting the wall
    // clock never stretches or cuts a wait.
    void TimedWait(CMutex* i_pMutex, SInt32 i_s32TimeoutInMilSecs);

private:
    pthread_cond_t m_stCond;
};

#endif
