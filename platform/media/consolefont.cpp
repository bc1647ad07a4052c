#include "consolefont.h"

#include <cstdio>

#include <zlib.h>

namespace {
// PSF version 1 header: magic 0x36 0x04, mode, bytes
// per glyph; the glyphs follow.
const uint8_t PSF1_MAGIC0 = 0x36;
const uint8_t PSF1_MAGIC1 = 0x04;
} // namespace

const char* const CConsoleFont::DEFAULT_PATH = "/usr/share/consolefonts/default8x16.psf.gz";

const CConsoleFont& CConsoleFont::Instance()
{
    static const CConsoleFont* s_pFont = new CConsoleFont(DEFAULT_PATH);
    return *s_pFont;
}

CConsoleFont::CConsoleFont(const char* i_pszPath)
{
    gzFile pFile = gzopen(i_pszPath, "rb"); // reads plain files too
    if (pFile == nullptr) {
        fprintf(stderr, "media stand-in: no console font <%s>: test pictures carry no text\n", i_pszPath);
        return;
    }
    uint8_t au8Header[4] = {0};
    if (gzread(pFile, au8Header, sizeof(au8Header)) == sizeof(au8Header) && au8Header[0] == PSF1_MAGIC0 &&
        au8Header[1] == PSF1_MAGIC1 && au8Header[3] == GLYPH_HEIGHT) {
        // The first 256 glyphs are the code page; a 512-glyph font's rest is unused.
        std::vector<uint8_t> vecGlyphs(256 * GLYPH_HEIGHT);
        if (gzread(pFile, vecGlyphs.data(), static_cast<unsigned>(vecGlyphs.size())) ==
            static_cast<int>(vecGlyphs.size()))
            m_vecGlyphs.swap(vecGlyphs);
    }
    gzclose(pFile);
    if (m_vecGlyphs.empty())
        fprintf(stderr, "media stand-in: <%s> is not an 8x16 PSF font\n", i_pszPath);
}

const uint8_t* CConsoleFont::Glyph(uint8_t i_u8Char) const
{
    return Loaded() ? &m_vecGlyphs[static_cast<size_t>(i_u8Char) * GLYPH_HEIGHT] : nullptr;
}
