// CDecoder: the window lists of the parameter file (display areas and
// overlay positions, with their fall-back layouts), the crop of a window's
// processing group to its display area, and the crop of the main group to
// this unit's tile of a wall of monitors.
//
// A window list is one rectangle per window, "rw_rh_x_y_w_h;" in decimal,
// read as "%d_%d_%d_%d_%d_%d;" repeated once per window.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "decoder/avstreamwriter.h"

#include "decoder.h"

namespace ipdecoder {

namespace {
// Turns setting texts into rectangles, and rectangles into crops whose edges lie on 16-pixel
// boundaries. ScanInt is the base of both text readers; a window list is read by ScanWindowList,
// checked for zero and, in places, negative values, and replaced as a whole by a built-in layout
// if it is bad. GetSrcCropInfo and GetSrcConfigInfo hand such lists to the caller, while
// SetSrcCropInfo reloads m_as32SrcDisplayArea itself and scales one area to the real picture size.
// SetNoSourceCrop works apart from these, on m_objVPSS and the wall settings. A rectangle that
// cannot serve as a crop leaves the present crop in place.
const char* const DISPLAY_AREA_DEFAULT =
    "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;"
    "1920_1080_0_0_1920_1080;1920_1080_0_0_1920_1080;";
// Printed in a warning; the rectangles actually written come from OVERLAY_FALLBACK_SIZES, so a
// change of the layout has to be made there.
const char* const OVERLAY_POS_DEFAULT = "1920_1080_0_0_1536_864;1920_1080_0_0_1152_648;1920_1080_0_0_768_432;"
                                        "1920_1080_0_0_384_216;1920_1080_0_0_192_108;1920_1080_0_0_1920_1080";
// The overlay fall-back: full screen at the bottom, shrinking upwards.
const SInt32 OVERLAY_FALLBACK_SIZES[CDecoder::MAX_WINDOWS][2] = {{1920, 1080}, {1536, 864}, {1152, 648},
                                                                 {767, 431},   {383, 215},  {192, 108}};
// The frame for the fall-back rectangles and for the tiles, and also the largest picture
// SetSrcCropInfo accepts.
const SInt32 WALL_WIDTH = 1920;
const SInt32 WALL_HEIGHT = 1080;

// One "%d" as scanf reads it: blanks, a sign, digits; clamped to the int
// range (the text is outside input).
bool ScanInt(const char*& io_pszPos, SInt32* o_ps32Value)
{
    // Works on a copy of the position, so that on failure, for example a sign without a digit,
    // neither the caller's position nor the value has changed.
    const char* p = io_pszPos;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    SInt64 s64Value = 0;
    while (*p >= '0' && *p <= '9') {
        // Adding stops once the value is past the int range, which keeps the 64-bit sum from
        // overflowing, but the remaining digits are still consumed so that the separator is found.
        // 99999999999 stops at 9999999999 and ends as 2147483647; -2147483648 comes out exact.
        if (s64Value <= INT32_MAX)
            s64Value = s64Value * 10 + (*p - '0');
        ++p;
    }
    if (bNegative)
        s64Value = -s64Value;
    *o_ps32Value = static_cast<SInt32>(s64Value > INT32_MAX ? INT32_MAX : s64Value < INT32_MIN ? INT32_MIN : s64Value);
    io_pszPos = p;
    return true;
}

// Reads i_s32Count rectangles of a window list into o_astRect; returns the
// number of values converted, as scanf would count them.
SInt32 ScanWindowList(const char* i_pszText, SInt32 i_s32Count, T_WindowRect* o_astRect)
{
    const char* p = i_pszText;
    SInt32 s32Converted = 0;
    for (SInt32 r = 0; r < i_s32Count; ++r) {
        // The six fields are filled in declaration order through one pointer, so the order in
        // T_WindowRect has to remain that of the text.
        SInt32* ps32Values = &o_astRect[r].s32RefWidth;
        for (SInt32 v = 0; v < WINDOW_RECT_VALUES; ++v) {
            if (!ScanInt(p, &ps32Values[v]))
                return s32Converted;
            // Counted before the separator is checked: a list without its last ';' still reaches
            // the full count, while a wrong separator earlier on stops the reading and leaves the
            // count short.
            ++s32Converted;
            char cSeparator = v + 1 < WINDOW_RECT_VALUES ? '_' : ';';
            if (*p != cSeparator)
                return s32Converted;
            ++p;
        }
    }
    return s32Converted;
}

// "%d:%d:%d:%d"; values not converted stay 0.
void ScanFourInts(const char* i_pszText, SInt32* o_as32Values)
{
    // Zeroed first because the reading may stop early: "3:1" gives 3, 1, 0, 0.
    o_as32Values[0] = o_as32Values[1] = o_as32Values[2] = o_as32Values[3] = 0;
    const char* p = i_pszText;
    for (int i = 0; i < 4; ++i) {
        if (!ScanInt(p, &o_as32Values[i]))
            return;
        if (i < 3) {
            if (*p != ':')
                return;
            ++p;
        }
    }
}

// The reference size is checked in any case because it is a divisor when an area is scaled. The
// window size is checked on request; SetSrcCropInfo leaves it out, since it raises small crops to
// 32 itself.
bool HasZeroSize(const T_WindowRect* i_astRect, SInt32 i_s32Count, bool i_bAreaToo)
{
    for (SInt32 r = 0; r < i_s32Count; ++r) {
        const T_WindowRect& st = i_astRect[r];
        if (st.s32RefWidth == 0 || st.s32RefHeight == 0 || (i_bAreaToo && (st.s32Width == 0 || st.s32Height == 0)))
            return true;
    }
    return false;
}

// Takes a number of values, not of rectangles, and runs through the array as one row of integers.
// With nothing converted the answer is false.
bool HasNegative(const T_WindowRect* i_astRect, SInt32 i_s32Converted)
{
    const SInt32* ps32Values = &i_astRect[0].s32RefWidth;
    for (SInt32 i = 0; i < i_s32Converted; ++i) {
        if (ps32Values[i] < 0)
            return true;
    }
    return false;
}

// Writes MAX_WINDOWS rectangles however many windows are open, so the target needs room for all of
// them.
void FillFullFrame(T_WindowRect* o_astRect)
{
    for (int r = 0; r < CDecoder::MAX_WINDOWS; ++r)
        o_astRect[r] = T_WindowRect{WALL_WIDTH, WALL_HEIGHT, 0, 0, WALL_WIDTH, WALL_HEIGHT};
}

// Offset and size of tile i_s64Index of i_s64Count along a side of
// i_s64Side pixels in 16-pixel blocks; the first (side mod 16n) / 16 tiles
// are one block larger.
void TileSide(SInt64 i_s64Side, SInt64 i_s64Count, SInt64 i_s64Index, SInt64* o_ps64Pos, SInt64* o_ps64Size)
{
    // 1080 lines in 4 tiles: 1080 / 64 gives 16 blocks each, and the remaining 56 lines give 3
    // extra blocks. Tiles 0 to 2 are 272 high, tile 3 starts at (3 * 16 + 3) * 16 = 816 and is 256
    // high. The last 8 lines fill no block and belong to no tile.
    SInt64 s64Unit = i_s64Side / (16 * i_s64Count);
    SInt64 s64Extra = (i_s64Side % (16 * i_s64Count)) / 16;
    if (i_s64Index < s64Extra) {
        *o_ps64Size = (s64Unit + 1) * 16;
        *o_ps64Pos = i_s64Index * *o_ps64Size;
    } else {
        *o_ps64Size = s64Unit * 16;
        *o_ps64Pos = (i_s64Index * s64Unit + s64Extra) * 16;
    }
}

// The bezel of one side in pixels of the wall's i_s64Side pixels, cut to a
// multiple of 16: half the difference of outer and visible size, scaled
// from the whole wall's physical size.
SInt64 BezelOffset(SInt64 i_s64Side, SInt64 i_s64Visible, SInt64 i_s64Outer, SInt64 i_s64Last)
{
    // Physical sizes may be in any unit, as only their ratio counts. Visible 1000, outer 1040 and
    // two tiles give a bezel of 20 and a wall of 2 * 1000 + 2 * 20 = 2040; 20 * 1920 / (2040 * 16)
    // is 1.17, cut to 1 block, so 16 pixels.
    SInt64 s64Bezel = (i_s64Outer - i_s64Visible) / 2;
    double dWall = (static_cast<double>(i_s64Visible) * (i_s64Last + 1) + 2.0 * i_s64Last * s64Bezel) * 16.0;
    double dBlocks = std::trunc(static_cast<double>(s64Bezel) * i_s64Side / dWall);
    // Bounds the value before the conversion to an integer, which is undefined for a double out of
    // range. An offset this large makes the tile size negative, and the caller then drops the
    // crop.
    if (!(dBlocks < 1e9)) // also NaN
        dBlocks = 1e9;
    return 16 * static_cast<SInt64>(dBlocks);
}

// Bezel compensation of one tile: the first keeps its far edge, the last
// its near edge, inner tiles lose both.
void TrimBezel(SInt64 i_s64Index, SInt64 i_s64Last, SInt64 i_s64Off, SInt64* io_ps64Pos, SInt64* io_ps64Size)
{
    // With an offset of 16, two tiles of 960 become 0 to 944 and 976 to 1920; the middle one of
    // three tiles of 640 goes from position 640, size 640, to position 656, size 608.
    if (i_s64Index == 0) {
        *io_ps64Size -= i_s64Off;
    } else if (i_s64Index == i_s64Last) {
        *io_ps64Pos += i_s64Off;
        *io_ps64Size -= i_s64Off;
    } else {
        *io_ps64Pos += i_s64Off;
        *io_ps64Size -= 2 * i_s64Off;
    }
}
} // namespace

// Fills the caller's array with the configured display areas; no crop is set here. A count of 0
// returns TRUE with the array untouched, a count out of range returns FALSE.
Bool CDecoder::GetSrcCropInfo(SInt32 i_s32DecNum, SInt32* o_ps32DisplayArea)
{
    if (i_s32DecNum < 0 || i_s32DecNum > MAX_WINDOWS) {
        LOG_ERROR("GetSrcCropInfo para i_s32DecNum <%d> err", i_s32DecNum);
        return FALSE;
    }
    if (i_s32DecNum == 0) {
        LOG_WARN("GetSrcCropInfo para i_s32DecNum <%d>", i_s32DecNum);
        return TRUE;
    }
    // Zeroed so that rectangles the text does not reach show up as zero sizes.
    T_WindowRect astRect[MAX_WINDOWS] = {};
    SInt32 s32Converted = ScanWindowList(g_szSrcDisplayArea, i_s32DecNum, astRect);
    bool bZero = HasZeroSize(astRect, i_s32DecNum, true);
    if (s32Converted != WINDOW_RECT_VALUES * i_s32DecNum || bZero) {
        LOG_WARN("nret <%d> bConfigErr <%d>", s32Converted, bZero ? 1 : 0);
        LOG_WARN("dec num <%d> config info <%s> src display area err, set default <%s>", i_s32DecNum,
                 g_szSrcDisplayArea, DISPLAY_AREA_DEFAULT);
        FillFullFrame(astRect);
        // The fall-back hands out MAX_WINDOWS rectangles whatever count was asked for, so the
        // caller's array has to hold that many.
        i_s32DecNum = MAX_WINDOWS;
    }
    memcpy(o_ps32DisplayArea, astRect, sizeof(T_WindowRect) * i_s32DecNum);
    return TRUE;
}

// Fills in the overlay positions, from the setting or, with i_bUseDefault or a bad list, from the
// fall-back. A count of 0 or less leaves the array untouched; a larger one than MAX_WINDOWS is cut
// down.
void CDecoder::GetSrcConfigInfo(SInt32 i_s32DecNum, SInt32* o_ps32OverlayPos, Bool i_bUseDefault)
{
    if (i_s32DecNum < 0) {
        LOG_ERROR("GetSrcConfigInfo err dec num<%d>", i_s32DecNum);
        return;
    }
    if (i_s32DecNum == 0) {
        LOG_WARN("GetSrcConfigInfo dec num<%d>", i_s32DecNum);
        return;
    }
    if (i_s32DecNum > MAX_WINDOWS) {
        LOG_WARN("GetSrcConfigInfo input err dec num<%d>", i_s32DecNum);
        i_s32DecNum = MAX_WINDOWS;
    }
    T_WindowRect astRect[MAX_WINDOWS] = {};
    SInt32 s32Converted = ScanWindowList(g_szSrcOverlayPos, i_s32DecNum, astRect);
    // HasNegative looks at the values really read, the zero check at all requested rectangles.
    bool bErr = HasNegative(astRect, s32Converted) || HasZeroSize(astRect, i_s32DecNum, true) ||
                s32Converted != WINDOW_RECT_VALUES * i_s32DecNum;
    if (!bErr && !i_bUseDefault) {
        memcpy(o_ps32OverlayPos, astRect, sizeof(T_WindowRect) * i_s32DecNum);
        return;
    }
    if (i_bUseDefault) {
        LOG_WARN("vw overlay no enable, overlay pos set default");
    } else {
        LOG_WARN("nret1 <%d> bConfigErr <%d>", s32Converted, bErr ? 1 : 0);
        LOG_WARN("dec num <%d> config info <%s> src overlay pos err, set default <%s>", i_s32DecNum, g_szSrcOverlayPos,
                 OVERLAY_POS_DEFAULT);
    }
    // As in GetSrcCropInfo, the fall-back fills all MAX_WINDOWS rectangles, even for a smaller
    // count.
    for (int r = 0; r < MAX_WINDOWS; ++r)
        astRect[r] =
            T_WindowRect{WALL_WIDTH, WALL_HEIGHT, 0, 0, OVERLAY_FALLBACK_SIZES[r][0], OVERLAY_FALLBACK_SIZES[r][1]};
    memcpy(o_ps32OverlayPos, astRect, sizeof(astRect));
}

// Crops processing group i_s32ChnIdx to the display area of position i_u8SrcIdc, scaled to a
// picture of the given size. The two indexes are separate because a window can change its position
// and keep its group.
void CDecoder::SetSrcCropInfo(UInt32 i_s32ChnIdx, UInt8 i_u8SrcIdc, SInt32 i_s32Width, SInt32 i_s32Height)
{
    if (i_s32ChnIdx > 5 || i_u8SrcIdc > 5) {
        LOG_ERROR("SetSrcCropInfo para i_s32ChnIdx <%d> i_u8SrcIdc<%d> err", i_s32ChnIdx, i_u8SrcIdc);
        return;
    }
    if (i_s32Width < 0 || i_s32Height < 0 || i_s32Width > WALL_WIDTH || i_s32Height > WALL_HEIGHT) {
        LOG_ERROR("SetSrcCropInfo para i_s32Width <%d> i_s32Height <%d> err", i_s32Width, i_s32Height);
        return;
    }
    // A stream writer's thread calls this while the controller may reload
    // the settings: it reads copies.
    char szOverlay[sizeof(g_szVideoOverlay)];
    char szArea[sizeof(g_szSrcDisplayArea)];
    CopyParam(g_szVideoOverlay, szOverlay);
    CopyParam(g_szSrcDisplayArea, szArea);
    if (szOverlay[0] == 'n' || szOverlay[0] == 'N') {
        LOG_INFO("Video overaly no enable <%s>", szOverlay);
        return;
    }
    const SInt64 W = i_s32Width;
    const SInt64 H = i_s32Height;
    const UInt32 c = i_s32ChnIdx;
    const UInt32 p = i_u8SrcIdc;
    // Held to the end of the method, since the areas are rewritten and then read through a
    // reference, and the crop has to match them.
    CMutexGuard objGuard(&m_objWindowStateMutex);
    const SInt32 s32SrcNum = m_s8SrcNum;
    T_WindowRect astRect[MAX_WINDOWS] = {};
    SInt32 s32Converted = 0;
    SInt32 s32Wanted = 0;
    // With no valid window count, converted and wanted both stay 0; that is no error, and the
    // stored areas remain in use.
    if (s32SrcNum >= 1 && s32SrcNum <= MAX_WINDOWS) {
        s32Converted = ScanWindowList(szArea, s32SrcNum, astRect);
        s32Wanted = WINDOW_RECT_VALUES * s32SrcNum;
    }
    bool bErr = HasNegative(astRect, s32Converted) || (s32Wanted > 0 && HasZeroSize(astRect, s32SrcNum, false)) ||
                s32Converted != s32Wanted;
    if (bErr) {
        LOG_WARN("nret <%d> bConfigErr <%d>", s32Converted, 1);
        LOG_WARN("dec num <%d> config info <%s> src display area err, set default <%s>", s32SrcNum, szArea,
                 DISPLAY_AREA_DEFAULT);
        // Replaces the areas of all positions, whereas a good list overwrites just those of the
        // open windows.
        FillFullFrame(m_as32SrcDisplayArea);
    } else if (s32Wanted > 0) {
        memcpy(m_as32SrcDisplayArea, astRect, sizeof(T_WindowRect) * s32SrcNum);
    }
    const T_WindowRect& stArea = m_as32SrcDisplayArea[p];
    if (stArea.s32RefWidth == 0 || stArea.s32RefHeight == 0) {
        // A closed position, or no window open: nothing to scale by.
        LOG_ERROR("SetSrcCropInfo idx<%d> src<%d> display area reference <%d,%d> err, crop unchanged", c, p,
                  stArea.s32RefWidth, stArea.s32RefHeight);
        return;
    }
    // Multiplying first, in 64 bits, keeps the precision. A 1280x720 picture with area
    // 1920_1080_960_0_960_1080 gives x = 1280 * 960 / 1920 = 640, y = 0, w = 640, h = 720.
    SInt64 x = W * stArea.s32X / stArea.s32RefWidth;
    SInt64 y = H * stArea.s32Y / stArea.s32RefHeight;
    SInt64 w = W * stArea.s32Width / stArea.s32RefWidth;
    SInt64 h = H * stArea.s32Height / stArea.s32RefHeight;
    // The minimum is applied before the maximum, so for a picture narrower than 32 the picture
    // width wins.
    if (w < 32) {
        w = 32;
        LOG_ERROR("idx<%d> src<%d> crop param <%d,%d><%d,%d>, width less 32, set crop width 32", c, p, (int)x, (int)y,
                  (int)w, (int)h);
    }
    if (h < 32) {
        h = 32;
        LOG_ERROR("idx<%d> src<%d> crop param <%d,%d><%d,%d>, height less 32, set crop height 32", c, p, (int)x, (int)y,
                  (int)w, (int)h);
    }
    if (w > W) {
        w = W;
        LOG_ERROR("idx<%d> src<%d> crop param <%d,%d><%d,%d>, width over %d , set crop width %d", c, p, (int)x, (int)y,
                  (int)w, (int)h, (int)W, (int)W);
    }
    if (h > H) {
        h = H;
        LOG_ERROR("idx<%d> src<%d> crop param <%d,%d><%d,%d>, height over %d, set crop height %d", c, p, (int)x, (int)y,
                  (int)w, (int)h, (int)H, (int)H);
    }
    // A crop reaching past the edge is moved back, not narrowed: x = 1270 and w = 32 in a width of
    // 1280 give x = 1248. This needs w <= W, which the steps above ensure.
    if (x + w > W) {
        SInt64 s64Old = x;
        x = W - w;
        LOG_ERROR("idx<%d> src<%d> crop begin x=%d width=%d > src width=%d err, set x=%d", c, p, (int)s64Old, (int)w,
                  (int)W, (int)x);
    }
    if (y + h > H) {
        SInt64 s64Old = y;
        y = H - h;
        LOG_ERROR("idx<%d> src<%d> crop begin y=%d height=%d > src height=%d err, set y=%d", c, p, (int)s64Old, (int)h,
                  (int)H, (int)y);
    }
    RECT_S stCrop;
    // Both edges are rounded down and the size is taken between them, so the crop cannot grow past
    // the picture: x = 100, w = 200 gives edges 96 and 288, width 192. A full height of 1080
    // becomes 1072.
    stCrop.s32X = static_cast<HI_S32>(x & ~15LL);
    stCrop.s32Y = static_cast<HI_S32>(y & ~15LL);
    stCrop.u32Width = static_cast<HI_U32>(((x + w) & ~15LL) - stCrop.s32X);
    stCrop.u32Height = static_cast<HI_U32>(((y + h) & ~15LL) - stCrop.s32Y);
    CVPSS* pVpss = m_pVPSS != nullptr ? m_pVPSS[c] : nullptr;
    if (pVpss == nullptr || x < 0 || y < 0 || stCrop.u32Width == 0 || stCrop.u32Height == 0) {
        // A picture smaller than one 16-pixel block, or no window chain.
        LOG_ERROR("SetSrcCropInfo idx<%d> src<%d> no crop for <%dx%d>", c, p, i_s32Width, i_s32Height);
        return;
    }
    LOG_INFO("vpss <idx:%d,grp:%d,chn:%d> crop <x:%d,y:%d><w:%d,h:%d>", c, pVpss->m_VpssGrp, pVpss->m_VpssChn,
             stCrop.s32X, stCrop.s32Y, stCrop.u32Width, stCrop.u32Height);
    pVpss->EnableCrop(&stCrop);
}

// Cuts the main group to one tile. The crop setting holds the last column, the last row, and this
// unit's column and row, all counted from 0: 1:1:1:0 is a 2 by 2 wall, right column, upper row,
// and gives x = 960, width 960, y = 0, height 544.
void CDecoder::SetNoSourceCrop()
{
    SInt32 as32Mon[4];
    SInt32 as32Crop[4];
    ScanFourInts(g_szMonParam[0], as32Mon);
    ScanFourInts(g_szCropParam[0], as32Crop);
    // Widened to 64 bits so that P + 1 and the products in TileSide cannot overflow, even for
    // clamped input.
    const SInt64 A = as32Mon[0], B = as32Mon[1], C = as32Mon[2], D = as32Mon[3];
    // A and C are the visible, B and D the outer sizes. Positive values keep the divisor in
    // BezelOffset above zero, and outer not below visible keeps the bezel from being negative;
    // otherwise the tiles stay untrimmed.
    const bool bBezel = A > 0 && B > 0 && C > 0 && D > 0 && A <= B && C <= D;
    const SInt64 P = as32Crop[0], Q = as32Crop[1], R = as32Crop[2], S = as32Crop[3];
    // All zeros stand for a wall of one tile: an earlier crop is removed, and this happens before
    // the overlay setting is looked at.
    if (P == 0 && Q == 0 && R == 0 && S == 0) {
        m_objVPSS.DisableCrop();
        return;
    }
    if (CAVStreamWriter::SettingIsYes(g_szVideoOverlay))
        return;
    // A tile index past the last one would give an area outside the wall. The refusal leaves the
    // present crop as it is.
    if (P < 0 || Q < 0 || R < 0 || S < 0 || R > P || S > Q) {
        LOG_INFO("no source crop param <%d:%d:%d:%d:%d> .", 1, (int)P, (int)Q, (int)R, (int)S);
        return;
    }
    SInt64 x, width, y, height;
    TileSide(WALL_WIDTH, P + 1, R, &x, &width);
    TileSide(WALL_HEIGHT, Q + 1, S, &y, &height);
    // Trimming follows the tiling; its offsets are multiples of 16, so the edges stay on block
    // boundaries.
    if (bBezel) {
        TrimBezel(R, P, BezelOffset(WALL_WIDTH, A, B, P), &x, &width);
        TrimBezel(S, Q, BezelOffset(WALL_HEIGHT, C, D, Q), &y, &height);
    }
    // 1920 pixels hold 120 blocks, so with 121 columns the last one gets width 0 and ends here.
    if (width <= 0 || height <= 0) {
        // More tiles than 16-pixel blocks, or bezels wider than the tile.
        LOG_INFO("no source crop param <%d:%d:%d:%d:%d> .", 1, (int)P, (int)Q, (int)R, (int)S);
        return;
    }
    RECT_S stCrop = {static_cast<HI_S32>(x), static_cast<HI_S32>(y), static_cast<HI_U32>(width),
                     static_cast<HI_U32>(height)};
    m_objVPSS.EnableCrop(&stCrop);
}

} // namespace ipdecoder
