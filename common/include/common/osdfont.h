// Fixed-cell text renderer of the on-screen display over FreeType, with the
// one monospace face "/usr/share/fonts/FreeMono.ttf". A string is drawn
// either straight into an ARGB8888 canvas (anti-aliased white on the
// background colour) or into a one-bit bitmap that the caller copies.
// Every character takes one cell of CellWidth() × LineHeight() pixels.
// Diagnostics go to standard output.
#ifndef COMMON_OSDFONT_H
#define COMMON_OSDFONT_H

#include <ft2build.h>

#include "baselib/ostypes.h"
#include FT_FREETYPE_H

#define OSD_FONT_FILE "/usr/share/fonts/FreeMono.ttf"

// One bit per pixel, most significant bit first in each byte.
struct T_OsdBitmap {
    UInt16 u16Width; // text length × cell width
    UInt16 u16Rows;  // line height
    UInt16 u16Pitch; // bytes per row
    UInt8* pu8Data;  // rows × pitch bytes, owned by the renderer
};

class COsdFont
{
public:
    COsdFont();
    ~COsdFont();
    COsdFont(const COsdFont&) = delete;
    COsdFont& operator=(const COsdFont&) = delete;

    // Stores the colours; loads the face at the pixel size unless it is
    // the current one. False when the face cannot be loaded (the size stays
    // as it was, so the next call tries again).
    Bool SetFontSize(UInt16 i_u16Size, UInt32 i_u32FgColor, UInt32 i_u32BgColor);
    void Release();

    // The text in the member bitmap; null when a glyph fails or the text is
    // too wide for the bitmap's 16-bit width.
    const T_OsdBitmap* RenderMono(const char* i_pszText);
    // Draws the text with its first cell's top-left corner at (x, y) into a
    // canvas of i_u32Stride × i_u32Rows pixels; whatever lies outside the
    // canvas is not drawn.
    Bool DrawString(const char* i_pszText, UInt32* io_pu32Canvas, UInt32 i_u32Stride, SInt32 i_s32Y, SInt32 i_s32X,
                    UInt32 i_u32Rows);

    SInt32 CellWidth() const { return m_s32CellWidth; }
    SInt32 LineHeight() const { return m_s32Ascender - m_s32Descender; }
    SInt32 Ascender() const { return m_s32Ascender; }
    UInt16 FontSize() const { return m_u16FontSize; }
    UInt32 BgColor() const { return m_u32BgColor; }

private:
    // Loads and renders one character; false (after printing why) on failure.
    Bool LoadChar(unsigned char i_u8Char, FT_Render_Mode i_eMode);

    FT_Library m_pLibrary;
    FT_Face m_pFace;
    SInt32 m_s32Ascender;
    SInt32 m_s32Descender;
    SInt32 m_s32CellWidth;
    UInt32 m_u32FgColor;
    UInt32 m_u32BgColor;
    UInt16 m_u16FontSize;
    T_OsdBitmap m_stBitmap;
    UInt32 m_u32BitmapCapacity; // bytes allocated for the bitmap
};

#endif
