// The sending side of the SI9334's CEC unit (bus address 0xC0): the unit's
// set-up with its logical address, and the two commands the controller
// sends to the TV, Text View On and Standby. The unit sends a frame when its
// start bit is written and reports no outcome; the driver does not wait.
#ifndef IPDECODER_SI9334_CEC_H
#define IPDECODER_SI9334_CEC_H

#include "baselib/ostypes.h"

// A CEC message as the driver builds it.
struct SI9334_CecMessage {
    UInt8 u8Header; // initiator in bits 7..4, destination in bits 3..0
    UInt8 u8Opcode;
    UInt8 au8Operands[16];
    UInt8 u8OperandCount;
};

struct SI9334_CecChildPort {
    UInt8 u8LogicalAddress;
    UInt8 u8DeviceType;
    UInt16 u16PhysicalAddress;
};

enum : UInt8 {
    SI9334_CEC_TEXT_VIEW_ON = 0x0D,
    SI9334_CEC_STANDBY = 0x36,
    SI9334_CEC_PLAYBACK_1 = 4, // the decoder's logical address
    SI9334_CEC_TV = 0,
    SI9334_CEC_CHILD_PORTS = 5,
};

extern UInt8 g_cecAddress;   // initiator of built headers
extern UInt16 g_cecPhysical; // the decoder's physical address, 0xFFFF when unknown
extern SI9334_CecChildPort g_childPortList[SI9334_CEC_CHILD_PORTS];
extern UInt16 g_timerCounters[5];
extern UInt8 g_cecEnabled;

// The unit's set-up, after the chip answered with its device id.
void SI9334_CecInit(void);
void SI9334_CecSetLogicalAddress(UInt8 i_u8Address);
// Starts the transfer of the message; always 1. At most 15 operands go out
// (the unit's count field has four bits).
UInt8 SI9334_CecSend(const SI9334_CecMessage* i_pMessage);
void SI9334_CecSendOpcode(UInt8 i_u8Opcode, UInt8 i_u8Destination);
// Sends Text View On or Standby to the TV when asked to (request 1); any
// other request or opcode sends nothing.
void SI9334_CecCommand(UInt8 i_u8Request, UInt8 i_u8Opcode);
void SI9334_CecOneTouchPlay(void);
void SI9334_CecStandby(void);

#endif
