// What the USB disk detector makes of one kernel uevent message: its header
// "ACTION@DEVPATH" (up to the first NUL or the end of what was received)
// decides; the "KEY=VALUE" fields after it do not count.
#ifndef RECORDER_UEVENTKIND_H
#define RECORDER_UEVENTKIND_H

#include "baselib/ostypes.h"

enum E_UeventKind {
    UEVENT_OTHER = 0,
    UEVENT_USB_ADD,    // "add@" with "usb" in the header
    UEVENT_USB_REMOVE, // "remove@" with "usb" in the header
};

// Reads at most i_u32Len bytes of i_pData, which need not hold a NUL.
E_UeventKind ClassifyUevent(const char* i_pData, UInt32 i_u32Len);

#endif
