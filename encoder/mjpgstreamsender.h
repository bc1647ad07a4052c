// Sender of the MJPEG preview: gathers each JPEG picture of the preview
// encoder and cuts it into datagrams of at most 1400 bytes behind the
// 32-byte MJPEG form of the frame information header.
#ifndef ENCODER_MJPGSTREAMSENDER_H
#define ENCODER_MJPGSTREAMSENDER_H

#include "common/dynamicbuf.h"

#include "encoder/streamsender.h"

class CMjpgStreamSender : public CStreamSender
{
public:
    CMjpgStreamSender();
    ~CMjpgStreamSender() override;

    // Does nothing: the preview has no audio.
    SInt32 SendAudioFrame(SInt32 i_s32ChnIdx, T_AudioFrm* i_pFrame) override;
    // One picture: 0; 10001 for a null descriptor or stream; 10000 when the
    // picture does not fit the picture buffer (nothing of it is sent).
    SInt32 SendVideoFrame(SInt32 i_s32ChnIdx, T_VideoFrameDesc* i_pFrame) override;

private:
    T_DynamicBuf m_objPicture;
    UInt16 m_u16ChunkSeq; // only the video task's thread
};

#endif
