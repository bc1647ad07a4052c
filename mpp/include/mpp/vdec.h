// Video decoder wrapper: one H.264 decoder channel. The owner sets the
// largest picture size, starts the channel, binds it to a processing group
// or an output and feeds it coded frames with SendStream; after a
// discontinuity it calls Reset.
#ifndef MPP_VDEC_H
#define MPP_VDEC_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "mpp/mpp_glofun.h"

#include "mpi_vdec.h"

class CVDEC
{
public:
    explicit CVDEC(VDEC_CHN i_VdecChn);

    // i_bPreview: show pictures at once (preview mode, six display
    // frames); i_bFrameMode: whole frames are sent, else a continuous
    // stream. Creates the channel, then starts reception.
    Bool Start(Bool i_bPreview, Bool i_bFrameMode);
    // Clears the started flag, then stops reception and destroys the
    // channel whatever each gave.
    Bool Stop();
    // One chunk of coded data, never waiting; refused unless started.
    Bool SendStream(VDEC_STREAM_S* i_pstStream);
    // Stops reception, drops what is in flight, starts again.
    Bool Reset();

    // Goes on after a failure so every setting is attempted.
    Bool CreateChn(VDEC_CHN i_VdecChn, Bool i_bPreview, Bool i_bFrameMode);
    Bool StartRecvStream(VDEC_CHN i_VdecChn);
    Bool StopRecvStream(VDEC_CHN i_VdecChn);
    Bool DestroyChn(VDEC_CHN i_VdecChn);

    // Places decoder channels 0 to 31 in the memory zones by parity.
    static Bool SetMemConfig();

    VDEC_CHN m_VdecChn;
    MPP_PIC_SIZE_E m_PicSize;
    // Read by any thread: the feeding thread checks it while the owner
    // stops or starts the channel.
    std::atomic<Bool> m_bStarted;
    // Held by each thread that drives the channel through a sequence of
    // calls another must not split: the owner around a stop and the start
    // that follows it, the thread that feeds it around a send and the reset
    // after a refused one. A short lock: it is never held while waiting for
    // another thread.
    CMutex m_objUseMutex;
};

#endif
