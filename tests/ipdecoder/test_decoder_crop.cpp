// The window lists of the parameter file with their fall-back layouts, the
// crop of a window's group to its display area, and the crop of the main
// group to this unit's tile of a wall of monitors.
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "decodertestutil.h"
#include "mpi_vpss.h"

using ipdecoder::CDecoder;

namespace {
// Holds reference width, reference height, x, y, width and height, in the order of the numbers in
// one list entry. The area is relative to the reference size, so 1920_1080_960_0_960_540 is the
// upper right quarter whatever size the stream has.
typedef std::array<SInt32, 6> T_Rect;
const T_Rect FULL = {1920, 1080, 0, 0, 1920, 1080};
// Compared value for value, so 767x431 and 383x215 count as they stand. The array starts with the
// full frame, while the message expected further down lists it last; the two are separate literals
// and neither is built from the other.
const std::array<T_Rect, 6> OVERLAY_FALLBACK = {{{1920, 1080, 0, 0, 1920, 1080},
                                                 {1920, 1080, 0, 0, 1536, 864},
                                                 {1920, 1080, 0, 0, 1152, 648},
                                                 {1920, 1080, 0, 0, 767, 431},
                                                 {1920, 1080, 0, 0, 383, 215},
                                                 {1920, 1080, 0, 0, 192, 108}}};
// Order matters to the cases: entry 2 is the lower left quarter at y 540, entry 3 the lower right
// one at 960,540.
const char* const GRID = "1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;"
                         "1920_1080_960_540_960_540;";
// A rectangle that the call under test did not write. The -7 has to match Fill() and must not turn
// up as a whole rectangle in a list.
const T_Rect UNTOUCHED = {-7, -7, -7, -7, -7, -7};

// Cuts the flat output into rectangles that can be compared whole. Value v of rectangle r sits at
// 6 * r + v, so the width of rectangle 3 is at index 22; the caller's array must hold 36 values.
std::array<T_Rect, 6> Rects(const SInt32* i_ps32Values)
{
    std::array<T_Rect, 6> astRect;
    for (int r = 0; r < 6; ++r)
        for (int v = 0; v < 6; ++v)
            astRect[r][v] = i_ps32Values[6 * r + v];
    return astRect;
}

void Fill(SInt32* o_ps32Values)
{
    for (int i = 0; i < 36; ++i)
        o_ps32Values[i] = -7;
}

// One text of the overlay position list and its expected reading. s32Count is the number of
// windows asked for and s32Parsed the number of rectangles written; they differ when more than six
// are asked for.
struct T_ListCase {
    const char* pszName;
    const char* pszText;
    SInt32 s32Count;
    Bool bUseDefault;
    bool bFallback;   // the whole array became the fall-back
    SInt32 s32Parsed; // rectangles expected from the text (when no fall-back)
    const char* pszWarning;
};
} // namespace

TEST_F(DecoderTest, OverlayPositionsAndTheirFallback)
{
    // nret1 in the warnings counts the numbers read: two complete rectangles give 12 although the
    // -4 spoils the list, one rectangle gives 6, and "1920x1080;" stops after its first number
    // with 1. Seven windows are cut to six with a warning instead of falling back, and zero
    // windows leave the array alone.
    const T_ListCase CASES[] = {
        {"2 x 2 grid", GRID, 4, FALSE, false, 4, nullptr},
        {"last ';' missing", "1920_1080_0_0_960_540", 1, FALSE, false, 1, nullptr},
        {"a negative value", "1920_1080_0_0_960_540;1920_1080_-4_0_960_540;", 2, FALSE, true, 0,
         "nret1 <12> bConfigErr <1>"},
        {"a zero height", "1920_1080_0_0_960_0;", 1, FALSE, true, 0, "nret1 <6> bConfigErr <1>"},
        {"fewer rectangles than windows", "1920_1080_0_0_960_540;", 2, FALSE, true, 0, "nret1 <6> bConfigErr <1>"},
        {"not numbers", "1920x1080;", 1, FALSE, true, 0, "nret1 <1> bConfigErr <1>"},
        {"defaults asked for", GRID, 4, TRUE, true, 0, "vw overlay no enable, overlay pos set default"},
        {"more than six windows",
         "1920_1080_0_0_10_10;1920_1080_0_0_20_20;1920_1080_0_0_30_30;"
         "1920_1080_0_0_40_40;1920_1080_0_0_50_50;1920_1080_0_0_60_60;",
         7, FALSE, false, 6, "GetSrcConfigInfo input err dec num<7>"},
        {"no windows", GRID, 0, FALSE, false, 0, "GetSrcConfigInfo dec num<0>"},
    };
    for (const T_ListCase& stCase : CASES) {
        SetSetting(g_szSrcOverlayPos, stCase.pszText);
        SInt32 as32Out[36];
        Fill(as32Out);
        Log().Clear();
        Dec().GetSrcConfigInfo(stCase.s32Count, as32Out, stCase.bUseDefault);
        std::array<T_Rect, 6> astGot = Rects(as32Out);
        if (stCase.bFallback) {
            EXPECT_EQ(astGot, OVERLAY_FALLBACK) << stCase.pszName;
            // The message quoting the list belongs to a list that failed; defaults that were asked
            // for log a different text.
            if (!stCase.bUseDefault) {
                char szText[400];
                snprintf(szText, sizeof szText, "dec num <%d> config info <%s> src overlay pos err, set default <%s>",
                         stCase.s32Count, stCase.pszText,
                         "1920_1080_0_0_1536_864;1920_1080_0_0_1152_648;1920_1080_0_0_768_432;1920_1080_0_0_384_216;"
                         "1920_1080_0_0_192_108;1920_1080_0_0_1920_1080");
                EXPECT_EQ(Log().Count(400, szText), 1u) << stCase.pszName;
            }
        } else {
            for (int r = 0; r < 6; ++r) {
                if (r >= stCase.s32Parsed) {
                    EXPECT_EQ(astGot[r], UNTOUCHED) << stCase.pszName << " rect " << r;
                }
            }
            // Shows that reading reached the last rectangle: its width is 60 in the seven-window
            // case, whose widths climb from 10 to 60, and 960 in the others. With nothing parsed
            // the index would be -1, hence the guard.
            if (stCase.s32Parsed > 0) {
                EXPECT_EQ(astGot[stCase.s32Parsed - 1][4], stCase.s32Count == 7 ? 60 : 960) << stCase.pszName;
            }
        }
        if (stCase.pszWarning != nullptr) {
            EXPECT_EQ(Log().Count(400, stCase.pszWarning), 1u) << stCase.pszName;
        } else {
            EXPECT_EQ(Log().Count(400, ""), 0u) << stCase.pszName;
        }
    }
    SetSetting(g_szSrcOverlayPos, GRID);
    SInt32 as32Out[36];
    Fill(as32Out);
    // The loop looks at widths alone, so the grid is read once more to compare the whole of its
    // last rectangle.
    Dec().GetSrcConfigInfo(4, as32Out, FALSE);
    EXPECT_EQ(Rects(as32Out)[3], (T_Rect{1920, 1080, 960, 540, 960, 540}));
    // A negative count is reported at 300, whereas zero gets a warning at 400.
    Dec().GetSrcConfigInfo(-1, as32Out, FALSE);
    EXPECT_EQ(Log().Count(300, "GetSrcConfigInfo err dec num<-1>"), 1u);
}

TEST_F(DecoderTest, DisplayAreasAndTheirFallback)
{
    const char* const DEFAULT_TEXT = "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;"
                                     "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;";
    // nret counts the numbers read, like nret1 above. A zero width fails the second list although
    // its 12 numbers are there; the third has 6 numbers where three windows need 18.
    struct {
        const char* pszText;
        SInt32 s32Count;
        bool bFallback;
        const char* pszNret;
    } astCase[] = {
        {"1920_1080_0_0_960_540;1920_1080_-10_0_960_540;", 2, false, nullptr}, // negatives are accepted here
        {"1920_1080_0_0_960_540;1920_1080_0_0_0_540;", 2, true, "nret <12> bConfigErr <1>"},
        {"1920_1080_0_0_960_540;", 3, true, "nret <6> bConfigErr <1>"},
        {"", 1, true, "nret <0> bConfigErr <1>"},
    };
    for (const auto& stCase : astCase) {
        SetSetting(g_szSrcDisplayArea, stCase.pszText);
        SInt32 as32Out[36];
        Fill(as32Out);
        Log().Clear();
        // TRUE comes back for a broken list too, so the return value does not tell the caller that
        // the fall-back was put in place.
        EXPECT_TRUE(Dec().GetSrcCropInfo(stCase.s32Count, as32Out));
        std::array<T_Rect, 6> astGot = Rects(as32Out);
        if (stCase.bFallback) {
            for (const T_Rect& stRect : astGot)
                EXPECT_EQ(stRect, FULL) << stCase.pszText;
            EXPECT_EQ(Log().Count(400, stCase.pszNret), 1u) << stCase.pszText;
            char szText[400];
            snprintf(szText, sizeof szText, "dec num <%d> config info <%s> src display area err, set default <%s>",
                     stCase.s32Count, stCase.pszText, DEFAULT_TEXT);
            EXPECT_EQ(Log().Count(400, szText), 1u) << stCase.pszText;
        } else {
            EXPECT_EQ(astGot[1], (T_Rect{1920, 1080, -10, 0, 960, 540}));
            EXPECT_EQ(astGot[2], UNTOUCHED);
        }
    }
    SInt32 as32Out[36];
    Fill(as32Out);
    // The array is filled once for these three calls, so the closing check on rectangle 0 covers
    // the refused counts 7 and -1 as well as 0. Zero differs from them by returning TRUE.
    EXPECT_FALSE(Dec().GetSrcCropInfo(7, as32Out));
    EXPECT_FALSE(Dec().GetSrcCropInfo(-1, as32Out));
    EXPECT_EQ(Log().Count(300, "GetSrcCropInfo para i_s32DecNum <7> err"), 1u);
    EXPECT_TRUE(Dec().GetSrcCropInfo(0, as32Out));
    EXPECT_EQ(Log().Count(400, "GetSrcCropInfo para i_s32DecNum <0>"), 1u);
    EXPECT_EQ(Rects(as32Out)[0], UNTOUCHED);
}

namespace {
// One call of SetSrcCropInfo() with s8SrcNum windows open. u8Pos picks the rectangle in the list
// and u32Slot the group to crop; the two need not agree. s32Width and s32Height are the size of
// the stream's picture.
struct T_CropCase {
    const char* pszName;
    const char* pszAreas;
    SInt8 s8SrcNum;
    UInt32 u32Slot;
    UInt8 u8Pos;
    SInt32 s32Width, s32Height;
    // Expected crop of the slot's group; width 0: the crop stays as set
    // before the call (64, 64, 320, 176).
    RECT_S stWant;
    int s32Priority; // of the expected message
    const char* pszText;
};
const RECT_S KEPT = {64, 64, 320, 176};
// Areas are scaled from the reference size to the picture, then their edges go down to multiples
// of 16. In the first case 960x540 becomes 640x360 on 1280x720, and 360 is cut to 352. In
// "position 2 of three" the edges 540 and 1080 become 528 and 1072, hence the height 544. In the
// second case 1900 + 40 passes 1920, so x moves back to 1880; the edges 1880 and 1920 become 1872
// and 1920, which is 48 wide.
const T_CropCase CROPS[] = {
    {"quarter of a 720p stream",
     "1920_1080_0_0_960_540;",
     1,
     0,
     0,
     1280,
     720,
     {0, 0, 640, 352},
     600,
     "vpss <idx:0,grp:1,chn:2> crop <x:0,y:0><w:640,h:352>"},
    {"beyond the right edge",
     "1920_1080_1900_0_40_40;",
     1,
     0,
     0,
     1920,
     1080,
     {1872, 0, 48, 32},
     300,
     "idx<0> src<0> crop begin x=1900 width=40 > src width=1920 err, set x=1880"},
    {"smaller than 32",
     "1920_1080_0_0_10_10;",
     1,
     2,
     0,
     1920,
     1080,
     {0, 0, 32, 32},
     300,
     "idx<2> src<0> crop param <0,0><32,10>, width less 32, set crop width 32"},
    {"beyond the edge of a small picture",
     "960_540_480_0_960_540;",
     1,
     1,
     0,
     640,
     360,
     {0, 0, 640, 352},
     300,
     "idx<1> src<0> crop begin x=320 width=640 > src width=640 err, set x=0"},
    {"position 2 of three",
     GRID,
     3,
     3,
     2,
     1920,
     1080,
     {0, 528, 960, 544},
     600,
     "vpss <idx:3,grp:4,chn:2> crop <x:0,y:528><w:960,h:544>"},
    {"fewer rectangles than windows",
     "1920_1080_0_0_960_540;1920_1080_960_0_960_540;",
     3,
     0,
     0,
     1280,
     720,
     {0, 0, 1280, 720},
     400,
     "nret <12> bConfigErr <1>"},
    {"a negative value",
     "1920_1080_-1_0_960_540;",
     1,
     0,
     0,
     1280,
     720,
     {0, 0, 1280, 720},
     400,
     "dec num <1> config info <1920_1080_-1_0_960_540;> src display area err"},
    {"reference size 0 (closed position)",
     GRID,
     1,
     0,
     2,
     1280,
     720,
     {0, 0, 0, 0},
     300,
     "SetSrcCropInfo idx<0> src<2> display area reference <0,0> err, crop unchanged"},
    {"no window open", GRID, 0, 0, 0, 1280, 720, {0, 0, 0, 0}, 300, "display area reference <0,0> err"},
    {"slot 6", GRID, 1, 6, 0, 1280, 720, {0, 0, 0, 0}, 300, "SetSrcCropInfo para i_s32ChnIdx <6> i_u8SrcIdc<0> err"},
    {"too wide",
     GRID,
     1,
     0,
     0,
     1921,
     720,
     {0, 0, 0, 0},
     300,
     "SetSrcCropInfo para i_s32Width <1921> i_s32Height <720> err"},
    {"a picture below one block",
     "1920_1080_0_0_1920_1080;",
     1,
     0,
     0,
     8,
     8,
     {0, 0, 0, 0},
     300,
     "SetSrcCropInfo idx<0> src<0> no crop for <8x8>"},
};
} // namespace

TEST_F(DecoderTest, WindowCropFollowsItsDisplayArea)
{
    // Window crops need this setting; with "n" the call leaves the group alone, as the next test
    // shows.
    SetSetting(g_szVideoOverlay, "y");
    for (UInt32 i = 0; i < 6; ++i)
        ASSERT_TRUE(Dec().m_pVPSS[i]->Start(TRUE));
    for (const T_CropCase& stCase : CROPS) {
        SetSetting(g_szSrcDisplayArea, stCase.pszAreas);
        // The list is checked against this count: two rectangles for three windows give 12 of 18
        // numbers, so the areas fall back to full frames and the 1280x720 picture is cropped to
        // its whole size.
        Dec().m_s8SrcNum = stCase.s8SrcNum;
        // Makes a position beyond the open windows meet a reference size of 0. With one window
        // open the list fills record 0, so position 2 finds <0,0> and the crop stays; a record
        // left by an earlier case would be used for scaling instead.
        memset(Dec().m_as32SrcDisplayArea, 0, sizeof(Dec().m_as32SrcDisplayArea));
        // Slot 6 has no group, so that case checks that slot 0 keeps its crop.
        UInt32 u32Slot = stCase.u32Slot < 6 ? stCase.u32Slot : 0;
        ASSERT_TRUE(Dec().m_pVPSS[u32Slot]->EnableCrop(&KEPT));
        Log().Clear();
        // A negative x is refused on this path and ends in the full frame, although
        // GetSrcCropInfo() called directly accepts -10 in the test above.
        Dec().SetSrcCropInfo(stCase.u32Slot, stCase.u8Pos, stCase.s32Width, stCase.s32Height);
        RECT_S stWant = stCase.stWant.u32Width != 0 ? stCase.stWant : KEPT;
        VPSS_CROP_INFO_S stCrop;
        // Group 0 belongs to the main picture, so window slot n is read back from group n + 1.
        ASSERT_EQ(HI_MPI_VPSS_GetCropCfg(static_cast<VPSS_GRP>(u32Slot + 1), &stCrop), HI_SUCCESS);
        // Holds for the refused cases too: they keep the earlier crop and do not switch it off.
        EXPECT_TRUE(stCrop.bEnable) << stCase.pszName;
        EXPECT_EQ(stCrop.stCropRect.s32X, stWant.s32X) << stCase.pszName;
        EXPECT_EQ(stCrop.stCropRect.s32Y, stWant.s32Y) << stCase.pszName;
        EXPECT_EQ(stCrop.stCropRect.u32Width, stWant.u32Width) << stCase.pszName;
        EXPECT_EQ(stCrop.stCropRect.u32Height, stWant.u32Height) << stCase.pszName;
        EXPECT_EQ(Log().Count(stCase.s32Priority, stCase.pszText), 1u) << stCase.pszName;
    }
    // A list with too few rectangles leaves all six records full frame.
    SetSetting(g_szSrcDisplayArea, "1920_1080_0_0_960_540;");
    Dec().m_s8SrcNum = 2;
    Dec().SetSrcCropInfo(0, 0, 1920, 1080);
    for (const T_WindowRect& stArea : Dec().m_as32SrcDisplayArea) {
        EXPECT_EQ(stArea.s32RefWidth, 1920);
        EXPECT_EQ(stArea.s32Width, 1920);
        EXPECT_EQ(stArea.s32Height, 1080);
    }
}

TEST_F(DecoderTest, WindowCropIsOffWithoutTheVideoWall)
{
    ASSERT_TRUE(Dec().m_pVPSS[0]->Start(TRUE));
    SetSetting(g_szSrcDisplayArea, "1920_1080_0_0_960_540;");
    Dec().m_s8SrcNum = 1;
    for (const char* pszOverlay : {"n", "N"}) {
        SetSetting(g_szVideoOverlay, pszOverlay);
        Log().Clear();
        // An unchanged journal size after the call means that no media call was recorded, so the
        // group was not touched.
        size_t uEntries = Media().Journal().Size();
        Dec().SetSrcCropInfo(0, 0, 1280, 720);
        EXPECT_EQ(Log().Count(600, std::string("Video overaly no enable <") + pszOverlay + ">"), 1u);
        EXPECT_EQ(Media().Journal().Size(), uEntries);
        // The list's reference width is 1920, so a 0 here shows that the call ended before it took
        // over the list.
        EXPECT_EQ(Dec().m_as32SrcDisplayArea[0].s32RefWidth, 0) << "records not reread";
    }
}

namespace {
// pszCrop gives the highest column and row, then this unit's column and row, counted from 0:
// "6:0:1:0" is the second of seven columns in a single row. pszMon gives monitor sizes, visible
// width before outer width; with zeros the tile is not trimmed.
struct T_TileCase {
    const char* pszCrop;
    const char* pszMon;
    const char* pszOverlay;
    // Expected crop of the main group: "x y w h", "off" or "kept".
    const char* pszWant;
};
// Tiles are shared out in 16-pixel blocks. 1920 has 120 columns, so seven tiles get 17 each and
// the one left over goes to tile 0: it is 288 wide, tile 1 starts at 288 with 272, and tile 6 ends
// at 1648 + 272 = 1920. 1080 has 67 whole rows, hence 1072. With 500:600 the middle of three
// columns loses 48 on both sides, from 640 wide at 640 to 544 at 688; the last one loses 48 on its
// left side alone.
const T_TileCase TILES[] = {
    {"6:0:0:0", "0:0:0:0", "n", "0 0 288 1072"},
    {"6:0:1:0", "0:0:0:0", "n", "288 0 272 1072"},
    {"6:0:6:0", "0:0:0:0", "n", "1648 0 272 1072"},
    {"1:0:1:0", "0:0:0:0", "n", "960 0 960 1072"},
    {"0:2:0:1", "0:0:0:0", "n", "0 368 1920 352"},
    {"2:0:1:0", "500:520:300:320", "n", "640 0 640 1040"},
    {"2:0:1:0", "500:600:300:400", "n", "688 0 544 896"},
    {"2:0:2:0", "500:600:300:400", "n", "1328 0 592 896"},
    {"2:0:1:0", "600:500:300:400", "n", "640 0 640 1072"}, // visible wider than outer: no compensation
    {"0:0:0:0", "500:600:300:400", "n", "off"},
    {"0:0:0:0", "0:0:0:0", "y", "off"},
    {"1:0:1:0", "0:0:0:0", "y", "kept"},
    {"1:0:2:0", "0:0:0:0", "n", "kept"},
    {"1:-1:0:0", "0:0:0:0", "n", "kept"},
    {"200:0:150:0", "0:0:0:0", "n", "kept"},      // more tiles than 16-pixel columns
    {"2:0:1:0", "100:1000:300:400", "n", "kept"}, // bezels wider than the tile
};
} // namespace

TEST_F(DecoderTest, WallTileCropOfTheMainGroup)
{
    ASSERT_TRUE(Dec().m_objVPSS.Start(TRUE));
    // Differs from the tile crops expected above, so "kept" cannot be mistaken for a computed
    // result.
    const RECT_S stBefore = {16, 16, 160, 160};
    for (const T_TileCase& stCase : TILES) {
        SetSetting(g_szCropParam[0], stCase.pszCrop);
        SetSetting(g_szMonParam[0], stCase.pszMon);
        SetSetting(g_szVideoOverlay, stCase.pszOverlay);
        // Set again for each case because the one before may have moved the crop or switched it
        // off.
        ASSERT_TRUE(Dec().m_objVPSS.EnableCrop(&stBefore));
        Log().Clear();
        Dec().SetNoSourceCrop();
        VPSS_CROP_INFO_S stCrop;
        ASSERT_EQ(HI_MPI_VPSS_GetCropCfg(0, &stCrop), HI_SUCCESS);
        char szGot[64];
        // The flag comes first, since the rectangle of a disabled crop has no effect.
        if (!stCrop.bEnable)
            snprintf(szGot, sizeof szGot, "off");
        else if (memcmp(&stCrop.stCropRect, &stBefore, sizeof stBefore) == 0)
            snprintf(szGot, sizeof szGot, "kept");
        else
            snprintf(szGot, sizeof szGot, "%d %d %u %u", stCrop.stCropRect.s32X, stCrop.stCropRect.s32Y,
                     stCrop.stCropRect.u32Width, stCrop.stCropRect.u32Height);
        EXPECT_STREQ(szGot, stCase.pszWant) << stCase.pszCrop << " " << stCase.pszMon << " " << stCase.pszOverlay;
    }
    SetSetting(g_szVideoOverlay, "n");
    SetSetting(g_szCropParam[0], "1:0:2:0");
    Log().Clear();
    Dec().SetNoSourceCrop();
    EXPECT_EQ(Log().Count(600, "no source crop param <1:1:0:2:0> ."), 1u);
    Dec().m_objVPSS.Stop();
}

// A window's stream writer crops its group on its own thread while the
// controller reloads the display-area list from the parameter file (one
// list, then another, each file renamed into place whole) and compares the
// display areas, which the writer rewrites, with a new list of the same
// window. The writer reads the settings through copies and the controller
// compares under the writer's lock: every crop is one of the two lists',
// and ThreadSanitizer sees no race.
TEST_F(DecoderTest, WriterCropsWhileTheControllerReloadsAndCompares)
{
    const char* const LISTS[2] = {"1920_1080_0_0_960_540;", "1920_1080_960_540_960_540;"};
    const T_Rect AREAS[2] = {{1920, 1080, 0, 0, 960, 540}, {1920, 1080, 960, 540, 960, 540}};
    const std::string strNew = std::string(KIV_PARAM_FILE) + ".new";
    // Writes the file under a second name and renames it over the parameter file, so a reader
    // opens the old list or the new one and not half of either. The temporary stream dies at the
    // end of its statement, which closes the file before rename() runs.
    auto fnPlace = [&](int k) {
        std::ofstream(strNew) << "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"src_display_area\" "
                                 "TYPE=\"string\">"
                              << LISTS[k]
                              << "</PARAM><PARAM NAME=\"vw_overlay\" TYPE=\"string\">y</PARAM>"
                                 "</CHANNEL_1></CONFIGURATION>\n";
        return rename(strNew.c_str(), KIV_PARAM_FILE) == 0;
    };
    // The first list and the overlay setting must be loaded before the writer starts, or its first
    // crops could match neither list.
    ASSERT_TRUE(fnPlace(0));
    const stParamKey KEYS[] = {{"CHANNEL_1", "src_display_area"}, {"CHANNEL_1", "vw_overlay"}};
    ASSERT_TRUE(ReloadParams(KEYS, 2));
    ASSERT_TRUE(Dec().m_pVPSS[0]->Start(TRUE));
    Dec().m_s8SrcNum = 1;
    // Name and overlay position equal those passed to AdjustStream() below, which leaves the
    // display area as the one thing that can differ.
    snprintf(Dec().m_aszSrcName[0], CDecoder::SRC_NAME_SIZE, "001122334455");
    Dec().m_as32SrcOverlayPos[0] = T_WindowRect{1920, 1080, 0, 0, 1920, 1080};

    // Each side at least its share of rounds and on until the other has
    // done its share.
    std::atomic<size_t> uWrites(0);
    std::atomic<size_t> uPasses(0);
    // A plain int is enough: the writer thread alone changes it and the test reads it after
    // join().
    int s32Odd = 0;
    std::thread objWriter([&] {
        // Both counters only grow, so the two loops overlap until 300 writes and 50 passes are
        // reached, and then both end. The continue below still counts its round.
        for (; uWrites < 300 || uPasses < 50; ++uWrites) {
            Dec().SetSrcCropInfo(0, 0, 1920, 1080);
            VPSS_CROP_INFO_S stCrop;
            if (HI_MPI_VPSS_GetCropCfg(1, &stCrop) != HI_SUCCESS) {
                ++s32Odd;
                continue;
            }
            // The two lists' crops on 16-pixel blocks.
            const RECT_S& r = stCrop.stCropRect;
            // On a 1920x1080 picture the first list's lower edge 540 becomes 528. The second
            // list's area runs from 528 to 1072 and is 544 high.
            const bool bFirst = r.s32X == 0 && r.s32Y == 0 && r.u32Width == 960 && r.u32Height == 528;
            const bool bSecond = r.s32X == 960 && r.s32Y == 528 && r.u32Width == 960 && r.u32Height == 544;
            if (!bFirst && !bSecond)
                ++s32Odd;
        }
    });
    // Starts at 1 because list 0 is already in place, so the first pass brings a change.
    for (int k = 1; uPasses < 50 || uWrites < 300; ++k, ++uPasses) {
        fnPlace(k % 2);
        (void)ReloadParams(KEYS, 2);
        char aszName[CDecoder::MAX_WINDOWS][32] = {"001122334455"};
        // The writer may or may not have taken over this list yet, so the comparison can go either
        // way; the check at the end therefore adds up both messages.
        T_Rect stArea = AREAS[k % 2];
        T_Rect stPos = {1920, 1080, 0, 0, 1920, 1080};
        (void)Dec().AdjustStream(aszName, 1, stArea.data(), 6, stPos.data());
    }
    objWriter.join();
    EXPECT_EQ(s32Odd, 0);
    // Each comparison ended in one of its two ways.
    EXPECT_EQ(Log().Count("vw overlay not change !") + Log().Count(300, "AdjustStream error"), uPasses.load());
    remove(KIV_PARAM_FILE);
}
