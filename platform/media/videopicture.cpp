/*
 * Pictures are made here from video-buffer memory or by cropping and scaling, in blocks borrowed
 * from a process-wide store. A constructor takes a block and the destructor gives it back, so a
 * block has one owner at a time. FromFrame checks a frame record and copies its planes, CropScale
 * turns a shared picture into a new one or passes the same one on, and CopyInto pastes one picture
 * into another. The store's queue is guarded by a mutex, while the scaler context is kept per
 * thread and needs no lock.
 */
#include "videopicture.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "hi_media_errno.h"
#include "mediaplatform.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KIV_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KIV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// The arguments are still evaluated here, so variables passed to the macros count as used in
// builds without AddressSanitizer.
#define KIV_POISON(p, n) ((void)(p), (void)(n))
#define KIV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

extern "C" {
#include <libswscale/swscale.h>
}

namespace {
HI_U32 EvenDown(HI_U32 i_u32Value)
{
    return i_u32Value & ~1u;
}

// Picture memory goes back to a small store when a picture dies and is
// taken again by the next picture of its size: pictures of some megabytes,
// made and dropped at the frame rate, would otherwise be mapped, faulted in
// page by page and unmapped for every frame. Stored memory is poisoned for
// AddressSanitizer, so a use after the picture died is still reported.
class CPictureStore
{
public:
    static CPictureStore& Instance()
    {
        // Never destroyed: pictures may die during the program's exit.
        static CPictureStore* s_pStore = new CPictureStore;
        return *s_pStore;
    }

    // Hands out a stored block of exactly this size, else a new one from the heap. Either way the
    // content is undefined, so the taker must write each byte before reading it.
    HI_U8* Take(size_t i_sizeBytes)
    {
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            for (auto it = m_deqFree.begin(); it != m_deqFree.end(); ++it) {
                if (it->sizeBytes != i_sizeBytes)
                    continue;
                HI_U8* pData = it->pData;
                m_deqFree.erase(it);
                m_sizeHeld -= i_sizeBytes;
                KIV_UNPOISON(pData, i_sizeBytes);
                return pData;
            }
        }
        return new HI_U8[i_sizeBytes];
    }

    // Takes over the block. The size must be the one it was taken with: Take matches on it and the
    // held total is counted with it.
    void Give(HI_U8* i_pData, size_t i_sizeBytes)
    {
        // The loop below could not make room for such a block even with the queue empty. The
        // largest picture, 4096 x 4096, needs 4096 * 6144 = 25165824 bytes and stays under the
        // limit of 33554432.
        if (i_sizeBytes > MAX_HELD) {
            delete[] i_pData;
            return;
        }
        // Blocks pushed out are collected here and freed after the lock is released, so other
        // threads do not wait for the heap.
        std::deque<T_Block> deqDropped;
        {
            std::lock_guard<std::mutex> objGuard(m_objLock);
            // The oldest blocks make room: sizes no longer used go first.
            while (m_sizeHeld + i_sizeBytes > MAX_HELD) {
                // The queue cannot be empty here: the new block fits on its own, so a sum above
                // the limit means that something is held.
                deqDropped.push_back(m_deqFree.front());
                m_sizeHeld -= m_deqFree.front().sizeBytes;
                m_deqFree.pop_front();
            }
            // This has to happen before the lock is released. Afterwards another thread may
            // already own the block, and poisoning it would hit a live picture.
            KIV_POISON(i_pData, i_sizeBytes);
            m_deqFree.push_back(T_Block{i_pData, i_sizeBytes});
            m_sizeHeld += i_sizeBytes;
        }
        for (T_Block& stBlock : deqDropped) {
            KIV_UNPOISON(stBlock.pData, stBlock.sizeBytes);
            delete[] stBlock.pData;
        }
    }

private:
    // About ten 1080p pictures.
    static const size_t MAX_HELD = 32u << 20;
    struct T_Block {
        HI_U8* pData;
        size_t sizeBytes;
    };
    std::mutex m_objLock;
    std::deque<T_Block> m_deqFree;
    // Sum of the sizes in m_deqFree, changed together with it under m_objLock.
    size_t m_sizeHeld = 0;
};

// Scaler contexts are costly to make; a unit scales the same sizes frame
// after frame, so each thread keeps its last one.
struct T_ScalerCache {
    SwsContext* pContext = nullptr;
    ~T_ScalerCache() { sws_freeContext(pContext); }
};
} // namespace

// Sides out of range are clamped, not refused: 0 becomes 1 and 5000 becomes 4096. Each initialiser
// uses the members before it, so their order of declaration in the class matters. A 5 x 3 picture
// gets stride 6 and 6 * (3 + 2) = 30 bytes.
CVideoPicture::CVideoPicture(HI_U32 i_u32Width, HI_U32 i_u32Height, E_CONTENT i_eContent)
    : m_u32Width(std::max<HI_U32>(1, std::min<HI_U32>(i_u32Width, MAX_SIDE))),
      m_u32Height(std::max<HI_U32>(1, std::min<HI_U32>(i_u32Height, MAX_SIDE))), m_u32Stride((m_u32Width + 1) & ~1u),
      m_sizeData(static_cast<size_t>(m_u32Stride) * (m_u32Height + ChromaRows())),
      m_pData(CPictureStore::Instance().Take(m_sizeData))
{
    if (i_eContent == E_CONTENT_BLACK) {
        Fill(16, 128, 128);
    } else if (m_u32Stride != m_u32Width) {
        // An odd width leaves one byte per luma row that the caller does not write. A reused block
        // would show an old picture's byte there.
        for (HI_U32 y = 0; y < m_u32Height; ++y)
            Luma()[static_cast<size_t>(y) * m_u32Stride + m_u32Width] = 16;
    }
}

CVideoPicture::~CVideoPicture()
{
    CPictureStore::Instance().Give(m_pData, m_sizeData);
}

void CVideoPicture::Fill(HI_U8 i_u8Y, HI_U8 i_u8U, HI_U8 i_u8V)
{
    memset(Luma(), i_u8Y, static_cast<size_t>(m_u32Stride) * m_u32Height);
    // One pair, then the filled part copied after itself (rows are whole
    // pairs: the stride is even).
    HI_U8* pVU = Chroma();
    size_t sizeChroma = static_cast<size_t>(m_u32Stride) * ChromaRows();
    pVU[0] = i_u8V;
    pVU[1] = i_u8U;
    for (size_t sizeDone = 2; sizeDone < sizeChroma;) {
        // The filled part doubles until the rest is shorter: 12 bytes fill up as 2, 4, 8, 12. A
        // copy is never longer than the part already filled, so source and target do not overlap,
        // as memcpy requires.
        size_t sizeCopy = std::min(sizeDone, sizeChroma - sizeDone);
        memcpy(pVU + sizeDone, pVU, sizeCopy);
        sizeDone += sizeCopy;
    }
}

void CVideoPicture::ChromaAt(HI_U32 i_u32X, HI_U32 i_u32Y, HI_U8* o_pu8U, HI_U8* o_pu8V) const
{
    // Two by two pixels share one pair: pixel (5, 3) finds its V at byte 4 of chroma row 1, with U
    // right after it.
    const HI_U8* pPair = Chroma() + (i_u32Y / 2) * m_u32Stride + (i_u32X / 2) * 2;
    *o_pu8V = pPair[0];
    *o_pu8U = pPair[1];
}

// Sizes the constructor would clamp are refused here, and *o_pPicture is left alone on an error.
HI_S32 CVideoPicture::FromFrame(const VIDEO_FRAME_S& i_stFrame, MOD_ID_E i_eMod, CVideoPictureRef* o_pPicture)
{
    HI_U32 u32W = i_stFrame.u32Width;
    HI_U32 u32H = i_stFrame.u32Height;
    HI_U32 u32RowBytes = (u32W + 1) & ~1u;
    // This must come before the lengths below are worked out: with a height of 0, u32H - 1 would
    // wrap round.
    if (i_stFrame.enPixelFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420 || u32W == 0 || u32H == 0 || u32W > MAX_SIDE ||
        u32H > MAX_SIDE || i_stFrame.u32Stride[0] < u32W || i_stFrame.u32Stride[1] < u32RowBytes)
        return HI_DEF_ERR(i_eMod, HI_ERR_LEVEL_ERROR, EN_ERR_ILLEGAL_PARAM);
    HI_U32 u32ChromaRows = (u32H + 1) / 2;
    CPhysMemory& objMem = CMediaPlatform::Instance().PhysMemory();
    // The last row counts only its visible bytes, so a buffer may end without that row's padding.
    // 1920 x 1080 at stride 2048 asks for 2048 * 1079 + 1920 = 2211712 bytes.
    const HI_U8* pY = objMem.Host(i_stFrame.u32PhyAddr[0], i_stFrame.u32Stride[0] * (u32H - 1) + u32W);
    const HI_U8* pVU = objMem.Host(i_stFrame.u32PhyAddr[1], i_stFrame.u32Stride[1] * (u32ChromaRows - 1) + u32RowBytes);
    if (pY == nullptr || pVU == nullptr)
        return HI_DEF_ERR(i_eMod, HI_ERR_LEVEL_ERROR, EN_ERR_BADADDR);
    auto pPic = std::make_shared<CVideoPicture>(u32W, u32H, E_CONTENT_WRITTEN_BY_CALLER);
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
    // A crop that is empty or starts beyond the right or bottom edge selects the whole picture. It
    // also keeps the subtractions below from going under zero.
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

    auto pOut = std::make_shared<CVideoPicture>(u32OutW, u32OutH, E_CONTENT_WRITTEN_BY_CALLER);
    pOut->m_u64Pts = objSrc.m_u64Pts;
    pOut->m_u32TimeRef = objSrc.m_u32TimeRef;
    static thread_local T_ScalerCache s_stCache;
    // libswscale returns the same context when the sizes match, otherwise it frees the old one and
    // makes another. The result must therefore replace the stored pointer, even when it is null.
    s_stCache.pContext = sws_getCachedContext(s_stCache.pContext, static_cast<int>(u32W), static_cast<int>(u32H),
                                              AV_PIX_FMT_NV21, static_cast<int>(u32OutW), static_cast<int>(u32OutH),
                                              AV_PIX_FMT_NV21, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (s_stCache.pContext == nullptr) {
        pOut->Fill(16, 128, 128); // black rather than nothing: the picture still flows
        return pOut;
    }
    // Chroma has one two-byte pair for two pixels, so the byte offset in a row is u32X itself
    // while the row number is halved. A crop at (100, 50) starts at byte 100 of chroma row 25.
    const uint8_t* apSrc[4] = {objSrc.Luma() + u32Y * objSrc.Stride() + u32X,
                               objSrc.Chroma() + (u32Y / 2) * objSrc.Stride() + u32X, nullptr, nullptr};
    const int as32SrcStride[4] = {static_cast<int>(objSrc.Stride()), static_cast<int>(objSrc.Stride()), 0, 0};
    uint8_t* apDst[4] = {pOut->Luma(), pOut->Chroma(), nullptr, nullptr};
    const int as32DstStride[4] = {static_cast<int>(pOut->Stride()), static_cast<int>(pOut->Stride()), 0, 0};
    if (sws_scale(s_stCache.pContext, apSrc, as32SrcStride, 0, static_cast<int>(u32H), apDst, as32DstStride) <= 0)
        pOut->Fill(16, 128, 128);
    return pOut;
}

CVideoPictureRef CVideoPicture::Scale(const CVideoPictureRef& i_pSrc, HI_U32 i_u32Width, HI_U32 i_u32Height)
{
    // A zero-sized crop is CropScale's way of asking for the whole picture.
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
    // An odd width copies its last pair whole: 5 pixels take 6 chroma bytes, so a destination
    // column just right of the picture gets its colour too.
    HI_U32 u32PairBytes = (u32W + 1) & ~1u;
    u32PairBytes = std::min(u32PairBytes, io_objDest.Stride() - u32X);
    for (HI_U32 y = 0; y < (u32H + 1) / 2 && u32Y / 2 + y < io_objDest.ChromaRows(); ++y)
        memcpy(io_objDest.Chroma() + (u32Y / 2 + y) * io_objDest.Stride() + u32X, Chroma() + y * m_u32Stride,
               u32PairBytes);
}
