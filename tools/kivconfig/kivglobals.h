// Process-wide state of the configuration tool and the change events it
// announces to the running application on the local event port.
#ifndef TOOLS_KIVCONFIG_KIVGLOBALS_H
#define TOOLS_KIVCONFIG_KIVGLOBALS_H

#include "baselib/ostypes.h"

// Change-event bits; an imported parameter ORs its bits into g_eEvents and
// the tool sends the text of every collected bit, lowest bit first.
enum {
    EVENT_RECONNECT = 0x1,
    EVENT_RESELECT = 0x2,
    EVENT_RELOAD = 0x4,
    EVENT_ADJUST_AUDIO = 0x8,
    EVENT_ADJUST_DEC_MODE = 0x10,
    EVENT_ADJUST_SUPPRESSOR = 0x20,
    EVENT_REOUTPUT = 0x40,
    EVENT_REOUTPUT_HDMI = 0x80,
    EVENT_REOUTPUT_DVI = 0x100,
    EVENT_REOUTPUT_VGA = 0x200,
    EVENT_REOUTPUT_CVBS = 0x400,
    EVENT_REOUTPUT_YPBPR = 0x800,
    EVENT_MJPEG_SET = 0x1000,
    EVENT_PLUG_DETECT = 0x2000,
    EVENT_ADJUST_INPUT_HDCP = 0x4000,
    EVENT_LAST = EVENT_ADJUST_INPUT_HDCP,
};

// Text of one event bit (the words the applications understand); nullptr
// for anything that is not exactly one known bit.
const char* GetEventText(UInt32 i_u32Bit);

extern SInt32 g_s32BrdVer; // from "/var/tmpfs/brdver"; 0 when unreadable
extern Bool g_bDebug;      // --debug
extern UInt32 g_eEvents;   // change events collected by an import

#endif
