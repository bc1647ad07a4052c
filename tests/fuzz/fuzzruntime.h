// The programs' runtime start (StartRuntime) for the fuzz harnesses that run
// their task or controller themselves: the time-out scan, the select engine
// and its event thread, and task pool 0 without threads. A pool thread would
// run the harness's task, or fire its time-outs, at the same time as the
// harness calls it; without one, a task's events wait in its event word
// until the harness runs it. Once per process.
#ifndef TESTS_FUZZ_FUZZRUNTIME_H
#define TESTS_FUZZ_FUZZRUNTIME_H

#include "baselib/runtimestart.h"

inline void StartRuntimeWithoutTaskThreads()
{
    T_RuntimeStart stStart;
    stStart.vecPools = {{0, 0, 0}};
    StartRuntime(stStart);
}

#endif
