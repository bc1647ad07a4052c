// CStringParser consumes a CPLString byte by byte, counting lines; the two
// free text helpers of the base library live here as well.
#ifndef BASELIB_STRINGPARSER_H
#define BASELIB_STRINGPARSER_H

#include "baselib/ostypes.h"
#include "baselib/plstring.h"

class CStringParser
{
public:
    explicit CStringParser(CPLString* i_pStream);

    UInt32 GetDataRemaining() const;
    // True (and o_pStr cleared) only when the parser has no buffer at all;
    // a parser that has merely reached its end is not "empty".
    Bool ParserIsEmpty(CPLString* o_pStr);

    void NextChar();
    void ReadUntilChar(CPLString* o_pStr, char i_cStop);
    // Consumes bytes while their mask entry is 0.
    void ReadUntilMask(CPLString* o_pStr, const UInt8* i_pMask);
    void ReadLength(CPLString* o_pStr, SInt32 i_s32Count);
    void ReadEOL(CPLString* o_pStr);
    Bool SkipEOL();
    Bool SkipChar(char i_c);
    UInt32 ReadInteger(CPLString* o_pStr);
    float ReadFloat();
    // "h:m[:s[.f]]" or "s[.f]", in seconds.
    float ReadTimeSeconds();

    char* m_pStartGet;
    char* m_pEndGet;
    UInt32 m_u32LineNumber;

    // 0 for tab, LF, VT, FF, CR and space, 1 for every other byte: a scan
    // with it skips whitespace.
    static const UInt8 (&s_aWhitespaceMask)[256];
    // The inverse: a scan with it reads up to the next whitespace.
    static const UInt8 (&s_aEOLWhitespaceMask)[256];

private:
    // True when both pointers are set (fatal when the end lies before the
    // start); otherwise clears o_pStr.
    Bool Usable(CPLString* o_pStr);
    // Consumes i_u32Count bytes, counting the ends of line among them.
    void Advance(UInt32 i_u32Count);
    // Consumes decimal digits into io_u32Value; returns how many.
    UInt32 ReadDigits(UInt32* io_u32Value, UInt32* io_u32Scale);
};

// strncpy of at most i_u32Size bytes that always terminates the destination
// (when i_u32Size is not 0). Returns o_pszDest.
char* SafeStrNCpy(char* o_pszDest, const char* i_pszSrc, UInt32 i_u32Size);

// Converts whitespace-separated hexadecimal tokens ("0A 1b2\tFF") into bytes,
// two digits per byte (a lone last digit of a token is one byte). Stops when
// o_pOut is full. On a non-hex character returns false with *o_ppBadChar on it
// (the bytes stored so far are kept and counted in *o_pu32OutLen).
Bool HexStringToBytes(const char* i_pszText, char* o_pOut, UInt32 i_u32OutSize, UInt32* o_pu32OutLen,
                      char** o_ppBadChar);

#endif
