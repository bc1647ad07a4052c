// Reads a PNG file (as simctl saves an output's picture) into 8-bit RGB.
// Header-only: tests that use it link PNG::PNG.
#ifndef TESTS_SUPPORT_PNGFILE_H
#define TESTS_SUPPORT_PNGFILE_H

#include <cstring>
#include <string>
#include <vector>

#include <png.h>

// Three bytes (R, G, B) a pixel, rows top to bottom.
struct T_RgbPicture {
    unsigned u32Width = 0;
    unsigned u32Height = 0;
    std::vector<unsigned char> vecRgb;
};

inline bool ReadPngFile(const std::string& i_strPath, T_RgbPicture* o_pstPicture)
{
    png_image stImage;
    memset(&stImage, 0, sizeof(stImage));
    stImage.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&stImage, i_strPath.c_str()))
        return false;
    stImage.format = PNG_FORMAT_RGB;
    o_pstPicture->u32Width = stImage.width;
    o_pstPicture->u32Height = stImage.height;
    o_pstPicture->vecRgb.resize(PNG_IMAGE_SIZE(stImage));
    return png_image_finish_read(&stImage, nullptr, o_pstPicture->vecRgb.data(), 0, nullptr) != 0;
}

#endif
