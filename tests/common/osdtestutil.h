// Helpers of the on-screen display tests: PNG fixtures written with libpng
// at test time, with exactly the colour type and bit depth a case needs.
#ifndef TESTS_COMMON_OSDTESTUTIL_H
#define TESTS_COMMON_OSDTESTUTIL_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

// Writes a PNG whose samples come from i_fnSample(x, y, channel) (0..255,
// scaled up for 16-bit files). Palette pictures (type 3) use i_vecPalette
// (RGB triples) and i_vecTrns (alpha per entry, may be empty).
template <typename T_Fn>
bool WriteTestPng(const std::string& i_strPath, unsigned i_u32W, unsigned i_u32H, int i_s32ColorType, int i_s32BitDepth,
                  T_Fn i_fnSample, const std::vector<png_color>& i_vecPalette = {},
                  const std::vector<png_byte>& i_vecTrns = {})
{
    FILE* pFile = fopen(i_strPath.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    bool bOk = false;
    if (setjmp(png_jmpbuf(pPng)) == 0) {
        png_init_io(pPng, pFile);
        png_set_IHDR(pPng, pInfo, i_u32W, i_u32H, i_s32BitDepth, i_s32ColorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (i_s32ColorType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(pPng, pInfo, i_vecPalette.data(), static_cast<int>(i_vecPalette.size()));
        if (!i_vecTrns.empty())
            png_set_tRNS(pPng, pInfo, i_vecTrns.data(), static_cast<int>(i_vecTrns.size()), nullptr);
        png_write_info(pPng, pInfo);
        int s32Channels = i_s32ColorType == PNG_COLOR_TYPE_GRAY         ? 1
                          : i_s32ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                          : i_s32ColorType == PNG_COLOR_TYPE_RGB        ? 3
                          : i_s32ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                                        : 1;
        // Samples below 8 bits are packed, most significant first; 16-bit
        // samples repeat the byte (value v * 257).
        size_t u32RowBits = static_cast<size_t>(i_u32W) * s32Channels * i_s32BitDepth;
        std::vector<png_byte> vecRow((u32RowBits + 7) / 8);
        for (unsigned y = 0; y < i_u32H; ++y) {
            std::fill(vecRow.begin(), vecRow.end(), 0);
            for (unsigned x = 0; x < i_u32W; ++x) {
                for (int c = 0; c < s32Channels; ++c) {
                    unsigned u32V = i_fnSample(x, y, c) & 0xFF;
                    size_t u32Bit = (static_cast<size_t>(x) * s32Channels + c) * i_s32BitDepth;
                    if (i_s32BitDepth == 16) {
                        vecRow[u32Bit / 8] = static_cast<png_byte>(u32V);
                        vecRow[u32Bit / 8 + 1] = static_cast<png_byte>(u32V);
                    } else if (i_s32BitDepth == 8) {
                        vecRow[u32Bit / 8] = static_cast<png_byte>(u32V);
                    } else {
                        unsigned u32Shift = 8 - i_s32BitDepth - u32Bit % 8;
                        vecRow[u32Bit / 8] |= static_cast<png_byte>((u32V & ((1u << i_s32BitDepth) - 1)) << u32Shift);
                    }
                }
            }
            png_write_row(pPng, vecRow.data());
        }
        png_write_end(pPng, nullptr);
        bOk = true;
    }
    png_destroy_write_struct(&pPng, &pInfo);
    return fclose(pFile) == 0 && bOk;
}

#endif
