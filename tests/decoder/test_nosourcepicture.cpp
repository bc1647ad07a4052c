// The 704 × 576 no-source picture made at build time: planar 4:2:0 of that
// size, the no-source picture's frame code (id 250, frame 0), and "NO SOURCE"
// drawn once, glyph for glyph in the host's console font, across the middle
// of the picture.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "consolefont.h"
#include "testpicturecode.h"

namespace {

const int W = 704, H = 576;

std::vector<unsigned char> Load(const char* i_pszPath)
{
    std::ifstream objIn(i_pszPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(objIn), std::istreambuf_iterator<char>());
}

// Whether the text's glyphs lie at (x, y) of the luma plane: every set bit
// light, every clear bit dark.
bool TextAt(const std::vector<unsigned char>& i_vecPic, const std::string& i_strText, int i_s32X, int i_s32Y)
{
    const CConsoleFont& objFont = CConsoleFont::Instance();
    for (size_t c = 0; c < i_strText.size(); ++c) {
        const uint8_t* pGlyph = objFont.Glyph(static_cast<uint8_t>(i_strText[c]));
        for (int row = 0; row < CConsoleFont::GLYPH_HEIGHT; ++row)
            for (int col = 0; col < CConsoleFont::GLYPH_WIDTH; ++col) {
                const bool bSet = (pGlyph[row] >> (7 - col)) & 1;
                const int s32X = i_s32X + static_cast<int>(c) * CConsoleFont::GLYPH_WIDTH + col;
                const unsigned char u8Y = i_vecPic[(i_s32Y + row) * W + s32X];
                if (bSet ? u8Y < 200 : u8Y > 128)
                    return false;
            }
    }
    return true;
}

} // namespace

TEST(NoSourcePicture704, SizeFrameCodeAndConsoleText)
{
    ASSERT_TRUE(CConsoleFont::Instance().Loaded());
    const std::vector<unsigned char> vecPic = Load(NOSOURCE_704_PIC);
    ASSERT_EQ(vecPic.size(), static_cast<size_t>(W * H * 3 / 2));

    T_FrameCode stCode;
    ASSERT_TRUE(ReadFrameCode(vecPic.data(), W, W, H, 0, 0, W, H, &stCode));
    EXPECT_EQ(stCode.u32Id, 250u);
    EXPECT_EQ(stCode.u32Frame, 0u);

    const std::string strText = "NO SOURCE";
    const int s32TextW = static_cast<int>(strText.size()) * CConsoleFont::GLYPH_WIDTH;
    std::vector<std::pair<int, int>> vecFound;
    for (int y = 0; y + CConsoleFont::GLYPH_HEIGHT <= H; ++y)
        for (int x = 0; x + s32TextW <= W; ++x)
            if (TextAt(vecPic, strText, x, y))
                vecFound.emplace_back(x, y);
    ASSERT_EQ(vecFound.size(), 1u);
    EXPECT_LE(std::abs(vecFound[0].first - (W - s32TextW) / 2), 1);
    EXPECT_LE(std::abs(vecFound[0].second - (H - CConsoleFont::GLYPH_HEIGHT) / 2), 1);
}
