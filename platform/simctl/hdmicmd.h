// "simctl hdmi ...": the sink on the board's HDMI output.
//   simctl hdmi plug DEV EDIDFILE [--bounce N]
//                                   plug a sink answering with the EDID bytes of the file;
//                                   --bounce (sink 1): the hot-plug event comes back N times
//   simctl hdmi unplug DEV          take the sink away
//   simctl hdmi show                both sinks and the CEC requests the board saw
// DEV is the sink number: 0 on the SoC's HDMI output, 1 behind the IP
// decoder's SI9334 transmitter.
#ifndef PLATFORM_SIMCTL_HDMICMD_H
#define PLATFORM_SIMCTL_HDMICMD_H

#include <vector>

#include "platformtypes.h"

class CBoardFile;

extern const char* const g_pszHdmiUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int HdmiCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

// The whole file, at most CHdmiSink::EDID_MAX bytes; false (with a message
// on stderr) when it cannot be read or is longer.
bool ReadEdidFile(const char* i_pszPath, std::vector<UInt8>* o_pvecEdid);

// A whole-word number (decimal, 0x hexadecimal, 0 octal) no larger than
// i_u32Max; false with a message on stderr otherwise.
bool ParseCount(const char* i_pszText, UInt32 i_u32Max, UInt32* o_pu32Value);

#endif
