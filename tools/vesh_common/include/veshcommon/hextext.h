// Hex text as the control box writes and reads it: bytes as two-digit
// numbers separated by single spaces ("41 0D").
#ifndef TOOLS_VESH_COMMON_HEXTEXT_H
#define TOOLS_VESH_COMMON_HEXTEXT_H

#include <string>

#include "baselib/ostypes.h"

// Converts the hex text of a 0x3002 content to bytes: at most the first 1024
// characters up to the first zero byte, split at spaces (runs count as one);
// each token gives one byte, read as a base-16 number with the C library's
// rules (sign and "0x" allowed, stops at the first non-digit, no digits
// give 0) and cut to its low eight bits.
std::string HexTextToBytes(const std::string& i_strText);
// Each byte as two upper-case digits, high half first, one space between
// neighbours: n bytes give 3n - 1 characters (none for none).
std::string ToHexText(const UInt8* i_pData, UInt32 i_u32Len);
// 0..9 -> '0'..'9', 10..35 -> 'A'..'Z', larger -> 'a' onward.
char DigitToChar(UInt32 i_u32Digit);

#endif
