// The start-up and shutdown steps the appliance programs share: the base
// runtime's threads with the program's signals, the parameter file loaded
// over the program's defaults, and the orderly end after the run loop.
#ifndef COMMON_PROGRAMSTART_H
#define COMMON_PROGRAMSTART_H

#include <functional>
#include <initializer_list>

#include "baselib/paramtable.h"
#include "baselib/runtimestart.h"
#include "baselib/signalhandler.h"

// The appliance's programs run one at a time, under one pid lock, and log
// through one configuration.
#define KIV_PROGRAM_PID_FILE "/var/run/kiv.pid"
#define KIV_PROGRAM_LOG_CONF "/usr/local/etc/kivlog.conf"

// The pid lock, then the network interface's selection; false when another
// program holds the lock.
bool TakeProgramLock();

// The base runtime's start (StartRuntime) as every appliance has it: the
// signal thread with i_lstSignals handled by i_pfnHandler, the task pools of
// i_lstPools (pool 0 first) and the idle-timer thread.
void StartRuntimeThreads(std::initializer_list<int> i_lstSignals, CSignalHandler::PFN_SIGNAL_HANDLER i_pfnHandler,
                         std::initializer_list<T_TaskPool> i_lstPools);

// The program's parameter defaults selected and "/usr/local/etc/param.xml"
// loaded over them (missing keys written back, unless the file's text does
// not parse: the program then runs on the defaults and the file stays as it
// is); false, after the log line "parse the xml failed", when the file
// cannot be loaded. Runs before any other thread reads the table; the file's
// lock is taken before the table's, as by every reload.
bool LoadProgramParams(const T_ParamDefault* i_pDefaults);

class CEventMonitorTask;

// What a program stops itself at its end, around the steps all share.
struct T_ProgramStop {
    // The program's own threads, outputs and tasks, in its order, while the
    // task pools and the signal thread still run; the local event task has
    // ended before.
    std::function<void()> fnStopWork;
    // The local event task, ended first (null: the program ends it in
    // fnStopWork).
    CEventMonitorTask* pEventTask;
    // What waits until no pool thread runs a task any more.
    std::function<void()> fnAfterPools;
    // The program's last lines, logged after the signal thread has ended.
    std::function<void()> fnLastLines;
};

// The orderly end after the run loop: the event task ended (a message being
// handled is waited for, none is handled after it, so none reaches a
// controller being stopped), fnStopWork, then the runtime's end (StopRuntime:
// the task pools' threads stopped and joined, fnAfterPools, the event and
// idle-timer threads stopped and joined, the signal thread ended),
// fnLastLines, logging shut down. Every thread the runtime started has ended
// before logging does, so none logs into a log being shut down. Runs once: a
// later call does nothing.
void StopProgram(const T_ProgramStop& i_stStop);

#endif
