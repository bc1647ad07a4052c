// The read-and-send object of the TS transport: HD video and audio as one
// transport stream program (audio through the hand-over sender, or straight
// from the audio cache), PRE video as a program of its own, and AUD2 audio
// as raw datagrams. In the encoder-recorder's build HD stays switched off
// until SetHDSendEnable(true); the IP decoder's sends from Start on and has
// no hand-over (see programbuild.h).
#ifndef ENCODER_TSSTREAMREADANDSENDER_H
#define ENCODER_TSSTREAMREADANDSENDER_H

#include "encoder/streamreadandsender.h"

class CAud2TSStreamProxySender;
class CRawStreamSender;
class CTSStreamSender;

class CTSStreamReadAndSender : public CStreamReadAndSender
{
public:
    CTSStreamReadAndSender(CAI* i_pAI, CVENC* i_pMainVenc, CVENC* i_pSubVenc, CAO** i_ppLineOuts,
                           UInt32 i_u32HDGroup, UInt32 i_u32PreGroup, SInt32 i_s32PicSize, SInt32 i_s32Norm);
    ~CTSStreamReadAndSender() override;

    void Start() override;
    void Stop() override;

    void SetHDSendEnable(Bool i_bEnable) override;
    void SetVideoSendEnable(Bool i_bEnable) override;
    // Reaches the hand-over sender, which sends nothing itself.
    void SetAudioSendEnable(Bool i_bEnable) override;
    void SetPreSendEnable(Bool i_bEnable) override;
    void SetAud2SendEnable(Bool i_bEnable) override;
    void SetHDCPFlag(UInt8 i_u8Protected) override;
    void RequestIDR() override;

private:
    void StopHandOver();

    CTSStreamSender* m_pHDSender;
    CAud2TSStreamProxySender* m_pAudioHandOver; // deletes itself after Stop; encoder-recorder only
    CTSStreamSender* m_pPreSender;
    CRawStreamSender* m_pAud2Sender;
};

#endif
