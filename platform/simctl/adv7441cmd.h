// "simctl adv7441 ...": the lite encoder board's ADV7441 EDID memory.
//   simctl adv7441 edid-wp on|off   the EEPROM's write protect is wired (on:
//                                   bytes are stored only while the board's
//                                   GPIO lines release it) or not
#ifndef PLATFORM_SIMCTL_ADV7441CMD_H
#define PLATFORM_SIMCTL_ADV7441CMD_H

class CBoardFile;

extern const char* const g_pszAdv7441Usage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int Adv7441Command(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
