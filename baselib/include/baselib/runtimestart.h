// The one start-up and the one stop of the base runtime, for every program
// (the appliances build theirs on it in common/programstart.h, the tools and
// the tests' helpers call it as it is): the threads are always made in the
// same order, whatever a program asks for.
#ifndef BASELIB_RUNTIMESTART_H
#define BASELIB_RUNTIMESTART_H

#include <functional>
#include <vector>

#include "baselib/ostypes.h"
#include "baselib/signalhandler.h"

// One task pool of the program: its threads and their scheduling (policy 0:
// the default; SCHED_RR or SCHED_FIFO at the priority where the machine
// allows it, ordinary threads where it does not).
struct T_TaskPool {
    UInt32 u32Threads;
    SInt32 s32Policy;
    SInt32 s32Priority;
};

// What a program's runtime is made of. The default is the least: one task
// pool of one thread and the time-out scan, the select engine and its event
// thread; nothing else.
struct T_RuntimeStart {
    // Signals taken by a signal thread that calls pfnSignalHandler (both
    // set: the thread is made; either empty: no signal thread).
    std::vector<int> vecSignals;
    CSignalHandler::PFN_SIGNAL_HANDLER pfnSignalHandler = nullptr;
    // The task pools, pool 0 first.
    std::vector<T_TaskPool> vecPools = {{1, 0, 0}};
    // The idle-timer thread (one-shot timers of CIdleTask).
    bool bIdleTimers = false;
    // The table of the host's interface addresses (CSocketUtils), with or
    // without their names looked up.
    bool bAddressTable = false;
    Bool bLookupDnsNames = FALSE;
    // The network interface's selection ("eth_select"); the appliances make
    // it with their pid lock instead, before the runtime starts.
    bool bEthSelect = false;
};

// Thread attributes (1 MB stacks); the signal thread before any other thread
// exists (threads inherit the blocked signals); the task pools in table
// order; the time-out scan (100 ms, a task of the pools, before the first
// time-out task); the select engine and its event thread; the idle-timer
// thread; the address table; the interface's selection. In that order, once
// per process.
void StartRuntime(const T_RuntimeStart& i_stStart);

// The runtime's end: the task pools' threads stopped and joined (the
// time-out scan, a task of theirs, with them), i_fnAfterPools, the event
// thread and the idle-timer thread stopped and joined (no socket event or
// timer is posted any more), the signal thread ended. Every thread the
// runtime started has ended when it returns.
void StopRuntime(const std::function<void()>& i_fnAfterPools);

// Leaves the terminal (daemon) and starts the restarting watchdog that runs
// i_pszProgram again should it die (this process goes on as its worker);
// false, with no watchdog, when no daemon could be made.
bool Daemonize(const char* i_pszProgram);

// The option loop of the programs that take only "-h"/"--help" (the usage
// printed, the program goes on) and "-D"/"--daemonize" (Daemonize): false
// when the program must end with status 1 (an unknown option, after the
// usage, or no daemon). The usage reaches stdout before a daemon leaves it.
bool TakeDaemonOptions(int argc, char** argv, void (*i_pfnUsage)(const char*));

#endif
