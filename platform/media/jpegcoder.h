// JPEG pictures of an encoder channel with libjpeg-turbo (4:2:0). The
// quality is the fixed-quality mode's factor, the variable mode's highest
// factor, and a fixed good quality for the constant-rate mode.
#ifndef PLATFORM_MEDIA_JPEGCODER_H
#define PLATFORM_MEDIA_JPEGCODER_H

#include "vencoder.h"

class CJpegCoder : public IVencCoder
{
public:
    CJpegCoder() {}
    ~CJpegCoder() override;
    bool Open(const T_VencConfig& i_stConfig);
    bool Encode(const CVideoPicture& i_objPicture, bool i_bIdr, std::vector<T_CodedUnit>* o_pvecUnits) override;

private:
    CJpegCoder(const CJpegCoder&) = delete;
    CJpegCoder& operator=(const CJpegCoder&) = delete;
    void* m_hCompressor = nullptr;
    int m_s32Quality = 80;
    std::vector<HI_U8> m_vecU;
    std::vector<HI_U8> m_vecV;
};

#endif
