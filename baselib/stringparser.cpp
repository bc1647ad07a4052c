/*
 * Parses text in place by moving a read position through a buffer that the caller owns. The read
 * methods first check Usable, find the end of their token, and move on through Advance, which also
 * keeps the line number. Returned strings are views into the buffer, not copies, so they last only
 * as long as it does. HexStringToBytes builds on the parser to split its input at whitespace,
 * while SafeStrNCpy stands apart.
 */
#include "baselib/stringparser.h"

#include <cstring>

#include "baselib/fatalcheck.h"

#include "bytetable.h"

namespace {

constexpr bool IsWhitespace(UInt32 i_u32Byte)
{
    // The range covers codes 9 to 13: tab, line feed, vertical tab, form feed and carriage return.
    return (i_u32Byte >= '\t' && i_u32Byte <= '\r') || i_u32Byte == ' ';
}

// A nonzero entry stops ReadUntilMask. This table therefore stops at the first byte that is not
// whitespace, which skips blanks; the next one stops at whitespace, which reads a word.
constexpr T_ByteTable s_tWhitespaceMask = MakeByteTable([](UInt32 i) { return !IsWhitespace(i); });
constexpr T_ByteTable s_tEOLWhitespaceMask = MakeByteTable([](UInt32 i) { return IsWhitespace(i); });

} // namespace

const UInt8 (&CStringParser::s_aWhitespaceMask)[256] = s_tWhitespaceMask.au8Entry;
const UInt8 (&CStringParser::s_aEOLWhitespaceMask)[256] = s_tEOLWhitespaceMask.au8Entry;

namespace {

inline bool IsDigit(char i_c)
{
    return i_c >= '0' && i_c <= '9';
}

// Value of a hexadecimal digit, or -1.
int HexValue(char i_c)
{
    if (i_c >= '0' && i_c <= '9')
        return i_c - '0';
    if (i_c >= 'a' && i_c <= 'f')
        return i_c - 'a' + 10;
    if (i_c >= 'A' && i_c <= 'F')
        return i_c - 'A' + 10;
    return -1;
}

} // namespace

// A null string or a null buffer leaves both pointers null, the state that Usable rejects.
CStringParser::CStringParser(CPLString* i_pStream)
    : m_pStartGet(i_pStream != nullptr ? i_pStream->m_pPtr : nullptr),
      m_pEndGet(i_pStream != nullptr && i_pStream->m_pPtr != nullptr ? i_pStream->m_pPtr + i_pStream->m_u32Len
                                                                     : nullptr),
      m_u32LineNumber(1)
{
}

// Guards the read methods. For a parser without a buffer it also empties the output, so the caller
// does not see an old value there.
Bool CStringParser::Usable(CPLString* o_pStr)
{
    if (m_pStartGet == nullptr || m_pEndGet == nullptr) {
        if (o_pStr != nullptr)
            *o_pStr = CPLString();
        return FALSE;
    }
    KIV_ASSERT(m_pEndGet >= m_pStartGet);
    return TRUE;
}

// The read position moves only here, which keeps the line number right. The caller must make sure
// that i_u32Count bytes remain, as there is no check. If CR and LF are consumed by separate calls,
// the CR still sees the LF ahead and is not counted.
void CStringParser::Advance(UInt32 i_u32Count)
{
    for (UInt32 i = 0; i < i_u32Count; ++i) {
        char c = *m_pStartGet++;
        // CR LF counts once, at the LF.
        if (c == '\n' || (c == '\r' && (m_pStartGet >= m_pEndGet || *m_pStartGet != '\n')))
            ++m_u32LineNumber;
    }
}

UInt32 CStringParser::GetDataRemaining() const
{
    if (m_pStartGet == nullptr || m_pEndGet == nullptr)
        return 0;
    KIV_ASSERT(m_pEndGet >= m_pStartGet);
    return static_cast<UInt32>(m_pEndGet - m_pStartGet);
}

// TRUE means that there is no buffer at all. A buffer read to its end still gives FALSE;
// GetDataRemaining tells that case.
Bool CStringParser::ParserIsEmpty(CPLString* o_pStr)
{
    return !Usable(o_pStr);
}

void CStringParser::NextChar()
{
    if (Usable(nullptr) && m_pStartGet < m_pEndGet)
        Advance(1);
}

// The stop character itself stays unread. If it does not occur, the rest of the buffer is taken.
void CStringParser::ReadUntilChar(CPLString* o_pStr, char i_cStop)
{
    if (!Usable(o_pStr))
        return;
    char* pStart = m_pStartGet;
    char* p = pStart;
    while (p < m_pEndGet && *p != i_cStop)
        ++p;
    Advance(static_cast<UInt32>(p - pStart));
    if (o_pStr != nullptr)
        *o_pStr = CPLString(pStart, static_cast<UInt32>(p - pStart));
}

void CStringParser::ReadUntilMask(CPLString* o_pStr, const UInt8* i_pMask)
{
    if (!Usable(o_pStr))
        return;
    char* pStart = m_pStartGet;
    char* p = pStart;
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    while (p < m_pEndGet && i_pMask[static_cast<UInt8>(*p)] == 0)
        ++p;
    Advance(static_cast<UInt32>(p - pStart));
    if (o_pStr != nullptr)
        *o_pStr = CPLString(pStart, static_cast<UInt32>(p - pStart));
}

void CStringParser::ReadLength(CPLString* o_pStr, SInt32 i_s32Count)
{
    if (!Usable(o_pStr))
        return;
    // A negative count reads nothing, and a count beyond the end is cut to what remains.
    UInt32 u32Count = i_s32Count > 0 ? static_cast<UInt32>(i_s32Count) : 0;
    if (u32Count > GetDataRemaining())
        u32Count = GetDataRemaining();
    char* pStart = m_pStartGet;
    Advance(u32Count);
    if (o_pStr != nullptr)
        *o_pStr = CPLString(pStart, u32Count);
}

void CStringParser::ReadEOL(CPLString* o_pStr)
{
    if (!Usable(o_pStr))
        return;
    // Takes one line end: CR LF as two bytes, a lone CR or LF as one. Anywhere else the result has
    // length 0 and the position stays, which is how SkipEOL knows that nothing was there.
    char* pStart = m_pStartGet;
    UInt32 u32Count = 0;
    if (m_pStartGet < m_pEndGet && (*m_pStartGet == '\r' || *m_pStartGet == '\n')) {
        u32Count = 1;
        if (*m_pStartGet == '\r' && m_pStartGet + 1 < m_pEndGet && m_pStartGet[1] == '\n')
            u32Count = 2;
    }
    Advance(u32Count);
    if (o_pStr != nullptr)
        *o_pStr = CPLString(pStart, u32Count);
}

Bool CStringParser::SkipEOL()
{
    CPLString objEOL;
    ReadEOL(&objEOL);
    return objEOL.m_u32Len > 0;
}

Bool CStringParser::SkipChar(char i_c)
{
    if (!Usable(nullptr) || m_pStartGet >= m_pEndGet || *m_pStartGet != i_c)
        return FALSE;
    Advance(1);
    return TRUE;
}

// Adds digits to the value passed in, so callers start it at 0 and the scale at 1. For "25" the
// value becomes 25 and the scale 100, so value divided by scale reads the digits as a fraction,
// 0.25.
UInt32 CStringParser::ReadDigits(UInt32* io_u32Value, UInt32* io_u32Scale)
{
    UInt32 u32Count = 0;
    while (m_pStartGet < m_pEndGet && IsDigit(*m_pStartGet)) {
        *io_u32Value = *io_u32Value * 10 + static_cast<UInt32>(*m_pStartGet - '0');
        if (io_u32Scale != nullptr)
            *io_u32Scale *= 10;
        Advance(1);
        ++u32Count;
    }
    return u32Count;
}

// Without a digit the result is 0 and o_pStr is empty; the length of o_pStr tells this from a real
// "0".
UInt32 CStringParser::ReadInteger(CPLString* o_pStr)
{
    if (!Usable(o_pStr))
        return 0;
    char* pStart = m_pStartGet;
    UInt32 u32Value = 0;
    UInt32 u32Count = ReadDigits(&u32Value, nullptr);
    if (o_pStr != nullptr)
        *o_pStr = CPLString(pStart, u32Count);
    return u32Value;
}

float CStringParser::ReadFloat()
{
    if (!Usable(nullptr))
        return 0.0f;
    float fValue = 0.0f;
    while (m_pStartGet < m_pEndGet && IsDigit(*m_pStartGet)) {
        fValue = fValue * 10.0f + static_cast<float>(*m_pStartGet - '0');
        Advance(1);
    }
    if (SkipChar('.')) {
        // The weight shrinks tenfold with each digit: for "12.25" the loop adds 2 * 0.1 and then 5
        // * 0.01 to 12.
        float fWeight = 0.1f;
        while (m_pStartGet < m_pEndGet && IsDigit(*m_pStartGet)) {
            fValue += fWeight * static_cast<float>(*m_pStartGet - '0');
            fWeight *= 0.1f;
            Advance(1);
        }
    }
    return fValue;
}

float CStringParser::ReadTimeSeconds()
{
    if (!Usable(nullptr))
        return 0.0f;
    // The scales start at 1, so a missing fraction adds 0 / 1 and not a division by zero.
    UInt32 au32Value[4] = {0, 0, 0, 0};
    UInt32 au32Scale[4] = {1, 1, 1, 1};

    ReadDigits(&au32Value[0], &au32Scale[0]);
    if (SkipChar(':')) {
        // Clock form: hours:minutes[:seconds[.fraction]].
        ReadDigits(&au32Value[1], &au32Scale[1]);
        if (SkipChar(':')) {
            ReadDigits(&au32Value[2], &au32Scale[2]);
            if (SkipChar('.'))
                ReadDigits(&au32Value[3], &au32Scale[3]);
        }
        // "1:02:03.5" gives 3600 + 120 + 3 + 5/10 = 3723.5. With a single colon the parts are
        // hours and minutes, so "5:30" is 19800 seconds.
        return static_cast<float>(au32Value[0]) * 3600.0f + static_cast<float>(au32Value[1]) * 60.0f +
               static_cast<float>(au32Value[2]) + static_cast<float>(au32Value[3]) / static_cast<float>(au32Scale[3]);
    }
    // Plain form: seconds[.fraction].
    if (SkipChar('.'))
        ReadDigits(&au32Value[1], &au32Scale[1]);
    return static_cast<float>(au32Value[0]) + static_cast<float>(au32Value[1]) / static_cast<float>(au32Scale[1]);
}

char* SafeStrNCpy(char* o_pszDest, const char* i_pszSrc, UInt32 i_u32Size)
{
    if (i_u32Size == 0)
        return o_pszDest;
    // strncpy writes no NUL when the source fills the buffer, so the last byte is set by hand:
    // "abcdef" with size 4 becomes "abc".
    std::strncpy(o_pszDest, i_pszSrc, i_u32Size);
    o_pszDest[i_u32Size - 1] = '\0';
    return o_pszDest;
}

// Turns hexadecimal text into bytes, pairing digits within each word: "0A ff 7" gives 0x0A, 0xFF
// and 0x07, and "abc" gives 0xAB and 0x0C. A full output buffer ends the work with TRUE, even if
// text is left.
Bool HexStringToBytes(const char* i_pszText, char* o_pOut, UInt32 i_u32OutSize, UInt32* o_pu32OutLen,
                      char** o_ppBadChar)
{
    if (i_pszText == nullptr || o_pOut == nullptr) {
        if (o_ppBadChar != nullptr)
            *o_ppBadChar = nullptr;
        if (o_pu32OutLen != nullptr)
            *o_pu32OutLen = 0;
        return FALSE;
    }
    UInt32 u32Len = 0;
    if (o_pu32OutLen != nullptr)
        *o_pu32OutLen = 0;
    if (i_pszText[0] == '\0' || i_u32OutSize == 0)
        return TRUE;

    CPLString objText(const_cast<char*>(i_pszText), static_cast<UInt32>(std::strlen(i_pszText)));
    CStringParser objParser(&objText);
    Bool bOk = TRUE;
    while (bOk && objParser.GetDataRemaining() > 0 && u32Len < i_u32OutSize) {
        CPLString objToken;
        // The first call skips blanks and the second takes the word after them. Trailing blanks
        // give an empty word, which adds no byte.
        objParser.ReadUntilMask(nullptr, CStringParser::s_aWhitespaceMask);
        objParser.ReadUntilMask(&objToken, CStringParser::s_aEOLWhitespaceMask);
        UInt32 i = 0;
        while (i < objToken.m_u32Len && u32Len < i_u32OutSize) {
            UInt32 u32Group = objToken.m_u32Len - i >= 2 ? 2 : 1;
            int s32Value = 0;
            for (UInt32 k = 0; k < u32Group; ++k) {
                int s32Digit = HexValue(objToken.m_pPtr[i + k]);
                if (s32Digit < 0) {
                    // The word is a view, so this points into the caller's own text. Bytes
                    // finished before the bad digit stay in the output and are counted.
                    if (o_ppBadChar != nullptr)
                        *o_ppBadChar = objToken.m_pPtr + i + k;
                    bOk = FALSE;
                    break;
                }
                s32Value = s32Value * 16 + s32Digit;
            }
            if (!bOk)
                break;
            o_pOut[u32Len++] = static_cast<char>(s32Value);
            i += u32Group;
        }
    }
    if (o_pu32OutLen != nullptr)
        *o_pu32OutLen = u32Len;
    return bOk;
}
