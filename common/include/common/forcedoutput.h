// The "e_reoutput" check of the programs with a forced output format: the
// forced settings reloaded from the parameter file and compared with the
// values the program saw last.
#ifndef COMMON_FORCEDOUTPUT_H
#define COMMON_FORCEDOUTPUT_H

#include "baselib/ostypes.h"
#include "baselib/paramtable.h"

// One forced setting: its key, its parameter buffer, and the program's copy
// of the value last seen (also the length the value is compared to).
struct T_ForcedOutputParam {
    stParamKey stKey;
    const char* pszBuffer;
    char* pszLast;
    UInt32 u32LastSize;
};

// Reloads the settings' keys; true when any value differs, letter case
// aside, from its last seen one. Every last copy then takes its new value.
// False, the copies untouched, when the file cannot be loaded or no setting
// is given.
bool ReloadForcedOutput(const T_ForcedOutputParam* i_pParams, UInt32 i_u32Count);

#endif
