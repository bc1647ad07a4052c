// A coder behind an encoder channel of the stand-in: real H.264 (libx264),
// JPEG (libjpeg-turbo). Each runs on its channel's own thread only.
#ifndef PLATFORM_MEDIA_VENCODER_H
#define PLATFORM_MEDIA_VENCODER_H

#include <memory>
#include <vector>

#include "vencconfig.h"
#include "videopicture.h"

class IVencCoder
{
public:
    virtual ~IVencCoder() {}
    // Codes one picture of the channel's size; i_bIdr forces a key frame.
    // False when the library failed (the picture is lost).
    virtual bool Encode(const CVideoPicture& i_objPicture, bool i_bIdr, std::vector<T_CodedUnit>* o_pvecUnits) = 0;

    // The coder for the channel's payload; null when the library refuses
    // the settings.
    static std::unique_ptr<IVencCoder> Create(const T_VencConfig& i_stConfig);
};

#endif
