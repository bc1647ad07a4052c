/*
 * Makes deep copies of audio and video frame records and frees them again. The ownership kind set
 * by Clone ties the two together: Release frees the nested frame or stream only when that mark is
 * present, and otherwise deletes just the record, leaving the nested data to its owner.
 */
#include "common/avframe.h"

#include <cstring>
#include <new>

namespace {
// A null source stays null, so an absent channel remains absent in the copy. Length 0 still
// allocates one byte, which keeps an empty buffer distinct from a missing one.
UInt8* CopyBytes(const void* i_pSrc, UInt32 i_u32Len)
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
        pstFrame->pVirAddr[i] = CopyBytes(pstSrc->pVirAddr[i], pstSrc->u32Len);

    // The record is not zeroed by this new, so a field added to the struct must also be set here.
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
    // The channel buffers go first because their addresses are stored in the frame record.
    if (i_pFrm->u32OwnKind == AUDIO_FRM_OWNS_FRAME && i_pFrm->pstFrame != nullptr) {
        for (int i = 0; i < 2; ++i)
            delete[] static_cast<UInt8*>(i_pFrm->pstFrame->pVirAddr[i]);
        delete i_pFrm->pstFrame;
    }
    delete i_pFrm;
}

T_VideoFrm* T_VideoFrm::Clone(const T_VideoFrm* i_pFrm)
{
    if (i_pFrm == nullptr || i_pFrm->pstStream == nullptr)
        return nullptr;
    VDEC_STREAM_S* pstStream = new VDEC_STREAM_S;
    pstStream->u32Len = i_pFrm->pstStream->u32Len;
    pstStream->u64PTS = i_pFrm->pstStream->u64PTS;
    pstStream->pu8Addr = CopyBytes(i_pFrm->pstStream->pu8Addr, pstStream->u32Len);
    // Copies all the plain fields, including the source's stream pointer; the two assignments
    // below must follow, or both records would refer to one stream.
    T_VideoFrm* pCopy = new T_VideoFrm(*i_pFrm);
    pCopy->u32OwnKind = VIDEO_FRM_OWNS_STREAM;
    pCopy->pstStream = pstStream;
    return pCopy;
}

void T_VideoFrm::Release(T_VideoFrm* i_pFrm)
{
    if (i_pFrm == nullptr)
        return;
    if (i_pFrm->u32OwnKind == VIDEO_FRM_OWNS_STREAM && i_pFrm->pstStream != nullptr) {
        delete[] i_pFrm->pstStream->pu8Addr;
        delete i_pFrm->pstStream;
    }
    delete i_pFrm;
}

const char* T_VideoFrm::TypeName(UInt8 i_u8FrameType)
{
    static const char* const s_apszNames[] = {"I", "B", "P", "SPI", "Audio"};
    // The index is the type minus 1, so the names must stay in the order of the type values.
    if (i_u8FrameType >= VIDEO_FRM_TYPE_I && i_u8FrameType <= VIDEO_FRM_TYPE_AUDIO)
        return s_apszNames[i_u8FrameType - 1];
    return "UNKONWN";
}
