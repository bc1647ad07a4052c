/*
 * Starts, feeds and stops a handler's audio mixer. Feeding and stopping accept null, so a handler
 * whose mixer failed to start can pass its pointer on without a check.
 */
#include "handleraudiomixer.h"

#include <new>

#include "baselib/logger.h"

#include "encoder/audiomixer.h"

CAudioMixer* StartHandlerAudioMixer(CMixedAudioSink* i_pWriter, Bool i_bTimed)
{
    CAudioMixer* pMixer = new (std::nothrow) CAudioMixer;
    if (pMixer == nullptr) {
        LOG_ERROR("no memory for the audio mixer");
        return nullptr;
    }
    SInt32 s32Ret = i_bTimed ? pMixer->InitForFrameTimeWriter(i_pWriter, 0) : pMixer->InitForStreamWriter(i_pWriter, 0);
    if (s32Ret != 0) {
        LOG_ERROR("start audio mixer failed <%d>", s32Ret);
        // Stop, not delete: the mixer deletes itself, so the pointer must not be used afterwards.
        pMixer->Stop();
        return nullptr;
    }
    return pMixer;
}

void SendHandlerMixerAudio(CAudioMixer* i_pMixer, const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len)
{
    if (i_pMixer != nullptr)
        i_pMixer->SendPlanes(i_pu8Left, i_pu8Right, i_u32Len);
}

void StopHandlerAudioMixer(CAudioMixer* i_pMixer)
{
    if (i_pMixer != nullptr)
        i_pMixer->Stop();
}
