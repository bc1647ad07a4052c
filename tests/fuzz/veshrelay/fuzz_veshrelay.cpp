// Client-drop messages as a supervisor (or anyone else on the netlink
// socket) might send them: never read outside the message, and an accepted
// one names exactly the address its digits spell, byte order reversed.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "clientdrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    // An exact-size copy, so any read past the end is caught.
    std::vector<UInt8> vecMsg(i_pData, i_pData + i_uSize);
    UInt32 u32Addr = 0;
    if (!parse_client_drop(vecMsg.data(), vecMsg.size(), &u32Addr))
        return 0;
    if (u32Addr == 0)
        std::abort();

    std::string strDigits;
    for (size_t u = 31; u < i_uSize && strDigits.size() < 8 && std::isxdigit(i_pData[u]); ++u)
        strDigits.push_back(static_cast<char>(std::toupper(i_pData[u])));
    if (std::memcmp(i_pData + 16, "e_no_heartbeat_", 15) != 0 || strDigits.empty())
        std::abort();
    strDigits.insert(0, 8 - strDigits.size(), '0');

    UInt8 au8Addr[4];
    std::memcpy(au8Addr, &u32Addr, 4);
    char szExpect[9];
    std::snprintf(szExpect, sizeof(szExpect), "%02X%02X%02X%02X", au8Addr[3], au8Addr[2], au8Addr[1], au8Addr[0]);
    if (strDigits != szExpect) {
        std::fprintf(stderr, "digits %s gave %s\n", strDigits.c_str(), szExpect);
        std::abort();
    }
    return 0;
}
