/*
 * Holds the start and stop steps a program runs around its own work: taking the pid lock, loading
 * parameters, starting the runtime with its signals and task pools, and shutting down in a fixed
 * order.
 */
#include "common/programstart.h"

#include <atomic>

#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/pidlock.h"
#include "baselib/xmlparamfile.h"

#include "eventmonitor/eventmonitor.h"

bool TakeProgramLock()
{
    // The lock comes first, so a program that fails to get it leaves before the Ethernet selection
    // is set up.
    if (!TakePidLock(KIV_PROGRAM_PID_FILE))
        return false;
    InitEthSelect();
    return true;
}

void StartRuntimeThreads(std::initializer_list<int> i_lstSignals, CSignalHandler::PFN_SIGNAL_HANDLER i_pfnHandler,
                         std::initializer_list<T_TaskPool> i_lstPools)
{
    T_RuntimeStart stStart;
    stStart.vecSignals = i_lstSignals;
    stStart.pfnSignalHandler = i_pfnHandler;
    stStart.vecPools = i_lstPools;
    stStart.bIdleTimers = true;
    StartRuntime(stStart);
}

bool LoadProgramParams(const T_ParamDefault* i_pDefaults)
{
    // The defaults must be chosen before load_all_params, because the program runs on them when
    // the file's text does not parse.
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
    // The exchange lets one caller through, even when several threads ask to stop at once; later
    // calls return at once, possibly before the first has finished.
    if (s_bStopped.exchange(true))
        return;
    if (i_stStop.pEventTask != nullptr)
        i_stStop.pEventTask->Stop();
    if (i_stStop.fnStopWork)
        i_stStop.fnStopWork();
    StopRuntime(i_stStop.fnAfterPools);
    if (i_stStop.fnLastLines)
        i_stStop.fnLastLines();
    LogShutdown();
}
