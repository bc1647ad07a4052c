// Sender of the raw transport: each encoder pack is cut into datagrams of
// at most 1400 payload bytes, each PCM frame goes whole in one datagram;
// every datagram starts with the frame information header.
#ifndef ENCODER_RAWSTREAMSENDER_H
#define ENCODER_RAWSTREAMSENDER_H

#include "encoder/streamsender.h"

class CRawStreamSender : public CStreamSender
{
public:
    CRawStreamSender();
    ~CRawStreamSender() override;

    // The channel index is ignored. 10001 for a null descriptor, frame or
    // channel buffer; otherwise the result of SendData.
    SInt32 SendAudioFrame(SInt32 i_s32ChnIdx, T_AudioFrm* i_pFrame) override;
    // The channel index is ignored. 10001 for a null descriptor or stream;
    // otherwise 0 (send errors are logged per datagram).
    SInt32 SendVideoFrame(SInt32 i_s32ChnIdx, T_VideoFrameDesc* i_pFrame) override;
};

#endif
