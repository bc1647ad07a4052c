// Where the audio-mix board is reached: its address, the TCP port of its
// XML control (CMixController), and the UDP ports of the PCM exchange
// (CAudioMixer): each channel goes to the board's port and the board's mix
// comes back to the local one, left and right apart. The datagram is in
// encoder/audiomixpacket.h.
#ifndef ENCODER_MIXBOARDADDRESS_H
#define ENCODER_MIXBOARDADDRESS_H

#include "baselib/ostypes.h"

constexpr const char MIX_BOARD_IP[] = "128.0.0.1";

enum : UInt16 {
    MIX_BOARD_CONTROL_PORT = 6666,
    MIX_BOARD_LEFT_PORT = 9000,
    MIX_BOARD_RIGHT_PORT = 9001,
    MIX_LOCAL_LEFT_PORT = 8000,
    MIX_LOCAL_RIGHT_PORT = 8001,
};

#endif
