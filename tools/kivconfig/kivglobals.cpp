/*
 * Holds the state shared across the tool and turns one event bit into the text main sends.
 */
#include "kivglobals.h"

SInt32 g_s32BrdVer = 0;
Bool g_bDebug = FALSE;
UInt32 g_eEvents = 0;

const char* GetEventText(UInt32 i_u32Bit)
{
    // Order matters: entry i belongs to bit 1 << i of the event enum, so EVENT_MJPEG_SET, 0x1000
    // or 1 << 12, finds "e_mjpeg_set" at index 12.
    static const char* const s_apszTexts[] = {
        "e_reconnect",         "e_reselect",       "e_reload",        "e_adjust_audio", "e_adjust_dec_mode",
        "e_adjust_suppressor", "e_reoutput",       "e_reoutput_hdmi", "e_reoutput_dvi", "e_reoutput_vga",
        "e_reoutput_cvbs",     "e_reoutput_ypbpr", "e_mjpeg_set",     "e_plug_detect",  "e_adjust_input_hdcp",
    };
    for (UInt32 i = 0; i < sizeof(s_apszTexts) / sizeof(s_apszTexts[0]); ++i) {
        if (i_u32Bit == (1u << i))
            return s_apszTexts[i];
    }
    return nullptr;
}
