// simctl's commands for the front panel and the SoC watchdog:
//   simctl key CODE...              press keys (codes queued on /dev/keysint)
//   simctl button press|release|get the reset button
//   simctl wdt show                 the watchdog's state, resets and feeds
#ifndef PLATFORM_SIMCTL_FRONTPANEL_H
#define PLATFORM_SIMCTL_FRONTPANEL_H

class CBoardFile;
class CRegisterSpace;

extern const char* const g_pszFrontPanelUsage;

// Whether i_pszCmd is one of the commands above.
bool IsFrontPanelCommand(const char* i_pszCmd);
// Runs one; i_argv[0] is the command. Exit status as simctl's.
int RunFrontPanelCommand(CBoardFile& io_objBoard, CRegisterSpace& io_objSpace, int i_argc, char** i_argv);

#endif
