// simctl's output commands: the composed picture of an output device.
#ifndef PLATFORM_SIMCTL_VOSAVE_H
#define PLATFORM_SIMCTL_VOSAVE_H

class CBoardFile;

// simctl vo save DEV FILE.png: writes the device's composed picture as an
// RGB PNG. Exit status as simctl's.
int VoCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
