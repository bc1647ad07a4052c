#include "videopicture.h"

#include "hi_media_errno.h"
#include "mediaplatform.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {
HI_U32 EvenDown(HI_U32 i_u32Value)
{
    return i_u32Value & ~1u;
}

// Scaler contexts are costly to make; a unit scales the same sizes frame
// after frame, so each thread keeps its last one.
struct T_ScalerCache {
    SwsContext* pContext = nullptr;
    ~T_ScalerCache() { sws_freeContext(pContext); }
};
} // namespace

CVideoPicture::CVideoPicture(HI_U32 i_u32Width, HI_U32 i_u32Height)
    : m_u32Width(std::max<HI_U32>(1, std::min<HI_U32>(i_u32Width, MAX_SIDE))),
      m_u32Height(std::max<HI_U32>(1, std::min<HI_U32>(i_u32Height, MAX_SIDE))),
      m_u32Stride((m_u32Width + 1) & ~1u)
{
    m_vecData.resize(static_cast<size_t>(m_u32Stride) * (m_u32Height + ChromaRows()));
    Fill(16, 128, 128);
}

void CVideoPicture::Fill(HI_U8 i_u8Y, HI_U8 i_u8U, HI_U8 i_u8V)
{
    memset(Luma(), i_u8Y, static_cast<size_t>(m_u32Stride) * m_u32Height);
    HI_U8* pVU = Chroma();
    for (size_t i = 0; i + 1 < static_cast<size_t>(m_u32Stride) * ChromaRows(); i += 2) {
        pVU[i] = i_u8V;
        pVU[i + 1] = i_u8U;
    }
}

void CVideoPicture::ChromaAt(HI_U32 i_u32X, HI_U32 i_u32Y, HI_U8* o_pu8U, HI_U8* o_pu8V) const
{
    const HI_U8* pPair = Chroma() + (i_u32Y / 2) * m_u32Stride + (i_u32X / 2) * 2;
    *o_pu8V = pPair[0];
    *o_pu8U = pPair[1];
}

HI_S32 CVideoPicture::FromFrame(const VIDEO_FRAME_S& i_stFrame, MOD_ID_E i_eMod, CVideoPictureRef* o_pPicture)
{
    HI_U32 u32W = i_stFrame.u32Width;
    HI_U32 u32H = i_stFrame.u32Height;
    HI_U32 u32RowBytes = (u32W + 1) & ~1u;
    if (i_stFrame.enPixelFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420 || u32W == 0 || u32H == 0 || u32W > MAX_SIDE ||
        u32H > MAX_SIDE || i_stFrame.u32Stride[0] < u32W || i_stFrame.u32Stride[1] < u32RowBytes)
        return HI_DEF_ERR(i_eMod, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM);
    HI_U32 u32ChromaRows = (u32H + 1) / 2;
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    const HI_U8* pY = objMem.Host(i_stFrame.u32PhyAddr[0], i_stFrame.u32Stride[0] * (u32H - 1) + u32W);
    const HI_U8* pVU =
        objMem.Host(i_stFrame.u32PhyAddr[1], i_stFrame.u32Stride[1] * (u32ChromaRows - 1) + u32RowBytes);
    if (pY == nullptr || pVU == nullptr)
        return HI_DEF_ERR(i_eMod, HI_ERR_LEVEL_ERROR, EN_ERR_BADADDR);
    auto pPic = std::make_shared<CVideoPicture>(u32W, u32H);
    for (HI_U32 y = 0; y < u32H; ++y)
        memcpy(pPic->Luma() + y * pPic->Stride(), pY + y * i_stFrame.u32Stride[0], u32W);
    for (HI_U32 y = 0; y < u32ChromaRows; ++y)
        memcpy(pPic->Chroma() + y * pPic->Stride(), pVU + y * i_stFrame.u32Stride[1], u32RowBytes);
    pPic->m_u64Pts = i_stFrame.u64pts;
    pPic->m_u32TimeRef = i_stFrame.u32TimeRef;
    *o_pPicture = pPic;
    return HI_SUCCESS;
}

CVideoPictureRef CVideoPicture::CropScale(const CVideoPictureRef& i_pSrc, const RECT_S& i_stCrop, HI_U32 i_u32Width,
                                          HI_U32 i_u32Height)
{
    const CVideoPicture& objSrc = *i_pSrc;
    // Clamp the crop into the picture, corners on even pixels so the
    // chroma pairs stay whole.
    HI_U32 u32X = EvenDown(static_cast<HI_U32>(std::max<HI_S32>(0, i_stCrop.s32X)));
    HI_U32 u32Y = EvenDown(static_cast<HI_U32>(std::max<HI_S32>(0, i_stCrop.s32Y)));
    HI_U32 u32W = i_stCrop.u32Width;
    HI_U32 u32H = i_stCrop.u32Height;
    if (u32W == 0 || u32H == 0 || u32X >= objSrc.Width() || u32Y >= objSrc.Height()) {
        u32X = u32Y = 0;
        u32W = objSrc.Width();
        u32H = objSrc.Height();
    }
    u32W = std::min(u32W, objSrc.Width() - u32X);
    u32H = std::min(u32H, objSrc.Height() - u32Y);
    HI_U32 u32OutW = std::max<HI_U32>(1, std::min<HI_U32>(i_u32Width, MAX_SIDE));
    HI_U32 u32OutH = std::max<HI_U32>(1, std::min<HI_U32>(i_u32Height, MAX_SIDE));
    if (u32X == 0 && u32Y == 0 && u32W == objSrc.Width() && u32H == objSrc.Height() && u32OutW == u32W &&
        u32OutH == u32H)
        return i_pSrc;

    auto pOut = std::make_shared<CVideoPicture>(u32OutW, u32OutH);
    pOut->m_u64Pts = objSrc.m_u64Pts;
    pOut->m_u32TimeRef = objSrc.m_u32TimeRef;
    static thread_local T_ScalerCache s_stCache;
    s_stCache.pContext = sws_getCachedContext(s_stCache.pContext, static_cast<int>(u32W), static_cast<int>(u32H),
                                              AV_PIX_FMT_NV21, static_cast<int>(u32OutW), static_cast<int>(u32OutH),
                                              AV_PIX_FMT_NV21, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s_stCache.pContext == nullptr)
        return pOut; // black rather than nothing: the picture still flows
    const uint8_t* apSrc[4] = {objSrc.Luma() + u32Y * objSrc.Stride() + u32X,
                               objSrc.Chroma() + (u32Y / 2) * objSrc.Stride() + u32X, nullptr, nullptr};
    const int as32SrcStride[4] = {static_cast<int>(objSrc.Stride()), static_cast<int>(objSrc.Stride()), 0, 0};
    uint8_t* apDst[4] = {pOut->Luma(), pOut->Chroma(), nullptr, nullptr};
    const int as32DstStride[4] = {static_cast<int>(pOut->Stride()), static_cast<int>(pOut->Stride()), 0, 0};
    sws_scale(s_stCache.pContext, apSrc, as32SrcStride, 0, static_cast<int>(u32H), apDst, as32DstStride);
    return pOut;
}

CVideoPictureRef CVideoPicture::Scale(const CVideoPictureRef& i_pSrc, HI_U32 i_u32Width, HI_U32 i_u32Height)
{
    RECT_S stWhole = {0, 0, 0, 0};
    return CropScale(i_pSrc, stWhole, i_u32Width, i_u32Height);
}

void CVideoPicture::CopyInto(CVideoPicture& io_objDest, HI_U32 i_u32X, HI_U32 i_u32Y) const
{
    HI_U32 u32X = EvenDown(i_u32X);
    HI_U32 u32Y = EvenDown(i_u32Y);
    if (u32X >= io_objDest.Width() || u32Y >= io_objDest.Height())
        return;
    HI_U32 u32W = std::min(m_u32Width, io_objDest.Width() - u32X);
    HI_U32 u32H = std::min(m_u32Height, io_objDest.Height() - u32Y);
    for (HI_U32 y = 0; y < u32H; ++y)
        memcpy(io_objDest.Luma() + (u32Y + y) * io_objDest.Stride() + u32X, Luma() + y * m_u32Stride, u32W);
    HI_U32 u32PairBytes = (u32W + 1) & ~1u;
    u32PairBytes = std::min(u32PairBytes, io_objDest.Stride() - u32X);
    for (HI_U32 y = 0; y < (u32H + 1) / 2 && u32Y / 2 + y < io_objDest.ChromaRows(); ++y)
        memcpy(io_objDest.Chroma() + (u32Y / 2 + y) * io_objDest.Stride() + u32X, Chroma() + y * m_u32Stride,
               u32PairBytes);
}
