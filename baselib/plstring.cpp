/*
 * Compares, searches, trims and prints text held as a pointer and a length, so no terminator is
 * required. Comparisons and trims work on the caller's bytes directly, while printing, and
 * searching when the text is unterminated, go through a heap copy from ToCString that the calling
 * method deletes. Trims and quote removal just narrow the pointer and length; RemoveWhitespace
 * instead rewrites the underlying buffer, which other views of it will notice.
 */
#include "baselib/plstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/fatalcheck.h"

#include "bytetable.h"

namespace {

// Maps A-Z to lower case and leaves other byte values as they are: 'Q' is 81, and 81 - 65 + 97
// gives 113, 'q'.
constexpr T_ByteTable s_tCaseInsensitiveMask =
    MakeByteTable([](UInt32 i) { return (i >= 'A' && i <= 'Z') ? i - 'A' + 'a' : i; });
constexpr T_ByteTable s_tNonPrintChars =
    MakeByteTable([](UInt32 i) { return (i >= 1 && i < 0x20 && i != '\n' && i != '\r') || i >= 178; });

} // namespace

const UInt8 (&CPLString::s_aCaseInsensitiveMask)[256] = s_tCaseInsensitiveMask.au8Entry;
const UInt8 (&CPLString::s_aNonPrintChars)[256] = s_tNonPrintChars.au8Entry;

namespace {

inline UInt8 Fold(char i_c)
{
    // The cast matters where char is signed: a byte such as 0xE4 would otherwise become a negative
    // index.
    return CPLString::s_aCaseInsensitiveMask[static_cast<UInt8>(i_c)];
}

Bool FoldedEqual(const char* i_pA, const char* i_pB, UInt32 i_u32Len)
{
    for (UInt32 i = 0; i < i_u32Len; ++i) {
        if (Fold(i_pA[i]) != Fold(i_pB[i]))
            return FALSE;
    }
    return TRUE;
}

// Length of the printable prefix of a NUL-terminated copy.
UInt32 PrintableLength(const char* i_pText, UInt32 i_u32Len)
{
    // A zero byte is not marked in the table, so it does not end the count; printing with %s stops
    // there anyway.
    UInt32 i = 0;
    while (i < i_u32Len && !CPLString::s_aNonPrintChars[static_cast<UInt8>(i_pText[i])])
        ++i;
    return i;
}

} // namespace

// A null argument matches just a null view, so a null view and "" are different here.
Bool CPLString::Equal(const char* i_pszText) const
{
    if (i_pszText == nullptr)
        return m_pPtr == nullptr;
    if (m_pPtr == nullptr)
        return FALSE;
    if (std::strlen(i_pszText) != m_u32Len)
        return FALSE;
    return std::memcmp(m_pPtr, i_pszText, m_u32Len) == 0;
}

Bool CPLString::Equal(const CPLString& i_objOther) const
{
    if (i_objOther.m_pPtr == nullptr || m_pPtr == nullptr)
        return i_objOther.m_pPtr == m_pPtr;
    if (i_objOther.m_u32Len != m_u32Len)
        return FALSE;
    return std::memcmp(m_pPtr, i_objOther.m_pPtr, m_u32Len) == 0;
}

// Unlike Equal, a null view of length 0 matches any zero-length text, because the comparison loop
// never runs.
Bool CPLString::EqualIgnoreCase(const char* i_pText, UInt32 i_u32Len) const
{
    KIV_ASSERT(i_pText != nullptr);
    if (i_u32Len != m_u32Len)
        return FALSE;
    return FoldedEqual(m_pPtr, i_pText, i_u32Len);
}

// Prefix test: the view may be longer than the text, so "Content-Type" matches "content" with
// length 7. A length of 0 matches everything.
Bool CPLString::NumEqualIgnoreCase(const char* i_pText, UInt32 i_u32Len) const
{
    KIV_ASSERT(i_pText != nullptr);
    if (m_u32Len < i_u32Len)
        return FALSE;
    return FoldedEqual(m_pPtr, i_pText, i_u32Len);
}

// Returns a pointer into the view's own buffer, never into the temporary copy, or null if there is
// no match. o_pResult is cleared first, so it is empty after a failed search. strstr stops at the
// first zero byte, so text behind an embedded one is not found.
char* CPLString::FindStringCase(const char* i_pszQuery, CPLString* o_pResult, Bool i_bCaseSensitive) const
{
    if (o_pResult != nullptr)
        *o_pResult = CPLString();
    KIV_ASSERT(i_pszQuery != nullptr);
    if (m_pPtr == nullptr || m_u32Len == 0)
        return nullptr;

    // Search the view in place when it is already terminated, else a copy.
    char* pszCopy = nullptr;
    const char* pszText = m_pPtr;
    if (m_pPtr[m_u32Len - 1] != '\0') {
        pszCopy = ToCString();
        pszText = pszCopy;
    }

    const char* pszFound = nullptr;
    if (i_bCaseSensitive) {
        pszFound = std::strstr(pszText, i_pszQuery);
    } else {
        // Both sides are upper-cased in duplicates to leave the originals intact. Upper-casing
        // keeps every character at its index, so the hit's offset is valid in pszText too. If
        // either strdup fails, the search reports no match.
        char* pszUpText = strdup(pszText);
        char* pszUpQuery = strdup(i_pszQuery);
        if (pszUpText != nullptr && pszUpQuery != nullptr) {
            for (char* p = pszUpText; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<UInt8>(*p)));
            for (char* p = pszUpQuery; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<UInt8>(*p)));
            const char* pszHit = std::strstr(pszUpText, pszUpQuery);
            if (pszHit != nullptr)
                pszFound = pszText + (pszHit - pszUpText);
        }
        std::free(pszUpText);
        std::free(pszUpQuery);
    }

    char* pResult = nullptr;
    if (pszFound != nullptr) {
        // Carry the match over as an offset, since pszText may be the copy deleted below: a hit at
        // index 4 of the copy becomes m_pPtr + 4.
        UInt32 u32Offset = static_cast<UInt32>(pszFound - pszText);
        if (u32Offset <= m_u32Len)
            pResult = m_pPtr + u32Offset;
    }
    if (pResult != nullptr && o_pResult != nullptr)
        *o_pResult = CPLString(pResult, static_cast<UInt32>(std::strlen(i_pszQuery)));
    delete[] pszCopy;
    return pResult;
}

// The caller owns the result and must release it with delete[]. A null view of length 0 gives an
// empty string, without a memcpy from null.
char* CPLString::ToCString() const
{
    char* pszCopy = new char[m_u32Len + 1];
    if (m_u32Len > 0)
        std::memcpy(pszCopy, m_pPtr, m_u32Len);
    pszCopy[m_u32Len] = '\0';
    return pszCopy;
}

// Advances m_pPtr itself, so afterwards it may no longer be the start of the allocation and must
// not be used to free it.
void CPLString::TrimLeft()
{
    while (m_u32Len > 0 && (*m_pPtr == ' ' || *m_pPtr == '\t')) {
        ++m_pPtr;
        --m_u32Len;
    }
}

void CPLString::TrimRight()
{
    while (m_u32Len > 0 && (m_pPtr[m_u32Len - 1] == ' ' || m_pPtr[m_u32Len - 1] == '\t'))
        --m_u32Len;
}

UInt32 CPLString::RemoveWhitespace()
{
    // The write index never passes the read index, so compacting in place loses nothing. "a b\tc"
    // shrinks from 5 to 3, leaving "abc\tc" in the buffer: the tail is not cleared or terminated.
    UInt32 u32Out = 0;
    for (UInt32 i = 0; i < m_u32Len; ++i) {
        if (m_pPtr[i] != ' ' && m_pPtr[i] != '\t')
            m_pPtr[u32Out++] = m_pPtr[i];
    }
    m_u32Len = u32Out;
    return m_u32Len;
}

// Takes at most one quote off each end and does not require the two to match; a lone quote
// character is left alone.
void CPLString::RemoveQuotes()
{
    if (m_pPtr == nullptr || m_u32Len <= 1)
        return;
    if (*m_pPtr == '"' || *m_pPtr == '\'') {
        ++m_pPtr;
        --m_u32Len;
    }
    if (m_u32Len > 0 && (m_pPtr[m_u32Len - 1] == '"' || m_pPtr[m_u32Len - 1] == '\''))
        --m_u32Len;
}

void CPLString::Print() const
{
    Print(nullptr, nullptr);
}

void CPLString::Print(const char* i_pszSuffix) const
{
    Print(nullptr, i_pszSuffix);
}

void CPLString::Print(const char* i_pszPrefix, const char* i_pszSuffix) const
{
    if (i_pszPrefix != nullptr)
        std::printf("%s", i_pszPrefix);
    char* pszCopy = ToCString();
    pszCopy[PrintableLength(pszCopy, m_u32Len)] = '\0';
    std::printf("%s", pszCopy);
    delete[] pszCopy;
    if (i_pszSuffix != nullptr)
        std::printf("%s", i_pszSuffix);
}

void CPLString::PrintEscaped(const char* i_pszStopText, const char* i_pszSuffix) const
{
    char* pszText = ToCString();
    UInt32 u32Len = PrintableLength(pszText, m_u32Len);
    pszText[u32Len] = '\0';

    // A lone '%' would read as a format directive to whoever copies the text
    // into a format string later.
    for (UInt32 i = 0; i < u32Len; ++i) {
        if (pszText[i] == '%' && pszText[i + 1] != '%')
            pszText[i] = '$';
    }

    // Output ends right after the first stop text, which is itself still printed: "USER x PASS y"
    // with "PASS" prints "USER x PASS".
    if (i_pszStopText != nullptr && i_pszStopText[0] != '\0' && std::strlen(i_pszStopText) <= u32Len) {
        char* pszStop = std::strstr(pszText, i_pszStopText);
        if (pszStop != nullptr)
            pszStop[std::strlen(i_pszStopText)] = '\0';
    }

    for (const char* p = pszText; *p; ++p) {
        if (*p == '\r')
            std::printf("\\r");
        else if (*p == '\n')
            std::printf("\\n\n");
        else
            std::putchar(*p);
    }
    delete[] pszText;
    if (i_pszSuffix != nullptr)
        std::printf("%s", i_pszSuffix);
}
