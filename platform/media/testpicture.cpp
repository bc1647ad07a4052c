/*
 * Paints a numbered test picture from top to bottom by building one luma and one chroma row per
 * zone and copying it over the zone's rows. DrawTestPicture reuses the two row buffers from zone
 * to zone, so each step relies on what the one before left in them. Later zones overwrite earlier
 * ones, and DrawText comes last, changing luma only.
 */
#include "testpicture.h"

#include <algorithm>
#include <cstring>

#include "consolefont.h"
#include "testpicturecode.h"

namespace {
const T_BarColour s_astBars[8] = {
    {235, 128, 128}, // white
    {210, 16, 146},  // yellow
    {170, 166, 16},  // cyan
    {145, 54, 34},   // green
    {106, 202, 222}, // magenta
    {81, 90, 240},   // red
    {41, 240, 110},  // blue
    {16, 128, 128},  // black
};
const HI_U8 STRIP_LUMA = 128;
const HI_U8 WHITE_LUMA = 235;
const HI_U8 BLACK_LUMA = 16;

// Rows [i_u32Top, i_u32Bottom) (even bounds) get the luma and chroma rows given.
void FillRows(CVideoPicture& io_objPic, HI_U32 i_u32Top, HI_U32 i_u32Bottom, const std::vector<HI_U8>& i_vecLuma,
              const std::vector<HI_U8>& i_vecChroma)
{
    for (HI_U32 y = i_u32Top; y < i_u32Bottom; ++y)
        memcpy(io_objPic.Luma() + y * io_objPic.Stride(), i_vecLuma.data(), io_objPic.Width());
    for (HI_U32 y = i_u32Top / 2; y < (i_u32Bottom + 1) / 2 && y < io_objPic.ChromaRows(); ++y)
        memcpy(io_objPic.Chroma() + y * io_objPic.Stride(), i_vecChroma.data(), io_objPic.Stride());
}
} // namespace

T_BarColour TestPictureBar(HI_U32 i_u32Bar)
{
    return s_astBars[i_u32Bar % 8];
}

void DrawTestPicture(CVideoPicture& io_objPicture, const std::string& i_strName, HI_U32 i_u32Frame, HI_U32 i_u32Id)
{
    HI_U32 u32W = io_objPicture.Width();
    HI_U32 u32H = io_objPicture.Height();
    HI_U32 u32Stride = io_objPicture.Stride();
    // Both borders are made even because two luma rows share one chroma row. With 1080 rows the
    // bars end at 720 and the strip at 810.
    HI_U32 u32BarsEnd = (u32H * 2 / 3) & ~1u;
    HI_U32 u32StripEnd = (u32H * 3 / 4) & ~1u;

    std::vector<HI_U8> vecLuma(u32Stride), vecChroma(u32Stride);
    for (HI_U32 x = 0; x < u32Stride; ++x) {
        // At width 1920 a bar is 240 pixels wide, so x = 240 starts bar 1. The limit of 7 covers
        // the padding between width and stride, where the division gives 8 or more.
        const T_BarColour& stBar = s_astBars[std::min<HI_U32>(7, x * 8 / u32W)];
        vecLuma[x] = stBar.u8Y;
        // Chroma is interleaved with V first: even bytes hold V, odd bytes U.
        vecChroma[x] = (x % 2 == 0) ? stBar.u8V : stBar.u8U;
    }
    FillRows(io_objPicture, 0, u32BarsEnd, vecLuma, vecChroma);

    // The box crosses the picture in two seconds at 60 frames a second.
    HI_U32 u32Box = std::max<HI_U32>(2, u32W / 16) & ~1u;
    // At width 1920 the box is 120 wide and moves 16 pixels a frame over a range of 1800: frame
    // 100 puts it at 1600, frame 113 at 8 again. Below width 120 the step is 0 and the box stays
    // at the left.
    HI_U32 u32BoxX = u32W > u32Box ? ((i_u32Frame * (u32W / 120)) % (u32W - u32Box)) & ~1u : 0;
    std::fill(vecLuma.begin(), vecLuma.end(), STRIP_LUMA);
    std::fill(vecLuma.begin() + u32BoxX, vecLuma.begin() + std::min(u32W, u32BoxX + u32Box), WHITE_LUMA);
    std::fill(vecChroma.begin(), vecChroma.end(), 128);
    FillRows(io_objPicture, u32BarsEnd, u32StripEnd, vecLuma, vecChroma);

    // The frame code over the strip (the box shows only where the band
    // leaves strip rows free).
    T_FrameCode stCode;
    stCode.u32Id = i_u32Id;
    stCode.u32Frame = i_u32Frame;
    for (HI_U32 x = 0; x < u32W; ++x)
        vecLuma[x] = FrameCodeBit(stCode, x * FRAME_CODE_CELLS / u32W) ? FRAME_CODE_ONE : FRAME_CODE_ZERO;
    HI_U32 u32CodeTop = FrameCodeTop(u32H);
    // In low pictures the code is higher than the strip: with 120 rows it fills 80 to 95, and the
    // black band drawn next takes back everything from row 90. vecChroma is still the neutral 128.
    FillRows(io_objPicture, u32CodeTop, u32CodeTop + FrameCodeRows(u32H), vecLuma, vecChroma);

    std::fill(vecLuma.begin(), vecLuma.end(), BLACK_LUMA);
    FillRows(io_objPicture, u32StripEnd, u32H, vecLuma, vecChroma);

    std::string strText = i_strName + " " + std::to_string(i_u32Frame);
    HI_U32 u32Band = u32H - u32StripEnd;
    // Aims at text half as high as the band; the loop then shrinks it until the whole text is no
    // wider than the picture, but never below 1.
    HI_U32 u32Scale = std::max<HI_U32>(1, u32Band / (2 * CConsoleFont::GLYPH_HEIGHT));
    while (u32Scale > 1 && strText.size() * CConsoleFont::GLYPH_WIDTH * u32Scale > u32W)
        --u32Scale;
    HI_U32 u32TextH = CConsoleFont::GLYPH_HEIGHT * u32Scale;
    DrawText(io_objPicture, u32W / 32, u32StripEnd + (u32Band > u32TextH ? (u32Band - u32TextH) / 2 : 0), u32Scale,
             strText, WHITE_LUMA);
}

void DrawText(CVideoPicture& io_objPicture, HI_U32 i_u32X, HI_U32 i_u32Y, HI_U32 i_u32Scale,
              const std::string& i_strText, HI_U8 i_u8Luma)
{
    const CConsoleFont& objFont = CConsoleFont::Instance();
    HI_U32 u32Stride = io_objPicture.Stride();
    for (size_t i = 0; i < i_strText.size(); ++i) {
        // The cast keeps bytes above 127 from becoming negative glyph numbers. A missing glyph
        // ends the text there.
        const uint8_t* pGlyph = objFont.Glyph(static_cast<uint8_t>(i_strText[i]));
        if (pGlyph == nullptr)
            return;
        HI_U32 u32Left = i_u32X + static_cast<HI_U32>(i) * CConsoleFont::GLYPH_WIDTH * i_u32Scale;
        for (HI_U32 gy = 0; gy < CConsoleFont::GLYPH_HEIGHT * i_u32Scale; ++gy) {
            HI_U32 y = i_u32Y + gy;
            if (y >= io_objPicture.Height())
                break;
            uint8_t u8Row = pGlyph[gy / i_u32Scale];
            for (HI_U32 gx = 0; gx < CConsoleFont::GLYPH_WIDTH * i_u32Scale; ++gx) {
                HI_U32 x = u32Left + gx;
                // Bit 7 is the leftmost font pixel: at scale 2, gx 4 and 5 both test 0x20. Clear
                // bits leave the background as it is.
                if (x < io_objPicture.Width() && (u8Row & (0x80 >> (gx / i_u32Scale))) != 0)
                    io_objPicture.Luma()[y * u32Stride + x] = i_u8Luma;
            }
        }
    }
}
