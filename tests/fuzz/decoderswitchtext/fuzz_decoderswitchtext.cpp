// Fuzzes the reading of a switch text. What must hold: the result equals a
// plain reading of the first 511 characters: no ':' (or empty) drops it,
// fewer than three non-empty ':'-separated fields keeps it, otherwise the
// third field's leading decimal digits are the sequence.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/switchopttext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_nSize)
{
    if (i_nSize > 1024)
        return 0;
    std::string strText(reinterpret_cast<const char*>(i_pu8Data), i_nSize);
    strText = strText.c_str(); // the event text ends at a NUL
    UInt32 u32Seq = 0xDEADBEEF;
    const E_SwitchText eGot = ReadSwitchText(strText, &u32Seq);

    E_SwitchText eWant = SWITCH_TEXT_DROP;
    UInt32 u32Want = 0xDEADBEEF;
    if (!strText.empty() && strText.find(':') != std::string::npos) {
        const std::string strCut = strText.substr(0, 511);
        std::vector<std::string> vecFields;
        std::string strCur;
        for (char c : strCut + ":") {
            if (c == ':') {
                if (!strCur.empty())
                    vecFields.push_back(strCur);
                strCur.clear();
            } else {
                strCur += c;
            }
        }
        eWant = SWITCH_TEXT_KEEP;
        if (vecFields.size() >= 3) {
            eWant = SWITCH_TEXT_QUEUE;
            u32Want = static_cast<UInt32>(strtoul(vecFields[2].c_str(), nullptr, 10));
        }
    }
    if (eGot != eWant || u32Seq != u32Want)
        abort();
    return 0;
}
