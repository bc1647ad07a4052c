/*
 * Maps a datagram's text to one event code in two steps: a search for a marker anywhere in the
 * text, then a whole-text comparison against a fixed table. No state is kept between calls, and
 * null or unmatched text gives DECODER_EVENT_UNSUPPORTED.
 */
#include "eventtext.h"

#include <cstring>

#include <strings.h>

namespace {
// strcasestr is a GNU extension; the search is short enough to spell out.
bool ContainsNoCase(const char* i_pszText, const char* i_pszWord)
{
    const size_t nWord = strlen(i_pszWord);
    for (const char* p = i_pszText; *p != '\0'; ++p) {
        // Comparing near the end of the text stays in bounds, because strncasecmp stops at the
        // terminating null.
        if (strncasecmp(p, i_pszWord, nWord) == 0)
            return true;
    }
    return false;
}
} // namespace

E_DecoderEvent ClassifyDecoderEvent(const char* i_pszText)
{
    static const struct {
        const char* pszName;
        E_DecoderEvent eEvent;
    } NAMES[] = {
        {"e_reconnect", DECODER_EVENT_RECONNECT},
        {"e_reload", DECODER_EVENT_RECONNECT},
        {"e_png_overlay", DECODER_EVENT_PNG_OVERLAY},
        {"e_open_osd", DECODER_EVENT_OPEN_OSD},
        {"e_close_osd", DECODER_EVENT_CLOSE_OSD},
        {"e_cec_system_standby", DECODER_EVENT_CEC_STANDBY},
        {"e_cec_one_touch_play", DECODER_EVENT_CEC_ONE_TOUCH_PLAY},
        {"e_adjust_audio", DECODER_EVENT_ADJUST_AUDIO},
        {"e_reselect", DECODER_EVENT_ADJUST_AUDIO},
        {"e_reoutput", DECODER_EVENT_REOUTPUT},
        {"e_adjust_dec_mode", DECODER_EVENT_ADJUST_DEC_MODE},
    };
    if (i_pszText == nullptr)
        return DECODER_EVENT_UNSUPPORTED;
    // The colon decides: "E_Reconnect:abc" returns here, while a bare "e_reconnect" falls through
    // to the table and gives DECODER_EVENT_RECONNECT.
    if (ContainsNoCase(i_pszText, "e_reconnect:"))
        return DECODER_EVENT_RECONNECT_TEXT;
    for (const auto& stName : NAMES) {
        if (strcasecmp(i_pszText, stName.pszName) == 0)
            return stName.eEvent;
    }
    return DECODER_EVENT_UNSUPPORTED;
}
