// Test helper: the base runtime as the programs start it (StartRuntime),
// for tests and test tools that run real tasks: task pool 0, the time-out,
// select event and idle-timer threads, the interface address table and the
// interface name. With threads for pool 1 (the audio mixer's) that pool is
// made too. Once per process.
#ifndef TESTS_SUPPORT_BASERUNTIME_H
#define TESTS_SUPPORT_BASERUNTIME_H

// The runtime's headers stay included: the tests use what they declare.
#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/runtimestart.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/timeouttask.h"

inline void StartBaseRuntime(UInt32 i_u32TaskThreads = 2, UInt32 i_u32Pool1Threads = 0)
{
    T_RuntimeStart stStart;
    stStart.vecPools = {{i_u32TaskThreads, 0, 0}};
    if (i_u32Pool1Threads > 0)
        stStart.vecPools.push_back({i_u32Pool1Threads, 0, 0});
    stStart.bIdleTimers = true;
    stStart.bAddressTable = true;
    stStart.bEthSelect = true;
    StartRuntime(stStart);
}

#endif
