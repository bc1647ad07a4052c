// "simctl hdmi ...": the sink on the board's HDMI output.
//   simctl hdmi plug DEV EDIDFILE   plug a sink answering with the EDID bytes of the file
//   simctl hdmi unplug DEV          take the sink away
//   simctl hdmi show                the sink and the CEC requests the board saw
// DEV is the output number; the board has output 0.
#ifndef PLATFORM_SIMCTL_HDMICMD_H
#define PLATFORM_SIMCTL_HDMICMD_H

#include "platformtypes.h"

#include <vector>

class CBoardFile;

extern const char* const g_pszHdmiUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int HdmiCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

// The whole file, at most CHdmiSink::EDID_MAX bytes; false (with a message
// on stderr) when it cannot be read or is longer.
bool ReadEdidFile(const char* i_pszPath, std::vector<UInt8>* o_pvecEdid);

#endif
