// What the audio input and output stand-ins share: the check and journal
// text of device attributes, and the real-time pacing of a channel's
// thread (one frame per frame period on the monotonic clock).
#ifndef PLATFORM_MEDIA_AIOCOMMON_H
#define PLATFORM_MEDIA_AIOCOMMON_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "hi_audio_types.h"
#include "mediasys.h"

// 0 when the attributes can be served, else the error reason
// (EN_ERR_ILLEGAL_PARAM, EN_ERR_NOT_SUPPORT, EN_ERR_NULL_PTR).
int AioAttrProblem(const AIO_ATTR_S* i_pstAttr);
// "48000Hz 16bit slave stereo 30x480 2ch"
std::string AioAttrText(const AIO_ATTR_S& i_stAttr);
// Bytes per channel of a frame of the attributes (16-bit samples).
inline HI_U32 AioFrameBytes(const AIO_ATTR_S& i_stAttr)
{
    return i_stAttr.u32PtNumPerFrm * 2;
}

// Deadline keeper of a channel thread: Wait() sleeps until the next frame
// time, returns false once Stop() was called. A thread that falls far
// behind (a stopped process) starts afresh instead of catching up in a
// burst.
class CFramePacer
{
public:
    // The first deadline is now.
    void Start();
    bool Wait();
    // How late the last Wait returned past its deadline, in microseconds
    // (0 when on time): a thread the machine could not run when due.
    HI_U64 LastLateUs();
    // Moves the next deadline by one period of i_u32Samples at i_u32Rate.
    void Advance(HI_U32 i_u32Samples, HI_U32 i_u32Rate);
    void Stop();

private:
    std::mutex m_objLock;
    std::condition_variable m_objWake;
    bool m_bStop = false;
    std::chrono::steady_clock::time_point m_objNext;
    HI_U64 m_u64LastLateUs = 0;
};

// Device table of an audio unit (input or output): attributes, the enable
// states and the enabled channels, with the checks and error codes of the
// module. T_Chn is the unit's channel, with the s32Pid of the process that
// enabled it; StopChn ends one.
template <class T_Chn> class CAioDevices
{
public:
    explicit CAioDevices(MOD_ID_E i_eMod) : m_eMod(i_eMod) {}
    virtual ~CAioDevices() {}

    HI_S32 SetPubAttr(AUDIO_DEV i_s32Dev, const AIO_ATTR_S* i_pstAttr)
    {
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        int s32Problem = AioAttrProblem(i_pstAttr);
        if (s32Problem != 0)
            return Err(s32Problem);
        if (m_astDev[i_s32Dev].bEnabled)
            return Err(EN_ERR_NOT_PERM);
        m_astDev[i_s32Dev].stAttr = *i_pstAttr;
        m_astDev[i_s32Dev].bAttrSet = true;
        return HI_SUCCESS;
    }
    HI_S32 GetPubAttr(AUDIO_DEV i_s32Dev, AIO_ATTR_S* o_pstAttr) const
    {
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        if (o_pstAttr == nullptr)
            return Err(EN_ERR_NULL_PTR);
        if (!m_astDev[i_s32Dev].bAttrSet)
            return Err(EN_ERR_NOT_CONFIG);
        *o_pstAttr = m_astDev[i_s32Dev].stAttr;
        return HI_SUCCESS;
    }
    HI_S32 Enable(AUDIO_DEV i_s32Dev)
    {
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        if (!CMediaSys::Instance().IsInit())
            return Err(EN_ERR_SYS_NOTREADY);
        if (!m_astDev[i_s32Dev].bAttrSet)
            return Err(EN_ERR_NOT_CONFIG);
        m_astDev[i_s32Dev].bEnabled = true;
        return HI_SUCCESS;
    }
    // Also ends the device's channels.
    HI_S32 Disable(AUDIO_DEV i_s32Dev)
    {
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        for (HI_S32 s32Chn = 0; s32Chn < AIO_MAX_CHN_NUM; ++s32Chn)
            StopChn(i_s32Dev, s32Chn);
        m_astDev[i_s32Dev].bEnabled = false;
        return HI_SUCCESS;
    }
    HI_S32 DisableChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn)
    {
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        if (i_s32Chn < 0 || i_s32Chn >= AIO_MAX_CHN_NUM)
            return Err(EN_ERR_INVALID_CHNID);
        StopChn(i_s32Dev, i_s32Chn);
        return HI_SUCCESS;
    }

protected:
    struct T_Dev {
        bool bAttrSet = false;
        bool bEnabled = false;
        AIO_ATTR_S stAttr{};
        std::shared_ptr<T_Chn> apChn[AIO_MAX_CHN_NUM];
    };

    HI_S32 Err(int i_s32Reason) const { return HI_DEF_ERR(m_eMod, HI_ERR_LEVEL_ERROR, i_s32Reason); }
    HI_S32 CheckDev(AUDIO_DEV i_s32Dev) const
    {
        return (i_s32Dev < 0 || i_s32Dev >= AIO_MAX_DEV_NUM) ? Err(EN_ERR_INVALID_DEVID) : HI_SUCCESS;
    }
    // Checks of EnableChn: 0 when the channel may be created now (it is not
    // yet); *o_pbExists when it already runs.
    HI_S32 CheckNewChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn, bool* o_pbExists) const
    {
        *o_pbExists = false;
        HI_S32 s32Ret = CheckDev(i_s32Dev);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        const T_Dev& stDev = m_astDev[i_s32Dev];
        if (i_s32Chn < 0 || i_s32Chn >= AIO_MAX_CHN_NUM ||
            (stDev.bAttrSet && static_cast<HI_U32>(i_s32Chn) >= stDev.stAttr.u32ChnCnt))
            return Err(EN_ERR_INVALID_CHNID);
        if (!stDev.bEnabled)
            return Err(EN_ERR_NOT_PERM);
        *o_pbExists = stDev.apChn[i_s32Chn] != nullptr;
        return HI_SUCCESS;
    }
    std::shared_ptr<T_Chn> EnabledChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn, HI_S32* o_ps32Err) const
    {
        *o_ps32Err = CheckDev(i_s32Dev);
        if (*o_ps32Err != HI_SUCCESS)
            return nullptr;
        if (i_s32Chn < 0 || i_s32Chn >= AIO_MAX_CHN_NUM) {
            *o_ps32Err = Err(EN_ERR_INVALID_CHNID);
            return nullptr;
        }
        std::shared_ptr<T_Chn> pChn = m_astDev[i_s32Dev].apChn[i_s32Chn];
        if (!pChn)
            *o_ps32Err = Err(EN_ERR_NOT_PERM);
        return pChn;
    }
    // Every device disabled and unconfigured.
    void ResetDevices()
    {
        for (AUDIO_DEV s32Dev = 0; s32Dev < AIO_MAX_DEV_NUM; ++s32Dev) {
            Disable(s32Dev);
            m_astDev[s32Dev] = T_Dev();
        }
    }
    // Ends one channel (its thread, its buffers) if it runs.
    virtual void StopChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn) = 0;
    // For the destructor, before it disables the devices: in a forked
    // child, the channels its parent enabled are kept as they are, neither
    // stopped nor destroyed. A parent's thread that served one (the input's
    // own, a blocked reader or sender) is not here, yet the channel's lock
    // and conditions may still count it as holder or waiter, and a stop or
    // a destruction would wait for it.
    void KeepParentChannels()
    {
        static std::vector<std::shared_ptr<T_Chn>>* s_pvecKept = new std::vector<std::shared_ptr<T_Chn>>();
        for (T_Dev& stDev : m_astDev) {
            for (std::shared_ptr<T_Chn>& pChn : stDev.apChn) {
                if (pChn && pChn->s32Pid != getpid())
                    s_pvecKept->push_back(std::move(pChn));
            }
        }
    }

    MOD_ID_E m_eMod;
    T_Dev m_astDev[AIO_MAX_DEV_NUM];
};

#endif
