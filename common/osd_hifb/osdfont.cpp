/*
 * Turns text into pixels with FreeType, one fixed-width cell per byte, either straight onto a
 * 32-bit canvas or into a one-bit bitmap kept by the object. SetFontSize must succeed first, since
 * it opens the face and takes the metrics by which both renderers place their glyphs. Both load
 * characters through LoadChar, which leaves its result in the face's single glyph slot, so each
 * glyph is copied out before the next is loaded. The bitmap buffer is separate from the FreeType
 * objects and outlives a change of size.
 */
#include "common/osdfont.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

COsdFont::COsdFont()
    : m_pLibrary(nullptr), m_pFace(nullptr), m_s32Ascender(0), m_s32Descender(0), m_s32CellWidth(0), m_u32FgColor(0),
      m_u32BgColor(0), m_u16FontSize(0), m_stBitmap{0, 0, 0, nullptr}, m_u32BitmapCapacity(0)
{
}

COsdFont::~COsdFont()
{
    Release();
    free(m_stBitmap.pu8Data);
    m_stBitmap.pu8Data = nullptr;
}

// The face goes before the library, because FT_Done_FreeType also discards the faces it owns.
// Clearing both pointers makes a repeated call harmless.
void COsdFont::Release()
{
    if (m_pFace != nullptr)
        FT_Done_Face(m_pFace);
    if (m_pLibrary != nullptr)
        FT_Done_FreeType(m_pLibrary);
    m_pFace = nullptr;
    m_pLibrary = nullptr;
}

Bool COsdFont::SetFontSize(UInt16 i_u16Size, UInt32 i_u32FgColor, UInt32 i_u32BgColor)
{
    // Colours are stored before the early return, so they change even when the size does not.
    m_u32FgColor = i_u32FgColor;
    m_u32BgColor = i_u32BgColor;
    // The face is tested too: after a failed attempt m_u16FontSize still holds the old size
    // although no face is open.
    if (i_u16Size == m_u16FontSize && m_pFace != nullptr)
        return 1;
    Release();
    if (FT_Init_FreeType(&m_pLibrary) != 0) {
        m_pLibrary = nullptr;
        puts("can not init free type library!");
        return 0;
    }
    if (FT_New_Face(m_pLibrary, OSD_FONT_FILE, 0, &m_pFace) != 0) {
        m_pFace = nullptr;
        Release();
        puts("create new face falied!");
        return 0;
    }
    // A width of 0 makes FreeType use the height for both.
    if (FT_Set_Pixel_Sizes(m_pFace, 0, i_u16Size) != 0) {
        Release();
        puts("set font size s32Err!");
        return 0;
    }
    m_u16FontSize = i_u16Size;
    // FreeType gives these metrics in 1/64 pixel, so 1184 >> 6 is 18 whole pixels. The descender
    // is normally negative.
    const FT_Size_Metrics& stMetrics = m_pFace->size->metrics;
    m_s32Ascender = static_cast<SInt32>(stMetrics.ascender >> 6);
    m_s32Descender = static_cast<SInt32>(stMetrics.descender >> 6);
    // The widest advance in the font becomes the cell width, so narrow letters take as much room
    // as wide ones.
    m_s32CellWidth = static_cast<SInt32>(stMetrics.max_advance >> 6);
    return 1;
}

Bool COsdFont::LoadChar(unsigned char i_u8Char, FT_Render_Mode i_eMode)
{
    if (m_pFace == nullptr) {
        puts("load char error!");
        return 0;
    }
    // A character the font lacks gives index 0, the font's missing-glyph shape, and not an error.
    FT_UInt u32Index = FT_Get_Char_Index(m_pFace, i_u8Char);
    if (FT_Load_Glyph(m_pFace, u32Index, FT_LOAD_DEFAULT) != 0) {
        puts("load char error!");
        return 0;
    }
    if (FT_Render_Glyph(m_pFace->glyph, i_eMode) != 0) {
        puts("render char failed!");
        return 0;
    }
    return 1;
}

// Returns 0 if a character cannot be loaded; those before it are already on the canvas by then.
// i_u32Stride is the row length in pixels and also the right-hand limit.
Bool COsdFont::DrawString(const char* i_pszText, UInt32* io_pu32Canvas, UInt32 i_u32Stride, SInt32 i_s32Y,
                          SInt32 i_s32X, UInt32 i_u32Rows)
{
    if (i_pszText == nullptr || io_pu32Canvas == nullptr)
        return 0;
    const SInt64 s64C = m_s32CellWidth;
    const SInt64 s64L = LineHeight();
    const UInt32 u32BgAlpha = m_u32BgColor >> 24;
    // Positions in 64-bit signed arithmetic: a text that starts left of or
    // above the canvas, or runs past its edges, only loses what lies outside.
    auto fnPut = [&](SInt64 i_s64X, SInt64 i_s64Y, UInt32 i_u32Pixel) {
        if (i_s64X >= 0 && i_s64Y >= 0 && i_s64X < static_cast<SInt64>(i_u32Stride) &&
            i_s64Y < static_cast<SInt64>(i_u32Rows))
            io_pu32Canvas[i_s64Y * i_u32Stride + i_s64X] = i_u32Pixel;
    };
    for (size_t i = 0; i_pszText[i] != '\0'; ++i) {
        if (!LoadChar(static_cast<unsigned char>(i_pszText[i]), FT_RENDER_MODE_NORMAL))
            return 0;
        const FT_GlyphSlot pSlot = m_pFace->glyph;
        const FT_Bitmap& stGlyph = pSlot->bitmap;
        if (stGlyph.pixel_mode != FT_PIXEL_MODE_GRAY) {
            printf("got wrong picel mode, not match, it is 0x%x\n", stGlyph.pixel_mode);
            continue;
        }
        const SInt64 s64CellX = static_cast<SInt64>(i_s32X) + static_cast<SInt64>(i) * s64C;
        // Row of the glyph's top within the line: an ascender of 30 and a bearing of 22 give 8,
        // which puts the glyphs on one baseline.
        const SInt64 s64Top = m_s32Ascender - (pSlot->metrics.horiBearingY >> 6);
        // A negative bearing counts as 0, so a glyph does not start inside the cell before it.
        const SInt64 s64Left = std::max<SInt64>(pSlot->metrics.horiBearingX >> 6, 0);
        const SInt64 s64GlyphRows = stGlyph.rows;
        const SInt64 s64GlyphWidth = stGlyph.width;
        // Runs over the line and the glyph together, as a glyph may rise above the line or hang
        // below it.
        for (SInt64 r = std::min<SInt64>(0, s64Top); r < std::max(s64L, s64Top + s64GlyphRows); ++r) {
            const SInt64 s64Y = static_cast<SInt64>(i_s32Y) + r;
            if (r < s64Top || r >= s64Top + s64GlyphRows) {
                // Rows without glyph pixels get background only inside the line, so neighbouring
                // lines are left alone.
                if (r >= 0 && r < s64L) {
                    for (SInt64 c = 0; c < s64C; ++c)
                        fnPut(s64CellX + c, s64Y, m_u32BgColor);
                }
                continue;
            }
            // Only the glyph bitmap's own width is read, never its padding.
            const unsigned char* pRow = stGlyph.buffer + (r - s64Top) * stGlyph.pitch;
            for (SInt64 c = 0; c < s64Left && c < s64C; ++c)
                fnPut(s64CellX + c, s64Y, m_u32BgColor);
            for (SInt64 c = 0; c < s64GlyphWidth; ++c) {
                UInt32 u32Grey = pRow[c];
                UInt32 u32Pixel = m_u32BgColor;
                // Coverage gives both grey level and alpha, the latter no lower than the
                // background's: over alpha 0x3F, a coverage of 0x20 gives 0x3F202020 and 0xFF
                // gives 0xFFFFFFFF.
                if (u32Grey > 0)
                    u32Pixel = (std::max(u32Grey, u32BgAlpha) << 24) | (u32Grey * 0x010101u);
                fnPut(s64CellX + s64Left + c, s64Y, u32Pixel);
            }
            for (SInt64 c = s64Left + s64GlyphWidth; c < s64C; ++c)
                fnPut(s64CellX + c, s64Y, m_u32BgColor);
        }
    }
    return 1;
}

// The result points to the object's own bitmap: the caller must not free it, and the next call
// overwrites it. Returns null for a null text, a size out of range, lack of memory or a character
// that cannot be loaded.
const T_OsdBitmap* COsdFont::RenderMono(const char* i_pszText)
{
    if (i_pszText == nullptr)
        return nullptr;
    const SInt64 s64C = m_s32CellWidth;
    const SInt64 s64L = LineHeight();
    size_t u32Count = strlen(i_pszText);
    SInt64 s64Width = static_cast<SInt64>(u32Count) * s64C;
    // The bitmap's sizes are 16 bits: a wider text cannot be described.
    if (s64Width > 0xFFFF || s64L < 0 || s64L > 0xFFFF) {
        printf("text too wide for the bitmap: %lld pixels\n", static_cast<long long>(s64Width));
        return nullptr;
    }
    UInt16 u16Width = static_cast<UInt16>(s64Width);
    UInt16 u16Rows = static_cast<UInt16>(s64L);
    // Rounded up to whole bytes: a width of 180 needs 187 / 8 = 23.
    UInt16 u16Pitch = static_cast<UInt16>((u16Width + 7) / 8);
    UInt32 u32Bytes = static_cast<UInt32>(u16Rows) * u16Pitch;
    // The buffer only grows and is reused for smaller texts. Its old contents are not needed, so
    // it is freed before the new one is taken.
    if (u32Bytes > m_u32BitmapCapacity) {
        free(m_stBitmap.pu8Data);
        m_stBitmap.pu8Data = static_cast<UInt8*>(malloc(u32Bytes));
        // Capacity 0 after a failure makes the next call with a non-empty bitmap allocate again.
        m_u32BitmapCapacity = m_stBitmap.pu8Data ? u32Bytes : 0;
        if (m_stBitmap.pu8Data == nullptr) {
            puts("not enough memory to malloc!");
            return nullptr;
        }
    }
    m_stBitmap.u16Width = u16Width;
    m_stBitmap.u16Rows = u16Rows;
    m_stBitmap.u16Pitch = u16Pitch;
    // Glyph bits are merged in by OR below, so the previous text has to be wiped first. An empty
    // text may have no buffer yet.
    if (u32Bytes > 0)
        memset(m_stBitmap.pu8Data, 0, u32Bytes);
    for (size_t i = 0; i < u32Count; ++i) {
        if (!LoadChar(static_cast<unsigned char>(i_pszText[i]), FT_RENDER_MODE_MONO))
            return nullptr;
        const FT_GlyphSlot pSlot = m_pFace->glyph;
        const FT_Bitmap& stGlyph = pSlot->bitmap;
        if (stGlyph.pixel_mode != FT_PIXEL_MODE_MONO || stGlyph.pitch < 0) {
            printf("got wrong picel mode, not match, it is 0x%x\n", stGlyph.pixel_mode);
            continue;
        }
        const SInt64 s64CellX = static_cast<SInt64>(i) * s64C;
        const SInt64 s64Top = m_s32Ascender - (pSlot->metrics.horiBearingY >> 6);
        const SInt64 s64Left = std::max<SInt64>(pSlot->metrics.horiBearingX >> 6, 0);
        // Glyph bits land inside the cell and the bitmap only.
        for (SInt64 gr = 0; gr < static_cast<SInt64>(stGlyph.rows); ++gr) {
            SInt64 r = s64Top + gr;
            // Rows above or below the line are dropped, where DrawString would still draw them.
            if (r < 0 || r >= u16Rows)
                continue;
            const unsigned char* pRow = stGlyph.buffer + gr * stGlyph.pitch;
            for (SInt64 gc = 0; gc < static_cast<SInt64>(stGlyph.width) && s64Left + gc < s64C; ++gc) {
                if ((pRow[gc / 8] & (0x80 >> (gc % 8))) == 0)
                    continue;
                SInt64 x = s64CellX + s64Left + gc;
                if (x >= u16Width)
                    continue;
                // Highest bit first, as display_time_info reads it: x = 13 is byte 1, mask 0x04.
                m_stBitmap.pu8Data[r * u16Pitch + x / 8] |= static_cast<UInt8>(0x80 >> (x % 8));
            }
        }
    }
    return &m_stBitmap;
}
