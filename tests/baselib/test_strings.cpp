/*
 * Checks the string copy and hex helpers, the view type CPLString (a pointer and a length) and
 * CStringParser, which walks such a view. Most texts go in through HeapView, so a read that relies
 * on a terminator leaves the heap block. Results that are views point into the searched text,
 * which is why many checks compare addresses and not only characters. The parser tests are one
 * chain of calls: a read starts where the one before it stopped, so a step cannot be moved or
 * dropped alone.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/plstring.h"
#include "baselib/stringparser.h"

namespace {

// A view on an exactly-sized heap copy (no terminating NUL), so reading one
// byte past the view is caught under AddressSanitizer.
struct HeapView {
    // An empty text still gets a one-byte block, so only there is the block longer than the view.
    explicit HeapView(const std::string& i_str) : m_buf(new char[i_str.size() ? i_str.size() : 1])
    {
        std::memcpy(m_buf.get(), i_str.data(), i_str.size());
        m_obj = CPLString(m_buf.get(), static_cast<UInt32>(i_str.size()));
    }
    // Owns the bytes that m_obj points into, so pointers and views taken from m_obj hold only
    // while this object lives.
    std::unique_ptr<char[]> m_buf;
    CPLString m_obj;
};

// Runs a print call and returns what it wrote to standard output.
template <typename F> std::string CaptureStdout(F i_fn)
{
    // Text that stdio still buffers from earlier output must leave first, or it would land in the
    // temporary file and in the result.
    std::fflush(stdout);
    char szPath[] = "/tmp/kivstrXXXXXX";
    int s32Fd = mkstemp(szPath);
    // Keeps the real standard output open under another number, so that it can be put back after
    // descriptor 1 is pointed at the file.
    int s32Saved = dup(1);
    dup2(s32Fd, 1);
    i_fn();
    // Must come before descriptor 1 is restored: buffered output would otherwise go to the real
    // standard output and be absent from the result.
    std::fflush(stdout);
    dup2(s32Saved, 1);
    close(s32Saved);
    std::string strOut;
    // Descriptor 1 was a duplicate of this one and shared its file offset, so the writes left the
    // offset at the end of the text.
    lseek(s32Fd, 0, SEEK_SET);
    char buf[512];
    ssize_t n;
    while ((n = read(s32Fd, buf, sizeof buf)) > 0)
        strOut.append(buf, static_cast<size_t>(n));
    close(s32Fd);
    unlink(szPath);
    return strOut;
}

} // namespace

TEST(SafeStrNCpy, CutsAndAlwaysTerminates)
{
    char sz[8];
    std::memset(sz, 'x', sizeof sz);
    // The size counts the NUL: with 4, three characters and the terminator fill sz[0] to sz[3],
    // and sz[4] keeps its fill byte.
    EXPECT_EQ(SafeStrNCpy(sz, "abcdef", 4), sz);
    EXPECT_STREQ(sz, "abc");
    EXPECT_EQ(sz[4], 'x');

    std::memset(sz, 'x', sizeof sz);
    // With size 0 there is no room even for the terminator, so the buffer must stay untouched.
    SafeStrNCpy(sz, "abcdef", 0);
    EXPECT_EQ(sz[0], 'x');

    SafeStrNCpy(sz, "ab", 8);
    EXPECT_STREQ(sz, "ab");
}

TEST(HexStringToBytes, TokensGroupsAndErrors)
{
    char out[16];
    UInt32 u32Len = 99;
    char* pBad = reinterpret_cast<char*>(1);

    // Digits pair up within a token and a lone last digit makes a byte of its own: 0A gives 0x0A,
    // 1b2 gives 0x1B and 0x02, FF gives 0xFF, four bytes in all.
    const char* pszText = "0A 1b2\tFF";
    EXPECT_TRUE(HexStringToBytes(pszText, out, sizeof out, &u32Len, &pBad));
    ASSERT_EQ(u32Len, 4u);
    EXPECT_EQ(std::vector<UInt8>(out, out + 4), (std::vector<UInt8>{0x0A, 0x1B, 0x02, 0xFF}));

    // On failure the length counts the bytes finished before the bad character: 12 is stored, then
    // the G at offset 3 stops the call and is the address reported.
    const char* pszBad = "12 G3";
    EXPECT_FALSE(HexStringToBytes(pszBad, out, sizeof out, &u32Len, &pBad));
    EXPECT_EQ(u32Len, 1u);
    EXPECT_EQ(static_cast<UInt8>(out[0]), 0x12);
    EXPECT_EQ(pBad, pszBad + 3);

    // A bad second digit of a pair is reported too.
    const char* pszBad2 = "1z";
    EXPECT_FALSE(HexStringToBytes(pszBad2, out, sizeof out, &u32Len, &pBad));
    EXPECT_EQ(u32Len, 0u);
    EXPECT_EQ(pBad, pszBad2 + 1);

    // Output full: stops without error and never writes past the size.
    char small[3] = {0, 0, 0x55};
    EXPECT_TRUE(HexStringToBytes("01 02 03", small, 2, &u32Len, nullptr));
    EXPECT_EQ(u32Len, 2u);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 2);
    EXPECT_EQ(small[2], 0x55);

    // Text without digits is valid input that yields zero bytes. Null is accepted where the caller
    // does not want the error position.
    EXPECT_TRUE(HexStringToBytes("  \t ", out, sizeof out, &u32Len, nullptr));
    EXPECT_EQ(u32Len, 0u);
    EXPECT_TRUE(HexStringToBytes("", out, sizeof out, &u32Len, nullptr));
    EXPECT_EQ(u32Len, 0u);

    // Preset to a non-null value, so the null checked below must have been written by the call.
    pBad = reinterpret_cast<char*>(1);
    EXPECT_FALSE(HexStringToBytes(nullptr, out, sizeof out, &u32Len, &pBad));
    EXPECT_EQ(pBad, nullptr);
    EXPECT_EQ(u32Len, 0u);
    EXPECT_FALSE(HexStringToBytes("01", nullptr, 4, &u32Len, nullptr));
}

TEST(PLString, ExactCompares)
{
    HeapView v("abc");
    // The lengths must agree both ways. The view has no NUL after "abc", so the compare with
    // "abcd" has to stop at the view's length and not look for a terminator.
    EXPECT_TRUE(v.m_obj.Equal("abc"));
    EXPECT_FALSE(v.m_obj.Equal("abcd"));
    EXPECT_FALSE(v.m_obj.Equal("ab"));
    EXPECT_FALSE(v.m_obj.Equal(static_cast<const char*>(nullptr)));
    // A null view equals a null pointer and another null view, but not "", although both have
    // length zero.
    CPLString objNull;
    EXPECT_TRUE(objNull.Equal(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(objNull.Equal(""));
    EXPECT_TRUE(objNull.Equal(CPLString()));
    EXPECT_FALSE(objNull.Equal(v.m_obj));
    HeapView w("abc");
    EXPECT_TRUE(v.m_obj.Equal(w.m_obj));
    HeapView x("abd");
    EXPECT_FALSE(v.m_obj.Equal(x.m_obj));
}

TEST(PLString, CaseInsensitiveComparesFoldOnlyAsciiLetters)
{
    HeapView v("Content");
    EXPECT_TRUE(v.m_obj.EqualIgnoreCase("content", 7));
    // EqualIgnoreCase needs the given length to be the view's whole length, while
    // NumEqualIgnoreCase below compares just that many leading characters.
    EXPECT_FALSE(v.m_obj.EqualIgnoreCase("content", 6));
    EXPECT_FALSE(v.m_obj.EqualIgnoreCase("contenx", 7));
    HeapView t("Transport");
    EXPECT_TRUE(t.m_obj.NumEqualIgnoreCase("trans", 5));
    // Ten characters are asked of a nine-character view, so this is false although all nine match;
    // a count of 0 compares nothing and is true.
    EXPECT_FALSE(t.m_obj.NumEqualIgnoreCase("transportx", 10));
    EXPECT_TRUE(t.m_obj.NumEqualIgnoreCase("x", 0));
    EXPECT_TRUE(CPLString().EqualIgnoreCase("", 0));

    // Every pair of byte values: equal exactly when equal after folding
    // 'A'-'Z'. Bytes of 128 and above must not fold and must not be read
    // outside the table (checked under AddressSanitizer).
    for (int a = 0; a < 256; ++a) {
        char ca = static_cast<char>(a);
        CPLString objA(&ca, 1);
        for (int b = 0; b < 256; ++b) {
            char cb = static_cast<char>(b);
            // Adding 32 maps 'A' (65) to 'a' (97). It works on the loop's int values from 0 to
            // 255, so the sign of char plays no part in the expected result.
            auto fold = [](int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
            bool bExpect = fold(a) == fold(b);
            ASSERT_EQ(objA.EqualIgnoreCase(&cb, 1) != 0, bExpect) << a << " " << b;
            ASSERT_EQ(objA.NumEqualIgnoreCase(&cb, 1) != 0, bExpect) << a << " " << b;
        }
    }
    // 0xC9 and 0xE9 are 32 apart, just like an upper and a lower case letter, yet they must
    // differ; only the T folds.
    HeapView hi("\xC9t\xE9");
    EXPECT_TRUE(hi.m_obj.EqualIgnoreCase("\xC9T\xE9", 3));
    EXPECT_FALSE(hi.m_obj.EqualIgnoreCase("\xE9t\xE9", 3));
}

TEST(PLString, FindStringCaseStaysInsideTheView)
{
    // The view is a part of a longer text: a match after its end is not a match.
    char szText[] = "hello WORLD world";
    CPLString objView(szText, 11); // "hello WORLD"
    // Starts as a non-null view, so the checks show that a failed search clears the result.
    CPLString objRes(szText, 3);
    EXPECT_EQ(objView.FindStringCase("world", &objRes, TRUE), nullptr);
    EXPECT_EQ(objRes.m_pPtr, nullptr);
    EXPECT_EQ(objRes.m_u32Len, 0u);
    // Without regard to case, WORLD at offset 6 matches. The lower-case world starts at offset 12,
    // behind the 11 bytes of the view.
    EXPECT_EQ(objView.FindStringCase("world", &objRes, FALSE), szText + 6);
    EXPECT_EQ(objRes.m_pPtr, szText + 6);
    EXPECT_EQ(objRes.m_u32Len, 5u);
    EXPECT_EQ(objView.FindStringCase("WORLD", nullptr, TRUE), szText + 6);
    EXPECT_EQ(objView.FindStringCase("lo W", nullptr, TRUE), szText + 3);

    HeapView v("abc\xE9xyz");
    EXPECT_EQ(v.m_obj.FindStringCase("\xE9X", nullptr, FALSE), v.m_buf.get() + 3);
    // The last byte is a z, so a match begins there and its second character would lie one past
    // the view.
    EXPECT_EQ(v.m_obj.FindStringCase("zz", nullptr, FALSE), nullptr);

    // A terminated view is searched in place.
    char szTerm[] = "key=Value";
    // sizeof counts the terminator, so this view is 10 bytes long and its last byte is the NUL.
    CPLString objTerm(szTerm, sizeof szTerm);
    EXPECT_EQ(objTerm.FindStringCase("value", nullptr, FALSE), szTerm + 4);

    EXPECT_EQ(CPLString().FindStringCase("a", nullptr, TRUE), nullptr);
    CPLString objEmpty(szText, 0);
    EXPECT_EQ(objEmpty.FindStringCase("a", nullptr, FALSE), nullptr);
}

TEST(PLString, TrimWhitespaceAndQuotes)
{
    char sz[] = " \t a b\t c \t";
    CPLString obj(sz, static_cast<UInt32>(std::strlen(sz)));
    obj.TrimLeft();
    obj.TrimRight();
    // Trimming touches just the ends: the blanks between a, b and c stay, which leaves six
    // characters.
    EXPECT_TRUE(obj.Equal(CPLString(const_cast<char*>("a b\t c"), 6)));
    // Three of the six characters are blanks, so three are left and the view itself shrinks to
    // "abc".
    EXPECT_EQ(obj.RemoveWhitespace(), 3u);
    EXPECT_EQ(std::string(obj.m_pPtr, obj.m_u32Len), "abc");

    // One quote goes from each end on its own account, and the two need not be of the same kind. A
    // text that is a single quote stays as it is, while two quotes leave an empty view.
    struct {
        const char* pszIn;
        const char* pszOut;
    } aCases[] = {
        {"'abc\"", "abc"}, {"\"abc\"", "abc"}, {"'", "'"},    {"\"", "\""},
        {"''", ""},        {"ab'", "ab"},      {"'ab", "ab"}, {"abc", "abc"},
    };
    for (auto& c : aCases) {
        HeapView v(c.pszIn);
        v.m_obj.RemoveQuotes();
        EXPECT_EQ(std::string(v.m_obj.m_pPtr, v.m_obj.m_u32Len), c.pszOut) << c.pszIn;
    }
    CPLString objNull;
    objNull.RemoveQuotes();
    EXPECT_EQ(objNull.m_pPtr, nullptr);

    HeapView t("xy");
    // ToCString hands over a new array with a terminator added; the caller owns it and frees it
    // with delete[].
    std::unique_ptr<char[]> psz(t.m_obj.ToCString());
    EXPECT_STREQ(psz.get(), "xy");
}

TEST(PLString, PrintStopsAtNonPrintableAndEscapes)
{
    HeapView v("abc\x01xyz");
    // Output ends before the byte 0x01, but the closing text is still printed.
    EXPECT_EQ(CaptureStdout([&] { v.m_obj.Print("[", "]"); }), "[abc]");
    EXPECT_EQ(CaptureStdout([&] { v.m_obj.Print(); }), "abc");
    HeapView hi("ok\xB2rest");
    // A single argument is the text printed after the view, not before it.
    EXPECT_EQ(CaptureStdout([&] { hi.m_obj.Print("\n"); }), "ok\n");

    HeapView e("GET 50% %%\r\nHost: x\r\nrest");
    // Output stops in front of "Host" and then adds the closing text. Each CR LF shows as the
    // escapes \r\n followed by a real newline, and "50% %%" comes out as "50$ %$".
    EXPECT_EQ(CaptureStdout([&] { e.m_obj.PrintEscaped("Host", "|"); }), "GET 50$ %$\\r\\n\nHost|");
    EXPECT_EQ(CaptureStdout([&] { e.m_obj.PrintEscaped(nullptr, nullptr); }), "GET 50$ %$\\r\\n\nHost: x\\r\\n\nrest");
}

TEST(StringParser, ReadsTokensAndCountsLines)
{
    HeapView v("  word\tnext\r\nline2\n\rline4\rline5");
    CStringParser p(&v.m_obj);
    CPLString tok;
    // The masks name the bytes to stop at or run over in opposite ways: this read runs over the
    // blanks up to the w, the next one runs over the word up to the tab. Null drops the text that
    // was passed.
    p.ReadUntilMask(nullptr, CStringParser::s_aWhitespaceMask);
    p.ReadUntilMask(&tok, CStringParser::s_aEOLWhitespaceMask);
    EXPECT_TRUE(tok.Equal("word"));
    EXPECT_TRUE(p.SkipChar('\t'));
    // A character that does not match is not consumed, so the next read still starts at the n of
    // next.
    EXPECT_FALSE(p.SkipChar('x'));
    // The stop character itself stays unread, so the CR is still there for ReadEOL and the line
    // number is still 1.
    p.ReadUntilChar(&tok, '\r');
    EXPECT_TRUE(tok.Equal("next"));
    EXPECT_EQ(p.m_u32LineNumber, 1u);

    p.ReadEOL(&tok); // CR LF: both bytes, one line
    EXPECT_EQ(tok.m_u32Len, 2u);
    EXPECT_EQ(p.m_u32LineNumber, 2u);
    p.ReadUntilChar(&tok, '\n');
    EXPECT_TRUE(tok.Equal("line2"));
    p.ReadEOL(&tok); // LF CR: only the LF
    EXPECT_EQ(tok.m_u32Len, 1u);
    EXPECT_EQ(p.m_u32LineNumber, 3u);
    EXPECT_TRUE(p.SkipEOL()); // the lone CR
    EXPECT_EQ(p.m_u32LineNumber, 4u);
    EXPECT_FALSE(p.SkipEOL());

    // Lines are counted by every consuming call, not only the EOL readers.
    p.ReadLength(&tok, 6);
    EXPECT_TRUE(tok.Equal("line4\r"));
    EXPECT_EQ(p.m_u32LineNumber, 5u);
    // A length beyond the end is cut to what is left, here 5 of the 100 asked for.
    p.ReadLength(&tok, 100);
    EXPECT_TRUE(tok.Equal("line5"));
    EXPECT_EQ(p.GetDataRemaining(), 0u);
    p.ReadLength(&tok, 5);
    EXPECT_EQ(tok.m_u32Len, 0u);
    p.ReadUntilChar(&tok, 'x');
    EXPECT_EQ(tok.m_u32Len, 0u);
    p.NextChar();
    EXPECT_EQ(p.GetDataRemaining(), 0u);
    EXPECT_FALSE(p.ParserIsEmpty(&tok)); // at its end, but not empty
}

TEST(StringParser, NullParserConsumesNothing)
{
    CPLString objNull;
    CStringParser p(&objNull);
    // Preset to a non-null view, here and again below, to show that the calls on a null parser
    // clear the token.
    CPLString tok(const_cast<char*>("x"), 1);
    EXPECT_TRUE(p.ParserIsEmpty(&tok));
    EXPECT_EQ(tok.m_pPtr, nullptr);
    tok = CPLString(const_cast<char*>("x"), 1);
    p.ReadUntilChar(&tok, 'a');
    EXPECT_EQ(tok.m_pPtr, nullptr);
    EXPECT_EQ(tok.m_u32Len, 0u);
    EXPECT_EQ(p.ReadInteger(&tok), 0u);
    EXPECT_EQ(p.GetDataRemaining(), 0u);
    EXPECT_FALSE(p.SkipEOL());
    EXPECT_EQ(p.ReadTimeSeconds(), 0.0f);
}

TEST(StringParser, NumbersAndTimes)
{
    HeapView v("4294967297x12.25 7");
    CStringParser p(&v.m_obj);
    CPLString tok;
    // 4294967297 is 2^32 + 1, so the value is 1 while the token still covers all ten digits.
    EXPECT_EQ(p.ReadInteger(&tok), 1u); // wraps modulo 2^32
    EXPECT_EQ(tok.m_u32Len, 10u);
    // At the x there is no digit: the value is 0, the token is empty and the parser stays put, so
    // NextChar has to step over the x.
    EXPECT_EQ(p.ReadInteger(&tok), 0u);
    EXPECT_EQ(tok.m_u32Len, 0u);
    p.NextChar();
    EXPECT_FLOAT_EQ(p.ReadFloat(), 12.25f);
    p.NextChar();
    EXPECT_FLOAT_EQ(p.ReadFloat(), 7.0f);

    // Two fields are hours and minutes, three are hours, minutes and seconds: 1:30 is 3600 + 1800
    // = 5400, and 1:02:03.25 is 3600 + 120 + 3.25 = 3723.25. Reading stops at the first character
    // that does not fit, so 2:3:4:5 gives 7384 and leaves ":5", two bytes.
    struct {
        const char* pszIn;
        float fSeconds;
        UInt32 u32Left;
    } aCases[] = {
        {"1:30", 5400.0f, 0},
        {"0:01:30.5", 90.5f, 0},
        {"12.5", 12.5f, 0},
        {"12", 12.0f, 0},
        {"1:02:03.25x", 3723.25f, 1},
        {"12.5.7", 12.5f, 2},
        {"2:3:4:5", 7384.0f, 2},
        {"7 s", 7.0f, 2},
        {".5", 0.5f, 0},
    };
    for (auto& c : aCases) {
        HeapView t(c.pszIn);
        CStringParser q(&t.m_obj);
        EXPECT_FLOAT_EQ(q.ReadTimeSeconds(), c.fSeconds) << c.pszIn;
        EXPECT_EQ(q.GetDataRemaining(), c.u32Left) << c.pszIn;
    }
}

TEST(StringParserDeath, BrokenInvariantsAreFatal)
{
    char sz[] = "abc";
    CPLString obj(sz, 3);
    // Null is fatal here even with length 0, unlike in Equal, where null is a valid argument.
    EXPECT_DEATH(obj.EqualIgnoreCase(nullptr, 0), "fatal check failed");
    EXPECT_DEATH(obj.NumEqualIgnoreCase(nullptr, 1), "fatal check failed");
    EXPECT_DEATH(obj.FindStringCase(nullptr, nullptr, TRUE), "fatal check failed");
    CStringParser p(&obj);
    // Puts the end two bytes before the read position; as an unsigned number that distance would
    // come out huge instead of negative.
    p.m_pEndGet = sz;
    p.m_pStartGet = sz + 2;
    EXPECT_DEATH(p.GetDataRemaining(), "fatal check failed");
}
