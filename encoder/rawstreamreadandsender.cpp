#include "rawstreamreadandsender.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "baselib/globals.h"
#include "encoder/rawstreamsender.h"
#include "vediostreamreadandsendtask.h"

CRawStreamReadAndSender::CRawStreamReadAndSender(CAI* i_pAI, CVENC* i_pMainVenc, CVENC* i_pSubVenc,
                                                 CAO** i_ppLineOuts, UInt32 i_u32HDGroup, UInt32 i_u32PreGroup,
                                                 SInt32 i_s32PicSize, SInt32 i_s32Norm)
    : CStreamReadAndSender(i_pAI, i_pMainVenc, i_pSubVenc, i_ppLineOuts, i_u32HDGroup, i_u32PreGroup, i_s32PicSize,
                           i_s32Norm),
      m_pRawAudioSender(nullptr), m_pAud2Sender(nullptr), m_pHDSender(nullptr), m_pPreSender(nullptr)
{
}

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
    DeleteSender(m_pAud2Sender);
    DeleteSender(m_pHDSender);
    DeleteSender(m_pPreSender);
}

void CRawStreamReadAndSender::SetHDSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pHDSender, i_bEnable);
}

void CRawStreamReadAndSender::SetVideoSendEnable(Bool i_bEnable)
{
    SetHDSendEnable(i_bEnable);
}

void CRawStreamReadAndSender::SetAudioSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pRawAudioSender, i_bEnable);
}

void CRawStreamReadAndSender::SetPreSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pPreSender, i_bEnable);
}

void CRawStreamReadAndSender::SetAud2SendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pAud2Sender, i_bEnable);
}

void CRawStreamReadAndSender::SetHDCPFlag(UInt8 i_u8Protected)
{
    SetVideoTasksHDCPFlag(i_u8Protected);
}

void CRawStreamReadAndSender::RequestIDR()
{
    if (m_pHDSender != nullptr)
        m_pHDSender->RequestIDR();
}
