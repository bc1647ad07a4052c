// Helpers of the read-task and audio-mix tests: the base runtime as the
// encoder-recorder starts it (task pool 0 with two threads, pool 1 with one
// for the audio tasks, the time-out and event threads), and a sender that
// notes what reaches it instead of sending.
#ifndef TESTS_ENCODER_READTASKTESTUTIL_H
#define TESTS_ENCODER_READTASKTESTUTIL_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/avframe.h"
#include "baselib/eventthread.h"
#include "baselib/globals.h"
#include "mediaplatform.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "encoder/streamsender.h"
#include "baselib/taskthreadpool.h"
#include "baselib/timeouttask.h"

class CReadTaskTestEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        CTaskThreadPool::AddThreadPools(2);
        CTaskThreadPool::AddThreads(0, 2, 0, 0);
        CTaskThreadPool::AddThreads(1, 1, 0, 0);
        CTimeoutTask::StartTimeoutThread(100);
        select_startevents();
        CSocket::s_pEventThread = new CEventThread;
        CSocket::s_pEventThread->Start();
        CSocketUtils::Initialize(FALSE);
        InitEthSelect();
    }
};

// What one SendAudioFrame or SendVideoFrame call carried.
struct T_Noted {
    SInt32 s32Chn;
    UInt64 u64PTS;
    UInt32 u32Len;         // audio: bytes per channel
    UInt16 u16Flag;        // audio
    std::vector<SInt16> vecLeft; // audio: the left channel's samples
    UInt32 u32FirstType;   // video: unit type of the first pack
    SInt32 s32GopLen, s32GopPos;
    UInt8 u8FrameRate, u8Protected;
};

// Notes every frame; opens no socket. Calls that come once the test has
// marked the sender retired are counted apart: none may come.
class CNotingSender : public CStreamSender {
public:
    SInt32 SendAudioFrame(SInt32 i_s32Chn, T_AudioFrm* i_pFrm) override
    {
        T_Noted stNoted{};
        stNoted.s32Chn = i_s32Chn;
        stNoted.u64PTS = i_pFrm->u64PTS;
        stNoted.u32Len = i_pFrm->pstFrame->u32Len;
        stNoted.u16Flag = i_pFrm->u16Flag;
        const SInt16* ps16Left = static_cast<const SInt16*>(i_pFrm->pstFrame->pVirAddr[0]);
        stNoted.vecLeft.assign(ps16Left, ps16Left + stNoted.u32Len / 2);
        Note(stNoted);
        return 0;
    }
    SInt32 SendVideoFrame(SInt32 i_s32Chn, T_VideoFrameDesc* i_pFrame) override
    {
        T_Noted stNoted{};
        stNoted.s32Chn = i_s32Chn;
        const VENC_STREAM_S* pstStream = i_pFrame->pstStream;
        if (pstStream->pstPack != nullptr && pstStream->u32PackCount > 0) {
            stNoted.u32FirstType = static_cast<UInt32>(pstStream->pstPack[0].DataType.enH264EType);
            stNoted.u64PTS = pstStream->pstPack[0].u64PTS;
        }
        stNoted.s32GopLen = i_pFrame->s32GopLen;
        stNoted.s32GopPos = i_pFrame->s32GopPos;
        stNoted.u8FrameRate = i_pFrame->u8FrameRate;
        stNoted.u8Protected = i_pFrame->u8SrcProtected;
        Note(stNoted);
        return 0;
    }
    std::vector<T_Noted> Noted() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecNoted;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecNoted.size();
    }
    static std::atomic<bool> s_bRetired;
    static std::atomic<int> s_s32Late;

private:
    void Note(const T_Noted& i_stNoted)
    {
        if (s_bRetired)
            ++s_s32Late;
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecNoted.push_back(i_stNoted);
    }
    mutable std::mutex m_objMutex;
    std::vector<T_Noted> m_vecNoted;
};

inline std::atomic<bool> CNotingSender::s_bRetired{false};
inline std::atomic<int> CNotingSender::s_s32Late{0};

// A number that the media stand-in's state dump gives for an audio input
// channel, e.g. AiChannelCount(0, "waiting"); -1 when not found.
inline long AiChannelCount(int i_s32Dev, const std::string& i_strWhat)
{
    std::string strDump = CMediaPlatform::Instance().DumpState();
    size_t nDev = strDump.find("  ai " + std::to_string(i_s32Dev) + ":");
    if (nDev == std::string::npos)
        return -1;
    size_t nChn = strDump.find("chn 0:", nDev);
    size_t nWhat = nChn == std::string::npos ? nChn : strDump.find(i_strWhat + " ", nChn);
    if (nWhat == std::string::npos)
        return -1;
    return strtol(strDump.c_str() + nWhat + i_strWhat.size() + 1, nullptr, 10);
}

#endif
