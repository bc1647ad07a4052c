/*
 * Reads the system clocks as one 64-bit number of milliseconds or microseconds. Wall-clock values
 * jump when the system time is set, so measure intervals with the monotonic pair, which returns -1
 * on failure.
 */
#include "baselib/osclock.h"

#include <sys/time.h>
#include <time.h>

SInt64 GetWallClockUs()
{
    struct timeval stNow;
    gettimeofday(&stNow, nullptr);
    return static_cast<SInt64>(stNow.tv_sec) * 1000000 + stNow.tv_usec;
}

SInt64 GetWallClockMs()
{
    struct timeval stNow;
    gettimeofday(&stNow, nullptr);
    return static_cast<SInt64>(stNow.tv_sec) * 1000 + stNow.tv_usec / 1000;
}

SInt64 GetCoarseWallClockMs()
{
    struct timespec stNow;
    // The coarse clock is cheaper to read but advances only once per kernel tick.
    clock_gettime(CLOCK_REALTIME_COARSE, &stNow);
    return static_cast<SInt64>(stNow.tv_sec) * 1000 + stNow.tv_nsec / 1000000;
}

SInt64 GetMonotonicUs()
{
    struct timespec stNow;
    if (clock_gettime(CLOCK_MONOTONIC, &stNow) != 0)
        return -1;
    return static_cast<SInt64>(stNow.tv_sec) * 1000000 + stNow.tv_nsec / 1000;
}

SInt64 GetMonotonicMs()
{
    struct timespec stNow;
    if (clock_gettime(CLOCK_MONOTONIC, &stNow) != 0)
        return -1;
    return static_cast<SInt64>(stNow.tv_sec) * 1000 + stNow.tv_nsec / 1000000;
}
