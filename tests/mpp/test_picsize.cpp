// Picture-size table and lookups, and the video-buffer block size derived
// from them.
#include <string>

#include <gtest/gtest.h>

#include "mpp/mpp.h"
#include "mpp/mpp_glofun.h"

#include "logcapture.h"

namespace {
// One expected row: the enumeration value as a plain number and the picture size it must map to.
// Comparing against numbers rather than enumerator names means that a reordered enumeration fails
// the test.
struct T_SizeRow {
    int s32Value;
    UInt32 u32Width;
    UInt32 u32Height;
};

// Two values, 26 and 31, share 1920 × 1200, so a size does not always lead back to a single value;
// the text lookup below settles on 26. Some heights and widths are unusual, such as 1048 and 1364,
// and are expected exactly so.
const T_SizeRow s_astSizes[] = {
    {0, 180, 144},    {1, 360, 288},    {2, 360, 576},    {3, 720, 576},    {4, 960, 576},    {5, 180, 120},
    {6, 360, 240},    {7, 360, 480},    {8, 720, 480},    {9, 960, 480},    {10, 320, 240},   {11, 640, 480},
    {12, 800, 600},   {13, 1024, 768},  {14, 1152, 864},  {15, 1280, 1024}, {16, 1400, 1048}, {17, 1600, 1200},
    {18, 2048, 1536}, {19, 400, 240},   {20, 800, 480},   {21, 1024, 600},  {22, 1280, 768},  {23, 1364, 768},
    {24, 1440, 900},  {25, 1680, 1048}, {26, 1920, 1200}, {27, 2560, 1600}, {28, 1280, 720},  {29, 1920, 1080},
    {30, 1280, 800},  {31, 1920, 1200}, {32, 1360, 768},
};
} // namespace

TEST(PicSize, EveryRowOfTheTable)
{
    for (const T_SizeRow& stRow : s_astSizes) {
        // Starts at a size no row has, so a lookup that returns true without writing is caught.
        SIZE_S stSize = {1, 1};
        EXPECT_TRUE(GetPicSize(VIDEO_ENCODING_MODE_NTSC, static_cast<MPP_PIC_SIZE_E>(stRow.s32Value), &stSize))
            << stRow.s32Value;
        EXPECT_EQ(stSize.u32Width, stRow.u32Width) << stRow.s32Value;
        EXPECT_EQ(stSize.u32Height, stRow.u32Height) << stRow.s32Value;
    }
}

TEST(PicSize, NoSizeAndOutOfRangeReportThirtyThree)
{
    for (int s32Value : {33, 34, -1}) {
        CLogCapture objLog;
        // The failed lookup must overwrite this with 0 × 0, not leave the caller's old size in
        // place.
        SIZE_S stSize = {7, 7};
        EXPECT_FALSE(GetPicSize(VIDEO_ENCODING_MODE_PAL, static_cast<MPP_PIC_SIZE_E>(s32Value), &stSize));
        EXPECT_EQ(stSize.u32Width, 0u);
        EXPECT_EQ(stSize.u32Height, 0u);
        // The message names the norm and 33, whatever value was asked for.
        EXPECT_EQ(objLog.Count(300, "GetPicSize para <0><33> err."), 1u) << s32Value;
    }
}

// Names match in either case and may be shortened, so "CI" is CIF and "48" is 480p, but extra
// letters as in "qcifx" are refused. Width and height must equal a table row: 704x576 has none. A
// trailing p after the numbers is tolerated.
TEST(PicSize, FromText)
{
    struct {
        const char* pszText;
        bool bOk;
        int s32Value;
    } astCases[] = {
        {"QCIF", true, 0},       {"q", true, 0},         {"", true, 0},          {"Cif", true, 1},
        {"CI", true, 1},         {"480p", true, 11},     {"48", true, 11},       {"1920X1080", true, 29},
        {"1920x1200", true, 26}, {"1360x768", true, 32}, {"1364x768", true, 23}, {"704x576", false, 0},
        {"abc", false, 0},       {"qcifx", false, 0},    {"x", false, 0},        {"0x0", false, 0},
        {"1280x720p", true, 28},
    };
    for (const auto& stCase : astCases) {
        // The parser takes a non-const pointer, so it gets a writable copy, not the literal.
        std::string strText = stCase.pszText;
        // A sentinel the parser never yields, inside the enumeration's range.
        MPP_PIC_SIZE_E enSize = MPP_PIC_BUTT;
        Bool bOk = GetPicSizeFromStr(&strText[0], &enSize);
        EXPECT_EQ(bOk != 0, stCase.bOk) << stCase.pszText;
        if (stCase.bOk)
            EXPECT_EQ(static_cast<int>(enSize), stCase.s32Value) << stCase.pszText;
        else
            EXPECT_EQ(enSize, MPP_PIC_BUTT) << stCase.pszText;
    }
}

TEST(PicSize, FromTextPrintsWhatItParsed)
{
    std::string strText = "1920X1080";
    MPP_PIC_SIZE_E enSize;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(GetPicSizeFromStr(&strText[0], &enSize));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "i_pPicSizeStr <1920X1080>\nwidth<1920> height<1080>\n");
}

// Each side is rounded up to a multiple of 64 before the area is multiplied by 1.5. For 1920 ×
// 1200 only the height changes, to 1216; for QCIF, 180 × 144 becomes 192 × 192.
TEST(PicSize, VideoBufferBlockSize)
{
    CLogCapture objLog;
    EXPECT_EQ(CMPP::CalcPicVbBlkSize(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_1920x1200), 3502080u);
    EXPECT_EQ(objLog.Count(600, "initialize video buffer block size <1920 x 1200>, pixel format <19>(enum)."), 1u);
    EXPECT_EQ(CMPP::CalcPicVbBlkSize(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_D1), 663552u);     // 768 × 576 × 1.5
    EXPECT_EQ(CMPP::CalcPicVbBlkSize(VIDEO_ENCODING_MODE_PAL, MPP_PIC_QCIF), 55296u);     // 192 × 192 × 1.5
    EXPECT_EQ(CMPP::CalcPicVbBlkSize(VIDEO_ENCODING_MODE_PAL, MPP_PIC_HD1080), 3133440u); // 1920 × 1088 × 1.5
}

TEST(PicSizeDeathTest, BlockSizeOfNoSizeIsFatal)
{
    // The pattern is a regular expression matched against the child's error output, so the
    // parentheses of the quoted condition are escaped.
    EXPECT_DEATH(CMPP::CalcPicVbBlkSize(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_BUTT),
                 "GetPicSize\\(i_eNorm, i_ePicSize, &stSize\\)");
}
