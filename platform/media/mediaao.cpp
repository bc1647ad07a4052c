#include "mediaao.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include <unistd.h>

#include "mediaplatform.h"
#include "mediasys.h"

// The channel plays as an output's DMA does, by the clock alone: a frame
// starts when the one before it has ended, or as it arrives when the output
// was idle, and lasts its samples over the rate. Whoever looks at the
// channel first brings it up to now (Settle), so how late any thread runs
// never changes what the queue holds.
struct T_AoChn {
    typedef std::chrono::steady_clock T_Clock;
    struct T_Frame {
        std::vector<HI_S16> vecLeft;
        std::vector<HI_S16> vecRight; // empty for mono
        T_Clock::time_point objArrived;
    };
    mutable std::mutex objLock;
    std::condition_variable objRoom;
    AIO_ATTR_S stAttr{};
    std::deque<T_Frame> dqFrames; // waiting to start; the playing frame has left
    T_Clock::time_point objFree;  // the last started frame ends
    bool bPaused = false;
    bool bStopping = false;
    bool bRecording = false;
    std::vector<HI_S16> vecRecord;
    HI_U64 u64Played = 0;
    HI_U64 u64Refused = 0;
    HI_U64 u64Retried = 0; // sends of the frame refused just before
    bool bLastRefused = false;
    HI_U64 u64RefusedPts = 0;
    HI_U32 u32RefusedSeq = 0;
    pid_t s32Pid = getpid(); // the process that enabled the channel

    // When the head frame starts (the queue is not empty).
    T_Clock::time_point HeadStart() const { return std::max(objFree, dqFrames.front().objArrived); }
    // Starts every frame whose time has come; with the lock held.
    void Settle(T_Clock::time_point i_objNow);
};

void T_AoChn::Settle(T_Clock::time_point i_objNow)
{
    bool bStarted = false;
    while (!bPaused && !dqFrames.empty() && HeadStart() <= i_objNow) {
        T_Frame& stFrame = dqFrames.front();
        objFree = HeadStart() + std::chrono::nanoseconds(static_cast<HI_U64>(stFrame.vecLeft.size()) * 1000000000ull /
                                                         static_cast<HI_U32>(stAttr.enSamplerate));
        if (bRecording) {
            for (size_t i = 0; i < stFrame.vecLeft.size(); ++i) {
                vecRecord.push_back(stFrame.vecLeft[i]);
                if (!stFrame.vecRight.empty())
                    vecRecord.push_back(stFrame.vecRight[i]);
            }
        }
        dqFrames.pop_front();
        ++u64Played;
        bStarted = true;
    }
    if (bStarted)
        objRoom.notify_all();
}

namespace {
// With the channel's lock held.
HI_S32 SetPaused(T_AoChn& io_stChn, bool i_bPaused)
{
    if (io_stChn.bPaused == i_bPaused)
        return HI_ERR_AO_NOT_PERM;
    T_AoChn::T_Clock::time_point objNow = T_AoChn::T_Clock::now();
    io_stChn.Settle(objNow);
    io_stChn.bPaused = i_bPaused;
    // What waits starts again from the moment of the resume.
    if (!i_bPaused)
        io_stChn.objFree = std::max(io_stChn.objFree, objNow);
    io_stChn.Settle(objNow);
    return HI_SUCCESS;
}
} // namespace

CMediaAo& CMediaAo::Instance()
{
    static CMediaAo s_objAo;
    return s_objAo;
}

CMediaAo::CMediaAo() : CAioDevices<T_AoChn>(HI_ID_AO)
{
    CMediaPlatform::Instance().RegisterUnit(
        "audio output", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

// A sender blocked on a channel is let go before the process ends.
CMediaAo::~CMediaAo()
{
    KeepParentChannels();
    for (AUDIO_DEV s32Dev = 0; s32Dev < AIO_MAX_DEV_NUM; ++s32Dev)
        Disable(s32Dev);
}

HI_S32 CMediaAo::EnableChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    bool bExists = false;
    HI_S32 s32Ret = CheckNewChn(i_s32Dev, i_s32Chn, &bExists);
    if (s32Ret != HI_SUCCESS || bExists)
        return s32Ret;
    T_Dev& stDev = m_astDev[i_s32Dev];
    auto pChn = std::make_shared<T_AoChn>();
    pChn->stAttr = stDev.stAttr;
    stDev.apChn[i_s32Chn] = pChn;
    return HI_SUCCESS;
}

void CMediaAo::StopChn(AUDIO_DEV i_s32Dev, HI_S32 i_s32Chn)
{
    std::shared_ptr<T_AoChn> pChn = m_astDev[i_s32Dev].apChn[i_s32Chn];
    if (!pChn)
        return;
    m_astDev[i_s32Dev].apChn[i_s32Chn].reset();
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    pChn->bStopping = true;
    pChn->dqFrames.clear();
    pChn->objRoom.notify_all();
}

HI_S32 CMediaAo::SendFrame(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, const AUDIO_FRAME_S* i_pstFrm, bool i_bBlock)
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AoChn> pChn;
    T_AoChn::T_Frame stFrame;
    {
        std::lock_guard<std::recursive_mutex> objPlatform(CMediaPlatform::Instance().Mutex());
        pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
        if (!pChn)
            return s32Ret;
        if (i_pstFrm == nullptr)
            return HI_ERR_AO_NULL_PTR;
        bool bStereo = i_pstFrm->enSoundmode == AUDIO_SOUND_MODE_STEREO;
        HI_U32 u32Len = i_pstFrm->u32Len;
        if (i_pstFrm->enBitwidth != AUDIO_BIT_WIDTH_16 || u32Len == 0 || u32Len % 2 != 0 ||
            u32Len > AIO_MAX_POINT_NUM * 2)
            return HI_ERR_AO_ILLEGAL_PARAM;
        // The program names its buffers by address; platform buffers (an
        // input's frame passed on) may come by physical address only.
        const void* apData[2] = {i_pstFrm->pVirAddr[0], i_pstFrm->pVirAddr[1]};
        for (int i = 0; i < (bStereo ? 2 : 1); ++i) {
            if (apData[i] == nullptr && i_pstFrm->u32PhyAddr[i] != 0)
                apData[i] = CMediaPlatform::Instance().PhysMemory().Host(i_pstFrm->u32PhyAddr[i], u32Len);
            if (apData[i] == nullptr)
                return HI_ERR_AO_NULL_PTR;
        }
        stFrame.vecLeft.resize(u32Len / 2);
        memcpy(stFrame.vecLeft.data(), apData[0], u32Len);
        if (bStereo) {
            stFrame.vecRight.resize(u32Len / 2);
            memcpy(stFrame.vecRight.data(), apData[1], u32Len);
        }
    }
    std::unique_lock<std::mutex> objGuard(pChn->objLock);
    HI_U32 u32Capacity = pChn->stAttr.u32FrmNum;
    pChn->Settle(T_AoChn::T_Clock::now());
    // A blocking send waits until the head frame starts (or a clear or a
    // resume makes room).
    while (i_bBlock && !pChn->bStopping && pChn->dqFrames.size() >= u32Capacity) {
        if (pChn->bPaused)
            pChn->objRoom.wait(objGuard);
        else
            pChn->objRoom.wait_until(objGuard, pChn->HeadStart());
        pChn->Settle(T_AoChn::T_Clock::now());
    }
    if (pChn->bStopping)
        return HI_ERR_AO_NOT_PERM;
    // A program that retries sends the refused frame again at once.
    if (pChn->bLastRefused && i_pstFrm->u64TimeStamp == pChn->u64RefusedPts && i_pstFrm->u32Seq == pChn->u32RefusedSeq)
        ++pChn->u64Retried;
    pChn->bLastRefused = pChn->dqFrames.size() >= u32Capacity;
    if (pChn->bLastRefused) {
        ++pChn->u64Refused;
        pChn->u64RefusedPts = i_pstFrm->u64TimeStamp;
        pChn->u32RefusedSeq = i_pstFrm->u32Seq;
        return HI_ERR_AO_BUF_FULL;
    }
    T_AoChn::T_Clock::time_point objNow = T_AoChn::T_Clock::now();
    stFrame.objArrived = objNow;
    pChn->dqFrames.push_back(std::move(stFrame));
    pChn->Settle(objNow);
    return HI_SUCCESS;
}

// Runs i_fnWork on the enabled channel under its lock, else returns why not.
template <typename T_Fn> HI_S32 CMediaAo::OnEnabledChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, T_Fn i_fnWork) const
{
    HI_S32 s32Ret;
    std::shared_ptr<T_AoChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    if (!pChn)
        return s32Ret;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    return i_fnWork(*pChn);
}

HI_S32 CMediaAo::ClearChnBuf(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    return OnEnabledChn(i_s32Dev, i_s32Chn, [](T_AoChn& stChn) {
        stChn.Settle(T_AoChn::T_Clock::now());
        stChn.dqFrames.clear();
        stChn.objRoom.notify_all();
        return HI_SUCCESS;
    });
}

// Pausing a paused channel, or resuming a playing one, is refused.
HI_S32 CMediaAo::PauseChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    return OnEnabledChn(i_s32Dev, i_s32Chn, [](T_AoChn& stChn) { return SetPaused(stChn, true); });
}

HI_S32 CMediaAo::ResumeChn(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    return OnEnabledChn(i_s32Dev, i_s32Chn, [](T_AoChn& stChn) { return SetPaused(stChn, false); });
}

HI_S32 CMediaAo::QueryChnStat(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, AO_CHN_STATE_S* o_pstState) const
{
    return OnEnabledChn(i_s32Dev, i_s32Chn, [&](T_AoChn& stChn) {
        if (o_pstState == nullptr)
            return HI_ERR_AO_NULL_PTR;
        stChn.Settle(T_AoChn::T_Clock::now());
        HI_U32 u32Busy = static_cast<HI_U32>(stChn.dqFrames.size());
        std::deque<HI_U32>& dqScript = m_adqBusyScript[i_s32Dev][i_s32Chn];
        if (!dqScript.empty()) {
            u32Busy = dqScript.front();
            dqScript.pop_front();
        }
        o_pstState->u32ChnTotalNum = stChn.stAttr.u32FrmNum;
        o_pstState->u32ChnBusyNum = u32Busy;
        o_pstState->u32ChnFreeNum = u32Busy < stChn.stAttr.u32FrmNum ? stChn.stAttr.u32FrmNum - u32Busy : 0;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaAo::ScriptBusy(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn, const std::vector<HI_U32>& i_vecBusy)
{
    HI_S32 s32Ret = CheckDev(i_s32Dev);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    if (i_s32Chn < 0 || i_s32Chn >= AIO_MAX_CHN_NUM)
        return Err(EN_ERR_INVALID_CHNID);
    std::lock_guard<std::recursive_mutex> objPlatform(CMediaPlatform::Instance().Mutex());
    m_adqBusyScript[i_s32Dev][i_s32Chn].assign(i_vecBusy.begin(), i_vecBusy.end());
    return HI_SUCCESS;
}

HI_S32 CMediaAo::StartRecord(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn)
{
    std::lock_guard<std::recursive_mutex> objPlatform(CMediaPlatform::Instance().Mutex());
    return OnEnabledChn(i_s32Dev, i_s32Chn, [](T_AoChn& stChn) {
        stChn.Settle(T_AoChn::T_Clock::now());
        stChn.bRecording = true;
        stChn.vecRecord.clear();
        return HI_SUCCESS;
    });
}

std::vector<HI_S16> CMediaAo::Recorded(AUDIO_DEV i_s32Dev, AO_CHN i_s32Chn) const
{
    std::lock_guard<std::recursive_mutex> objPlatform(CMediaPlatform::Instance().Mutex());
    HI_S32 s32Ret;
    std::shared_ptr<T_AoChn> pChn = EnabledChn(i_s32Dev, i_s32Chn, &s32Ret);
    if (!pChn)
        return {};
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    pChn->Settle(T_AoChn::T_Clock::now());
    return pChn->vecRecord;
}

void CMediaAo::Dump(std::string& io_strOut) const
{
    for (AUDIO_DEV s32Dev = 0; s32Dev < AIO_MAX_DEV_NUM; ++s32Dev) {
        const T_Dev& stDev = m_astDev[s32Dev];
        if (!stDev.bAttrSet)
            continue;
        io_strOut += "  ao " + std::to_string(s32Dev) + ": " + AioAttrText(stDev.stAttr) +
                     (stDev.bEnabled ? ", enabled\n" : ", disabled\n");
        for (AO_CHN s32Chn = 0; s32Chn < AIO_MAX_CHN_NUM; ++s32Chn) {
            const auto& pChn = stDev.apChn[s32Chn];
            if (!pChn)
                continue;
            std::lock_guard<std::mutex> objGuard(pChn->objLock);
            pChn->Settle(T_AoChn::T_Clock::now());
            char szLine[160];
            snprintf(
                szLine, sizeof(szLine), "    chn %d: %s, queued %zu of %u, played %llu, refused %llu, retried %llu%s\n",
                s32Chn, pChn->bPaused ? "paused" : "playing", pChn->dqFrames.size(), pChn->stAttr.u32FrmNum,
                static_cast<unsigned long long>(pChn->u64Played), static_cast<unsigned long long>(pChn->u64Refused),
                static_cast<unsigned long long>(pChn->u64Retried), pChn->bRecording ? ", recording" : "");
            io_strOut += szLine;
        }
    }
}

void CMediaAo::Reset()
{
    ResetDevices();
    for (auto& adqDev : m_adqBusyScript)
        for (auto& dqScript : adqDev)
            dqScript.clear();
}
