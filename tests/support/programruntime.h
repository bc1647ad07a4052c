// The start-up and shut-down of the base runtime as the appliance programs
// do it, shared by the test programs that stand in for them (kivskeleton,
// kivstreamtx, the pipeline and wall hosts). Header-only.
#ifndef TESTS_SUPPORT_PROGRAMRUNTIME_H
#define TESTS_SUPPORT_PROGRAMRUNTIME_H

#include <csignal>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/signalhandler.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/xmlparamfile.h"

#include "common/programstart.h"

// SIGINT and SIGTERM clear the run flag.
inline void HandleStopSignal(int i_s32Signal)
{
    if (i_s32Signal == SIGINT || i_s32Signal == SIGTERM) {
        CSignalHandler::RequestStop();
        g_bRunFlag = FALSE;
    }
}

// The interface name, the programs' runtime threads (programstart.h) with
// SIGINT and SIGTERM handled, task pools 0 (two threads) and 1 (one), the
// socket utilities, logging, then the parameter file loaded with missing
// keys written back.
inline void StartProgramRuntime()
{
    InitEthSelect();
    StartRuntimeThreads({SIGINT, SIGTERM}, HandleStopSignal, {{2, 0, 0}, {1, 0, 0}});
    CSocketUtils::Initialize(FALSE);

    LogInit(KIV_PROGRAM_LOG_CONF);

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
