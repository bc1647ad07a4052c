// The source-switch text of an "e_reconnect:" event ("e_reconnect:" with a
// transmitter field and the decimal switch sequence, split at ':'), as the
// decoder controller reads it at a reconnect.
#ifndef DECODER_SWITCHOPTTEXT_H
#define DECODER_SWITCHOPTTEXT_H

#include <string>

#include "baselib/ostypes.h"

enum E_SwitchText {
    SWITCH_TEXT_DROP = 0, // empty or without ':': forget it
    SWITCH_TEXT_KEEP,     // fewer than three fields: keep it for the next reconnect
    SWITCH_TEXT_QUEUE,    // queue a switch with the sequence
};

// Only the first 511 characters count; the sequence is the third field read
// as a decimal number (0 when it is none).
E_SwitchText ReadSwitchText(const std::string& i_strText, UInt32* o_pu32Seq);

#endif
