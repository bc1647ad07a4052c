// Test helper: the base library's start-up in the programs' order (task
// pool 0, the time-out, select event and idle-timer threads, the socket
// utilities and the interface name), for tests and test tools that run
// real tasks. With threads for pool 1 (the audio mixer's) that pool is made
// too. Once per process.
#ifndef TESTS_SUPPORT_BASERUNTIME_H
#define TESTS_SUPPORT_BASERUNTIME_H

#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/timeouttask.h"

inline void StartBaseRuntime(UInt32 i_u32TaskThreads = 2, UInt32 i_u32Pool1Threads = 0)
{
    CTaskThreadPool::AddThreadPools(i_u32Pool1Threads > 0 ? 2 : 1);
    CTaskThreadPool::AddThreads(0, i_u32TaskThreads, 0, 0);
    if (i_u32Pool1Threads > 0)
        CTaskThreadPool::AddThreads(1, i_u32Pool1Threads, 0, 0);
    CTimeoutTask::StartTimeoutThread(100);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CIdleTask::StartIdleThread();
    CSocketUtils::Initialize(FALSE);
    InitEthSelect();
}

#endif
