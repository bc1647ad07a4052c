// The start-up steps the appliance programs share: the base runtime's
// threads with the program's signals, and the parameter file loaded over
// the program's defaults.
#ifndef COMMON_PROGRAMSTART_H
#define COMMON_PROGRAMSTART_H

#include <initializer_list>

#include "baselib/paramtable.h"
#include "baselib/signalhandler.h"

// Thread attributes, the signal thread with i_lstSignals handled by
// i_pfnHandler, the default task pool of i_u32PoolThreads threads, the
// time-out scan (100 ms), the select engine, the event thread and the idle
// thread, in that order.
void StartRuntimeThreads(std::initializer_list<int> i_lstSignals, CSignalHandler::PFN_SIGNAL_HANDLER i_pfnHandler,
                         UInt32 i_u32PoolThreads);

// The program's parameter defaults selected and "/usr/local/etc/param.xml"
// loaded over them (missing keys written back, unless the file's text does
// not parse: the program then runs on the defaults and the file stays as it
// is); false, after the log line "parse the xml failed", when the file
// cannot be loaded. Runs before any other thread reads the table; the file's
// lock is taken before the table's, as by every reload.
bool LoadProgramParams(E_ParamDefaults i_eDefaults);

#endif
