/*
 * Decodes a PNG file into 32-bit pixels with alpha in the top byte and copies them onto a canvas.
 * Load accepts a file by its name's ending and passes it to OSD_LoadPNG, which uses libpng and
 * hands the pixels to the object only once the whole picture has been converted. Draw then copies
 * them as they are, without blending, cut at the right and lower edges.
 */
#include "common/osdpicture.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>
#include <strings.h>

COsdPicture::COsdPicture() : m_pu32Pixels(nullptr), m_u16Height(0), m_u16Width(0) {}

COsdPicture::~COsdPicture()
{
    Free();
}

void COsdPicture::Free()
{
    // Deleting a null pointer is allowed, so this can be called on an empty object and again by
    // the destructor.
    delete[] m_pu32Pixels;
    m_pu32Pixels = nullptr;
    m_u16Height = 0;
    m_u16Width = 0;
}

Bool COsdPicture::Load(const char* i_pszPath)
{
    if (i_pszPath == nullptr) {
        printf("filename can't be null!");
        return 0;
    }
    // The last dot counts and case does not matter: "a.b.PNG" passes, a name without a dot is
    // refused.
    const char* pszDot = strrchr(i_pszPath, '.');
    if (pszDot == nullptr || strcasecmp(pszDot + 1, "png") != 0) {
        puts("not supported image file!");
        return 0;
    }
    if (!OSD_LoadPNG(this, i_pszPath)) {
        puts("OSD_LoadPNG error!");
        return 0;
    }
    return 1;
}

// Returns 0 only when no picture is loaded; a null canvas gives 1 with nothing drawn. The canvas
// width is also its row stride.
Bool COsdPicture::Draw(UInt32* io_pu32Canvas, UInt32 i_u32CanvasWidth, UInt32 i_u32CanvasHeight, UInt32 i_u32Y,
                       UInt32 i_u32X) const
{
    if (m_pu32Pixels == nullptr)
        return 0;
    if (io_pu32Canvas == nullptr)
        return 1;
    // 64-bit sums: a position near the top of the range cannot wrap back
    // into the canvas.
    for (UInt64 r = 0; r < m_u16Height && i_u32Y + r < i_u32CanvasHeight; ++r) {
        for (UInt64 c = 0; c < m_u16Width && i_u32X + c < i_u32CanvasWidth; ++c)
            io_pu32Canvas[(i_u32Y + r) * i_u32CanvasWidth + i_u32X + c] = m_pu32Pixels[r * m_u16Width + c];
    }
    return 1;
}

namespace {
// Converts one decoded row (one byte per sample after the transforms).
Bool ConvertRow(int i_s32ColorType, const png_byte* i_pRow, UInt32 i_u32Width, UInt32* o_pu32Out)
{
    // The colour type must be the one after the transforms, since it decides how many bytes each
    // pixel takes.
    for (UInt32 x = 0; x < i_u32Width; ++x) {
        switch (i_s32ColorType) {
        // Multiplying by 0x010101 repeats the grey in red, green and blue: 0x80 becomes
        // 0xFF808080.
        case PNG_COLOR_TYPE_GRAY: o_pu32Out[x] = 0xFF000000u | i_pRow[x] * 0x010101u; break;
        case PNG_COLOR_TYPE_RGB:
            o_pu32Out[x] =
                0xFF000000u | UInt32(i_pRow[3 * x]) << 16 | UInt32(i_pRow[3 * x + 1]) << 8 | i_pRow[3 * x + 2];
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            o_pu32Out[x] = UInt32(i_pRow[2 * x + 1]) << 24 | i_pRow[2 * x] * 0x010101u;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            // Samples come as red, green, blue, alpha, and alpha moves to the top: 10 20 30 FF in
            // hex becomes 0xFF102030.
            o_pu32Out[x] = UInt32(i_pRow[4 * x + 3]) << 24 | UInt32(i_pRow[4 * x]) << 16 |
                           UInt32(i_pRow[4 * x + 1]) << 8 | i_pRow[4 * x + 2];
            break;
        default: return 0;
        }
    }
    return 1;
}
} // namespace

// Reads the header first, so an oversized picture is refused before any
// memory is taken; the transforms give one byte per sample for every colour
// type (palette expanded to RGB, grey below 8 bits to 8 bits, a
// transparency chunk to an alpha channel, 16-bit samples stripped to 8).
Bool OSD_LoadPNG(COsdPicture* io_pPicture, const char* i_pszPath)
{
    if (i_pszPath == nullptr) {
        puts("OSD_LoadPNG: filename=NULL");
        return 0;
    }
    if (io_pPicture == nullptr)
        return 0;
    FILE* pFile = fopen(i_pszPath, "rbe");
    if (pFile == nullptr) {
        printf("Open file faild:%s!\n", i_pszPath);
        return 0;
    }
    png_byte au8Sig[8];
    // A file that is too short or lacks the PNG signature is turned away before libpng structures
    // are created.
    if (fread(au8Sig, 1, sizeof(au8Sig), pFile) != sizeof(au8Sig) || png_sig_cmp(au8Sig, 0, sizeof(au8Sig)) != 0) {
        fclose(pFile);
        return 0;
    }
    png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = pPng ? png_create_info_struct(pPng) : nullptr;
    // Covers the failure of either structure, as pInfo stays null when pPng could not be made.
    if (pInfo == nullptr) {
        png_destroy_read_struct(&pPng, nullptr, nullptr);
        fclose(pFile);
        return 0;
    }
    // Touched after setjmp, so kept in memory across the error jump.
    png_bytep volatile pRow = nullptr;
    UInt32* volatile pPixels = nullptr;
    png_bytep* volatile ppRows = nullptr;
    // libpng reports errors by jumping back here, so each of its calls below may end in this
    // branch. Buffers not yet allocated are still null and can be deleted.
    if (setjmp(png_jmpbuf(pPng)) != 0) {
        // A libpng error while reading: whatever was decoded is dropped.
        delete[] ppRows;
        delete[] pRow;
        delete[] pPixels;
        png_destroy_read_struct(&pPng, &pInfo, nullptr);
        fclose(pFile);
        return 0;
    }
    // Makes libpng itself refuse larger sizes, through the error jump. MAX_SIDE must fit in 16
    // bits, because the sizes are stored as UInt16.
    png_set_user_limits(pPng, COsdPicture::MAX_SIDE, COsdPicture::MAX_SIDE);
    // The signature bytes were already consumed, and libpng expects to read them itself.
    rewind(pFile);
    png_init_io(pPng, pFile);
    png_read_info(pPng, pInfo);
    png_uint_32 u32Width = png_get_image_width(pPng, pInfo);
    png_uint_32 u32Height = png_get_image_height(pPng, pInfo);
    if (u32Width == 0 || u32Height == 0 || u32Width > COsdPicture::MAX_SIDE || u32Height > COsdPicture::MAX_SIDE) {
        printf("picture too large: %ux%u\n", static_cast<unsigned>(u32Width), static_cast<unsigned>(u32Height));
        png_destroy_read_struct(&pPng, &pInfo, nullptr);
        fclose(pFile);
        return 0;
    }
    png_set_expand(pPng);
    png_set_strip_16(pPng);
    // Gives 7 passes for an interlaced picture and 1 otherwise.
    int s32Passes = png_set_interlace_handling(pPng);
    // Must follow the transform requests and precede the two queries below: only then do colour
    // type and row size describe the converted rows the buffers are sized for.
    png_read_update_info(pPng, pInfo);
    int s32ColorType = png_get_color_type(pPng, pInfo);
    size_t u32RowBytes = png_get_rowbytes(pPng, pInfo);

    // The old picture goes only once the header is accepted. Earlier failures keep it; a later one
    // leaves the object empty.
    io_pPicture->Free();
    size_t u32Pixels = static_cast<size_t>(u32Width) * u32Height;
    // Interlaced pictures need every row in memory between passes.
    size_t u32RowCount = s32Passes > 1 ? u32Height : 1;
    pPixels = new (std::nothrow) UInt32[u32Pixels];
    pRow = new (std::nothrow) png_byte[u32RowBytes * u32RowCount];
    if (pPixels == nullptr || pRow == nullptr) {
        puts("not enough memory to malloc!");
        delete[] pRow;
        delete[] pPixels;
        png_destroy_read_struct(&pPng, &pInfo, nullptr);
        fclose(pFile);
        return 0;
    }
    Bool bOk = 1;
    if (s32Passes > 1) {
        ppRows = new (std::nothrow) png_bytep[u32Height];
        if (ppRows == nullptr) {
            bOk = 0;
        } else {
            // The row pointers split the one block of u32Height rows, so freeing pRow frees the
            // rows too.
            for (png_uint_32 y = 0; y < u32Height; ++y)
                ppRows[y] = pRow + y * u32RowBytes;
            png_read_image(pPng, ppRows);
            delete[] ppRows;
            // Reset after the delete, so the error branch cannot free the array a second time.
            ppRows = nullptr;
            for (png_uint_32 y = 0; y < u32Height && bOk; ++y)
                bOk = ConvertRow(s32ColorType, pRow + y * u32RowBytes, u32Width, pPixels + y * u32Width);
        }
    } else {
        for (png_uint_32 y = 0; y < u32Height && bOk; ++y) {
            // Without interlacing, one row buffer is enough: each row is converted before the next
            // overwrites it.
            png_read_row(pPng, pRow, nullptr);
            bOk = ConvertRow(s32ColorType, pRow, u32Width, pPixels + y * u32Width);
        }
    }
    delete[] pRow;
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    fclose(pFile);
    if (!bOk) {
        delete[] pPixels;
        return 0;
    }
    // Ownership passes to the object here; Free releases the array with the matching delete[].
    io_pPicture->m_pu32Pixels = pPixels;
    io_pPicture->m_u16Width = static_cast<UInt16>(u32Width);
    io_pPicture->m_u16Height = static_cast<UInt16>(u32Height);
    return 1;
}
