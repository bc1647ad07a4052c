/*
 * Recognises the kernel-style text "e_no_heartbeat_<hex>" behind a 16-byte head and extracts the
 * client's address from it. The output is written only on success.
 */
#include "clientdrop.h"

#include <cstring>

namespace {
const char kDropPrefix[] = "e_no_heartbeat_";
const size_t kDropPrefixLen = sizeof(kDropPrefix) - 1;
const size_t kNetlinkHeadLen = 16;
const size_t kDropDigits = 8;

int HexDigit(UInt8 i_u8Char)
{
    if (i_u8Char >= '0' && i_u8Char <= '9')
        return i_u8Char - '0';
    if (i_u8Char >= 'a' && i_u8Char <= 'f')
        return i_u8Char - 'a' + 10;
    if (i_u8Char >= 'A' && i_u8Char <= 'F')
        return i_u8Char - 'A' + 10;
    return -1;
}
} // namespace

Bool parse_client_drop(const UInt8* i_pData, size_t i_uLen, UInt32* o_pu32Addr)
{
    // At least 16 + 15 + 1 = 32 bytes, so one digit can follow the prefix and the memcmp stays
    // inside the data.
    if (i_pData == nullptr || i_uLen < kNetlinkHeadLen + kDropPrefixLen + 1)
        return FALSE;
    const UInt8* p = i_pData + kNetlinkHeadLen;
    if (std::memcmp(p, kDropPrefix, kDropPrefixLen) != 0)
        return FALSE;
    p += kDropPrefixLen;
    size_t uLeft = i_uLen - kNetlinkHeadLen - kDropPrefixLen;
    UInt32 u32Value = 0;
    size_t uDigits = 0;
    // Stops at the first character that is no hex digit, at the end of the data or after eight
    // digits, which just fill 32 bits. No terminator is needed.
    for (; uDigits < kDropDigits && uDigits < uLeft; ++uDigits) {
        int s32Digit = HexDigit(p[uDigits]);
        if (s32Digit < 0)
            break;
        u32Value = (u32Value << 4) | static_cast<UInt32>(s32Digit);
    }
    // 0 is the table's "no client": it must never match the listener, the
    // serial port or the netlink socket.
    if (uDigits == 0 || u32Value == 0)
        return FALSE;
    // The lowest byte is the first of the dotted form.
    const UInt8 au8Addr[4] = {static_cast<UInt8>(u32Value), static_cast<UInt8>(u32Value >> 8),
                              static_cast<UInt8>(u32Value >> 16), static_cast<UInt8>(u32Value >> 24)};
    // Copied as bytes, so the memory order is the same on any host: "04030201" gives 1, 2, 3, 4.
    std::memcpy(o_pu32Addr, au8Addr, sizeof(au8Addr));
    return TRUE;
}
