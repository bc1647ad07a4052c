/*
 * Init stores the input before it starts the thread, whose reader loop calls ReadAndSend on that
 * input, so the input must stay alive until Stop or the destructor has joined.
 */
#include "audiomicmixer.h"

#include "encoder/streamsender.h"

#include "audiocardmixer.h"

CAudioMicMixer::CAudioMicMixer() : CThread(2, 98), m_pMicAI(nullptr) {}

CAudioMicMixer::~CAudioMicMixer()
{
    StopAndJoin();
}

SInt32 CAudioMicMixer::Init(CAI* i_pMicAI)
{
    if (i_pMicAI == nullptr)
        return STREAM_ERR_NO_ARG;
    m_pMicAI = i_pMicAI;
    Start();
    return STREAM_OK;
}

Bool CAudioMicMixer::ReadAndSend()
{
    AUDIO_FRAME_S stFrame = {};
    if (!m_pMicAI->GetFrame(&stFrame))
        return FALSE;
    // An over-long frame is dropped but still released and reported as TRUE.
    if (stFrame.u32Len < MIX_FRAME_MAX_LEN)
        g_objAudioMixSender.PushMicFrame(&stFrame, m_pMicAI->m_SampleRate);
    m_pMicAI->ReleaseFrame(&stFrame);
    return TRUE;
}

void CAudioMicMixer::Entry()
{
    RunQueueReader(this, m_pMicAI, [this] { ReadAndSend(); });
}

void CAudioMicMixer::Stop()
{
    StopAndJoin();
}
