// Fuzzes the encoder's reading of a switch message: any datagram of up to
// 1024 bytes (the task's receive size), in a buffer of exactly its length,
// against a few host names. What must hold: nothing outside the datagram is
// read (the sanitizer sees it), and an answer is counted exactly when the
// message is usable (at least 36 bytes, TotalLength equal to the length,
// the name's length field at least 4 and ending inside), its receiver is
// ready and the host name contains the name, without regard to case.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include "switchmessage.h"

namespace {

uint32_t Word(const uint8_t* i_p)
{
    return static_cast<uint32_t>(i_p[0]) << 24 | static_cast<uint32_t>(i_p[1]) << 16 |
           static_cast<uint32_t>(i_p[2]) << 8 | i_p[3];
}

bool Expected(const uint8_t* i_pData, size_t i_uSize, const char* i_pszHost, uint32_t* o_pu32Seq)
{
    if (i_uSize < 36 || Word(i_pData) != i_uSize || Word(i_pData + 24) != 0)
        return false;
    const uint64_t u64NameLen = Word(i_pData + 32);
    if (u64NameLen < 4 || 32 + u64NameLen > i_uSize)
        return false;
    const char* pName = reinterpret_cast<const char*>(i_pData + 36);
    std::string strName(pName, strnlen(pName, static_cast<size_t>(u64NameLen - 4)));
    *o_pu32Seq = Word(i_pData + 28);
    return strcasestr(i_pszHost, strName.c_str()) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* i_pData, size_t i_uSize)
{
    if (i_uSize > 1024)
        return 0;
    static const char* const kHosts[] = {"Pelvar-001122334455", "", "pelvar-00aabbccddee"};
    std::vector<uint8_t> vecExact(i_pData, i_pData + i_uSize);
    for (const char* pszHost : kHosts) {
        uint32_t u32Seq = 0xDEADBEEF, u32Want = 0;
        bool bCounted = CheckSwitchMessage(vecExact.data(), static_cast<UInt32>(i_uSize), pszHost, &u32Seq);
        bool bWant = Expected(i_pData, i_uSize, pszHost, &u32Want);
        if (bCounted != bWant || (bCounted && u32Seq != u32Want)) {
            std::fprintf(stderr, "host <%s>: counted %d, expected %d\n", pszHost, bCounted, bWant);
            std::abort();
        }
    }
    return 0;
}
