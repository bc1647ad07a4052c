// The values of the two device-type globals (baselib/globals.h), named once
// for every program and library that branches on them. docs/map.md lists
// which program sets which value and so takes which branch.
#ifndef BASELIB_DEVICETYPES_H
#define BASELIB_DEVICETYPES_H

#include "baselib/ostypes.h"

// g_eTXDeviceType: the transmitting board. The lite encoder takes its model
// from -t (7, 8, 10, 11; 13 without a known model), the encoder-recorder
// always runs as 6, every other program leaves the initial 13. The codes
// 0 to 3, 5 and 9 are boards of the family that no program here runs as;
// only the ADV7441 input detector's tables still tell them apart, so they
// carry their number.
enum E_TXDeviceType : UInt32 {
    TX_DEVICE_BOARD_0 = 0,
    TX_DEVICE_BOARD_1 = 1,
    TX_DEVICE_BOARD_2 = 2,
    TX_DEVICE_BOARD_3 = 3,
    // Plays and sends its audio through the network audio-mix board.
    TX_DEVICE_MIXER = 4,
    TX_DEVICE_BOARD_5 = 5,
    // The HDMI input mixed with a microphone (the encoder-recorder).
    TX_DEVICE_HDMI_MIC = 6,
    TX_DEVICE_CORVAN = 7,
    TX_DEVICE_CORVEL = 8,
    TX_DEVICE_BOARD_9 = 9,
    TX_DEVICE_MERION = 10,
    TX_DEVICE_MERISK = 11,
    // No model chosen (yet).
    TX_DEVICE_NONE = 13,
};

// g_eRXDeviceType: the receiving board. The generic decoder reads it from
// its device-type pins and runs only on 0 and 3; the other programs leave
// it at 0.
enum E_RXDeviceType : UInt32 {
    RX_DEVICE_DECODER = 0,
    // Keeps its outputs at their own frame rate: received streams never
    // change it.
    RX_DEVICE_FIXED_RATE = 1,
    RX_DEVICE_DECODER_B = 3,
};

// The boards whose stream writer crops the picture to their tile of a video
// wall again when the decoded size changes.
inline bool RXDeviceCropsWallTile(UInt32 i_u32Type)
{
    return i_u32Type == RX_DEVICE_DECODER || i_u32Type == RX_DEVICE_DECODER_B;
}

#endif
