// Reads the microphone input on its own thread and queues every frame for
// the mix sender's queued path (g_objAudioMixSender.PushMicFrame). Owned
// by the application; Stop or the destructor joins the thread.
#ifndef PELVAR_AUDIOMICMIXER_H
#define PELVAR_AUDIOMICMIXER_H

#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ai.h"

class CAudioMicMixer : public CThread
{
public:
    CAudioMicMixer();
    ~CAudioMicMixer() override;

    void Entry() override;
    // 10001 without input; else starts the thread.
    virtual SInt32 Init(CAI* i_pMicAI);
    // One frame (queued when below 1500 bytes per channel); false only when
    // none could be taken.
    virtual Bool ReadAndSend();
    virtual void Stop();

protected:
    CAI* m_pMicAI;
};

#endif
