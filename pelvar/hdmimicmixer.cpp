#include "hdmimicmixer.h"

#include "baselib/globals.h"
#include "baselib/logger.h"

#include "encoder/streamreadandsender.h"

#include "audiocardmixer.h"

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

// Takes and releases every frame the input holds (at most its depth).
void DiscardWaiting(CAI* i_pAI)
{
    if (i_pAI == nullptr)
        return;
    SInt32 s32Fd = i_pAI->GetFd();
    AUDIO_FRAME_S stFrame = {};
    for (UInt32 i = 0; i < CAI::UserFrameDepth() && CAI::FrameWaiting(s32Fd) && i_pAI->GetFrame(&stFrame); ++i)
        i_pAI->ReleaseFrame(&stFrame);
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

CHdmiMicMixer::CHdmiMicMixer() : m_pMicAI(nullptr) {}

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
    // What the inputs queued before the mixer started is stale. Played, it
    // would fill the local outputs to the brim: an output plays each frame
    // right after the one before, so it would stay full, and every later
    // round a period late would find no room for its frames.
    DiscardWaiting(m_pHdmiAI);
    DiscardWaiting(m_pMicAI);
    while (!IsStopRequested()) {
        Bool bHdmi = FALSE;
        Bool bMic = FALSE;
        if (WaitForAudioInputs(s32HdmiFd, s32MicFd, WAIT_MS, &bHdmi, &bMic) < 0) {
            LOG_ERROR("wait for the hdmi and mic audio failed.");
            break;
        }
        // Every frame that waits, at most the inputs' depth of each, so a
        // late wake-up catches up.
        Bool bGaveUp = FALSE;
        for (UInt32 i = 0; (bHdmi || bMic) && i < 2 * CAI::UserFrameDepth(); ++i) {
            // The two inputs deliver at one rate but not at the same
            // moments. A frame that waits in the mix for its partner gets
            // the partner next: the direct path sends a frame alone once its
            // input is two ahead, which would add audio the outputs have
            // no time to play. The partner is waited for as long as the reader
            // waits for input; an input silent for longer is left behind for
            // the round and the other goes out alone.
            const size_t nHdmi = g_objAudioMixSender.m_lstHdmiFrames.size();
            const size_t nMic = g_objAudioMixSender.m_lstMicFrames.size();
            const Bool bWantMic = s32MicFd >= 0 && nHdmi > nMic;
            const Bool bWantHdmi = s32MicFd >= 0 && nMic > nHdmi;
            if (!bGaveUp && ((bWantMic && !bMic) || (bWantHdmi && !bHdmi))) {
                Bool bHdmiNow = FALSE;
                Bool bMicNow = FALSE;
                if (WaitForAudioInputs(bWantHdmi ? s32HdmiFd : -1, bWantMic ? s32MicFd : -1, WAIT_MS, &bHdmiNow,
                                       &bMicNow) < 0)
                    break;
                bGaveUp = !bHdmiNow && !bMicNow;
                bHdmi = bHdmi || bHdmiNow;
                bMic = bMic || bMicNow;
                continue;
            }
            Bool bTakeMic = bMic && (bWantMic || !bHdmi);
            if (bTakeMic)
                MixOneFrame(m_pMicAI, SOURCE_MIC);
            else if (!MixOneFrame(m_pHdmiAI, SOURCE_HDMI))
                break;
            bHdmi = CAI::FrameWaiting(s32HdmiFd);
            bMic = s32MicFd >= 0 && CAI::FrameWaiting(s32MicFd);
        }
    }
}
