#include "hdmimicmixer.h"

#include "audiocardmixer.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "encoder/streamreadandsender.h"

namespace {
const SInt32 WAIT_MS = 20;
enum { SOURCE_HDMI = 0, SOURCE_MIC = 2 };

// One frame of the input to the direct path; false when none could be taken.
Bool MixOneFrame(CAI* i_pAI, UInt32 i_u32Source)
{
    AUDIO_FRAME_S stFrame = {};
    if (!i_pAI->GetFrame(&stFrame))
        return FALSE;
    if (stFrame.u32Len < MIX_FRAME_MAX_LEN)
        g_objAudioMixSender.MixDirect(&stFrame, i_u32Source);
    i_pAI->ReleaseFrame(&stFrame);
    return TRUE;
}
CAudioStreamReadAndSendTask* MakeHdmiMicMixer()
{
    return new CHdmiMicMixer;
}
} // namespace

void InstallHdmiMicMixerMaker()
{
    g_eTXDeviceType = TX_DEVICE_HDMI_MIC;
    CStreamReadAndSender::InstallMixTaskMaker(MakeHdmiMicMixer);
}

CHdmiMicMixer::CHdmiMicMixer() : m_pMicAI(nullptr)
{
}

CHdmiMicMixer::~CHdmiMicMixer()
{
    StopAndJoin();
}

void CHdmiMicMixer::SetMixAI(CAI* i_pMixAI)
{
    m_pMicAI = i_pMixAI;
}

void CHdmiMicMixer::Entry()
{
    SInt32 s32HdmiFd = m_pHdmiAI->GetFd();
    SInt32 s32MicFd = m_pMicAI != nullptr ? m_pMicAI->GetFd() : -1;
    while (!IsStopRequested()) {
        Bool bHdmi = FALSE;
        Bool bMic = FALSE;
        if (WaitForAudioInputs(s32HdmiFd, s32MicFd, WAIT_MS, &bHdmi, &bMic) < 0) {
            LOG_ERROR("wait for the hdmi and mic audio failed.");
            break;
        }
        // Every frame that waits, one of each input in turn, so the mix
        // pairs them as they came and a late wake-up catches up.
        for (UInt32 i = 0; (bHdmi || bMic) && i < CAI::UserFrameDepth(); ++i) {
            if (bHdmi && !MixOneFrame(m_pHdmiAI, SOURCE_HDMI))
                break;
            if (bMic)
                MixOneFrame(m_pMicAI, SOURCE_MIC);
            bHdmi = CAI::FrameWaiting(s32HdmiFd);
            bMic = s32MicFd >= 0 && CAI::FrameWaiting(s32MicFd);
        }
    }
}
