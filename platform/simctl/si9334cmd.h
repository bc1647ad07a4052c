// The IP decoder's SI9334 transmitter seen from outside:
//   simctl si9334 show
//       reset or running, the output control (TMDS, HDMI or DVI, AV mute,
//       DDC request and grant), pixel clock, vertical frequency, totals, the
//       DE generator, input and output format, the AVI, audio and vendor
//       InfoFrames, HDCP control and status, the CEC address and frames sent
#ifndef PLATFORM_SIMCTL_SI9334CMD_H
#define PLATFORM_SIMCTL_SI9334CMD_H

class CBoardFile;

extern const char* const g_pszSi9334Usage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int Si9334Command(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
