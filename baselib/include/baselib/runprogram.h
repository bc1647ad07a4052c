// Runs an outside program from an argument vector, never through a shell,
// so no argument can change what is run.
#ifndef BASELIB_RUNPROGRAM_H
#define BASELIB_RUNPROGRAM_H

#include "baselib/ostypes.h"

// Starts i_apszArgv[0] (looked up in PATH) with the null-terminated vector
// and waits for it. Returns its wait status (0: it exited with 0), or -1
// when it could not be started (errno says why). With i_bQuiet its standard
// output and error go to /dev/null (chatty drivers).
SInt32 RunProgram(const char* const i_apszArgv[], Bool i_bQuiet = FALSE);

#endif
