// Wall-clock and monotonic clock readings. GetMonotonicMs is the time base
// of every timer (task re-run delays, idle timers, time-outs).
#ifndef BASELIB_OSCLOCK_H
#define BASELIB_OSCLOCK_H

#include "baselib/ostypes.h"

SInt64 GetWallClockUs();
SInt64 GetWallClockMs();
// -1 when the clock cannot be read.
SInt64 GetMonotonicUs();
SInt64 GetMonotonicMs();

#endif
