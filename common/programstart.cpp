#include "common/programstart.h"

#include <unistd.h>

#include <atomic>

#include "baselib/eventthread.h"
#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/logger.h"
#include "baselib/pidlock.h"
#include "baselib/selectevent.h"
#include "baselib/signalhandler.h"
#include "baselib/socket.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/watchdog.h"
#include "baselib/xmlparamfile.h"
#include "eventmonitor/eventmonitor.h"

bool Daemonize(const char* i_pszProgram)
{
    if (daemon(0, 0) != 0)
        return false;
    CreateWatchdog(i_pszProgram);
    return true;
}

bool TakeProgramLock()
{
    if (!TakePidLock(KIV_PROGRAM_PID_FILE))
        return false;
    InitEthSelect();
    return true;
}

void StartRuntimeThreads(std::initializer_list<int> i_lstSignals, CSignalHandler::PFN_SIGNAL_HANDLER i_pfnHandler,
                         std::initializer_list<T_TaskPool> i_lstPools)
{
    CThread::InitThreadAttr(0x100000);
    for (int s32Signal : i_lstSignals)
        CSignalHandler::AddSignal(s32Signal);
    CSignalHandler::Create(i_pfnHandler);
    KIV_ASSERT_MSG(i_lstPools.size() != 0, "no task pool");
    CTaskThreadPool::AddThreadPools(static_cast<UInt32>(i_lstPools.size()));
    UInt32 u32Pool = 0;
    for (const T_TaskPool& stPool : i_lstPools)
        CTaskThreadPool::AddThreads(u32Pool++, stPool.u32Threads, stPool.s32Policy, stPool.s32Priority);
    CTimeoutTask::StartTimeoutThread(100, 0);
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CIdleTask::StartIdleThread();
}

bool LoadProgramParams(const T_ParamDefault* i_pDefaults)
{
    SelectParamDefaults(i_pDefaults);
    CXmlParamFile objFile(KIV_PARAM_FILE);
    if (objFile.Load() != 0) {
        LOG_ERROR("parse the xml failed");
        return false;
    }
    // A file whose text does not parse is never written over with the
    // defaults the program then runs on: its settings may still be mended.
    if (objFile.ParseFailed())
        LOG_ERROR("parse the xml failed, running on the defaults, the file left as it is");
    load_all_params(&objFile, objFile.ParseFailed() ? FALSE : TRUE);
    return true;
}

void StopProgram(const T_ProgramStop& i_stStop)
{
    static std::atomic<bool> s_bStopped{false};
    if (s_bStopped.exchange(true))
        return;
    if (i_stStop.pEventTask != nullptr)
        i_stStop.pEventTask->Stop();
    if (i_stStop.fnStopWork)
        i_stStop.fnStopWork();
    CTaskThreadPool::RemoveThreads();
    if (i_stStop.fnAfterPools)
        i_stStop.fnAfterPools();
    // After the pools: until then their tasks may still wait for a socket's
    // event or a timer.
    if (CSocket::s_pEventThread != nullptr)
        CSocket::s_pEventThread->Stop();
    CIdleTask::StopIdleThread();
    CSignalHandler::Destroy();
    if (i_stStop.fnLastLines)
        i_stStop.fnLastLines();
    LogShutdown();
}
