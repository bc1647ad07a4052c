// "simctl board ...", "simctl vercheck ..." and "simctl led ...": what
// hardware the board is, the word of its "/dev/vercheck", and its LEDs.
//   simctl board kind [KIND|none]   show the board kind, or change it ("none": the generic board)
//   simctl vercheck [WORD|auto]     show the word (and its setting), fix it, or follow "signal.vga" again
//   simctl led show | get NAME      the LEDs' levels: "high"/"low", with "lit"/"dark" where the board says
#ifndef PLATFORM_SIMCTL_BOARDCMD_H
#define PLATFORM_SIMCTL_BOARDCMD_H

class CBoardFile;
class CRegisterSpace;

extern const char* const g_pszBoardUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int BoardCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
int VercheckCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
int LedCommand(CRegisterSpace& io_objSpace, int i_argc, char** i_argv);

#endif
