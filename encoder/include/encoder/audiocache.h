// Delays audio frames by a number of frames before handing them to one or
// two stream senders: the streamed audio is held back against the video by
// "audio_delay" + "lipsync_audio_delay" milliseconds (at most 1000). The
// producer pushes copies; the cache's own thread sends the oldest frame
// whenever more than the depth are queued.
#ifndef ENCODER_AUDIOCACHE_H
#define ENCODER_AUDIOCACHE_H

#include <list>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ai.h"

#include "common/avframe.h"

class CStreamSender;

class CAudioCache : public CThread
{
public:
    CAudioCache();
    // Stops and joins the thread before the queue goes.
    ~CAudioCache() override;

    // Only stores; before Start. The input gives the frame duration; the
    // second sender (may be null) gets the pure-audio layout.
    void Init(CAI* i_pAI, CStreamSender* i_pFirstSender, CStreamSender* i_pSecondSender, SInt32 i_s32Channel);
    // Depth from the delay settings; drops the oldest frames beyond it.
    void UpdateDelay();
    // Appends a deep copy; the caller keeps its frame.
    void PushFrame(const T_AudioFrm* i_pFrm);
    // Frees every queued frame.
    void Clear();
    void Entry() override;

    UInt32 GetDepth();
    UInt32 GetQueuedCount();

private:
    CMutex m_objMutex;
    std::list<T_AudioFrm*> m_lstFrames; // owned copies, oldest first
    UInt32 m_u32Depth;
    UInt32 m_u32Count;
    CAI* m_pAI;
    CStreamSender* m_pFirstSender;
    CStreamSender* m_pSecondSender;
    SInt32 m_s32Channel;
};

#endif
