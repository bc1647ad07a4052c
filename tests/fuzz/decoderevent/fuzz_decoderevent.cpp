// Fuzzes the reading of a local event text as the generic decoder's event
// callback reads it. What must hold: the event equals a plain reading (a
// text that contains "e_reconnect:" in any case is a reconnect with a text,
// else a whole name in any case, else unsupported), and the switch text of
// a reconnect is read without fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decoder/switchopttext.h"

#include "eventtext.h"

namespace {
std::string Lower(std::string i_str)
{
    for (char& c : i_str)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return i_str;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_nSize)
{
    if (i_nSize > 4096)
        return 0;
    std::string strText(reinterpret_cast<const char*>(i_pu8Data), i_nSize);
    strText = strText.c_str(); // the event text ends at a NUL
    const E_DecoderEvent eGot = ClassifyDecoderEvent(strText.c_str());

    static const struct {
        const char* pszName;
        E_DecoderEvent eEvent;
    } NAMES[] = {{"e_reconnect", DECODER_EVENT_RECONNECT},
                 {"e_reload", DECODER_EVENT_RECONNECT},
                 {"e_png_overlay", DECODER_EVENT_PNG_OVERLAY},
                 {"e_open_osd", DECODER_EVENT_OPEN_OSD},
                 {"e_close_osd", DECODER_EVENT_CLOSE_OSD},
                 {"e_cec_system_standby", DECODER_EVENT_CEC_STANDBY},
                 {"e_cec_one_touch_play", DECODER_EVENT_CEC_ONE_TOUCH_PLAY},
                 {"e_adjust_audio", DECODER_EVENT_ADJUST_AUDIO},
                 {"e_reselect", DECODER_EVENT_ADJUST_AUDIO},
                 {"e_reoutput", DECODER_EVENT_REOUTPUT},
                 {"e_adjust_dec_mode", DECODER_EVENT_ADJUST_DEC_MODE}};
    const std::string strLower = Lower(strText);
    E_DecoderEvent eWant = DECODER_EVENT_UNSUPPORTED;
    if (strLower.find("e_reconnect:") != std::string::npos) {
        eWant = DECODER_EVENT_RECONNECT_TEXT;
    } else {
        for (const auto& stName : NAMES) {
            if (strLower == stName.pszName)
                eWant = stName.eEvent;
        }
    }
    if (eGot != eWant)
        abort();
    if (eGot == DECODER_EVENT_RECONNECT_TEXT) {
        UInt32 u32Seq = 0;
        // Contains ':', so it is never dropped.
        if (ReadSwitchText(strText, &u32Seq) == SWITCH_TEXT_DROP)
            abort();
    }
    return 0;
}
