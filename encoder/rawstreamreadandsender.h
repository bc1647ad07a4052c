// The read-and-send object of the raw transport: every destination has a
// raw sender of its own (HD and PRE video, RAWAUDIO and AUD2 audio), and
// HD is sent from Start on.
#ifndef ENCODER_RAWSTREAMREADANDSENDER_H
#define ENCODER_RAWSTREAMREADANDSENDER_H

#include "encoder/streamreadandsender.h"

class CRawStreamSender;

class CRawStreamReadAndSender : public CStreamReadAndSender
{
public:
    CRawStreamReadAndSender(CAI* i_pAI, CVENC* i_pMainVenc, CVENC* i_pSubVenc, CAO** i_ppLineOuts,
                            UInt32 i_u32HDGroup, UInt32 i_u32PreGroup, SInt32 i_s32PicSize, SInt32 i_s32Norm);
    ~CRawStreamReadAndSender() override;

    void Start() override;
    void Stop() override;

    void SetHDSendEnable(Bool i_bEnable) override;
    void SetVideoSendEnable(Bool i_bEnable) override;
    void SetAudioSendEnable(Bool i_bEnable) override;
    void SetPreSendEnable(Bool i_bEnable) override;
    void SetAud2SendEnable(Bool i_bEnable) override;
    void SetHDCPFlag(UInt8 i_u8Protected) override;
    void RequestIDR() override;

private:
    CRawStreamSender* m_pRawAudioSender;
    CRawStreamSender* m_pAud2Sender;
    CRawStreamSender* m_pHDSender;
    CRawStreamSender* m_pPreSender;
};

#endif
