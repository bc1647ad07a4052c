// The start-up and shut-down of the base runtime as the appliance programs
// do it, shared by the test programs that stand in for them (kivskeleton,
// kivstreamtx). Header-only.
#ifndef TESTS_SUPPORT_PROGRAMRUNTIME_H
#define TESTS_SUPPORT_PROGRAMRUNTIME_H

#include <csignal>

#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/selectevent.h"
#include "baselib/signalhandler.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/xmlparamfile.h"

// SIGINT and SIGTERM clear the run flag.
inline void HandleStopSignal(int i_s32Signal)
{
    if (i_s32Signal == SIGINT || i_s32Signal == SIGTERM) {
        CSignalHandler::RequestStop();
        g_bRunFlag = FALSE;
    }
}

// The interface name, thread attributes, the signal thread, task pools 0
// (two threads) and 1 (one), the time-out thread, the select engine and
// event thread, the idle thread, logging, then the parameter file loaded
// with missing keys written back.
inline void StartProgramRuntime()
{
    InitEthSelect();
    CThread::InitThreadAttr(1024 * 1024);
    CSignalHandler::AddSignal(SIGINT);
    CSignalHandler::AddSignal(SIGTERM);
    CSignalHandler::Create(HandleStopSignal);
    CTaskThreadPool::AddThreadPools(2);
    CTaskThreadPool::AddThreads(0, 2, 0, 0);
    CTaskThreadPool::AddThreads(1, 1, 0, 0);
    CTimeoutTask::StartTimeoutThread(100);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CSocketUtils::Initialize(FALSE);
    CIdleTask::StartIdleThread();

    LogInit("/usr/local/etc/kivlog.conf");

    CXmlParamFile objFile(KIV_PARAM_FILE);
    if (objFile.Load() == 0)
        load_all_params(&objFile, TRUE);
}

// After the program's own tasks were told to end: a moment for their kill
// events, then the task threads, logging and the signal thread go.
inline void StopProgramRuntime()
{
    CThread::SleepMs(200); // let the tasks run their kill events before the threads go
    CTaskThreadPool::RemoveThreads();
    LogShutdown();
    CSignalHandler::Destroy();
    LOG_INFO("the Process Run Over.");
    printf("the Process Run Over.\n");
}

#endif
