// CreateWatchdog splits the program into a supervising parent and a working
// child: the child returns 0 and runs the program; the parent never returns.
// It restarts the child one second after a crash (abort, bus error,
// arithmetic error, segmentation fault) or a failure exit code, and ends with
// the child on a clean exit, an exit code of -1 or any other signal.
#ifndef BASELIB_WATCHDOG_H
#define BASELIB_WATCHDOG_H

#include "baselib/ostypes.h"

SInt32 CreateWatchdog(const char* i_pszName);

#endif
