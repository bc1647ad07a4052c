// The tool's jobs towards the local serial-over-IP server: send line
// settings and data (one 0x3002 datagram from 127.0.0.1:10002 to
// 127.0.0.1:10003, no answer awaited), set the settings alone, and print the
// settings the server stored in its settings file.
#ifndef TOOLS_VESH_VESHCMD_H
#define TOOLS_VESH_VESHCMD_H

#include "baselib/ostypes.h"

enum {
    VESH_SEND_OK = 0,
    VESH_SEND_BAD_SETTING = 1, // missing or invalid line setting: nothing sent
    VESH_SEND_TOO_LONG = 2,    // content and device path do not fit the buffer
    VESH_SEND_FAILED = 3,      // the datagram could not be sent
};

// Content plus device path that fit the 512-byte message buffer.
enum { VESH_MAX_CONTENT_AND_PATH = 512 - 69 };

// One of VESH_SEND_*; a refusal other than a bad setting is explained on
// standard error.
SInt32 send_cmd(const char* i_pszDevice, const char* i_pszSetting, const char* i_pszContent, UInt32 i_u32ContentLen,
                UInt32 i_u32Hex, UInt32 i_u32CR, UInt32 i_u32LF);
// -1 with a message and the usage when the line setting is missing, else
// send_cmd's result for empty content without line endings.
SInt32 set_cfg(const char* i_pszDevice, const char* i_pszSetting, UInt32 i_u32Hex);
// Prints the SERIAL settings of the settings file (the file, not the running
// server). 0, or -1 when the file could not be loaded.
SInt32 get_cfg();
void PrintUsage();

#endif
