/*
 * Extracts the switch sequence from the third field of a colon-separated text and tells the caller
 * whether to drop, keep or queue it.
 */
#include "decoder/switchopttext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

E_SwitchText ReadSwitchText(const std::string& i_strText, UInt32* o_pu32Seq)
{
    if (i_strText.empty() || i_strText.find(':') == std::string::npos)
        return SWITCH_TEXT_DROP;
    char szCopy[512];
    snprintf(szCopy, sizeof szCopy, "%s", i_strText.c_str());
    char* pszSave = nullptr;
    const char* apszTok[3] = {nullptr, nullptr, nullptr};
    char* pszTok = strtok_r(szCopy, ":", &pszSave);
    for (int i = 0; i < 3 && pszTok != nullptr; ++i) {
        apszTok[i] = pszTok;
        pszTok = i < 2 ? strtok_r(nullptr, ":", &pszSave) : nullptr;
    }
    // strtok_r skips empty fields, so "a::42" has only two tokens and ends here, while "a:b:42"
    // yields 42.
    if (apszTok[2] == nullptr)
        return SWITCH_TEXT_KEEP;
    *o_pu32Seq = static_cast<UInt32>(strtoul(apszTok[2], nullptr, 10));
    return SWITCH_TEXT_QUEUE;
}
