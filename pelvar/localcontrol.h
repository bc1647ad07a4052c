// The encoder-recorder's local control vocabulary: the callback of the local
// event task (UDP 127.0.0.1 port 1234), the work-mode state machine (idle,
// record, playback), the play controls and the per-input HDCP lines.
//
// The work mode itself is g_eWorkMode (globals.h); its changes and the play
// status changes run under one lock (WorkModeLock), so a command from the
// event task and the main loop's automatic recording never interleave and the
// recorder runs exactly while the mode is record.
#ifndef PELVAR_LOCALCONTROL_H
#define PELVAR_LOCALCONTROL_H

#include <atomic>

#include "globals.h"
#include "ostypes.h"

// Play status in work mode 2, polled by the controller thread.
enum { PLAYBACK_STATUS_PLAY = 0, PLAYBACK_STATUS_PAUSE = 1 };
extern std::atomic<UInt32> g_ePlaybackStatus;
// Last applied "hdmi_fource_output_format" and "fource_output_color_space":
// an event re-configures the output only when a value differs from these.
extern char g_szHDMILastForceOutputFmt[32];
extern char g_szLastForceOutputCS[32];

#endif
