// libFuzzer target: the EDID parser over any byte string (a sink's EDID is
// outside input), and the hexadecimal loader over the same bytes as text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "mpp/edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pu8Data, size_t i_u32Size)
{
    T_EdidInfo* pInfo = ParseEDID(i_pu8Data, UInt32(i_u32Size));
    if (pInfo != nullptr) {
        // Touch what the HDMI output reads, so a bad text pointer or an
        // unterminated string shows up here.
        volatile size_t u32Sum = strlen(pInfo->szProductName) + strlen(pInfo->szSerialText) +
                                 strlen(pInfo->szUnspecifiedText) + strlen(pInfo->szManufacturer);
        for (const T_EdidTiming& stT : pInfo->astCEAVideo)
            if (stT.pszText)
                u32Sum += strlen(stT.pszText);
        if (pInfo->stCEANative.pszText)
            u32Sum += strlen(pInfo->stCEANative.pszText);
        for (const T_EdidTiming& stT : pInfo->astStandard)
            if (stT.pszText)
                u32Sum += strlen(stT.pszText);
        (void)u32Sum;
        delete pInfo;
    }
    std::string strText(reinterpret_cast<const char*>(i_pu8Data), i_u32Size);
    LoadEDIDFromHexText(strText.c_str());
    return 0;
}
