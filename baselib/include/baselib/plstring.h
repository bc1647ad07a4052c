// CPLString: a counted, non-owning view of bytes (pointer and length). Used
// as the key of the reference table, for cached address texts and wherever
// text is passed on without copying. The bytes need not be NUL-terminated.
#ifndef BASELIB_PLSTRING_H
#define BASELIB_PLSTRING_H

#include "baselib/ostypes.h"

class CPLString
{
public:
    CPLString() : m_pPtr(nullptr), m_u32Len(0) {}
    CPLString(char* i_pPtr, UInt32 i_u32Len) : m_pPtr(i_pPtr), m_u32Len(i_u32Len) {}
    virtual ~CPLString() {}

    // Exact compares. A null text equals only a null view.
    Bool Equal(const char* i_pszText) const;
    Bool Equal(const CPLString& i_objOther) const;
    // Compares folding only 'A'-'Z'. The text must not be null.
    Bool EqualIgnoreCase(const char* i_pText, UInt32 i_u32Len) const;
    // True when the view starts with the given i_u32Len bytes (folded).
    Bool NumEqualIgnoreCase(const char* i_pText, UInt32 i_u32Len) const;

    // Finds the NUL-terminated query in the view. Returns the position in the
    // view (and sets o_pResult to it with the query's length) or null.
    char* FindStringCase(const char* i_pszQuery, CPLString* o_pResult, Bool i_bCaseSensitive) const;

    // New NUL-terminated copy; the caller frees it with delete[].
    char* ToCString() const;

    void TrimLeft();
    void TrimRight();
    // Removes every space and tab by moving the rest forward in the viewed
    // buffer (the buffer is written). Returns the new length.
    UInt32 RemoveWhitespace();
    // Drops one leading and one trailing quote (single or double, need not
    // match) from a view longer than one byte.
    void RemoveQuotes();

    // Prints the bytes up to the first non-printable one.
    void Print() const;
    void Print(const char* i_pszSuffix) const;
    void Print(const char* i_pszPrefix, const char* i_pszSuffix) const;
    // Prints the text with CR and LF shown as \r and \n (LF also ends the
    // line), a lone '%' as '$', cut after the first i_pszStopText.
    void PrintEscaped(const char* i_pszStopText, const char* i_pszSuffix) const;

    char* m_pPtr;
    UInt32 m_u32Len;

    // Entry i is i, except 'A'-'Z' which give 'a'-'z'. Every byte value has
    // an entry so no compare reads outside the table.
    static const UInt8 (&s_aCaseInsensitiveMask)[256];
    // 1 for control codes other than NUL, LF and CR, and for 178-255.
    static const UInt8 (&s_aNonPrintChars)[256];
};

#endif
