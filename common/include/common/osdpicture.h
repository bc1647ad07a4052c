// A picture of the on-screen display: ARGB8888 pixels loaded from a PNG
// file (OSD_LoadPNG) and copied into a canvas with clipping. Diagnostics go
// to standard output.
#ifndef COMMON_OSDPICTURE_H
#define COMMON_OSDPICTURE_H

#include "baselib/ostypes.h"

class COsdPicture
{
public:
    // Largest picture side accepted: larger files are refused before any
    // memory is taken for them.
    enum { MAX_SIDE = 4096 };

    COsdPicture();
    ~COsdPicture();
    COsdPicture(const COsdPicture&) = delete;
    COsdPicture& operator=(const COsdPicture&) = delete;

    // Only a name ending in ".png" (any case) is read.
    Bool Load(const char* i_pszPath);
    // Copies the picture with its top-left corner at (x, y), cut at the
    // canvas's right and bottom edges, alpha included. False when empty.
    Bool Draw(UInt32* io_pu32Canvas, UInt32 i_u32CanvasWidth, UInt32 i_u32CanvasHeight, UInt32 i_u32Y,
              UInt32 i_u32X) const;
    void Free();

    UInt32* m_pu32Pixels; // width × height, row-major; null while empty
    UInt16 m_u16Height;
    UInt16 m_u16Width;
};

Bool OSD_LoadPNG(COsdPicture* io_pPicture, const char* i_pszPath);

#endif
