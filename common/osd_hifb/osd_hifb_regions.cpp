// The screen regions of the on-screen display. Every operation follows one
// frame: set-up on first display (a conceal only checks it), capability
// query with its log line, the region's font, layer information and show,
// the pixels, then a refresh of the region's rectangle. Only the fixed
// information stops at a failing driver request; the other regions log it
// and go on.
//
// Geometry is worked out in signed 64-bit arithmetic and every pixel write
// is cut at the canvas edges, so a text wider than the screen (or a
// position past it) loses what lies outside instead of writing there.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>

#include "baselib/logger.h"
#include "baselib/paramtable.h"

#include "common/osd_hifb.h"

namespace {
const UInt32 COLOR_WHITE = 0xFFFFFFFF;
// Alpha sits in the top byte, so 0x3F000000 is black at alpha 63 of 255. DrawString keeps glyph
// pixels at least that opaque.
const UInt32 COLOR_FIX_BACKGROUND = 0x3F000000;
const char* const DEFAULT_TIME_TEXT = "300";
const char* const DEFAULT_REC_PLAY_TEXT = "REC/PLAY";
const char* const DEFAULT_VAR_TEXT = "123456";

// The record's text with its default written into it when empty; at most
// 81 characters are used.
const char* RecordText(T_OsdInfo& io_stInfo, const char* i_pszDefault)
{
    // The terminator is forced before the first read, so a record filled to its last byte still
    // ends inside the array.
    io_stInfo.szText[sizeof(io_stInfo.szText) - 1] = '\0';
    // The default goes into the record itself, so a later conceal that reads the same record
    // measures the text that was drawn.
    if (io_stInfo.szText[0] == '\0')
        snprintf(io_stInfo.szText, sizeof(io_stInfo.szText), "%s", i_pszDefault);
    return io_stInfo.szText;
}

// Pads a text slot with spaces to i_u32Len characters (never past its end).
void PadText(char* io_pszText, size_t i_u32Slot, size_t i_u32Len)
{
    // The bounded search also copes with a slot that lacks its terminator. The slot size must be
    // at least 1, or i_u32Slot - 1 would wrap.
    size_t u32Cur = strnlen(io_pszText, i_u32Slot - 1);
    // "AB" with a length of 4 gets two spaces; a text that is already long enough keeps its
    // characters.
    while (u32Cur < i_u32Len && u32Cur + 1 < i_u32Slot)
        io_pszText[u32Cur++] = ' ';
    io_pszText[u32Cur] = '\0';
}

UInt16 LargeFontSize(UInt32 i_u32W)
{
    // The division comes before the doubling, so the size is even: 1920 gives 36 and 1280 gives
    // 24. Width 1067 gives 2 * 10 = 20, which meets the fixed size used for narrower screens.
    return static_cast<UInt16>(i_u32W > 1066 ? 2 * (i_u32W * 18 / 1920) : 20);
}

SInt32 ClampS32(SInt64 i_s64Value)
{
    // Saturates instead of casting: a plain cast could wrap a position far to the right into a
    // negative one.
    return static_cast<SInt32>(std::min<SInt64>(std::max<SInt64>(i_s64Value, INT_MIN), INT_MAX));
}

UInt32 ClampU32(SInt64 i_s64Value)
{
    // A negative size becomes 0, an empty extent, where a cast would turn it into a huge one.
    return static_cast<UInt32>(std::min<SInt64>(std::max<SInt64>(i_s64Value, 0), UINT_MAX));
}
} // namespace

// Returns 0 when ready and -1 on failure, the opposite sense of CheckInit, so the two are tested
// differently by their callers.
SInt32 COsdHifb::EnsureInit(const char* i_pszFailText)
{
    if (m_bFbInited)
        return 0;
    if (fb_init() != 0) {
        LOG_ERROR("%s", i_pszFailText);
        return -1;
    }
    // Set only after fb_init succeeded, so a failed set-up is tried again by the next display
    // call.
    m_bFbInited = 1;
    return 0;
}

// Returns 1 when ready. It does not set anything up: without an earlier display there is nothing
// on screen to remove.
Bool COsdHifb::CheckInit(const char* i_pszFailText) const
{
    if (m_bFbInited)
        return 1;
    LOG_ERROR("%s", i_pszFailText);
    return 0;
}

// Fills o_pstCap in either case. A result of 0 means the sizes come from the canvas and not from
// the driver.
Bool COsdHifb::QueryCapability(T_HifbCapability* o_pstCap)
{
    memset(o_pstCap, 0, sizeof(*o_pstCap));
    if (ioctl(m_s32Fd, FBIOGET_CAPABILITY_HIFB, o_pstCap) < 0) {
        LOG_ERROR("FBIOGET_CAPABILITY_HIFB failed!");
        // Going on with the canvas as it was set up.
        memset(o_pstCap, 0, sizeof(*o_pstCap));
        // Only the maxima get a substitute; the minima stay 0 and show up as 0 in the log line.
        o_pstCap->u32MaxWidth = m_stBuffer.stCanvas.u32Width;
        o_pstCap->u32MaxHeight = m_stBuffer.stCanvas.u32Height;
        return 0;
    }
    return 1;
}

Bool COsdHifb::ShowLayer(SInt32 i_s32Fd)
{
    T_HifbLayerInfo stLayer;
    memset(&stLayer, 0, sizeof(stLayer));
    stLayer.u32BufMode = HIFB_LAYER_BUF_ONE;
    // The mask names the buffer mode as the one field being set; the rest of the structure stays
    // zero.
    stLayer.u32Mask = HIFB_LAYERMASK_BUFMODE;
    if (ioctl(i_s32Fd, FBIOPUT_LAYER_INFO_HIFB, &stLayer) < 0) {
        LOG_ERROR("PUT_LAYER_INFO failed!");
        return 0;
    }
    // Reached only once the layer information was accepted, so a layer with a refused buffer mode
    // is not switched on here.
    UInt32 u32Show = 1;
    if (ioctl(i_s32Fd, FBIOPUT_SHOW_HIFB, &u32Show) < 0) {
        LOG_ERROR("FBIOPUT_SHOW_HIFB failed!");
        return 0;
    }
    return 1;
}

// Returns 1 only if both the capability query and ShowLayer succeeded. With i_bStopOnFail at 0 a
// failed query still runs through font and layer, and the regions that pass 0 ignore the result.
Bool COsdHifb::BeginFrame(E_FrameLog i_eLog, E_FrameFont i_eFont, UInt32 i_u32BgColor, Bool i_bStopOnFail,
                          UInt32* o_pu32W, UInt32* o_pu32H)
{
    T_HifbCapability stCap;
    Bool bOk = QueryCapability(&stCap);
    // Called before the stop test, so it runs on the substitute sizes as well when the query
    // failed.
    CanvasSize(stCap, o_pu32W, o_pu32H);
    if (!bOk && i_bStopOnFail)
        return 0;
    if (i_eLog == FRAME_LOG_SIZES)
        LOG_INFO("Canvas capacity max[w:%d,h:%d] min[w:%d,h:%d], maxW=%d maxH=%d", stCap.u32MaxWidth,
                 stCap.u32MaxHeight, stCap.u32MinWidth, stCap.u32MinHeight, *o_pu32W, *o_pu32H);
    else if (i_eLog == FRAME_LOG_DEBUG)
        LOG_DEBUG("Canvas capacity max[w:%d,h:%d] min[w:%d,h:%d]#", stCap.u32MaxWidth, stCap.u32MaxHeight,
                  stCap.u32MinWidth, stCap.u32MinHeight);
    else
        LOG_INFO("Canvas capacity max[w:%d,h:%d] min[w:%d,h:%d]#", stCap.u32MaxWidth, stCap.u32MaxHeight,
                 stCap.u32MinWidth, stCap.u32MinHeight);
    // The font has to be set before the caller asks for cell width or line height, as positions
    // are worked out from them. FRAME_FONT_NONE leaves the font as it is, for the picture region.
    if (i_eFont == FRAME_FONT_NORMAL)
        m_objFont.SetFontSize(NormalFontSize(*o_pu32W), COLOR_WHITE, i_u32BgColor);
    else if (i_eFont == FRAME_FONT_LARGE)
        m_objFont.SetFontSize(LargeFontSize(*o_pu32W), COLOR_WHITE, i_u32BgColor);
    // ShowLayer stands first on purpose: with the operands swapped, a failed query would
    // short-circuit the expression and the layer would not be shown.
    return ShowLayer(m_s32Fd) && bOk;
}

// The rectangle is kept in m_stBuffer, which is passed to the driver as a whole. Values are only
// fitted to the fields' ranges: a negative position stays negative, a negative size becomes 0.
Bool COsdHifb::Refresh(SInt64 i_s64X, SInt64 i_s64Y, SInt64 i_s64W, SInt64 i_s64H)
{
    m_stBuffer.stUpdateRect.s32X = ClampS32(i_s64X);
    m_stBuffer.stUpdateRect.s32Y = ClampS32(i_s64Y);
    m_stBuffer.stUpdateRect.u32Width = ClampU32(i_s64W);
    m_stBuffer.stUpdateRect.u32Height = ClampU32(i_s64H);
    if (ioctl(m_s32Fd, FBIO_REFRESH_HIFB, &m_stBuffer) < 0) {
        LOG_ERROR("REFRESH failed!");
        return 0;
    }
    return 1;
}

// Writes 0, a fully transparent pixel. The limits are half-open: x = -10 with a width of 30 clears
// columns 0 to 19. An empty or negative extent, or one outside the canvas, leaves the loops
// without a pass.
void COsdHifb::ClearRect(SInt64 i_s64X, SInt64 i_s64Y, SInt64 i_s64W, SInt64 i_s64H)
{
    const SInt64 s64CanvasW = m_stBuffer.stCanvas.u32Width;
    const SInt64 s64CanvasH = m_stBuffer.stCanvas.u32Height;
    SInt64 s64X0 = std::max<SInt64>(i_s64X, 0), s64X1 = std::min(i_s64X + i_s64W, s64CanvasW);
    SInt64 s64Y0 = std::max<SInt64>(i_s64Y, 0), s64Y1 = std::min(i_s64Y + i_s64H, s64CanvasH);
    for (SInt64 y = s64Y0; y < s64Y1; ++y) {
        for (SInt64 x = s64X0; x < s64X1; ++x)
            m_pu32Canvas[y * s64CanvasW + x] = 0;
    }
}

SInt32 COsdHifb::display_fix_info()
{
    if (EnsureInit("display_fix_info fb_init failed!") != 0)
        return -1;
    UInt32 u32W = 0, u32H = 0;
    if (!BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NORMAL, COLOR_FIX_BACKGROUND, 1, &u32W, &u32H))
        return -1;
    const SInt64 s64C = m_objFont.CellWidth();
    const SInt64 s64L = m_objFont.LineHeight();
    // The count is cut to the number of text slots, so a larger m_u32RemoteCount cannot index past
    // m_aszRemoteId.
    const UInt32 u32Count = std::min<UInt32>(m_u32RemoteCount, REMOTE_LINES);
    // v is the distance of the first line from the bottom edge in lines: two local lines, the
    // remote ones and two left free. With 3 remote lines v is 7, so the local lines start 7 and 6
    // lines up and the remote ones 5, 4 and 3.
    const SInt64 v = static_cast<SInt64>(u32Count) + 4;
    // The longest text in characters sets the width of the block; cells have a fixed width, so
    // characters convert directly to pixels.
    size_t u32M = std::max(strlen(m_szLocalId), strlen(m_szLocalIp));
    for (UInt32 i = 0; i < u32Count; ++i)
        u32M = std::max(u32M, strlen(m_aszRemoteId[i]));
    // Equal lengths give the lines one straight background box. The spaces stay in the members, so
    // conceal_fix_info measures the padded texts and clears the full box.
    PadText(m_szLocalId, sizeof(m_szLocalId), u32M);
    PadText(m_szLocalIp, sizeof(m_szLocalIp), u32M);
    // The block starts 36 cells from the right edge and ends two lines
    // above the bottom.
    const SInt64 x = static_cast<SInt64>(u32W) - 36 * s64C;
    const SInt64 s64H = u32H;
    const UInt32 u32Stride = m_stBuffer.stCanvas.u32Width;
    const UInt32 u32Rows = m_stBuffer.stCanvas.u32Height;
    // DrawString takes the vertical position before the horizontal one.
    m_objFont.DrawString(m_szLocalId, m_pu32Canvas, u32Stride, ClampS32(s64H - v * s64L), ClampS32(x), u32Rows);
    m_objFont.DrawString(m_szLocalIp, m_pu32Canvas, u32Stride, ClampS32(s64H - (v - 1) * s64L), ClampS32(x), u32Rows);
    // Remote lines are drawn for these device types only. For others the local lines keep the same
    // height, because v counts the remote lines regardless.
    if ((m_eDevType == 0 || m_eDevType == 2 || m_eDevType == 5) && u32Count != 0) {
        for (UInt32 i = 0; i < u32Count; ++i) {
            PadText(m_aszRemoteId[i], sizeof(m_aszRemoteId[i]), u32M);
            m_objFont.DrawString(m_aszRemoteId[i], m_pu32Canvas, u32Stride, ClampS32(s64H - (v - 2 - i) * s64L),
                                 ClampS32(x), u32Rows);
        }
    }
    // The rectangle is v - 2 lines high, which leaves out the two free lines at the bottom.
    if (!Refresh(x, s64H - v * s64L, static_cast<SInt64>(u32M) * s64C, (v - 2) * s64L))
        return -1;
    LOG_INFO("display fix info!");
    return 0;
}

// Works out the rectangle again from the current texts with the formulas of display_fix_info, so a
// change to the layout has to be made in both. Returns 1 if the display was not set up and -1 if a
// driver request failed.
SInt32 COsdHifb::conceal_fix_info()
{
    if (!CheckInit("conceal_fix_info fail, fb no init !"))
        return 1;
    UInt32 u32W = 0, u32H = 0;
    // The same font size as in the display is needed, or cell width and line height would give
    // another rectangle.
    if (!BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NORMAL, 0, 1, &u32W, &u32H))
        return -1;
    const SInt64 s64C = m_objFont.CellWidth();
    const SInt64 s64L = m_objFont.LineHeight();
    const UInt32 u32Count = std::min<UInt32>(m_u32RemoteCount, REMOTE_LINES);
    const SInt64 v = static_cast<SInt64>(u32Count) + 4;
    size_t u32M = std::max(strlen(m_szLocalId), strlen(m_szLocalIp));
    for (UInt32 i = 0; i < u32Count; ++i)
        u32M = std::max(u32M, strlen(m_aszRemoteId[i]));
    const SInt64 x = static_cast<SInt64>(u32W) - 36 * s64C;
    const SInt64 y = static_cast<SInt64>(u32H) - v * s64L;
    ClearRect(x, y, static_cast<SInt64>(u32M) * s64C, (v - 2) * s64L);
    if (!Refresh(x, y, static_cast<SInt64>(u32M) * s64C, (v - 2) * s64L))
        return -1;
    LOG_INFO("conceal fix info!");
    return 0;
}

// Renders the new text first, then removes the old one, copies the bits and stores the record. An
// empty text in the caller's record is replaced by the default.
SInt32 COsdHifb::display_time_info(T_OsdInfo* io_pstInfo)
{
    if (io_pstInfo == nullptr) {
        conceal_time_info();
        // conceal_time_info leaves the flag alone when the display is not set up, so it is cleared
        // here in any case.
        m_bTimeShown = 0;
        LOG_ERROR("display_time_info param err!");
        return -1;
    }
    if (EnsureInit("display_time_info fb_init failed!") != 0)
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_DEBUG, FRAME_FONT_LARGE, 0, 0, &u32W, &u32H);
    const char* pszText = RecordText(*io_pstInfo, DEFAULT_TIME_TEXT);
    const T_TextLine tLine = CentredLine(u32W, pszText);
    const SInt64 s64L = tLine.s64Height, s64TW = tLine.s64Width, x0 = tLine.s64X;
    // Three fifths down the screen, 648 of 1080. The text itself is drawn one line below y0.
    const SInt64 y0 = static_cast<SInt64>(u32H) * 3 / 5;
    // Rendering comes before the conceal, so if it fails the old text stays on screen. The bitmap
    // belongs to m_objFont and lasts until the next RenderMono, which conceal_time_info does not
    // call.
    const T_OsdBitmap* pBitmap = m_objFont.RenderMono(pszText);
    if (pBitmap == nullptr)
        return -1;
    // Must run before SetTimeInfo takes the new record: the conceal measures m_stTimeInfo, and a
    // shorter new text would otherwise leave the ends of a longer old one.
    conceal_time_info();
    const SInt64 s64CanvasW = m_stBuffer.stCanvas.u32Width;
    const SInt64 s64CanvasH = m_stBuffer.stCanvas.u32Height;
    for (SInt64 row = 0; row < pBitmap->u16Rows; ++row) {
        SInt64 y = y0 + s64L + row;
        if (y < 0 || y >= s64CanvasH)
            continue;
        const UInt8* pBits = pBitmap->pu8Data + row * pBitmap->u16Pitch;
        for (SInt64 col = 0; col < pBitmap->u16Width; ++col) {
            SInt64 x = x0 + col;
            if (x < 0 || x >= s64CanvasW)
                continue;
            // The leftmost pixel is the highest bit: column 10 is byte 1, mask 0x20. Clear bits
            // are written as 0, so no background is left behind the digits.
            m_pu32Canvas[y * s64CanvasW + x] = (pBits[col / 8] & (0x80 >> (col % 8))) ? COLOR_WHITE : 0;
        }
    }
    // Two lines from y0 take in the text line, which starts at y0 + s64L.
    Refresh(x0, y0, s64TW + 66, 2 * s64L);
    SetTimeInfo(io_pstInfo);
    m_bTimeShown = 1;
    LOG_DEBUG("display time info!");
    return 0;
}

// Returns 0 without touching the screen when no time is shown, so display_time_info can call it
// each time.
SInt32 COsdHifb::conceal_time_info()
{
    if (!m_bTimeShown) {
        LOG_INFO("time info not display");
        return 0;
    }
    if (!CheckInit("conceal_time_info fail, fb no init !"))
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_DEBUG, FRAME_FONT_LARGE, 0, 0, &u32W, &u32H);
    const char* pszText = RecordText(m_stTimeInfo, DEFAULT_TIME_TEXT);
    const T_TextLine tLine = CentredLine(u32W, pszText);
    const SInt64 s64L = tLine.s64Height, s64TW = tLine.s64Width, x0 = tLine.s64X;
    const SInt64 y0 = static_cast<SInt64>(u32H) * 3 / 5;
    // Clears only the line that holds the text, while the refresh below covers the same two lines
    // as the display.
    ClearRect(x0, y0 + s64L, s64TW, s64L);
    Refresh(x0, y0, s64TW + 66, 2 * s64L);
    m_bTimeShown = 0;
    LOG_DEBUG("conceal time info!");
    return 0;
}

// Counts one cell per byte, as DrawString and RenderMono do, so the measured width matches what
// they draw. The font must be set beforehand.
SInt64 COsdHifb::TextWidth(const char* i_pszText) const
{
    return static_cast<SInt64>(strlen(i_pszText)) * m_objFont.CellWidth();
}

SInt64 COsdHifb::CentredLeft(UInt32 i_u32W, SInt64 i_s64TextWidth)
{
    // Negative for a text wider than the screen: a width of 1920 and a text of 2000 give -40, so
    // both ends are cut alike.
    return (static_cast<SInt64>(i_u32W) - i_s64TextWidth) / 2;
}

COsdHifb::T_TextLine COsdHifb::CentredLine(UInt32 i_u32W, const char* i_pszText) const
{
    const SInt64 s64Width = TextWidth(i_pszText);
    // The initialisers follow the member order of T_TextLine: left edge, width, height.
    return {CentredLeft(i_u32W, s64Width), s64Width, m_objFont.LineHeight()};
}

// Gives the top left corner of the text for a position code. RecordText also fills an empty
// m_stRecPlayInfo here, which is why both callers read szText directly afterwards.
void COsdHifb::RecPlayPlace(SInt32 i_s32Pos, UInt32 i_u32W, UInt32 i_u32H, SInt64* o_ps64X, SInt64* o_ps64Y)
{
    const char* pszText = RecordText(m_stRecPlayInfo, DEFAULT_REC_PLAY_TEXT);
    const SInt64 s64C = m_objFont.CellWidth();
    const SInt64 s64L = m_objFont.LineHeight();
    const SInt64 s64TW = TextWidth(pszText);
    const SInt64 s64W = i_u32W, s64H = i_u32H;
    switch (i_s32Pos) {
    case 0:
        *o_ps64X = 2 * s64C;
        *o_ps64Y = 2 * s64L;
        break; // top left
    // Leaves 8 cells to the right edge where the bottom right leaves 2. With a width of 1920,
    // cells of 20 and 8 characters, x is 1600 here and 1720 there.
    case 1:
        *o_ps64X = s64W - 8 * s64C - s64TW;
        *o_ps64Y = 2 * s64L;
        break; // top right
    // One line above the lower edge, so the text ends exactly at it.
    case 2:
        *o_ps64X = 2 * s64C;
        *o_ps64Y = s64H - s64L;
        break; // bottom left
    case 3:
        *o_ps64X = s64W - 2 * s64C - s64TW;
        *o_ps64Y = s64H - s64L;
        break; // bottom right
    case 4:
        *o_ps64X = CentredLeft(i_u32W, s64TW);
        *o_ps64Y = s64H / 2;
        break; // centre
    // Takes 5 and any unknown code, negative ones included.
    default:
        *o_ps64X = CentredLeft(i_u32W, s64TW);
        *o_ps64Y = 2 * s64L;
        break; // top centre
    }
}

SInt32 COsdHifb::display_rec_play_info(SInt32 i_s32Pos)
{
    if (EnsureInit("display_rec_play_info fb_init failed!") != 0)
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_SIZES, FRAME_FONT_NORMAL, 0, 0, &u32W, &u32H);
    SInt64 x = 0, y = 0;
    RecPlayPlace(i_s32Pos, u32W, u32H, &x, &y);
    // Read only after RecPlayPlace, which has terminated the text and put in the default.
    const char* pszText = m_stRecPlayInfo.szText;
    const SInt64 s64L = m_objFont.LineHeight();
    const SInt64 s64TW = TextWidth(pszText);
    printf("var info:%s color:%x hb=%d, wb=%d\n ", pszText, m_stRecPlayInfo.u32Color, ClampS32(y - s64L), ClampS32(x));
    m_objFont.DrawString(pszText, m_pu32Canvas, m_stBuffer.stCanvas.u32Width, ClampS32(y), ClampS32(x),
                         m_stBuffer.stCanvas.u32Height);
    // Starts one line above the text and takes in two, the same rectangle as in the conceal.
    Refresh(x, y - s64L, s64TW, 2 * s64L);
    LOG_INFO("display rec_play info!");
    return 0;
}

// The position is not remembered: the caller must pass the code used for the display, and the text
// must be unchanged, or another rectangle is cleared.
SInt32 COsdHifb::conceal_rec_play_info(SInt32 i_s32Pos)
{
    if (!CheckInit("conceal_rec_play_info fail, fb no init !"))
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NORMAL, 0, 0, &u32W, &u32H);
    SInt64 x = 0, y = 0;
    RecPlayPlace(i_s32Pos, u32W, u32H, &x, &y);
    const char* pszText = m_stRecPlayInfo.szText;
    printf("var info:%s \n", pszText);
    const SInt64 s64L = m_objFont.LineHeight();
    const SInt64 s64TW = TextWidth(pszText);
    ClearRect(x, y, s64TW, s64L);
    Refresh(x, y - s64L, s64TW, 2 * s64L);
    LOG_INFO("conceal rec_play info!");
    return 0;
}

SInt32 COsdHifb::display_var_info()
{
    if (EnsureInit("display_var_info fb_init failed!") != 0)
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NORMAL, 0, 0, &u32W, &u32H);
    // Shares m_stRecPlayInfo with the rec_play region. An empty record takes the default of
    // whichever region runs first and then keeps it for both.
    const char* pszText = RecordText(m_stRecPlayInfo, DEFAULT_VAR_TEXT);
    printf("var info:%s ", pszText);
    const T_TextLine tLine = CentredLine(u32W, pszText);
    // Draws the text four times, at 2 to 5 line heights from the top, so the last copy ends at 6.
    for (SInt64 s64Line = 2; s64Line <= 5; ++s64Line)
        m_objFont.DrawString(pszText, m_pu32Canvas, m_stBuffer.stCanvas.u32Width, ClampS32(s64Line * tLine.s64Height),
                             ClampS32(tLine.s64X), m_stBuffer.stCanvas.u32Height);
    // From line height 1 to 6, which encloses the four copies.
    Refresh(tLine.s64X, tLine.s64Height, tLine.s64Width, 5 * tLine.s64Height);
    LOG_INFO("display var info!");
    return 0;
}

SInt32 COsdHifb::conceal_var_info()
{
    if (!CheckInit("conceal_var_info fail, fb no init !"))
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NORMAL, 0, 0, &u32W, &u32H);
    const char* pszText = RecordText(m_stRecPlayInfo, DEFAULT_VAR_TEXT);
    printf("var info:%s \n", pszText);
    const T_TextLine tLine = CentredLine(u32W, pszText);
    // Four lines from line height 2, exactly the copies drawn by display_var_info.
    ClearRect(tLine.s64X, 2 * tLine.s64Height, tLine.s64Width, 4 * tLine.s64Height);
    Refresh(tLine.s64X, tLine.s64Height, tLine.s64Width, 5 * tLine.s64Height);
    LOG_INFO("conceal var info!");
    return 0;
}

SInt32 COsdHifb::display_net_info()
{
    if (EnsureInit("display_net_info fb_init failed!") != 0)
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_SIZES, FRAME_FONT_NONE, 0, 0, &u32W, &u32H);
    // Text without a leading number gives 0. Position and size are kept in members so that
    // conceal_net_info clears the place last drawn, even if the settings have changed since.
    m_u32OverlayPosV = static_cast<UInt32>(strtol(g_szOverlayPosV, nullptr, 10));
    m_u32OverlayPosH = static_cast<UInt32>(strtol(g_szOverlayPosH, nullptr, 10));
    m_u32OverlayHeight = m_objOverlay.m_u16Height;
    m_u32OverlayWidth = m_objOverlay.m_u16Width;
    // The position is given on a 1920 x 1080 screen.
    const UInt64 y = static_cast<UInt64>(m_u32OverlayPosV) * u32H / 1080;
    const UInt64 x = static_cast<UInt64>(m_u32OverlayPosH) * u32W / 1920;
    // Rows are limited by the smaller of screen and canvas height, while the canvas width serves
    // as row stride.
    m_objOverlay.Draw(m_pu32Canvas, m_stBuffer.stCanvas.u32Width, std::min(u32H, m_stBuffer.stCanvas.u32Height),
                      static_cast<UInt32>(std::min<UInt64>(y, UINT_MAX)),
                      static_cast<UInt32>(std::min<UInt64>(x, UINT_MAX)));
    Refresh(static_cast<SInt64>(x), static_cast<SInt64>(y), m_u32OverlayWidth, m_u32OverlayHeight);
    return 0;
}

SInt32 COsdHifb::conceal_net_info()
{
    if (!CheckInit("conceal_net_info fail, fb no init !"))
        return -1;
    UInt32 u32W = 0, u32H = 0;
    BeginFrame(FRAME_LOG_INFO, FRAME_FONT_NONE, 0, 0, &u32W, &u32H);
    const SInt64 y = static_cast<SInt64>(static_cast<UInt64>(m_u32OverlayPosV) * u32H / 1080);
    const SInt64 x = static_cast<SInt64>(static_cast<UInt64>(m_u32OverlayPosH) * u32W / 1920);
    // Cuts the picture's size at the screen edge: at x = 1800 on a width of 1920, a picture 200
    // wide is cleared over 120 columns. Past the edge the size is negative and ClearRect does
    // nothing.
    ClearRect(x, y, std::min<SInt64>(m_u32OverlayWidth, static_cast<SInt64>(u32W) - x),
              std::min<SInt64>(m_u32OverlayHeight, static_cast<SInt64>(u32H) - y));
    Refresh(x, y, m_u32OverlayWidth, m_u32OverlayHeight);
    LOG_INFO("conceal net info!");
    return 0;
}
