// "simctl board ..." and "simctl vercheck ...": what hardware the board is,
// and the word of its "/dev/vercheck".
//   simctl board kind [KIND|none]   show the board kind, or change it ("none": the generic board)
//   simctl vercheck [WORD|auto]     show the word (and its setting), fix it, or follow "signal.vga" again
#ifndef PLATFORM_SIMCTL_BOARDCMD_H
#define PLATFORM_SIMCTL_BOARDCMD_H

class CBoardFile;

extern const char* const g_pszBoardUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int BoardCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
int VercheckCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
