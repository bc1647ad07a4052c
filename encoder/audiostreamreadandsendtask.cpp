/*
 * Carries frames from an audio input to the line outputs and the delay cache, driven by the
 * input's read event. Init stores the targets, starts the cache thread and arms the watch; each
 * reading run arms it again. A timer event makes the senders report their group membership. The
 * task lock keeps Init, Run and Stop apart, and the reading flag makes a run that comes after Stop
 * leave the input alone.
 */
#include "encoder/audiostreamreadandsendtask.h"

#include "baselib/igmpreporter.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/selectevent.h"

#include "encoder/streamsender.h"

#include "avfiledesc.h"

namespace {
const UInt32 AUDIO_TASK_POOL = 1;
// Keep the player's multiplier.
const SInt32 KEEP_MULTIPLIER = 255;
} // namespace

CAudioStreamReadAndSendTask::CAudioStreamReadAndSendTask()
    : m_pAI(nullptr), m_ppLineOuts(nullptr), m_pFirstSender(nullptr), m_pSecondSender(nullptr),
      m_objRejoinTimer(this, GetIGMPIntervalMs(), TASK_EVENT_USER), m_pFileDesc(nullptr), m_s32AiFd(-1),
      m_u16Reading(0), m_s32ChnIdx(-1), m_u8LineOutBypass(0), m_u16FirstRead(1)
{
    SetThreadPoolID(AUDIO_TASK_POOL);
}

CAudioStreamReadAndSendTask::~CAudioStreamReadAndSendTask()
{
    delete m_pFileDesc;
}

void CAudioStreamReadAndSendTask::SetMixAI(CAI* /*i_pMixAI*/) {}

SInt32 CAudioStreamReadAndSendTask::Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx)
{
    return Init(i_pAI, i_ppLineOuts, i_pSender, i_s32ChnIdx, nullptr);
}

SInt32 CAudioStreamReadAndSendTask::Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pFirstSender,
                                         SInt32 i_s32ChnIdx, CStreamSender* i_pSecondSender)
{
    if (i_pFirstSender == nullptr || i_pAI == nullptr)
        return STREAM_ERR_NO_ARG;
    CMutexGuard objGuard(&m_objTaskMutex);
    m_pAI = i_pAI;
    m_ppLineOuts = i_ppLineOuts;
    if (i_ppLineOuts != nullptr) {
        for (int i = 0; i < 2; ++i) {
            if (i_ppLineOuts[i] == nullptr)
                continue;
            m_aobjPlayers[i].m_pAO = i_ppLineOuts[i];
            m_aobjPlayers[i].SetAudioDelay(CopyParam(g_szLineoutAudioDelayMs).c_str(), KEEP_MULTIPLIER);
        }
    }
    m_s32ChnIdx = i_s32ChnIdx;
    m_pFirstSender = i_pFirstSender;
    m_pSecondSender = i_pSecondSender;
    m_objCache.Init(i_pAI, i_pFirstSender, i_pSecondSender, i_s32ChnIdx);
    m_objCache.Start();
    m_pFileDesc = new CAVFileDesc(this);
    m_s32AiFd = i_pAI->GetFd();
    if (!m_pFileDesc->Attach(m_s32AiFd))
        return STREAM_ERR_FAILED;
    m_u16Reading = 1;
    // The task lock is still held, so a run woken by this waits until Init is done and then finds
    // m_u16Reading set.
    m_pFileDesc->RequestEvent(EV_RE);
    return STREAM_OK;
}

SInt64 CAudioStreamReadAndSendTask::Run()
{
    CMutexGuard objGuard(&m_objTaskMutex);
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if ((u32Events & TASK_EVENT_READ) && m_u16Reading) {
        if (m_u16FirstRead) {
            // What queued up before the task started is stale: discard it.
            SInt32 s32Count = 0;
            // While m_u16FirstRead is set, ReadAndSend gets and releases each frame without
            // passing it on; the loop ends when GetFrame has none.
            while (ReadAndSend())
                ++s32Count;
            LOG_INFO("First Read audio frame count [%d]", s32Count);
            m_u16FirstRead = 0;
        } else {
            ReadWaitingFrames();
        }
        // Inside the reading branch, so no further read event is requested once Stop has cleared
        // the flag.
        m_pFileDesc->RequestEvent(EV_RE);
    }
    if (u32Events & TASK_EVENT_USER) {
        m_objRejoinTimer.SetTimeoutMs(GetIGMPIntervalMs());
        if (m_pFirstSender != nullptr)
            m_pFirstSender->SendIGMPReport();
        if (m_pSecondSender != nullptr)
            m_pSecondSender->SendIGMPReport();
    }
    return 0;
}

Bool CAudioStreamReadAndSendTask::ReadAndSend()
{
    AUDIO_FRAME_S stFrame = {};
    if (!m_pAI->GetFrame(&stFrame))
        return FALSE;
    if (!m_u16FirstRead) {
        T_AudioFrm stDesc = {};
        stDesc.u64PTS = stFrame.u64TimeStamp;
        stDesc.u32OwnKind = 0; // the platform's frame: the cache copies it
        stDesc.pstFrame = &stFrame;
        stDesc.u32SampleRate = static_cast<UInt32>(m_pAI->m_SampleRate);
        stDesc.u16Flag = 0;
        m_objCache.PushFrame(&stDesc);
        // Only the value 1 silences the line outputs; the cache has its copy by then, so the
        // senders are not affected.
        if (m_u8LineOutBypass.load() != 1) {
            m_aobjPlayers[0].PlayFrame(&stFrame);
            m_aobjPlayers[1].PlayFrame(&stFrame);
        }
    }
    // Must come last, since the cache's copying and both players read the platform's frame. It
    // also runs for discarded frames, so each frame obtained is given back.
    m_pAI->ReleaseFrame(&stFrame);
    return TRUE;
}

UInt32 CAudioStreamReadAndSendTask::ReadWaitingFrames()
{
    UInt32 u32Read = 0;
    // The bound keeps a steady input from holding the task lock without end. With a depth of 4, a
    // fifth frame that arrives meanwhile is left for the next read event.
    while (u32Read < CAI::UserFrameDepth() && CAI::FrameWaiting(m_s32AiFd)) {
        ReadAndSend();
        ++u32Read;
    }
    return u32Read;
}

void CAudioStreamReadAndSendTask::Stop()
{
    {
        CMutexGuard objGuard(&m_objTaskMutex);
        m_u16Reading = 0;
        // Joined under the task lock, so no run can push a frame while the cache shuts down.
        m_objCache.StopAndJoin();
    }
    // Outside the lock's scope, because after the kill the task may delete itself together with
    // m_objTaskMutex.
    PostEvents(TASK_EVENT_KILL);
}

void CAudioStreamReadAndSendTask::SetLineOutBypass(UInt8 i_u8Bypass)
{
    m_u8LineOutBypass.store(i_u8Bypass);
}

void CAudioStreamReadAndSendTask::UpdateAudioDelay()
{
    m_objCache.UpdateDelay();
}
