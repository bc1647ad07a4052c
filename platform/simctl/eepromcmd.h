// "simctl eeprom ...": the board's manufacture EEPROM.
#ifndef PLATFORM_SIMCTL_EEPROMCMD_H
#define PLATFORM_SIMCTL_EEPROMCMD_H

// i_argv[0] is the sub-command; returns simctl's exit status.
int EepromCommand(int i_argc, char** i_argv);

#endif
