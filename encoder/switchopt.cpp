/*
 * Picks this encoder's word out of a command text and splits it into name, switch sequence and
 * receiver count. ScanSwitchOpt finds the word and hands it to ParseSwitchOpt; both cut a private
 * copy.
 */
#include "switchopt.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/logger.h"

namespace {

const char kBlanks[] = " \t\r\n";

} // namespace

// Fields are stored as they are found, so after -1 the command may be partly filled.
// "001122334455:12:3" gives that name, sequence 12 and count 3.
SInt32 ParseSwitchOpt(const char* i_pszWord, T_SwitchOptCmd* o_pstCmd)
{
    // strtok_r writes NULs into its text, so it works on a copy; the + 1 takes the terminator
    // along.
    std::vector<char> vecWord(i_pszWord, i_pszWord + std::strlen(i_pszWord) + 1);
    char* pSave = nullptr;
    const char* pszName = strtok_r(vecWord.data(), ":", &pSave);
    if (pszName == nullptr) {
        LOG_WARN("switchopt msg not contain txname");
        return -1;
    }
    LOG_DEBUG("switchopt txname <%s>", pszName);
    o_pstCmd->m_strTxName = pszName;
    const char* pszSeq = strtok_r(nullptr, ":", &pSave);
    if (pszSeq == nullptr) {
        LOG_WARN("switchopt msg not contain seq");
        return -1;
    }
    // strtoul gives 0 for a field without leading digits, which is not treated as an error.
    o_pstCmd->m_u32SwitchSeq = static_cast<UInt32>(std::strtoul(pszSeq, nullptr, 10));
    LOG_DEBUG("switchopt seq <%u>", o_pstCmd->m_u32SwitchSeq);
    const char* pszRxNum = strtok_r(nullptr, ":", &pSave);
    if (pszRxNum == nullptr) {
        LOG_WARN("switchopt msg not contain rx num");
        return -1;
    }
    o_pstCmd->m_u32RxNum = static_cast<UInt32>(std::strtoul(pszRxNum, nullptr, 10));
    LOG_DEBUG("switchopt rx num <%u>", o_pstCmd->m_u32RxNum);
    return 0;
}

SInt32 ScanSwitchOpt(const char* i_pszText, const char* i_pszHostName, T_SwitchOptCmd* o_pstCmd)
{
    // Bounds the search and the copy, which gets its own terminator below.
    const size_t uLen = strnlen(i_pszText, SWITCH_OPT_MAX_TEXT);
    if (std::memchr(i_pszText, ':', uLen) == nullptr)
        return 0;
    std::vector<char> vecText(i_pszText, i_pszText + uLen);
    vecText.push_back('\0');
    char* pSave = nullptr;
    // Skips the command word; a text of blanks alone ends here.
    if (strtok_r(vecText.data(), kBlanks, &pSave) == nullptr)
        return 0;
    for (char* pszWord = strtok_r(nullptr, kBlanks, &pSave); pszWord != nullptr;
         pszWord = strtok_r(nullptr, kBlanks, &pSave)) {
        // The first matching word decides: if it lacks a field, later words are not tried.
        if (strcasestr(pszWord, i_pszHostName) != nullptr)
            return ParseSwitchOpt(pszWord, o_pstCmd) == 0 ? 1 : -1;
        LOG_DEBUG("Local <%s>, recv <%.*s>, not process", i_pszHostName, static_cast<int>(uLen), i_pszText);
    }
    return 0;
}
