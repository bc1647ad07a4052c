#include "nosourcecrop.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "baselib/logger.h"

namespace {

// Four numbers separated by ':'; a missing or unreadable one is 0, one out
// of range is clamped (the checks below then refuse it).
void ReadFour(const char* i_pszText, SInt64 o_as64Value[4])
{
    const char* p = i_pszText != nullptr ? i_pszText : "";
    for (int i = 0; i < 4; ++i) {
        o_as64Value[i] = 0;
        if (*p == '\0')
            continue;
        char* pEnd = nullptr;
        errno = 0;
        long long s64 = std::strtoll(p, &pEnd, 10);
        if (s64 > INT_MAX)
            s64 = INT_MAX;
        if (s64 < INT_MIN)
            s64 = INT_MIN;
        o_as64Value[i] = pEnd != p ? s64 : 0;
        while (*p != '\0' && *p != ':')
            ++p;
        if (*p == ':')
            ++p;
    }
}

// One axis: the tile of i_s64Index among i_s64Count tiles of a picture of
// i_s64Size pixels, in 16-pixel units, the spare units to the first tiles.
void Tile(SInt64 i_s64Size, SInt64 i_s64Count, SInt64 i_s64Index, SInt64* o_ps64Pos, SInt64* o_ps64Len)
{
    const SInt64 q = i_s64Size / (16 * i_s64Count);
    const SInt64 r = (i_s64Size % (16 * i_s64Count)) / 16;
    if (i_s64Index < r) {
        *o_ps64Len = 16 * (q + 1);
        *o_ps64Pos = i_s64Index * *o_ps64Len;
    } else {
        *o_ps64Len = 16 * q;
        *o_ps64Pos = 16 * (r + i_s64Index * q);
    }
}

// Moves the tile's inner edges inwards by the bezel: (outer - visible) / 2
// on each side, scaled from monitor units to the picture.
void Bezel(SInt64 i_s64Size, SInt64 i_s64Visible, SInt64 i_s64Outer, SInt64 i_s64Last, SInt64 i_s64Index,
           SInt64* io_ps64Pos, SInt64* io_ps64Len)
{
    const SInt64 b = (i_s64Outer - i_s64Visible) / 2;
    // A wall of up to 2^31 tiles of 2^31 units each: wider than 64 bits.
    const __int128 s128Den =
        (static_cast<__int128>(i_s64Visible) * (i_s64Last + 1) + static_cast<__int128>(2) * i_s64Last * b) * 16;
    const SInt64 e = static_cast<SInt64>(static_cast<__int128>(i_s64Size) * b / s128Den);
    if (i_s64Index == 0) {
        *io_ps64Len -= 16 * e;
    } else if (i_s64Index == i_s64Last) {
        *io_ps64Pos += 16 * e;
        *io_ps64Len -= 16 * e;
    } else {
        *io_ps64Pos += 16 * e;
        *io_ps64Len -= 32 * e;
    }
}

} // namespace

E_NoSourceCrop ComputeNoSourceCrop(const char* i_pszMonInfo, const char* i_pszCropParam, T_NoSourceCropRect* o_pstRect)
{
    SInt64 m[4];
    SInt64 p[4];
    ReadFour(i_pszMonInfo, m);
    ReadFour(i_pszCropParam, p);
    if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)
        return NOSOURCE_CROP_OFF;

    const SInt64 s64Rows = p[0], s64Cols = p[1], s64Row = p[2], s64Col = p[3];
    bool bValid = s64Rows >= 0 && s64Cols >= 0 && s64Row >= 0 && s64Col >= 0 && s64Col <= s64Cols && s64Row <= s64Rows;
    SInt64 x = 0, y = 0, w = 0, h = 0;
    if (bValid) {
        Tile(NOSOURCE_PIC_WIDTH, s64Cols + 1, s64Col, &x, &w);
        Tile(NOSOURCE_PIC_HEIGHT, s64Rows + 1, s64Row, &y, &h);
        // An empty tile stays empty whatever the bezel; refusing it here
        // also keeps the wall small enough for the bezel's products.
        bValid = w > 0 && h > 0;
    }
    const bool bBezel = m[0] >= 1 && m[1] >= 1 && m[2] >= 1 && m[3] >= 1 && m[0] <= m[1] && m[2] <= m[3];
    if (bValid && bBezel) {
        Bezel(NOSOURCE_PIC_WIDTH, m[0], m[1], s64Cols, s64Col, &x, &w);
        Bezel(NOSOURCE_PIC_HEIGHT, m[2], m[3], s64Rows, s64Row, &y, &h);
    }
    if (bValid)
        bValid = w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= NOSOURCE_PIC_WIDTH && y + h <= NOSOURCE_PIC_HEIGHT;
    if (!bValid) {
        LOG_INFO("no source crop param <%d:%d:%d:%d:%d> .", 1, static_cast<int>(s64Cols), static_cast<int>(s64Rows),
                 static_cast<int>(s64Col), static_cast<int>(s64Row));
        return NOSOURCE_CROP_INVALID;
    }
    o_pstRect->s32X = static_cast<SInt32>(x);
    o_pstRect->s32Y = static_cast<SInt32>(y);
    o_pstRect->s32Width = static_cast<SInt32>(w);
    o_pstRect->s32Height = static_cast<SInt32>(h);
    return NOSOURCE_CROP_ON;
}
