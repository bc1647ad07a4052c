/*
 * Gives an HDMI audio reader its thread: Init stores what the reading loop uses before starting
 * it, and Stop ends it.
 */
#include "hdmireadertask.h"

#include "encoder/streamsender.h"

#include "audiocardmixer.h"

CHdmiReaderTask::CHdmiReaderTask() : CThread(2, 98), m_pHdmiAI(nullptr) {}

CHdmiReaderTask::~CHdmiReaderTask()
{
    // The derived part is already gone here, so a derived class must join in its own destructor
    // too.
    StopAndJoin();
}

SInt32 CHdmiReaderTask::Init(CAI* i_pHdmiAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx)
{
    if (i_pHdmiAI == nullptr)
        return STREAM_ERR_NO_ARG;
    m_pHdmiAI = i_pHdmiAI;
    // Without a sender, the earlier target stays.
    if (i_pSender != nullptr)
        g_objAudioMixSender.SetTSAudioSender(i_pSender);
    m_ppLineOuts = i_ppLineOuts;
    m_s32ChnIdx = i_s32ChnIdx;
    CThread::Start();
    return STREAM_OK;
}

void CHdmiReaderTask::Stop()
{
    g_objAudioMixSender.SetTSAudioSender(nullptr);
    StopAndJoin();
    CAudioStreamReadAndSendTask::Stop();
}
