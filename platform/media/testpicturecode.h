// The frame code of the test picture: a band of 26 equal cells across the
// picture's full width, just below the colour bars (over the grey strip),
// max(16, height / 12) rows high. Cells 0 and 1 are white and black (the
// start mark), cells 2-9 the source id (8 bits), cells 10-25 the frame number
// modulo 65536 (16 bits), most significant bit first; a one is white (luma
// 235), a zero black (16). Cells this wide survive encoding, decoding,
// scaling and composition, so a test can tell from any output which source
// and which frame it shows.
//
// Header-only so that simctl reads the code without the media stand-in.
#ifndef PLATFORM_MEDIA_TESTPICTURECODE_H
#define PLATFORM_MEDIA_TESTPICTURECODE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    FRAME_CODE_CELLS = 26,
    FRAME_CODE_ID_BITS = 8,
    FRAME_CODE_FRAME_BITS = 16,
    FRAME_CODE_MIN_ROWS = 16,
    FRAME_CODE_ONE = 235,
    FRAME_CODE_ZERO = 16,
    FRAME_CODE_THRESHOLD = 128,
};

struct T_FrameCode {
    uint32_t u32Id = 0;    // 0-255
    uint32_t u32Frame = 0; // 0-65535
};

// Where the band lies in a picture of i_u32Height rows: the bars end at two
// thirds of the height (even row), the band follows.
inline uint32_t FrameCodeTop(uint32_t i_u32Height)
{
    return (i_u32Height * 2 / 3) & ~1u;
}
inline uint32_t FrameCodeRows(uint32_t i_u32Height)
{
    uint32_t u32Rows = std::max<uint32_t>(FRAME_CODE_MIN_ROWS, i_u32Height / 12) & ~1u;
    uint32_t u32Top = FrameCodeTop(i_u32Height);
    return std::min(u32Rows, i_u32Height > u32Top ? i_u32Height - u32Top : 0);
}

// Value (0 or 1) of cell i_u32Cell for the code given.
inline uint32_t FrameCodeBit(const T_FrameCode& i_stCode, uint32_t i_u32Cell)
{
    if (i_u32Cell < 2)
        return i_u32Cell == 0 ? 1 : 0;
    if (i_u32Cell < 2 + FRAME_CODE_ID_BITS)
        return ((i_stCode.u32Id & 0xFF) >> (FRAME_CODE_ID_BITS - 1 - (i_u32Cell - 2))) & 1;
    uint32_t u32Bit = i_u32Cell - 2 - FRAME_CODE_ID_BITS;
    return ((i_stCode.u32Frame & 0xFFFF) >> (FRAME_CODE_FRAME_BITS - 1 - u32Bit)) & 1;
}

// Reads the code of a test picture shown inside the rectangle (x, y, w, h)
// of a luma plane (i_u32Width x i_u32Height, i_u32Stride bytes a row): the
// band is found by the test picture's layout scaled into the rectangle, each
// cell's centre is sampled and thresholded. False when the rectangle does
// not fit the plane or the start mark is not there.
inline bool ReadFrameCode(const uint8_t* i_pu8Luma, uint32_t i_u32Stride, uint32_t i_u32Width, uint32_t i_u32Height,
                          uint32_t i_u32X, uint32_t i_u32Y, uint32_t i_u32W, uint32_t i_u32H, T_FrameCode* o_pstCode)
{
    if (i_pu8Luma == nullptr || o_pstCode == nullptr || i_u32W < FRAME_CODE_CELLS || i_u32H < 4 ||
        i_u32X >= i_u32Width || i_u32Y >= i_u32Height || i_u32W > i_u32Width - i_u32X || i_u32H > i_u32Height - i_u32Y)
        return false;
    // The band's middle row in a large picture: 2/3 + 1/24 of the height.
    uint32_t u32Row = i_u32Y + static_cast<uint32_t>((static_cast<uint64_t>(i_u32H) * 17) / 24);
    const uint8_t* pRow = i_pu8Luma + static_cast<size_t>(u32Row) * i_u32Stride;
    uint32_t au32Bits[FRAME_CODE_CELLS];
    for (uint32_t i = 0; i < FRAME_CODE_CELLS; ++i) {
        uint32_t u32X =
            i_u32X + static_cast<uint32_t>((static_cast<uint64_t>(2 * i + 1) * i_u32W) / (2 * FRAME_CODE_CELLS));
        au32Bits[i] = pRow[u32X] >= FRAME_CODE_THRESHOLD ? 1 : 0;
    }
    if (au32Bits[0] != 1 || au32Bits[1] != 0)
        return false;
    T_FrameCode stCode;
    for (uint32_t i = 0; i < FRAME_CODE_ID_BITS; ++i)
        stCode.u32Id = (stCode.u32Id << 1) | au32Bits[2 + i];
    for (uint32_t i = 0; i < FRAME_CODE_FRAME_BITS; ++i)
        stCode.u32Frame = (stCode.u32Frame << 1) | au32Bits[2 + FRAME_CODE_ID_BITS + i];
    *o_pstCode = stCode;
    return true;
}

#endif
