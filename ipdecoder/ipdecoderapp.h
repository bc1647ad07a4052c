// The IP decoder program's own routines around its controller
// (g_objDecoder): the signal and local event callbacks, the output type
// from the DIP switch or the "output_dip_value" setting, the output-select
// registers, the two audio chips on the first I2C bus, and the start-up
// steps that record the output in the status file. `main` (main.cpp) calls
// them in its start-up order; the tests and the event-port fuzz target call
// them against a controller of their own making.
//
// The callbacks only set event bits of the controller or perform one short
// action (a CEC command, the line-out mute, resuming data delivery, the
// status listing); all media work stays on the controller thread.
#ifndef IPDECODER_IPDECODERAPP_H
#define IPDECODER_IPDECODERAPP_H

#include "baselib/ostypes.h"

class CEventMonitorTask;

namespace ipdecoder {

// The forced formats and the output colour space as they were when the
// output was last set up; the re-output events compare against them. The
// colour space is shared by all five outputs. Written by `main` before the
// controller starts and by the event callback afterwards.
enum { LAST_SIZE = 32 };
extern char g_szHDMILastForceOutputFmt[LAST_SIZE];
extern char g_szDVILastForceOutputFmt[LAST_SIZE];
extern char g_szVGALastForceOutputFmt[LAST_SIZE];
extern char g_szYPBPRLastForceOutputFmt[LAST_SIZE];
extern char g_szCVBSLastForceOutputFmt[LAST_SIZE];
extern char g_szLastForceOutputCS[LAST_SIZE];

// Register rows {8-bit I2C address, register, value}.
extern const UInt8 g_a22393Regs[7][3];
extern const UInt8 g_aCS4272Regs[9][3];
extern const UInt8 g_aCS4272MuteRegs[2][3];
extern const UInt8 g_aCS4272UnMuteRegs[2][3];

// SIGINT and SIGTERM end the program; SIGUSR1 reconnects the sources. Any
// other number is a programming error.
void HandleSig(SInt32 i_s32Signal);
// One datagram of the local event port as text; never answered.
void EventCallback(const char* i_pszText);
// Shut-down, before the controller is torn down: waits for a message being
// handled, drops every later one and ends the event task (when given).
void StopEvents(CEventMonitorTask* i_pEventTask);
void PrintUsage(const char* i_pszName);

// The DIP value from "output_dip_value" (names or three binary digits) and
// from the board's DIP switch.
UInt32 GetDipSwValue();
UInt32 GetDipHwValue();
void SetOutputSelectDVI();
void SetOutputSelectVGA();

// Writes the rows to "/dev/i2c-0"; true only if every row was written. A
// failed row is logged and the next ones are still written.
Bool WriteI2CRegs(const UInt8 (*i_pRows)[3], UInt32 i_u32Count);
Bool Init22393();
Bool InitCS4272();
Bool SetLineOutMute(Bool i_bMute);

// The output type (a CDecoder output code) of a DIP value: only its low
// three bits count. o_ppszText: the name written as "output_type".
SInt32 OutputTypeOfDip(UInt32 i_u32Dip, const char** o_ppszText);
// Start-up: reads the DIP value the settings select, prints it and the
// output method, writes the output-select registers, stores the type in
// g_objDecoder and records it as "output_type" in the status file.
void SelectOutput();
// Start-up: the "last" copies from the current settings and the forced
// formats into the status file.
void RecordForcedFormats();
// Start-up: programs both audio chips while audio output 4 runs at 48 kHz.
void InitAudioChips();
// The IP decoder's hooks into the reception library: the stream receivers'
// lost/back notices and the stream writer's steps go to g_objDecoder.
// Before any pipeline runs; the streaming modules' settings are the
// program's profile's (ipdecoderprofile.h).
void InstallStreamHooks();

} // namespace ipdecoder

#endif
