// Call-site helper of the video units' entry points: like
// CMediaPlatform::Call, and the unit refuses every call with its
// i_s32NotReady code while the media system is not initialised.
#ifndef PLATFORM_MEDIA_VIDEOCALL_H
#define PLATFORM_MEDIA_VIDEOCALL_H

#include "mediaplatform.h"
#include "mediasys.h"

inline HI_S32 CallWhenReady(HI_S32 i_s32NotReady, const char* i_pszCall, const std::string& i_strEntry,
                            const std::function<HI_S32()>& i_fnWork, const std::string& i_strKey)
{
    return CMediaPlatform::Instance().Call(
        i_pszCall, i_strEntry, [&] { return CMediaSys::Instance().IsInit() ? i_fnWork() : i_s32NotReady; }, i_strKey);
}

#endif
