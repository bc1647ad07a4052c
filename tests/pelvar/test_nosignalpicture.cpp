// The no-signal picture made at build time: the size the controller reads
// (planar 4:2:0, 1920 x 1080) and colours that tell it from the test
// picture's bars and from the decoders' no-source picture wherever a test
// samples it (its middle, a corner, the middle of its upper half).
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testpicture.h"

namespace {
const int W = 1920, H = 1080;

std::vector<unsigned char> Load(const char* i_pszPath)
{
    std::ifstream objIn(i_pszPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(objIn), std::istreambuf_iterator<char>());
}

T_BarColour At(const std::vector<unsigned char>& i_vecPic, int i_s32X, int i_s32Y)
{
    const unsigned char* pU = i_vecPic.data() + W * H;
    const unsigned char* pV = pU + (W / 2) * (H / 2);
    int s32C = (i_s32Y / 2) * (W / 2) + i_s32X / 2;
    return T_BarColour{i_vecPic[i_s32Y * W + i_s32X], pU[s32C], pV[s32C]};
}

// Colours count as told apart when one component differs by more than 24.
bool Differ(const T_BarColour& a, const T_BarColour& b)
{
    return std::abs(a.u8Y - b.u8Y) > 24 || std::abs(a.u8U - b.u8U) > 24 || std::abs(a.u8V - b.u8V) > 24;
}
} // namespace

TEST(NoSignalPicture, SizeAndColoursOfItsOwn)
{
    std::vector<unsigned char> vecPic = Load(NOSIGNAL_PIC);
    std::vector<unsigned char> vecNoSource = Load(NOSOURCE_PIC);
    ASSERT_EQ(vecPic.size(), 3110400u);
    ASSERT_EQ(vecNoSource.size(), 3110400u);
    const int aas32Points[][2] = {{W / 2, H / 2}, {16, 16}, {W / 2, H / 4}, {W / 4, H * 3 / 4}};
    for (const auto& p : aas32Points) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        T_BarColour stColour = At(vecPic, p[0], p[1]);
        for (HI_U32 i = 0; i < 8; ++i)
            EXPECT_TRUE(Differ(stColour, TestPictureBar(i))) << "bar " << i;
        EXPECT_TRUE(Differ(stColour, At(vecNoSource, p[0], p[1])));
    }
    // One background colour behind whatever the OSD draws in the middle.
    EXPECT_FALSE(Differ(At(vecPic, W / 2, H / 2), At(vecPic, 16, 16)));
}
