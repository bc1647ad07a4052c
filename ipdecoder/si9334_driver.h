// The SI9334 driver's run: chip initialisation, the polling loop with its
// hot-plug and receiver-sense state machine, the sink's EDID over the DDC,
// the output enable, and the driver's waits.
//
// Loop: a 50 ms tick; every eleventh tick (the first after ten) one poll
// of the interrupt status (SI9334_PollStatus). A plugged sink is handled at
// once: its EDID is read (at least 2 s of waits), the controller is told
// (event 1) and the sink is taken as powered; the controller's output
// request is then programmed on the next poll, and HDCP is started and
// supervised from 250 ms after the sink's power-up when the controller
// wants it and the sink allows it. Unplugging tells the controller (event
// 0) and turns HDCP and TMDS off.
//
// The plug handling is bounded and stoppable: every wait sleeps in steps of
// at most 100 ms and ends once SI9334_Enable is 0, a bouncing hot-plug event
// is acknowledged at most SI9334_ACK_ROUNDS times, and a sink whose DDC bus
// is never granted is handled again at most SI9334_REPLUG_ATTEMPTS times
// before it is taken as HDMI without HDCP.
#ifndef IPDECODER_SI9334_DRIVER_H
#define IPDECODER_SI9334_DRIVER_H

#include "si9334_state.h"

enum {
    SI9334_DRIVER_READY = 3, // TxRxstate after initialisation
    SI9334_POLL_TICKS = 10,  // T_Monitor reload
    SI9334_TICK_MS = 50,
    SI9334_ACK_ROUNDS = 100,
    SI9334_REPLUG_ATTEMPTS = 3,
    SI9334_DDC_TRIES = 50,
    SI9334_EDID_ATTEMPTS = 3,
    SI9334_HDCP_HOLD_OFF_MS = 250,
};

// The driver's sleep of one step (1, 10, 50 or 100 ms); a test may put
// its own in (nullptr: the real sleep), e.g. to count the 50 ms ticks.
typedef void (*T_SI9334Sleep)(UInt32 i_u32Ms);
void SI9334_SetSleep(T_SI9334Sleep i_pfnSleep);
// The millisecond tick's source (nullptr: gettimeofday).
typedef UInt32 (*T_SI9334Tick)(void);
void SI9334_SetTickSource(T_SI9334Tick i_pfnTick);

// n steps of 1 ms, and n steps of 100 ms; both end early once the driver is
// stopped.
void SI9334_DelayMs(UInt32 i_u32Count);
void SI9334_LongDelay(UInt32 i_u32Count);
// Seconds x 1000 + microseconds / 1000, truncated to 32 bits.
UInt32 SI9334_GetTickMs(void);

void SI9334_DriverInit(T_SI9334Callback i_pCallback, void* i_pUserData);
// 1 when the chip answered with its device id (then HDCP and CEC are set up).
UInt8 SI9334_ChipInit(void);
void SI9334_ChipReset(void);
void SI9334_DriverLoop(void);
void SI9334_DriverStop(void);
void SI9334_PollStatus(void);

void SI9334_OnCablePlugged(void);
void SI9334_OnSinkPowered(void);
void SI9334_OnCableUnplugged(void);
void SI9334_TmdsOn(void);
void SI9334_TmdsOff(void);
void SI9334_RestartLink(void);

void SI9334_ReadSinkEdid(void);
// 1 when the chip granted the DDC bus; o_pu8Saved gets register 0x1A as it
// was before the request, for the release.
UInt8 SI9334_RequestDdc(UInt8* o_pu8Saved);
// 1 when bits 1 and 2 of 0x1A read back clear.
UInt8 SI9334_ReleaseDdc(UInt8 i_u8Saved);
// 1 when the EDID was read (EDID_Data bytes 58 and 64 from its HDMI block).
UInt8 SI9334_ReadEdid(void);
// 0, or 5 when the sink reports more than 8 extensions.
UInt8 SI9334_ReadEdidBlocks(void);
// 1 when the CEA block holds the HDMI vendor block (IEEE 00-0C-03).
UInt8 SI9334_FindHdmiVsdb(void);
void SI9334_EnableOutput(void);

UInt8* SI9334_GetEdidBuffer(void);

#endif
