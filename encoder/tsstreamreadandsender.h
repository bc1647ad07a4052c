// The read-and-send object of the TS transport: HD video and audio as one
// transport stream program (audio through the hand-over sender, or straight
// from the audio cache), PRE video as a program of its own, and AUD2 audio
// as raw datagrams. In the encoder-recorder's build HD stays switched off
// until SetHDSendEnable(true); the IP decoder's sends from Start on and has
// no hand-over (see programbuild.h).
#ifndef ENCODER_TSSTREAMREADANDSENDER_H
#define ENCODER_TSSTREAMREADANDSENDER_H

#include "switchedstreamreadandsender.h"

class CAud2TSStreamProxySender;

class CTSStreamReadAndSender : public CSwitchedStreamReadAndSender
{
public:
    using CSwitchedStreamReadAndSender::CSwitchedStreamReadAndSender;
    ~CTSStreamReadAndSender() override;

    void Start() override;
    void Stop() override;

    // Reaches the hand-over sender, which sends nothing itself.
    void SetAudioSendEnable(Bool i_bEnable) override;

private:
    void StopHandOver();

    CAud2TSStreamProxySender* m_pAudioHandOver = nullptr; // deletes itself after Stop; encoder-recorder only
};

#endif
