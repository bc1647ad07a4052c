// The MJPEG preview's sending path: a video read task on the preview
// encoder handing every picture to a CMjpgStreamSender towards the local
// consumer on 127.0.0.1 port 20000.
#ifndef ENCODER_MJPEGSTREAMREADANDSENDER_H
#define ENCODER_MJPEGSTREAMREADANDSENDER_H

#include "baselib/ostypes.h"
#include "mpp/venc.h"

class CMjpgStreamSender;
class CVedioStreamReadAndSendTask;

enum { MJPEG_PREVIEW_PORT = 20000 };

class CMjpegStreamReadAndSender
{
public:
    CMjpegStreamReadAndSender(CVENC* i_pVenc, SInt32 i_s32PicSize, SInt32 i_s32Norm);
    // Stop.
    ~CMjpegStreamReadAndSender();
    CMjpegStreamReadAndSender(const CMjpegStreamReadAndSender&) = delete;
    CMjpegStreamReadAndSender& operator=(const CMjpegStreamReadAndSender&) = delete;

    // Sender and task; their set-up failures are logged and leave a path
    // that sends nothing.
    void Start();
    // The task first, so no picture reaches the sender once it is deleted.
    // May be called again.
    void Stop();

private:
    CVENC* m_pVenc;
    CMjpgStreamSender* m_pSender;
    CVedioStreamReadAndSendTask* m_pVideoTask;
    SInt32 m_s32PicSize;
    SInt32 m_s32Norm;
    UInt32 m_u32DestAddr; // host order
    UInt16 m_u16DestPort;
};

#endif
