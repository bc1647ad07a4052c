// The moving test picture of the video input stand-in: eight colour bars
// (white, yellow, cyan, green, magenta, red, blue, black; BT.601
// studio levels) over the top two thirds, a grey strip with a white box
// that moves with the frame number, the frame code (testpicturecode.h) over
// that strip, and a black band at the bottom with the input's name and the
// frame number written in white. Tests find the bars at known places after
// any scaling.
#ifndef PLATFORM_MEDIA_TESTPICTURE_H
#define PLATFORM_MEDIA_TESTPICTURE_H

#include <string>

#include "videopicture.h"

struct T_BarColour {
    HI_U8 u8Y, u8U, u8V;
};

// Colour of bar i_u32Bar (0 to 7, left to right).
T_BarColour TestPictureBar(HI_U32 i_u32Bar);

// i_u32Id goes into the frame code (testpicturecode.h) with the frame number.
void DrawTestPicture(CVideoPicture& io_objPicture, const std::string& i_strName, HI_U32 i_u32Frame, HI_U32 i_u32Id = 0);

// Writes i_strText with the console font, each font pixel i_u32Scale
// luma pixels wide and high, top-left at (x, y); clipped to the picture.
void DrawText(CVideoPicture& io_objPicture, HI_U32 i_u32X, HI_U32 i_u32Y, HI_U32 i_u32Scale,
              const std::string& i_strText, HI_U8 i_u8Luma);

#endif
