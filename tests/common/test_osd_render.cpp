// The display's text renderer and PNG pictures, with the real FreeType face
// and libpng (run in the sandbox, where the font lies at its fixed path).
// Canvases are exact-size heap blocks, so the AddressSanitizer build of
// this test catches any write past them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "common/osd_hifb.h"
#include "common/osdfont.h"
#include "common/osdpicture.h"

#include "osdtestutil.h"

namespace {
// Alpha 0x3F over black. It is neither 0 nor 0xFF, so the tests can tell a background pixel both
// from an untouched canvas filled with zeros and from an opaque glyph pixel.
const UInt32 BG_TRANSLUCENT = 0x3F000000;

// Cell width at the size the display object gives its renderer when built.
SInt32 FontMetricsCell()
{
    // The size must stay the one the display object uses: the glyph row test makes its output rows
    // exactly this wide times the scale, so a different size here would give rows of the wrong
    // length.
    COsdFont objFont;
    objFont.SetFontSize(18, 0xFFFFFFFF, 0);
    return objFont.CellWidth();
}

// The name is appended as it stands, so the caller supplies the file extension.
std::string TempPath(const char* i_pszName)
{
    return std::string("/var/tmpfs/") + i_pszName;
}
} // namespace

TEST(OsdFont, SameSizeKeepsTheFaceAndAFailedLoadKeepsTheSize)
{
    COsdFont objFont;
    ASSERT_TRUE(objFont.SetFontSize(12, 0xFFFFFFFF, 0));
    SInt32 s32C = objFont.CellWidth();
    SInt32 s32L = objFont.LineHeight();
    EXPECT_GT(s32C, 0);
    EXPECT_GT(s32L, 0);
    // With the font gone, only a real reload can fail.
    ASSERT_EQ(mount("tmpfs", "/usr/share/fonts", "tmpfs", 0, nullptr), 0);
    // From here to the umount there are only EXPECT checks. A failing ASSERT would return at once
    // and leave the empty tmpfs over the font directory for the tests that follow.
    testing::internal::CaptureStdout();
    // The colours change but the size does not, and the call must succeed with no font file to
    // open: a change of colour alone must not trigger a reload.
    EXPECT_TRUE(objFont.SetFontSize(12, 0xFF00FF00, BG_TRANSLUCENT));
    EXPECT_FALSE(objFont.SetFontSize(14, 0xFFFFFFFF, 0));
    std::string strOut = testing::internal::GetCapturedStdout();
    ASSERT_EQ(umount("/usr/share/fonts"), 0);
    EXPECT_NE(strOut.find("create new face falied!"), std::string::npos) << strOut;
    // The failed size 14 must not be recorded. If it were, the next call for 14 would look like an
    // unchanged size and could skip the load.
    EXPECT_EQ(objFont.FontSize(), 12);
    // The next call tries again and succeeds now that the file is back.
    EXPECT_TRUE(objFont.SetFontSize(14, 0xFFFFFFFF, 0));
    EXPECT_EQ(objFont.FontSize(), 14);
}

TEST(OsdFont, GlyphPixelsAreGreyWithAlphaAtLeastTheBackgroundsAndEmptyTextDrawsNothing)
{
    COsdFont objFont;
    ASSERT_TRUE(objFont.SetFontSize(24, 0xFFFFFFFF, BG_TRANSLUCENT));
    const UInt32 W = 64, H = 40;
    // The fill value is neither the background nor a grey, so a pixel that was never drawn fails
    // the checks inside the cell and proves the absence of writes outside it.
    std::vector<UInt32> vecCanvas(W * H, 0x12345678);
    ASSERT_TRUE(objFont.DrawString("", vecCanvas.data(), W, 0, 0, H));
    for (UInt32 u32P : vecCanvas)
        ASSERT_EQ(u32P, 0x12345678u);
    // Empty text gives a valid bitmap of width 0, whereas a refused text gives a null pointer.
    // Callers can tell the two apart.
    const T_OsdBitmap* pEmpty = objFont.RenderMono("");
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->u16Width, 0);

    // The row comes before the column in DrawString: this draws with the top at y = 2 and the left
    // edge at x = 3, which the loops below follow.
    ASSERT_TRUE(objFont.DrawString("M", vecCanvas.data(), W, 2, 3, H));
    int s32Glyph = 0, s32Bg = 0;
    for (SInt32 y = 2; y < 2 + objFont.LineHeight(); ++y) {
        for (SInt32 x = 3; x < 3 + objFont.CellWidth(); ++x) {
            UInt32 u32P = vecCanvas[y * W + x];
            if (u32P == BG_TRANSLUCENT) {
                ++s32Bg;
                continue;
            }
            UInt32 g = u32P & 0xFF;
            // A pixel that is not plain background must carry some grey. Zero here would mean
            // black with a wrong alpha, or a pixel left at the fill value's neighbour.
            ASSERT_GT(g, 0u);
            // Multiplying by 0x010101 copies the grey into all three colour bytes, so g = 0x80
            // gives 0x808080.
            EXPECT_EQ(u32P & 0xFFFFFF, g * 0x010101u);
            // Alpha is the larger of the grey and the background's 0x3F: a faint edge with g =
            // 0x20 keeps alpha 0x3F, while g = 0xC0 gets alpha 0xC0.
            EXPECT_EQ(u32P >> 24, std::max(g, 0x3Fu)) << std::hex << u32P;
            ++s32Glyph;
        }
    }
    // Both counts must be above zero, or the loop could pass on a cell that is all background or
    // all glyph.
    EXPECT_GT(s32Glyph, 0);
    EXPECT_GT(s32Bg, 0);
    // Outside the cell nothing changed.
    EXPECT_EQ(vecCanvas[0], 0x12345678u);
    // This row lies one past the first row below the cell. The index stays on the 40-row canvas as
    // long as the line height is below 37.
    EXPECT_EQ(vecCanvas[(2 + objFont.LineHeight() + 1) * W + 3], 0x12345678u);
}

// A text that runs past every edge of the canvas keeps what lies inside,
// exactly as drawn on a larger canvas, and writes nothing outside.
TEST(OsdFont, TextPastTheCanvasEdgesIsClipped)
{
    COsdFont objFont;
    ASSERT_TRUE(objFont.SetFontSize(18, 0xFFFFFFFF, BG_TRANSLUCENT));
    const SInt32 C = objFont.CellWidth(), L = objFont.LineHeight();
    const SInt32 W = 200, H = 50;
    const SInt32 PAD = 400;
    const std::string strText(120, 'W');
    // The cases list x first, while DrawString takes y first. They cut the text at the top left
    // corner, at the bottom right corner, far to the left, down to its last pixel row, and down to
    // the single corner pixel of the canvas.
    struct T_Case {
        SInt32 x, y;
    } astCases[] = {{-5 * C, -L / 2}, {W - 3 * C, H - L / 2}, {-PAD + 1, 10}, {10, -L + 1}, {W - 1, H - 1}};
    for (const T_Case& stCase : astCases) {
        std::vector<UInt32> vecCanvas(W * H, 0);
        ASSERT_TRUE(objFont.DrawString(strText.c_str(), vecCanvas.data(), W, stCase.y, stCase.x, H));
        // The large canvas has PAD spare pixels on each side plus the full text width, so the
        // shifted text is not clipped there. The leftmost case, x = -399, starts at column 1.
        const UInt32 BW = W + 2 * PAD + strText.size() * C, BH = H + 2 * PAD;
        std::vector<UInt32> vecBig(static_cast<size_t>(BW) * BH, 0);
        // Shifting both coordinates by PAD maps canvas pixel (x, y) to (x + PAD, y + PAD). Both
        // canvases start as 0, so a missing background pixel shows up as well as a missing glyph
        // pixel.
        ASSERT_TRUE(objFont.DrawString(strText.c_str(), vecBig.data(), BW, stCase.y + PAD, stCase.x + PAD, BH));
        for (SInt32 y = 0; y < H; ++y)
            for (SInt32 x = 0; x < W; ++x)
                ASSERT_EQ(vecCanvas[y * W + x], vecBig[static_cast<size_t>(y + PAD) * BW + x + PAD])
                    << "case " << stCase.x << "," << stCase.y << " at " << x << "," << y;
    }
    // A text wider than the bitmap's 16-bit width is refused, not wrapped.
    testing::internal::CaptureStdout();
    // The character count makes the width at least 70000: with a cell of 11 it is 6364 characters,
    // or 70004 pixels. Cut to 16 bits that would be 4468, which looks like a usable width.
    EXPECT_EQ(objFont.RenderMono(std::string(70000 / C + 1, 'A').c_str()), nullptr);
    testing::internal::GetCapturedStdout();
}

TEST(OsdFont, MonoBitmapHasTheCellGridAndNoBitsPastItsWidth)
{
    COsdFont objFont;
    ASSERT_TRUE(objFont.SetFontSize(24, 0xFFFFFFFF, 0));
    const T_OsdBitmap* pBitmap = objFont.RenderMono("H:1");
    ASSERT_NE(pBitmap, nullptr);
    EXPECT_EQ(pBitmap->u16Width, 3 * objFont.CellWidth());
    EXPECT_EQ(pBitmap->u16Rows, objFont.LineHeight());
    // Rows are rounded up to whole bytes: a width of 42 gives (42 + 7) / 8 = 6 bytes, which leaves
    // 6 padding bits.
    EXPECT_EQ(pBitmap->u16Pitch, (pBitmap->u16Width + 7) / 8);
    int s32Set[3] = {0, 0, 0};
    for (int r = 0; r < pBitmap->u16Rows; ++r) {
        // The loop runs to the end of the pitch, not of the width, so that it also reaches the
        // padding bits.
        for (int x = 0; x < pBitmap->u16Pitch * 8; ++x) {
            // The leftmost pixel is the highest bit of a byte: x = 10 is byte 1 with mask 0x80 >>
            // 2 = 0x20.
            bool bSet = pBitmap->pu8Data[r * pBitmap->u16Pitch + x / 8] & (0x80 >> (x % 8));
            if (x >= pBitmap->u16Width)
                EXPECT_FALSE(bSet) << "padding bit " << x;
            else if (bSet)
                ++s32Set[x / objFont.CellWidth()];
        }
    }
    // Every character left bits in its own cell; the colon fewer than H.
    EXPECT_GT(s32Set[0], s32Set[1]);
    EXPECT_GT(s32Set[1], 0);
    EXPECT_GT(s32Set[2], 0);
}

namespace {
struct T_PngCase {
    const char* pszName;
    int s32ColorType;
    int s32BitDepth;
    // Sample (x, y, channel) written, and the pixel expected after loading.
    std::function<unsigned(unsigned, unsigned, int)> fnSample;
    std::function<UInt32(unsigned, unsigned)> fnExpect;
};

// The factors differ for column, row and channel, so swapped channels or shifted rows change the
// values. Pixel (6, 4), channel 2 gives 240 + 280 + 46 + 5 = 571, and 571 & 0xFF = 59.
unsigned Ramp(unsigned x, unsigned y, int c)
{
    return (x * 40 + y * 70 + c * 23 + 5) & 0xFF;
}

const std::vector<png_color> PALETTE = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {255, 255, 255}};
// Runs parallel to PALETTE: entry i is the alpha of colour i.
const std::vector<png_byte> PALETTE_ALPHA = {0, 128, 255, 7};
} // namespace

TEST(OsdPicture, EveryColourTypeAndDepthLoadsAsArgb)
{
    // Types without alpha must load as opaque, 0xFF. The 2-bit greys 0 to 3 are stretched by 85 to
    // reach 255, and the 16-bit cases must give the same pixels as their 8-bit counterparts.
    const T_PngCase astCases[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, Ramp,
         [](unsigned x, unsigned y) { return 0xFF000000u | Ramp(x, y, 0) * 0x010101u; }},
        {"grey2", PNG_COLOR_TYPE_GRAY, 2, [](unsigned x, unsigned y, int) { return (x + y) % 4; },
         [](unsigned x, unsigned y) { return 0xFF000000u | ((x + y) % 4) * 85u * 0x010101u; }},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, Ramp,
         [](unsigned x, unsigned y) { return 0xFF000000u | Ramp(x, y, 0) * 0x010101u; }},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, Ramp,
         [](unsigned x, unsigned y) { return 0xFF000000u | Ramp(x, y, 0) << 16 | Ramp(x, y, 1) << 8 | Ramp(x, y, 2); }},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, Ramp,
         [](unsigned x, unsigned y) { return 0xFF000000u | Ramp(x, y, 0) << 16 | Ramp(x, y, 1) << 8 | Ramp(x, y, 2); }},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, [](unsigned x, unsigned y, int) { return (x + 2 * y) % 4; },
         [](unsigned x, unsigned y) {
             const png_color& c = PALETTE[(x + 2 * y) % 4];
             // Pixel (3, 1) has index 5 % 4 = 1, so colour {200, 100, 50} with alpha 128 becomes
             // 0x80C86432.
             return UInt32(PALETTE_ALPHA[(x + 2 * y) % 4]) << 24 | UInt32(c.red) << 16 | UInt32(c.green) << 8 | c.blue;
         }},
        {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, Ramp,
         [](unsigned x, unsigned y) { return Ramp(x, y, 1) << 24 | Ramp(x, y, 0) * 0x010101u; }},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, Ramp,
         [](unsigned x, unsigned y) {
             // PNG stores alpha as the last channel, but the pixel holds it in the top byte. Pixel
             // (0, 0) has samples 5, 28, 51, 74 and becomes 0x4A051C33.
             return Ramp(x, y, 3) << 24 | Ramp(x, y, 0) << 16 | Ramp(x, y, 1) << 8 | Ramp(x, y, 2);
         }},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, Ramp,
         [](unsigned x, unsigned y) {
             return Ramp(x, y, 3) << 24 | Ramp(x, y, 0) << 16 | Ramp(x, y, 1) << 8 | Ramp(x, y, 2);
         }},
    };
    // An odd width makes the 2-bit rows end inside a byte: 7 pixels take 14 bits.
    const unsigned W = 7, H = 5;
    for (const T_PngCase& stCase : astCases) {
        std::string strPath = TempPath(stCase.pszName) + ".png";
        bool bPalette = stCase.s32ColorType == PNG_COLOR_TYPE_PALETTE;
        ASSERT_TRUE(WriteTestPng(strPath, W, H, stCase.s32ColorType, stCase.s32BitDepth, stCase.fnSample,
                                 bPalette ? PALETTE : std::vector<png_color>(),
                                 bPalette ? PALETTE_ALPHA : std::vector<png_byte>()))
            << stCase.pszName;
        // A new object for each case keeps pixels of the previous picture from standing in for a
        // failed load.
        COsdPicture objPicture;
        ASSERT_TRUE(objPicture.Load(strPath.c_str())) << stCase.pszName;
        ASSERT_EQ(objPicture.m_u16Width, W);
        ASSERT_EQ(objPicture.m_u16Height, H);
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x)
                ASSERT_EQ(objPicture.m_pu32Pixels[y * W + x], stCase.fnExpect(x, y))
                    << stCase.pszName << " at " << x << "," << y;
        unlink(strPath.c_str());
    }
}

TEST(OsdPicture, RefusedFilesLeaveTheOldPictureOrNone)
{
    COsdPicture objPicture;
    std::string strGood = TempPath("good.PNG");
    ASSERT_TRUE(WriteTestPng(strGood, 3, 2, PNG_COLOR_TYPE_RGB, 8, Ramp));
    ASSERT_TRUE(objPicture.Load(strGood.c_str())); // the extension in capitals
    // Keeping the address lets the test see whether a refused load swapped the pixel buffer, even
    // for one with equal contents.
    const UInt32* pOld = objPicture.m_pu32Pixels;

    std::string strHuge = TempPath("huge.png");
    // One side is 4097 and the other 1, here and in the next file, so the width check and the
    // height check are each tried alone.
    ASSERT_TRUE(WriteTestPng(strHuge, 4097, 1, PNG_COLOR_TYPE_GRAY, 8, Ramp));
    std::string strTall = TempPath("tall.png");
    ASSERT_TRUE(WriteTestPng(strTall, 1, 4097, PNG_COLOR_TYPE_GRAY, 8, Ramp));
    std::string strNotPng = TempPath("text.png");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(strNotPng) << "this is no picture at all";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(objPicture.Load(strHuge.c_str()));
    EXPECT_FALSE(objPicture.Load(strTall.c_str()));
    EXPECT_FALSE(objPicture.Load(strNotPng.c_str()));
    EXPECT_FALSE(objPicture.Load("/var/tmpfs/picture.jpg"));
    EXPECT_FALSE(objPicture.Load("/var/tmpfs/picture"));
    EXPECT_FALSE(objPicture.Load("/var/tmpfs/missing.png"));
    EXPECT_FALSE(objPicture.Load(nullptr));
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(strOut.find("not supported image file!"), std::string::npos);
    EXPECT_NE(strOut.find("Open file faild:/var/tmpfs/missing.png!"), std::string::npos);
    EXPECT_NE(strOut.find("filename can't be null!"), std::string::npos);
    EXPECT_EQ(objPicture.m_pu32Pixels, pOld);
    EXPECT_EQ(objPicture.m_u16Width, 3);

    // A file cut short fails inside libpng: the picture is empty after it.
    std::string strCut = TempPath("cut.png");
    ASSERT_TRUE(WriteTestPng(strCut, 64, 64, PNG_COLOR_TYPE_RGB, 8, Ramp));
    // The 8-byte signature and the 25-byte IHDR chunk fit in 120 bytes, so the size can still be
    // read and the failure comes later, in the image data.
    ASSERT_EQ(truncate(strCut.c_str(), 120), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(objPicture.Load(strCut.c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(objPicture.m_pu32Pixels, nullptr);
    for (const std::string& strPath : {strGood, strHuge, strTall, strNotPng, strCut})
        unlink(strPath.c_str());
}

TEST(OsdPicture, DrawCopiesOnlyWhatLiesOnTheCanvas)
{
    COsdPicture objPicture;
    const UInt32 W = 40, H = 30;
    std::vector<UInt32> vecCanvas(W * H, 0);
    // Drawing before a picture is loaded reports failure.
    EXPECT_FALSE(objPicture.Draw(vecCanvas.data(), W, H, 0, 0));
    std::string strPath = TempPath("square.png");
    ASSERT_TRUE(WriteTestPng(strPath, 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, Ramp));
    ASSERT_TRUE(objPicture.Load(strPath.c_str()));
    // The row comes first again: the 16 x 16 picture starts at y = 26, x = 36, and just its top
    // left 4 x 4 pixels fall on the canvas.
    EXPECT_TRUE(objPicture.Draw(vecCanvas.data(), W, H, H - 4, W - 4));
    int s32Copied = 0;
    for (UInt32 y = 0; y < H; ++y) {
        for (UInt32 x = 0; x < W; ++x) {
            bool bInside = x >= W - 4 && y >= H - 4;
            // The source index uses the picture's own width of 16: canvas pixel (37, 27) is
            // picture pixel (1, 1), index 17.
            UInt32 u32Want = bInside ? objPicture.m_pu32Pixels[(y - (H - 4)) * 16 + x - (W - 4)] : 0;
            ASSERT_EQ(vecCanvas[y * W + x], u32Want) << x << "," << y;
            s32Copied += bInside;
        }
    }
    EXPECT_EQ(s32Copied, 16);
    // Entirely below or right of the canvas, or at the far end of the range.
    std::vector<UInt32> vecBefore = vecCanvas;
    EXPECT_TRUE(objPicture.Draw(vecCanvas.data(), W, H, H, 0));
    EXPECT_TRUE(objPicture.Draw(vecCanvas.data(), W, H, 0, W));
    // In 32 bits 0xFFFFFFF8 + 16 wraps to 8, so a bounds check on the sum would take this position
    // for one on the canvas. A draw with nothing visible still returns true.
    EXPECT_TRUE(objPicture.Draw(vecCanvas.data(), W, H, 0xFFFFFFF8u, 0xFFFFFFF8u));
    EXPECT_EQ(vecCanvas, vecBefore);
    unlink(strPath.c_str());
}

TEST(OsdGlyphs, RowsExpandByTheScaleAndStopAtTheEighthColumn)
{
    COsdHifb objOsd(0); // no screen yet: only its renderer is used
    const SInt32 C = FontMetricsCell();
    // 0x81 sets columns 0 and 7, the two ends of the byte, and 0x40 sets column 1.
    const UInt8 au8Rows[2] = {0x81, 0x40};
    const SInt32 S = 2;
    // The fill value 9 is neither of the two results 0 and 1, so a byte that was not written fails
    // the comparison.
    std::vector<std::vector<UInt8>> vecOut(2 * S, std::vector<UInt8>(C * S, 9));
    UInt8* apRows[2 * S];
    for (int i = 0; i < 2 * S; ++i)
        apRows[i] = vecOut[i].data();
    ASSERT_EQ(objOsd.ExpandGlyphRows(au8Rows, 2, apRows, S), 1);
    for (int i = 0; i < 2 * S; ++i) {
        for (int j = 0; j < C * S; ++j) {
            int s32Bit = j / S;
            // Output columns past the eighth source bit must be written as 0. With scale 2, bytes
            // 14 and 15 come from bit 7, and from byte 16 on the source has no bits left.
            bool bWant = s32Bit < 8 && (au8Rows[i / S] & (0x80 >> s32Bit));
            EXPECT_EQ(vecOut[i][j], bWant ? 1 : 0) << i << "," << j;
        }
    }
    // Nothing to do for no rows.
    EXPECT_EQ(objOsd.ExpandGlyphRows(au8Rows, 0, apRows, S), 1);
    EXPECT_EQ(vecOut[0][0], 1);
}
