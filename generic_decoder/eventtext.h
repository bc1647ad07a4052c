// The generic decoder's local event texts, read apart from what they set
// off: which event a datagram names. A pure function of the text.
#ifndef GENERIC_DECODER_EVENTTEXT_H
#define GENERIC_DECODER_EVENTTEXT_H

#include "baselib/ostypes.h"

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

#endif
