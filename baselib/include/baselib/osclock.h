// Wall-clock and monotonic clock readings. GetMonotonicMs is the time base
// of every timer (task re-run delays, idle timers, time-outs).
#ifndef BASELIB_OSCLOCK_H
#define BASELIB_OSCLOCK_H

#include "baselib/ostypes.h"

SInt64 GetWallClockUs();
SInt64 GetWallClockMs();
// The wall clock as of the kernel's last tick (a few ms behind at most), at
// a tenth of the cost of an exact reading: for counters read on every
// datagram whose rates need no finer time.
SInt64 GetCoarseWallClockMs();
// -1 when the clock cannot be read.
SInt64 GetMonotonicUs();
SInt64 GetMonotonicMs();

#endif
