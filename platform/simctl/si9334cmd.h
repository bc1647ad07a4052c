// The IP decoder's SI9334 transmitter seen from outside:
//   simctl si9334 show
//       reset or running, the output control (TMDS, HDMI or DVI, AV mute,
//       DDC request and grant), the status with the sink's levels, the DDC
//       policy and bounces left, pixel clock, vertical frequency, totals,
//       the DE generator, input and output format, the AVI, audio and
//       vendor InfoFrames, HDCP control and status, the CEC address and
//       frames sent
//   simctl si9334 rxsense on|off      the sink's receiver sense while plugged (on by default)
//   simctl si9334 ddc now|after N|never
//       when a DDC request is granted: at once (default), after N reads of
//       the output control register, or never
//   simctl si9334 hdcp cap on|off     HDCP capability register 0x12 or 0
//   simctl si9334 hdcp ksv valid|invalid   key selection vector of 20 or 19 one bits
//   simctl si9334 hdcp id 0xNN        the device identifier the chip reports
//   simctl si9334 link 0x00|0x40|0x80|0xC0   link protection, with the link event
//   simctl si9334 security 0x00|0x10|0x20|0x30   security state, with the security event
// The identity settings take effect at once and survive the chip's resets.
#ifndef PLATFORM_SIMCTL_SI9334CMD_H
#define PLATFORM_SIMCTL_SI9334CMD_H

class CBoardFile;

extern const char* const g_pszSi9334Usage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int Si9334Command(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
