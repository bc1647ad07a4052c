// Reads the HDMI input on its own thread and queues every frame for the
// mix sender's queued path (g_objAudioMixSender.PushHdmiFrame), or, in the
// encoder-recorder's HDCP build, has it sent at once
// (g_objAudioMixSender.SendHdmiFrame).
#ifndef PELVAR_AUDIOHDMIMIXER_H
#define PELVAR_AUDIOHDMIMIXER_H

#include "hdmireadertask.h"

class CAudioHdmiMixer : public CHdmiReaderTask
{
public:
    void Entry() override;
    // One frame to the HDMI queue; false when none was taken or it was too
    // long to queue.
    Bool ReadAndSend() override;

protected:
    ~CAudioHdmiMixer() override;
};

// The audio maker of the builds whose device-type-6 audio is the HDMI input
// alone (a CAudioHdmiMixer feeding the mix sender's queue); the program
// installs it at start-up, before any read-and-send object starts.
void InstallAudioHdmiMixerMaker();

#endif
