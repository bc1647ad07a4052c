// Where the "switchopt" commands arrive (their text: encoder/switchopt.h):
// the multicast group 226.2.0.1, UDP port 4322. Every encoder's
// CMultiKivcmd listens there; a controller outside the system sends.
#ifndef ENCODER_SWITCHOPTADDRESS_H
#define ENCODER_SWITCHOPTADDRESS_H

enum {
    SWITCH_OPT_PORT = 4322,
    SWITCH_OPT_GROUP = 0xE2020001, // 226.2.0.1
};

#endif
