/*
 * Converts between raw bytes and space-separated hex text. Reading cuts the text to its usable
 * length and then walks it token by token; writing splits each byte into two halves and maps them
 * through DigitToChar.
 */
#include "veshcommon/hextext.h"

#include <cstdlib>
#include <cstring>

namespace {
const size_t kMaxHexTextLen = 1024;
} // namespace

std::string HexTextToBytes(const std::string& i_strText)
{
    size_t uLen = i_strText.size();
    const void* pZero = std::memchr(i_strText.data(), 0, uLen);
    if (pZero != nullptr)
        uLen = static_cast<size_t>(static_cast<const char*>(pZero) - i_strText.data());
    if (uLen > kMaxHexTextLen)
        uLen = kMaxHexTextLen;
    std::string strText(i_strText, 0, uLen);

    std::string strBytes;
    size_t uPos = 0;
    while (uPos < strText.size()) {
        if (strText[uPos] == ' ') {
            ++uPos;
            continue;
        }
        size_t uEnd = strText.find(' ', uPos);
        if (uEnd == std::string::npos)
            uEnd = strText.size();
        std::string strToken(strText, uPos, uEnd - uPos);
        unsigned long ulValue = 0;
        if (strToken != "00")
            ulValue = std::strtoul(strToken.c_str(), nullptr, 16);
        // "1FF" reads as 0x1FF and gives the byte FF.
        strBytes.push_back(static_cast<char>(ulValue & 0xFF));
        // uEnd is at least one past uPos because the token starts with a non-space, so the loop
        // moves on.
        uPos = uEnd;
    }
    return strBytes;
}

char DigitToChar(UInt32 i_u32Digit)
{
    if (i_u32Digit < 10)
        return static_cast<char>('0' + i_u32Digit);
    if (i_u32Digit < 36)
        return static_cast<char>('A' + (i_u32Digit - 10));
    return static_cast<char>('a' + (i_u32Digit - 36));
}

std::string ToHexText(const UInt8* i_pData, UInt32 i_u32Len)
{
    std::string strText;
    if (i_u32Len == 0)
        return strText;
    // Length 0 has returned above, so the subtraction cannot wrap; 2 bytes need 5 characters.
    strText.reserve(3 * static_cast<size_t>(i_u32Len) - 1);
    for (UInt32 i = 0; i < i_u32Len; ++i) {
        if (i != 0)
            strText.push_back(' ');
        strText.push_back(DigitToChar(i_pData[i] >> 4));
        strText.push_back(DigitToChar(i_pData[i] & 0x0F));
    }
    return strText;
}
