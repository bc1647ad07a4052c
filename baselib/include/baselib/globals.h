// Process-wide state that the base library and the stream modules read and
// the application writes.
#ifndef BASELIB_GLOBALS_H
#define BASELIB_GLOBALS_H

#include <atomic>

#include "baselib/ostypes.h"

// Interface name from "KIV_ETH_SELECT" (at most 4 characters, "eth0" when
// unset or empty); written once by InitEthSelect before any task starts.
extern char g_szEthSelect[5];
void InitEthSelect();

// Work mode of the encoder-recorder.
enum { WORK_MODE_IDLE = 0, WORK_MODE_RECORD = 1, WORK_MODE_PLAYBACK = 2 };
// Written by the control path, read by the stream senders' threads.
extern std::atomic<UInt32> g_eWorkMode;
// Bit 0 set while the capture source is HDCP-protected.
extern std::atomic<UInt32> g_u32SrcHDCPStatus;
// Device type code of the encoder program (13 until the program sets it).
extern UInt32 g_eTXDeviceType;
// Device type code of the decoder program (0 in the encoder-recorder and the
// IP decoder); the stream writer applies the video-wall crop only for 0 and 3.
extern UInt32 g_eRXDeviceType;
// The main loop runs while set; cleared from the signal thread.
extern std::atomic<Bool> g_bRunFlag;

#endif
