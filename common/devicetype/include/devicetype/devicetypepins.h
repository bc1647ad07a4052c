// The board's device type from its four device-type pins. Apart from the
// base runtime: only programs that read the pins need the SoC register calls
// (and on this host the board stand-in that answers them).
#ifndef COMMON_DEVICETYPE_DEVICETYPEPINS_H
#define COMMON_DEVICETYPE_DEVICETYPEPINS_H

#include "baselib/ostypes.h"

// Board type 0..15 from the four device-type pins (SoC registers).
SInt32 detect_device_type();

#endif
