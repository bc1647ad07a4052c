// The generic decoder's local event texts, read apart from what they set
// off: which event a datagram names, and the switch sequence a reconnect
// text carries. Pure functions of the text.
#ifndef DECODER_EVENTTEXT_H
#define DECODER_EVENTTEXT_H

#include "ostypes.h"

enum E_DecoderEvent {
    DECODER_EVENT_RECONNECT_TEXT = 0, // contains "e_reconnect:": a reconnect with a stored text
    DECODER_EVENT_RECONNECT,          // "e_reconnect", "e_reload"
    DECODER_EVENT_PNG_OVERLAY,        // "e_png_overlay"
    DECODER_EVENT_OPEN_OSD,           // "e_open_osd"
    DECODER_EVENT_CLOSE_OSD,          // "e_close_osd"
    DECODER_EVENT_CEC_STANDBY,        // "e_cec_system_standby"
    DECODER_EVENT_CEC_ONE_TOUCH_PLAY, // "e_cec_one_touch_play"
    DECODER_EVENT_ADJUST_AUDIO,       // "e_adjust_audio", "e_reselect"
    DECODER_EVENT_REOUTPUT,           // "e_reoutput"
    DECODER_EVENT_ADJUST_DEC_MODE,    // "e_adjust_dec_mode"
    DECODER_EVENT_UNSUPPORTED,
};

// Letter case is ignored; all names but the first must be the whole text.
E_DecoderEvent ClassifyDecoderEvent(const char* i_pszText);

enum E_SwitchText {
    SWITCH_TEXT_NO_COLON = 0, // nothing to queue; the text is dropped
    SWITCH_TEXT_SHORT,        // fewer than three ':'-separated words; kept
    SWITCH_TEXT_OK,           // *o_pu32Seq holds the third word
};
enum { SWITCH_TEXT_MAX = 511 }; // characters looked at

// "<word>:<word>:<sequence>[:...]", the sequence read as a decimal number.
E_SwitchText ParseSwitchText(const char* i_pszText, UInt32* o_pu32Seq);

#endif
