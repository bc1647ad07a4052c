#include "rawstreamreadandsender.h"

#include "baselib/globals.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "encoder/rawstreamsender.h"

#include "vediostreamreadandsendtask.h"

CRawStreamReadAndSender::~CRawStreamReadAndSender()
{
    Stop();
}

void CRawStreamReadAndSender::Start()
{
    CStreamReadAndSender::Start();
    // Parts without their input are not made: no audio input, no audio
    // senders and task; no sub encoder, no PRE sender and task.
    const bool bMix = g_eTXDeviceType == TX_DEVICE_HDMI_MIC;
    if (m_pAI != nullptr && !bMix) {
        m_pRawAudioSender = NewRawSender(m_u32RawAudioAddr, m_u16RawAudioPort, 0, 0);
        m_pAud2Sender = NewRawSender(m_u32Aud2Addr, m_u16Aud2Port, 0, 0);
    }
    m_pHDSender = NewRawSender(m_u32HDAddr, m_u16HDPort, m_s32PicSize, m_s32Norm);
    if (m_pSubVenc != nullptr)
        m_pPreSender = NewRawSender(m_u32PreAddr, m_u16PrePort, PRE_PIC_SIZE, PRE_NORM);

    if (m_pAI != nullptr) {
        if (bMix) {
            // The mix sender sends this device's network audio itself.
            m_pAudioTask = MakeMixTask(nullptr, 0);
        } else {
            m_pAudioTask = new CAudioStreamReadAndSendTask;
            (void)m_pAudioTask->Init(m_pAI, m_ppLineOuts, m_pRawAudioSender, 0, m_pAud2Sender);
        }
    }
    m_pHDVideoTask = StartVideoTask(m_pMainVenc, m_pHDSender, m_s32PicSize, m_s32Norm);
    if (m_pSubVenc != nullptr)
        m_pPreVideoTask = StartVideoTask(m_pSubVenc, m_pPreSender, PRE_PIC_SIZE, PRE_NORM);
}

void CRawStreamReadAndSender::Stop()
{
    // Once the tasks' Stop returned no frame reaches a sender.
    StopAudioTask();
    StopVideoTasks();
    DeleteSender(m_pRawAudioSender);
    DeleteSenders();
}

void CRawStreamReadAndSender::SetAudioSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pRawAudioSender, i_bEnable);
}
