// What the raw and the TS read-and-send objects do alike: the switches
// reach the HD, PRE and AUD2 senders, the protection state goes to the
// video tasks and an IDR request to the HD sender. Only the audio switch
// differs between the transports (the raw RAWAUDIO sender, the TS audio
// hand-over), so each transport's class names that one itself.
#ifndef ENCODER_SWITCHEDSTREAMREADANDSENDER_H
#define ENCODER_SWITCHEDSTREAMREADANDSENDER_H

#include "encoder/streamreadandsender.h"

class CSwitchedStreamReadAndSender : public CStreamReadAndSender
{
public:
    using CStreamReadAndSender::CStreamReadAndSender;

    void SetHDSendEnable(Bool i_bEnable) final;
    // The same as SetHDSendEnable.
    void SetVideoSendEnable(Bool i_bEnable) final;
    void SetPreSendEnable(Bool i_bEnable) final;
    void SetAud2SendEnable(Bool i_bEnable) final;
    void SetHDCPFlag(UInt8 i_u8Protected) final;
    void RequestIDR() final;

protected:
    // Deletes the HD, PRE and AUD2 senders; called once the tasks that
    // send through them have stopped.
    void DeleteSenders();

    // Made by the transport's Start, null before it and after Stop.
    CStreamSender* m_pHDSender = nullptr;
    CStreamSender* m_pPreSender = nullptr;
    CRawStreamSender* m_pAud2Sender = nullptr;
};

#endif
