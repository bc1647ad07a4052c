// H.264 of an encoder channel with libx264: fixed GOP of IDR frames (no
// scene cuts, no B frames), SPS and PPS in front of every IDR frame, one
// thread and the fastest preset so many channels and tests stay cheap.
#ifndef PLATFORM_MEDIA_X264CODER_H
#define PLATFORM_MEDIA_X264CODER_H

#include "vencoder.h"

struct x264_t;

class CX264Coder : public IVencCoder
{
public:
    CX264Coder() {}
    ~CX264Coder() override;
    bool Open(const T_VencConfig& i_stConfig);
    bool Encode(const CVideoPicture& i_objPicture, bool i_bIdr, std::vector<T_CodedUnit>* o_pvecUnits) override;

private:
    CX264Coder(const CX264Coder&) = delete;
    CX264Coder& operator=(const CX264Coder&) = delete;
    x264_t* m_pEncoder = nullptr;
    HI_U32 m_u32Width = 0;
    HI_U32 m_u32Height = 0;
    int64_t m_s64Frame = 0;
};

#endif
