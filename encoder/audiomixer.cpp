/*
 * Sends the left and right channels of an audio source as two separate streams to the mix board;
 * both streams are given one shared CAudioMixOutput, which pairs channel blocks and hands them on.
 * One of the set-up methods must come first: the Init forms attach an audio input, while the
 * writer forms leave the samples to come through SendPlanes. The task mutex guards the stream
 * pointers and the reading flag in set-up, Run, SendPlanes and Stop.
 */
#include "encoder/audiomixer.h"

#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/selectevent.h"

#include "encoder/mixboardaddress.h"
#include "encoder/streamsender.h"

#include "audiomixoutput.h"
#include "audiomixstream.h"
#include "avfiledesc.h"

namespace {
// Bytes per channel, and also the offset of the right plane in the send buffer of ReadAndSend.
const UInt32 MAX_CHANNEL_LEN = 1500;
} // namespace

CAudioMixer::CAudioMixer() : m_pMixOutput(nullptr), m_pLChnStream(nullptr), m_pRChnStream(nullptr) {}

// After Stop both stream pointers are null, so only the mixer's own reference to the output is
// left to give up. Without Stop, or after a failed set-up, the streams that exist are ended here.
CAudioMixer::~CAudioMixer()
{
    if (m_pLChnStream != nullptr)
        m_pLChnStream->StopStream();
    if (m_pRChnStream != nullptr)
        m_pRChnStream->StopStream();
    // The streams let go of the output when they end; it goes with the last.
    if (m_pMixOutput != nullptr)
        m_pMixOutput->Release();
}

SInt32 CAudioMixer::Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx)
{
    CMutexGuard objGuard(&m_objTaskMutex);
    SInt32 s32Ret = CAudioStreamReadAndSendTask::Init(i_pAI, i_ppLineOuts, i_pSender, i_s32ChnIdx, nullptr);
    // Reading stays off, whatever the base's set-up left in the flag, until OpenStreams has both
    // channels open.
    m_u16Reading = 0;
    if (s32Ret != 0)
        return s32Ret;
    // Only the first line output is used, and it may be missing. The new output starts with one
    // reference, which the destructor gives back.
    m_pMixOutput = new CAudioMixOutput(i_ppLineOuts != nullptr ? i_ppLineOuts[0] : nullptr, i_pSender, i_s32ChnIdx);
    return OpenStreams(FALSE);
}

SInt32 CAudioMixer::Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx,
                         CStreamSender* i_pSecondSender)
{
    CMutexGuard objGuard(&m_objTaskMutex);
    SInt32 s32Ret = CAudioStreamReadAndSendTask::Init(i_pAI, i_ppLineOuts, i_pSender, i_s32ChnIdx, i_pSecondSender);
    m_u16Reading = 0;
    if (s32Ret != 0)
        return s32Ret;
    m_pMixOutput = new CAudioMixOutput(i_ppLineOuts != nullptr ? i_ppLineOuts[0] : nullptr, i_pSender, i_s32ChnIdx,
                                       i_pSecondSender);
    return OpenStreams(FALSE);
}

// The base's Init is not called, so this form attaches no audio input.
SInt32 CAudioMixer::InitForStreamWriter(CMixedAudioSink* i_pStreamWriter, SInt32 i_s32Chn)
{
    CMutexGuard objGuard(&m_objTaskMutex);
    m_u16Reading = 0;
    m_pMixOutput = new CAudioMixOutput(i_pStreamWriter, i_s32Chn);
    return OpenStreams(TRUE);
}

SInt32 CAudioMixer::InitForFrameTimeWriter(CMixedAudioSink* i_pFrameTimeWriter, SInt32 i_s32Chn)
{
    CMutexGuard objGuard(&m_objTaskMutex);
    m_u16Reading = 0;
    m_pMixOutput = new CAudioMixOutput(i_pFrameTimeWriter, i_s32Chn);
    return OpenStreams(TRUE);
}

// The caller holds the task mutex and has made the output. The flag i_bWriterForm changes only
// what is logged. When a channel fails, the streams made so far stay in their members for Stop or
// the destructor, and the reading flag stays 0.
SInt32 CAudioMixer::OpenStreams(Bool i_bWriterForm)
{
    m_pLChnStream = new CAudioMixStream(MIX_CHN_LEFT, m_pMixOutput, MIX_BOARD_IP, MIX_BOARD_LEFT_PORT, "0.0.0.0",
                                        MIX_LOCAL_LEFT_PORT);
    SInt32 s32Ret = m_pLChnStream->Open();
    if (s32Ret != 0) {
        if (!i_bWriterForm)
            LOG_ERROR("Init AudioMixer m_pLChnStream err");
        return s32Ret;
    }
    m_pRChnStream = new CAudioMixStream(MIX_CHN_RIGHT, m_pMixOutput, MIX_BOARD_IP, MIX_BOARD_RIGHT_PORT, "0.0.0.0",
                                        MIX_LOCAL_RIGHT_PORT);
    s32Ret = m_pRChnStream->Open();
    if (s32Ret != 0) {
        if (i_bWriterForm)
            LOG_ERROR("Init AudioMixer err");
        else
            LOG_ERROR("Init AudioMixer m_pRChnStream err");
        return s32Ret;
    }
    m_u16Reading = 1;
    LOG_INFO("Init AudioMixer OK");
    return 0;
}

SInt64 CAudioMixer::Run()
{
    CMutexGuard objGuard(&m_objTaskMutex);
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if ((u32Events & TASK_EVENT_READ) && m_u16Reading) {
        ReadWaitingFrames();
        // Asked for again after each read, while the mutex is still held, so Stop cannot come
        // between the reading and the new request.
        m_pFileDesc->RequestEvent(EV_RE);
    }
    return 0;
}

// Takes one frame from the input and sends its planes. FALSE means that there was no frame or that
// it was too long to send.
Bool CAudioMixer::ReadAndSend()
{
    AUDIO_FRAME_S stFrame = {};
    if (!m_pAI->GetFrame(&stFrame))
        return FALSE;
    Bool bSent = FALSE;
    // The limit itself is excluded: 1499 bytes per channel are sent, 1500 are not. A frame that is
    // too long is still released below.
    if (stFrame.u32Len < MAX_CHANNEL_LEN) {
        UInt8 au8Buf[2 * MAX_CHANNEL_LEN] = {};
        std::memcpy(au8Buf, stFrame.pVirAddr[0], stFrame.u32Len);
        if (stFrame.pVirAddr[1] != nullptr) // a mono input sends silence on the right
            std::memcpy(au8Buf + MAX_CHANNEL_LEN, stFrame.pVirAddr[1], stFrame.u32Len);
        m_pLChnStream->SendAudioStream(au8Buf, stFrame.u32Len, 0, 0);
        m_pRChnStream->SendAudioStream(au8Buf + MAX_CHANNEL_LEN, stFrame.u32Len, 0, 0);
        bSent = TRUE;
    }
    m_pAI->ReleaseFrame(&stFrame);
    return bSent;
}

// Both planes must hold i_u32Len bytes. The mutex keeps Stop from clearing the pointers between
// the two sends; before set-up and after Stop the call returns -1.
SInt32 CAudioMixer::SendPlanes(const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len)
{
    CMutexGuard objGuard(&m_objTaskMutex);
    if (m_pLChnStream == nullptr || m_pRChnStream == nullptr)
        return -1;
    m_pLChnStream->SendAudioStream(i_pu8Left, i_u32Len, 0, 0);
    m_pRChnStream->SendAudioStream(i_pu8Right, i_u32Len, 0, 0);
    return 0;
}

void CAudioMixer::Stop()
{
    {
        CMutexGuard objGuard(&m_objTaskMutex);
        if (m_pLChnStream != nullptr)
            m_pLChnStream->StopStream();
        // Cleared so that SendPlanes refuses from now on and the destructor does not end the same
        // stream twice.
        m_pLChnStream = nullptr;
        if (m_pRChnStream != nullptr)
            m_pRChnStream->StopStream();
        m_pRChnStream = nullptr;
        m_u16Reading = 0;
        // The base's set-up started the cache; the mixer never feeds it.
        m_objCache.StopAndJoin();
    }
    // Posted after the mutex is released, because Run needs it before it can see the event and
    // return -1.
    PostEvents(TASK_EVENT_KILL);
}
