// Hands audio frames to the HD TS sender without making the audio producer
// wait for that sender's lock: SendAudioFrame only queues a copy; the
// object's own task (pool 0) forwards one frame per run to the target.
#ifndef ENCODER_AUD2TSSTREAMPROXYSENDER_H
#define ENCODER_AUD2TSSTREAMPROXYSENDER_H

#include <deque>

#include "baselib/mutex.h"
#include "baselib/task.h"

#include "encoder/streamsender.h"

class CTSStreamSender;

class CAud2TSStreamProxySender : public CStreamSender, public CTask
{
public:
    explicit CAud2TSStreamProxySender(CTSStreamSender* i_pTarget);
    ~CAud2TSStreamProxySender() override;

    // Queues a deep copy and wakes the task; 0 (10001 for a null frame).
    SInt32 SendAudioFrame(SInt32 i_s32ChnIdx, T_AudioFrm* i_pFrame) override;
    // Once it has returned no forward runs or will start, so the owner may
    // delete the target; the object then deletes itself on its task thread.
    void Stop() override;
    // Opens nothing: this sender never sends itself.
    SInt32 InitSender(UInt32 i_u32DestAddr, UInt16 i_u16DestPort, SInt32 i_s32PicSize, SInt32 i_s32Norm, Bool i_bEnable,
                      Bool i_bSpare) override;
    SInt64 Run() override;

private:
    struct T_QueuedFrame {
        SInt32 s32ChnIdx;
        T_AudioFrm* pFrame;
    };

    std::deque<T_QueuedFrame> m_deqFrames;
    CMutex m_objQueueLock;
    CTSStreamSender* m_pTarget;
    Bool m_bForwarding;
    CMutex m_objForwardLock;
};

#endif
