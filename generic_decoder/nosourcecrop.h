// The tile of a video wall that the generic decoder shows of its 1920 × 1080
// no-source picture: "crop_param" names the wall's rows and columns and this
// decoder's place in it, "mon_info" the monitors' visible and outer sizes
// for the bezel compensation. Kept apart from the controller so that the
// computation can be checked over any texts.
#ifndef GENERIC_DECODER_NOSOURCECROP_H
#define GENERIC_DECODER_NOSOURCECROP_H

#include "baselib/ostypes.h"

enum E_NoSourceCrop {
    NOSOURCE_CROP_OFF = 0, // "crop_param" all 0: the whole picture
    NOSOURCE_CROP_INVALID, // logged; the crop stays off
    NOSOURCE_CROP_ON,      // crop to the rectangle
};

struct T_NoSourceCropRect {
    SInt32 s32X;
    SInt32 s32Y;
    SInt32 s32Width;
    SInt32 s32Height;
};

enum { NOSOURCE_PIC_WIDTH = 1920, NOSOURCE_PIC_HEIGHT = 1080 };

// Reads both texts (four ':'-separated decimal numbers each, missing ones 0)
// and gives the rectangle of this decoder's tile. A place outside the wall,
// a negative number, or a tile that comes out empty or leaves the picture
// (a bezel wider than the tile) is logged as "no source crop param <...> ."
// and gives NOSOURCE_CROP_INVALID.
E_NoSourceCrop ComputeNoSourceCrop(const char* i_pszMonInfo, const char* i_pszCropParam, T_NoSourceCropRect* o_pstRect);

#endif
