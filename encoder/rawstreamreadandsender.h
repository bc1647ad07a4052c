// The read-and-send object of the raw transport: every destination has a
// raw sender of its own (HD and PRE video, RAWAUDIO and AUD2 audio), and
// HD is sent from Start on.
#ifndef ENCODER_RAWSTREAMREADANDSENDER_H
#define ENCODER_RAWSTREAMREADANDSENDER_H

#include "switchedstreamreadandsender.h"

class CRawStreamReadAndSender : public CSwitchedStreamReadAndSender
{
public:
    using CSwitchedStreamReadAndSender::CSwitchedStreamReadAndSender;
    ~CRawStreamReadAndSender() override;

    void Start() override;
    void Stop() override;

    // Reaches the RAWAUDIO sender.
    void SetAudioSendEnable(Bool i_bEnable) override;

private:
    CRawStreamSender* m_pRawAudioSender = nullptr;
};

#endif
