// CTimeoutList: forgets every pending source switch when none has completed
// "vw_txtimeout" ms after a reconnect. The controller posts the start event
// at each reconnect; a start while the time-out is pending leaves it as it
// is, so the list is emptied that long after the first of a burst of
// reconnects. One per program, alive for the program's life.
#ifndef DECODER_TIMEOUTLIST_H
#define DECODER_TIMEOUTLIST_H

#include "baselib/idletask.h"

class CTimeoutList : public CIdleTask
{
public:
    CTimeoutList();
    ~CTimeoutList() override;

    SInt64 Run() override;
    // Arms the idle time-out for "vw_txtimeout" ms unless one is pending.
    void ArmTimeout();
};

#endif
