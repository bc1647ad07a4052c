/*
 * Picks the coder by payload and hands it out only after its Open has succeeded; a failed one is
 * destroyed on return.
 */
#include "vencoder.h"

#include "jpegcoder.h"
#include "x264coder.h"

std::unique_ptr<IVencCoder> IVencCoder::Create(const T_VencConfig& i_stConfig)
{
    if (i_stConfig.enType == PT_MJPEG) {
        std::unique_ptr<CJpegCoder> pJpeg(new CJpegCoder());
        if (!pJpeg->Open(i_stConfig))
            return nullptr;
        return pJpeg;
    }
    // Any payload but PT_MJPEG ends here.
    std::unique_ptr<CX264Coder> pH264(new CX264Coder());
    if (!pH264->Open(i_stConfig))
        return nullptr;
    return pH264;
}
