#include "tsstreamreadandsender.h"

#include "baselib/globals.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "encoder/programbuild.h"
#include "encoder/rawstreamsender.h"

#include "aud2tsstreamproxysender.h"
#include "tsstreamsender.h"
#include "vediostreamreadandsendtask.h"

namespace {
const SInt32 TS_FRAME_RATE = 60;
const T_TSStreamListEntry HD_STREAMS[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
const T_TSStreamListEntry PRE_STREAMS[] = {{0, TS_ENCODE_VIDEO}};
// The HD program's audio stream.
const SInt32 HD_AUDIO_STREAM = 1;
} // namespace

CTSStreamReadAndSender::~CTSStreamReadAndSender()
{
    Stop();
}

void CTSStreamReadAndSender::Start()
{
    CStreamReadAndSender::Start();
    // HD starts switched off until the controller enables it, or sends from
    // its first chunk; mixed audio reaches it through the hand-over where
    // the program has one.
    const T_ProgramBuild& stBuild = ProgramBuild();
    const Bool bSendLater = stBuild.bMainSendsWhenEnabled;
    CTSStreamSender* pHDSender = new CTSStreamSender(HD_STREAMS, 2, TS_FRAME_RATE);
    m_pHDSender = pHDSender;
    if (stBuild.bAudioHandOver)
        m_pAudioHandOver = new CAud2TSStreamProxySender(pHDSender);
    (void)m_pHDSender->InitSender(m_u32HDAddr, m_u16HDPort, m_s32PicSize, m_s32Norm, bSendLater ? FALSE : TRUE, TRUE);
    if (m_pSubVenc != nullptr) {
        m_pPreSender = new CTSStreamSender(PRE_STREAMS, 1, TS_FRAME_RATE);
        (void)m_pPreSender->InitSender(m_u32PreAddr, m_u16PrePort, PRE_PIC_SIZE, PRE_NORM, TRUE, FALSE);
    }
    m_pHDVideoTask = StartVideoTask(m_pMainVenc, m_pHDSender, m_s32PicSize, m_s32Norm);

    // Parts without their input are not made: without audio input the
    // hand-over has nothing to carry and ends at once.
    if (m_pAI == nullptr) {
        StopHandOver();
    } else if (g_eTXDeviceType == TX_DEVICE_HDMI_MIC) {
        // The mix reaches the HD program's audio through the hand-over, or
        // straight where there is none.
        m_pAudioTask = MakeMixTask(stBuild.bAudioHandOver ? static_cast<CStreamSender*>(m_pAudioHandOver) : m_pHDSender,
                                   HD_AUDIO_STREAM);
    } else {
        // Audio straight from the audio cache into the HD program, and raw
        // to AUD2.
        m_pAud2Sender = NewRawSender(m_u32Aud2Addr, m_u16Aud2Port, 0, 0);
        m_pAudioTask = new CAudioStreamReadAndSendTask;
        (void)m_pAudioTask->Init(m_pAI, m_ppLineOuts, m_pHDSender, HD_AUDIO_STREAM, m_pAud2Sender);
    }
    if (m_pSubVenc != nullptr)
        m_pPreVideoTask = StartVideoTask(m_pSubVenc, m_pPreSender, PRE_PIC_SIZE, PRE_NORM);
}

void CTSStreamReadAndSender::StopHandOver()
{
    if (m_pAudioHandOver != nullptr)
        m_pAudioHandOver->Stop();
    m_pAudioHandOver = nullptr;
}

void CTSStreamReadAndSender::Stop()
{
    // The audio task forgets the hand-over before the hand-over stops; once
    // every Stop returned no frame reaches a sender.
    StopAudioTask();
    StopHandOver();
    StopVideoTasks();
    DeleteSenders();
}

void CTSStreamReadAndSender::SetAudioSendEnable(Bool i_bEnable)
{
    SetSenderEnable(m_pAudioHandOver, i_bEnable);
}
