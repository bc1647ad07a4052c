// The encoder-recorder's audio task: its thread reads the HDMI input and,
// when given, the microphone input, and hands every frame to the mix
// sender's direct path (g_objAudioMixSender.MixDirect), which mixes, sends
// and plays.
#ifndef PELVAR_HDMIMICMIXER_H
#define PELVAR_HDMIMICMIXER_H

#include "mpp/ai.h"

#include "hdmireadertask.h"

class CHdmiMicMixer : public CHdmiReaderTask
{
public:
    CHdmiMicMixer();

    void Entry() override;
    // The microphone input; before Init.
    void SetMixAI(CAI* i_pMixAI) override;

protected:
    ~CHdmiMicMixer() override;

    CAI* m_pMicAI;
};

// The encoder-recorder's device type (6) and its audio maker, which builds
// a CHdmiMicMixer: the programs and the tests' harness call it at start-up,
// before any read-and-send object starts.
void InstallHdmiMicMixerMaker();

#endif
