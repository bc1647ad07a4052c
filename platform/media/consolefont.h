// The 8 × 16 console font of the host (Debian's console-data), read once
// from its PSF file, with which the video input stand-in writes the input's
// name and the frame number into its test picture.
#ifndef PLATFORM_MEDIA_CONSOLEFONT_H
#define PLATFORM_MEDIA_CONSOLEFONT_H

#include <cstdint>
#include <vector>

class CConsoleFont
{
public:
    enum { GLYPH_WIDTH = 8, GLYPH_HEIGHT = 16 };
    static const char* const DEFAULT_PATH;

    static const CConsoleFont& Instance();

    // Reads a PSF version 1 font with 8 × 16 glyphs (gzip-compressed or
    // not); an unreadable file leaves the font empty.
    explicit CConsoleFont(const char* i_pszPath);

    bool Loaded() const { return !m_vecGlyphs.empty(); }
    // 16 rows of glyph i_u8Char, most significant bit leftmost; null when
    // the font is not loaded.
    const uint8_t* Glyph(uint8_t i_u8Char) const;

private:
    std::vector<uint8_t> m_vecGlyphs;
};

#endif
