// Channel-table helpers of the decoder and encoder units. Each keeps its
// channels as std::unique_ptr<T_Chn>[N]; a channel has its own objLock, a
// bCreated flag and the s32Pid of the process that started its thread, and
// every entry point first finds the channel by its id, then works on it
// under that lock.
#ifndef PLATFORM_MEDIA_MEDIACHANNEL_H
#define PLATFORM_MEDIA_MEDIACHANNEL_H

#include <cstddef>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "hi_common_types.h"
#include "mediaplatform.h"

// The unit's own codes for a channel id out of range and a channel not
// created.
struct T_ChnCodes {
    HI_S32 s32BadId;
    HI_S32 s32Unexist;
};

// The channel i_s32Chn, or nullptr with the bad-id code in *o_ps32Ret.
template <typename T_Chn, size_t N>
T_Chn* FindChannel(const std::unique_ptr<T_Chn> (&i_apChn)[N], HI_S32 i_s32Chn, const T_ChnCodes& i_stCodes,
                   HI_S32* o_ps32Ret)
{
    if (i_s32Chn < 0 || static_cast<size_t>(i_s32Chn) >= N) {
        *o_ps32Ret = i_stCodes.s32BadId;
        return nullptr;
    }
    return i_apChn[i_s32Chn].get();
}

// Runs i_fnWork on the created channel under its lock, else returns why not.
template <typename T_Chn, size_t N, typename T_Fn>
HI_S32 OnCreatedChannel(const std::unique_ptr<T_Chn> (&i_apChn)[N], HI_S32 i_s32Chn, const T_ChnCodes& i_stCodes,
                        T_Fn i_fnWork)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = FindChannel(i_apChn, i_s32Chn, i_stCodes, &s32Ret);
    if (pChn == nullptr)
        return s32Ret;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    if (!pChn->bCreated)
        return i_stCodes.s32Unexist;
    return i_fnWork(*pChn);
}

// A copy of one field of the channel, read under its lock whether the
// channel is created or not; a value-initialised one for an unknown id.
template <typename T_Chn, size_t N, typename T_Value>
T_Value ChannelValue(const std::unique_ptr<T_Chn> (&i_apChn)[N], HI_S32 i_s32Chn, T_Value T_Chn::*i_pField)
{
    if (i_s32Chn < 0 || static_cast<size_t>(i_s32Chn) >= N)
        return T_Value();
    T_Chn& stChn = *i_apChn[i_s32Chn];
    std::lock_guard<std::mutex> objGuard(stChn.objLock);
    return stChn.*i_pField;
}

// The exit handler's stop: i_fnStop ends each channel whose thread this
// process started, under the platform lock (CMediaPlatform::LockAtExit;
// when it stays held, the threads end with the process). A forked child's
// copy of its parent's channel is left alone: its thread does not run
// here, and its lock may stay held by a thread that held it at the fork.
template <typename T_Chn, size_t N, typename T_Fn>
void StopChannelsAtExit(const std::unique_ptr<T_Chn> (&i_apChn)[N], T_Fn i_fnStop)
{
    std::unique_lock<std::recursive_mutex> objGuard = CMediaPlatform::Instance().LockAtExit();
    if (!objGuard)
        return;
    const pid_t s32Pid = getpid();
    for (const std::unique_ptr<T_Chn>& pChn : i_apChn) {
        if (pChn->s32Pid == s32Pid)
            i_fnStop(*pChn);
    }
}

#endif
