// "simctl media show [UNIT]": the media stand-in's state as the program
// running on the board last published it (output devices and their sync,
// processing groups and their user pictures, encoder channels, audio
// devices, decoders...). UNIT picks one section: its heading ("audio
// output") or a short name (vi, vpss, venc, vdec, vo, ai, ao, hdmi, fb,
// bind).
#ifndef PLATFORM_SIMCTL_MEDIACMD_H
#define PLATFORM_SIMCTL_MEDIACMD_H

class CBoardFile;

extern const char* const g_pszMediaUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int MediaCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);
// "simctl vi show": the newest frame of each capture channel that has
// captured one, "vi CHN: frame N captured at US us, COUNT frames" (capture
// time CLOCK_MONOTONIC in microseconds).
int ViCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
