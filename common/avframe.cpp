#include "avframe.h"

#include <cstring>
#include <new>

namespace {
UInt8* CopyChannel(const void* i_pSrc, UInt32 i_u32Len)
{
    if (i_pSrc == nullptr)
        return nullptr;
    UInt8* pu8Copy = new UInt8[i_u32Len > 0 ? i_u32Len : 1];
    std::memcpy(pu8Copy, i_pSrc, i_u32Len);
    return pu8Copy;
}
} // namespace

T_AudioFrm* T_AudioFrm::Clone(const T_AudioFrm* i_pFrm)
{
    if (i_pFrm == nullptr || i_pFrm->pstFrame == nullptr)
        return nullptr;
    const AUDIO_FRAME_S* pstSrc = i_pFrm->pstFrame;
    AUDIO_FRAME_S* pstFrame = new AUDIO_FRAME_S;
    std::memset(pstFrame, 0, sizeof(*pstFrame));
    pstFrame->enBitwidth = pstSrc->enBitwidth;
    pstFrame->enSoundmode = pstSrc->enSoundmode;
    pstFrame->u64TimeStamp = pstSrc->u64TimeStamp;
    pstFrame->u32Seq = pstSrc->u32Seq;
    pstFrame->u32Len = pstSrc->u32Len;
    for (int i = 0; i < 2; ++i)
        pstFrame->pVirAddr[i] = CopyChannel(pstSrc->pVirAddr[i], pstSrc->u32Len);

    T_AudioFrm* pCopy = new T_AudioFrm;
    pCopy->u64PTS = i_pFrm->u64PTS;
    pCopy->u32OwnKind = AUDIO_FRM_OWNS_FRAME;
    pCopy->pstFrame = pstFrame;
    pCopy->u32SampleRate = i_pFrm->u32SampleRate;
    pCopy->u16Flag = 0;
    return pCopy;
}

void T_AudioFrm::Release(T_AudioFrm* i_pFrm)
{
    if (i_pFrm == nullptr)
        return;
    if (i_pFrm->u32OwnKind == AUDIO_FRM_OWNS_FRAME && i_pFrm->pstFrame != nullptr) {
        for (int i = 0; i < 2; ++i)
            delete[] static_cast<UInt8*>(i_pFrm->pstFrame->pVirAddr[i]);
        delete i_pFrm->pstFrame;
    }
    delete i_pFrm;
}
