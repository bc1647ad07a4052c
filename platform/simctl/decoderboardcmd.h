// The decoder boards' chips driven from outside:
//   simctl vga plug EDIDFILE | unplug | show
//       the IP decoder's VGA monitor (an EDID of 128 or 256 bytes); "show"
//       prints whether one is plugged, its EDID size and file, the changes
//   simctl ep91a1k show | present | absent | fail-writes N
//       the generic decoder's EP91A1K: both registers decoded, the chip put
//       on or taken off the bus, the next N register writes refused
#ifndef PLATFORM_SIMCTL_DECODERBOARDCMD_H
#define PLATFORM_SIMCTL_DECODERBOARDCMD_H

class CBoardFile;

extern const char* const g_pszDecoderBoardUsage;

// i_argv[0] is the sub-command; each returns simctl's exit status.
int VgaCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
int Ep91a1kCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
