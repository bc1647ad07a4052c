/*
 * Compresses pictures to JPEG with TurboJPEG, at a quality that Open fixes from the rate control
 * mode. Encode splits the interleaved chroma into two member planes, compresses them with the luma
 * and returns the result as a single unit. Until Open has created the compressor, Encode returns
 * false and leaves the list empty.
 */
#include "jpegcoder.h"

#include <turbojpeg.h>

namespace {
const int CBR_QUALITY = 80;

// Limits a factor to 1 to 99: 0 becomes 1 and 150 becomes 99.
int ClampQuality(HI_U32 i_u32Factor)
{
    return i_u32Factor < 1 ? 1 : (i_u32Factor > 99 ? 99 : static_cast<int>(i_u32Factor));
}
} // namespace

CJpegCoder::~CJpegCoder()
{
    if (m_hCompressor != nullptr)
        tjDestroy(m_hCompressor);
}

bool CJpegCoder::Open(const T_VencConfig& i_stConfig)
{
    // The QP fields serve directly as JPEG quality here, so a higher value means a better picture.
    if (i_stConfig.enRcMode == VENC_RC_MODE_MJPEGFIXQP)
        m_s32Quality = ClampQuality(i_stConfig.u32IQp);
    else if (i_stConfig.enRcMode == VENC_RC_MODE_MJPEGVBR)
        m_s32Quality = ClampQuality(i_stConfig.u32MaxQp);
    else
        m_s32Quality = CBR_QUALITY;
    m_hCompressor = tjInitCompress();
    return m_hCompressor != nullptr;
}

bool CJpegCoder::Encode(const CVideoPicture& i_objPicture, bool i_bIdr, std::vector<T_CodedUnit>* o_pvecUnits)
{
    (void)i_bIdr; // every JPEG picture stands alone
    o_pvecUnits->clear();
    if (m_hCompressor == nullptr)
        return false;
    // The picture's chroma is interleaved V, U; the library takes planes.
    HI_U32 u32ChromaW = (i_objPicture.Width() + 1) / 2;
    HI_U32 u32ChromaH = i_objPicture.ChromaRows();
    // The planes are members so that pictures of the same size reuse their memory.
    m_vecU.resize(static_cast<size_t>(u32ChromaW) * u32ChromaH);
    m_vecV.resize(m_vecU.size());
    for (HI_U32 y = 0; y < u32ChromaH; ++y) {
        const HI_U8* pRow = i_objPicture.Chroma() + static_cast<size_t>(y) * i_objPicture.Stride();
        for (HI_U32 x = 0; x < u32ChromaW; ++x) {
            m_vecV[y * u32ChromaW + x] = pRow[2 * x];
            m_vecU[y * u32ChromaW + x] = pRow[2 * x + 1];
        }
    }
    const unsigned char* apPlanes[3] = {i_objPicture.Luma(), m_vecU.data(), m_vecV.data()};
    int as32Strides[3] = {static_cast<int>(i_objPicture.Stride()), static_cast<int>(u32ChromaW),
                          static_cast<int>(u32ChromaW)};
    // A null pointer makes the library allocate the output itself, so both paths below must
    // release it with tjFree.
    unsigned char* pJpeg = nullptr;
    unsigned long u64Size = 0;
    if (tjCompressFromYUVPlanes(m_hCompressor, apPlanes, static_cast<int>(i_objPicture.Width()), as32Strides,
                                static_cast<int>(i_objPicture.Height()), TJSAMP_420, &pJpeg, &u64Size, m_s32Quality,
                                TJFLAG_FASTDCT) != 0) {
        tjFree(pJpeg);
        return false;
    }
    T_CodedUnit stUnit;
    stUnit.u32Type = JPEGE_PACK_PIC;
    stUnit.vecData.assign(pJpeg, pJpeg + u64Size);
    tjFree(pJpeg);
    o_pvecUnits->push_back(std::move(stUnit));
    return true;
}
