// Front-panel keys: the key device delivers native-endian 32-bit codes; each
// known code selects a video input through the input-select tool.
#ifndef TOOLS_BUTTOND_KEYHANDLER_H
#define TOOLS_BUTTOND_KEYHANDLER_H

#include "baselib/ostypes.h"

#define KEY_DEVICE "/dev/keysint"
#define KEY_SELECT_COMMAND "/usr/local/bin/kivset vi %s"

enum : UInt32 {
    KEY_READ_SIZE = 32, // at most 8 codes per read
};

// The input a key selects, nullptr for a code that means nothing.
const char* KeyInputName(UInt32 i_u32Code);

// Runs the input-select command for every known code of one read, in order;
// bytes after the last whole code are ignored. i_pfnRun runs a command line
// and waits for it (system()). Returns the number of commands run.
UInt32 HandleKeyCodes(const UInt8* i_pu8Data, UInt32 i_u32Len, int (*i_pfnRun)(const char*));

// Reads the device until it has nothing more (it is non-blocking) and hands
// each read to HandleKeyCodes. A read error other than "nothing waiting" is
// reported on standard error.
void ReadKeys(int i_s32Fd, int (*i_pfnRun)(const char*));

#endif
