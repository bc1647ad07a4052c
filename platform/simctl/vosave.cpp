/*
 * Saves an output device's composed picture as a PNG, or reads the frame code drawn in a rectangle
 * of it. Both commands start with CopyPicture, which checks the region's header and copies the YUV
 * data while holding the board lock. Conversion, decoding and file output then work on that
 * private copy, so slow work never holds up other users of the board file. Status 2 means bad
 * arguments, 1 that there was no picture or code or that writing failed.
 */
#include "vosave.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "boardfile.h"
#include "testpicturecode.h"
#include "voregion.h"

namespace {
// The conversion can leave the byte range at both ends; a plain cast would wrap 256 to 0 and turn
// a bright pixel dark.
uint8_t Clip(int i_s32Value)
{
    return static_cast<uint8_t>(i_s32Value < 0 ? 0 : (i_s32Value > 255 ? 255 : i_s32Value));
}

// BT.601 studio-range YUV (V, U pairs) to full-range RGB, one row.
void RowToRgb(const uint8_t* i_pY, const uint8_t* i_pVU, uint32_t i_u32Width, uint8_t* o_pRgb)
{
    for (uint32_t x = 0; x < i_u32Width; ++x) {
        // Fixed-point coefficients scaled by 256; adding 128 before the shift rounds to nearest.
        // White, Y 235 with U and V at 128, gives 298 * 219 + 128 = 65390, and 65390 >> 8 is 255.
        int c = 298 * (i_pY[x] - 16);
        // Two neighbouring pixels share one V, U pair: x = 4 and x = 5 both read V at byte 4 and U
        // at byte 5.
        int d = i_pVU[(x / 2) * 2 + 1] - 128; // U
        int e = i_pVU[(x / 2) * 2] - 128;     // V
        o_pRgb[3 * x] = Clip((c + 409 * e + 128) >> 8);
        o_pRgb[3 * x + 1] = Clip((c - 100 * d - 208 * e + 128) >> 8);
        o_pRgb[3 * x + 2] = Clip((c + 516 * d + 128) >> 8);
    }
}

// Expects i_vecRgb to hold height rows of width * 3 bytes without padding. On failure it prints
// the reason and, if the file had been opened, removes it, so no half-written PNG stays behind.
bool WritePng(const char* i_pszPath, uint32_t i_u32Width, uint32_t i_u32Height, const std::vector<uint8_t>& i_vecRgb)
{
    FILE* pFile = fopen(i_pszPath, "wb");
    if (pFile == nullptr) {
        fprintf(stderr, "simctl: cannot write <%s>: %s\n", i_pszPath, strerror(errno));
        return false;
    }
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = pPng ? png_create_info_struct(pPng) : nullptr;
    bool bOk = false;
    // libpng reports errors by jumping back here with a non-zero value. The block is then skipped
    // and bOk is still false, since it is set only after the last libpng call in it.
    if (pInfo != nullptr && setjmp(png_jmpbuf(pPng)) == 0) {
        png_init_io(pPng, pFile);
        png_set_IHDR(pPng, pInfo, i_u32Width, i_u32Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(pPng, pInfo);
        for (uint32_t y = 0; y < i_u32Height; ++y)
            png_write_row(pPng, const_cast<uint8_t*>(&i_vecRgb[static_cast<size_t>(y) * i_u32Width * 3]));
        png_write_end(pPng, nullptr);
        bOk = true;
    }
    png_destroy_write_struct(&pPng, pInfo ? &pInfo : nullptr);
    // Buffered data may reach the disk only now, so a full disk can first show up as a failing
    // close.
    if (fclose(pFile) != 0)
        bOk = false;
    if (!bOk) {
        fprintf(stderr, "simctl: writing <%s> failed\n", i_pszPath);
        remove(i_pszPath);
    }
    return bOk;
}

bool ParseNumber(const char* i_pszText, long i_s32Max, long* o_ps32Value)
{
    char* pEnd = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would make a good
    // number fail.
    errno = 0;
    long s32Value = strtol(i_pszText, &pEnd, 10);
    // Refuses empty text, trailing characters, overflow and values outside 0 to i_s32Max. It
    // prints nothing; the callers name the bad argument.
    if (*i_pszText == '\0' || *pEnd != '\0' || errno != 0 || s32Value < 0 || s32Value > i_s32Max)
        return false;
    *o_ps32Value = s32Value;
    return true;
}

// Copies the device's composed picture out of the board file under the
// lock: 0, or the exit status with the message printed.
int CopyPicture(CBoardFile& io_objBoard, const char* i_pszDev, T_VoPictureHeader* o_pstHeader,
                std::vector<uint8_t>* o_pvecYuv)
{
    long s32Dev = 0;
    if (!ParseNumber(i_pszDev, 255, &s32Dev)) {
        fprintf(stderr, "simctl: bad output device <%s>\n", i_pszDev);
        return 2;
    }
    T_VoPictureHeader& stHeader = *o_pstHeader;
    std::vector<uint8_t>& vecYuv = *o_pvecYuv;
    {
        // The guard's scope ends after the copy; pRegion must not be used beyond it.
        CBoardLockGuard objGuard(io_objBoard);
        uint32_t u32Size = 0;
        const uint8_t* pRegion = io_objBoard.FindRegion(VoRegionName(static_cast<int>(s32Dev)), &u32Size);
        if (pRegion == nullptr || u32Size != VO_REGION_SIZE) {
            fprintf(stderr, "simctl: output device %ld has shown nothing\n", s32Dev);
            return 1;
        }
        memcpy(&stHeader, pRegion, sizeof(stHeader));
        // A full-size Y plane is followed by a half-height chroma plane of the same stride,
        // rounded up for odd heights. Stride 1920 and height 1080 give 1920 * (1080 + 540) =
        // 3110400 bytes.
        size_t u32Bytes = static_cast<size_t>(stHeader.u32Stride) * (stHeader.u32Height + (stHeader.u32Height + 1) / 2);
        // The header comes from shared data, so its sizes are checked against the region before
        // they steer the copy below.
        if (memcmp(stHeader.acMagic, VO_REGION_MAGIC, sizeof(stHeader.acMagic)) != 0 || stHeader.u32Width == 0 ||
            stHeader.u32Height == 0 || stHeader.u32Stride < stHeader.u32Width ||
            u32Bytes > u32Size - sizeof(stHeader)) {
            fprintf(stderr, "simctl: output device %ld shows no video layer\n", s32Dev);
            return 1;
        }
        vecYuv.assign(pRegion + sizeof(stHeader), pRegion + sizeof(stHeader) + u32Bytes);
    }
    return 0;
}

int Save(CBoardFile& io_objBoard, const char* i_pszDev, const char* i_pszPath)
{
    // Convert and write without the lock.
    T_VoPictureHeader stHeader;
    std::vector<uint8_t> vecYuv;
    if (int s32Status = CopyPicture(io_objBoard, i_pszDev, &stHeader, &vecYuv))
        return s32Status;
    uint32_t u32W = stHeader.u32Width;
    uint32_t u32H = stHeader.u32Height;
    std::vector<uint8_t> vecRgb(static_cast<size_t>(u32W) * u32H * 3);
    // Chroma starts after stride * height bytes, not width * height, because source rows may be
    // padded. Each chroma row serves two picture rows: y = 6 and y = 7 both use row 3.
    const uint8_t* pChroma = vecYuv.data() + static_cast<size_t>(stHeader.u32Stride) * u32H;
    for (uint32_t y = 0; y < u32H; ++y)
        RowToRgb(vecYuv.data() + static_cast<size_t>(y) * stHeader.u32Stride,
                 pChroma + static_cast<size_t>(y / 2) * stHeader.u32Stride, u32W,
                 &vecRgb[static_cast<size_t>(y) * u32W * 3]);
    return WritePng(i_pszPath, u32W, u32H, vecRgb) ? 0 : 1;
}
// Prints "id N frame M" (0) or "no code" (1) for the rectangle given.
int Code(CBoardFile& io_objBoard, char** i_argv)
{
    long as32Rect[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        // All four values share the width limit; whether the rectangle suits the picture is left
        // to ReadFrameCode, which gets the picture's size too.
        if (!ParseNumber(i_argv[1 + i], VO_REGION_MAX_WIDTH, &as32Rect[i])) {
            fprintf(stderr, "simctl: bad rectangle value <%s>\n", i_argv[1 + i]);
            return 2;
        }
    }
    T_VoPictureHeader stHeader;
    std::vector<uint8_t> vecYuv;
    if (int s32Status = CopyPicture(io_objBoard, i_argv[0], &stHeader, &vecYuv))
        return s32Status;
    T_FrameCode stCode;
    if (!ReadFrameCode(vecYuv.data(), stHeader.u32Stride, stHeader.u32Width, stHeader.u32Height,
                       static_cast<uint32_t>(as32Rect[0]), static_cast<uint32_t>(as32Rect[1]),
                       static_cast<uint32_t>(as32Rect[2]), static_cast<uint32_t>(as32Rect[3]), &stCode)) {
        printf("no code\n");
        return 1;
    }
    printf("id %u frame %u\n", stCode.u32Id, stCode.u32Frame);
    return 0;
}
} // namespace

int VoCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc == 3 && strcmp(i_argv[0], "save") == 0)
        return Save(io_objBoard, i_argv[1], i_argv[2]);
    // Passing i_argv + 1 makes DEV element 0 and X, Y, W, H elements 1 to 4, as Code expects.
    if (i_argc == 6 && strcmp(i_argv[0], "code") == 0)
        return Code(io_objBoard, i_argv + 1);
    fprintf(stderr, "usage: simctl vo save DEV FILE.png | simctl vo code DEV X Y W H\n");
    return 2;
}
