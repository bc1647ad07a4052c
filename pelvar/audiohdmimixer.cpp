/*
 * Takes one HDMI audio frame at a time from the input to the mix sender and hands it back. The
 * pass-through setting is looked up for each frame, not once at start.
 */
#include "audiohdmimixer.h"

#include "encoder/programbuild.h"
#include "encoder/streamreadandsender.h"

#include "audiocardmixer.h"

namespace {
CAudioStreamReadAndSendTask* MakeAudioHdmiMixer()
{
    return new CAudioHdmiMixer;
}
} // namespace

void InstallAudioHdmiMixerMaker()
{
    CStreamReadAndSender::InstallMixTaskMaker(MakeAudioHdmiMixer);
}

CAudioHdmiMixer::~CAudioHdmiMixer()
{
    // Joined here, while Entry and ReadAndSend still resolve to this class.
    StopAndJoin();
}

Bool CAudioHdmiMixer::ReadAndSend()
{
    AUDIO_FRAME_S stFrame = {};
    if (!m_pHdmiAI->GetFrame(&stFrame))
        return FALSE;
    Bool bQueued = FALSE;
    if (ProgramBuild().bMixPassThrough) {
        // Passed through: sent at once, on this thread.
        g_objAudioMixSender.SendHdmiFrame(&stFrame, m_pHdmiAI->m_SampleRate);
        bQueued = TRUE;
    } else if (stFrame.u32Len < MIX_FRAME_MAX_LEN) {
        g_objAudioMixSender.PushHdmiFrame(&stFrame);
        bQueued = TRUE;
    }
    // Reached on each path after a successful GetFrame, so a frame too long to queue is returned
    // too.
    m_pHdmiAI->ReleaseFrame(&stFrame);
    return bQueued;
}

void CAudioHdmiMixer::Entry()
{
    RunQueueReader(this, m_pHdmiAI, [this] { ReadAndSend(); });
}
