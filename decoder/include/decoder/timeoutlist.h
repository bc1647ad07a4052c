// CTimeoutList: forgets every pending source switch when none has completed
// "vw_txtimeout" ms after a reconnect. The controller posts the start event
// at each reconnect; a start while the time-out is pending leaves it as it
// is, so the list is emptied that long after the first of a burst of
// reconnects. One per program, alive for the program's life.
//
// At the program's end the list is told to stop arming while the task pools
// still run: a time-out armed by the last reconnects would otherwise fall
// due "vw_txtimeout" ms later, in the middle of the pools' join, and be
// posted into the stopped pools.
#ifndef DECODER_TIMEOUTLIST_H
#define DECODER_TIMEOUTLIST_H

#include <atomic>

#include "baselib/idletask.h"

class CTimeoutList : public CIdleTask
{
public:
    CTimeoutList();
    ~CTimeoutList() override;

    SInt64 Run() override;
    // Arms the idle time-out for "vw_txtimeout" ms unless one is pending.
    void ArmTimeout();
    // The program's stop has begun: cancels the pending time-out, and a
    // start event run from now on leaves none pending. Any thread; takes the
    // idle heap's lock alone. A direct ArmTimeout still arms.
    void StopArming();

private:
    std::atomic<bool> m_bArmingStopped{false};
};

#endif
