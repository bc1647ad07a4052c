// Fuzzes the "switchopt" word scan: the input is the received datagram (the
// task terminates it; the scan sees it up to a first NUL, at most 65536
// characters), scanned for a few host names. What must hold: the result and
// the fields equal those of a plain reading of the command: words split at
// runs of blanks, the first skipped, the first later word containing the
// host name (without regard to case) split at runs of ':' into name,
// sequence and receiver count; a text without ':' is ignored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>
#include <strings.h>

#include "switchopt.h"

namespace {

std::vector<std::string> Split(const std::string& i_str, const char* i_pszSeparators)
{
    std::vector<std::string> vec;
    std::string strCur;
    for (char c : i_str) {
        if (std::strchr(i_pszSeparators, c) != nullptr) {
            if (!strCur.empty())
                vec.push_back(strCur);
            strCur.clear();
        } else {
            strCur += c;
        }
    }
    if (!strCur.empty())
        vec.push_back(strCur);
    return vec;
}

SInt32 Expected(const std::string& i_strText, const char* i_pszHost, T_SwitchOptCmd* o_pstCmd)
{
    if (i_strText.find(':') == std::string::npos)
        return 0;
    std::vector<std::string> vecWords = Split(i_strText, " \t\r\n");
    for (size_t i = 1; i < vecWords.size(); ++i) {
        if (strcasestr(vecWords[i].c_str(), i_pszHost) == nullptr)
            continue;
        std::vector<std::string> vecFields = Split(vecWords[i], ":");
        if (vecFields.size() < 3)
            return -1;
        o_pstCmd->m_strTxName = vecFields[0];
        o_pstCmd->m_u32SwitchSeq = static_cast<UInt32>(std::strtoul(vecFields[1].c_str(), nullptr, 10));
        o_pstCmd->m_u32RxNum = static_cast<UInt32>(std::strtoul(vecFields[2].c_str(), nullptr, 10));
        return 1;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Debug lines repeat the whole command per word: formatting them for
    // no appender only slows the run.
    log4cpp::Category::getInstance("CATEGORY").setPriority(log4cpp::Priority::INFO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    if (i_uSize > SWITCH_OPT_MAX_TEXT)
        return 0;
    // As the task holds it: the datagram and a terminating NUL.
    std::vector<char> vecText(i_pData, i_pData + i_uSize);
    vecText.push_back('\0');
    const std::string strText(vecText.data());
    static const char* const kHosts[] = {"Pelvar-001122334455", "", "a", ":"};
    for (const char* pszHost : kHosts) {
        T_SwitchOptCmd stGot{0xDEAD, 0xBEEF, "unset"}, stWant{0xDEAD, 0xBEEF, "unset"};
        SInt32 s32Got = ScanSwitchOpt(vecText.data(), pszHost, &stGot);
        SInt32 s32Want = Expected(strText, pszHost, &stWant);
        if (s32Got != s32Want ||
            (s32Got == 1 && (stGot.m_strTxName != stWant.m_strTxName || stGot.m_u32SwitchSeq != stWant.m_u32SwitchSeq ||
                             stGot.m_u32RxNum != stWant.m_u32RxNum))) {
            std::fprintf(stderr, "host <%s>: result %d, expected %d\n", pszHost, s32Got, s32Want);
            std::abort();
        }
    }
    return 0;
}
