// What the two HDMI audio readers of the mix sender share (CHdmiMicMixer,
// CAudioHdmiMixer): an audio read task with a thread of its own that reads
// the HDMI input. Init keeps the input, makes a given sender (the TS
// stream's audio hand-over) the mix sender's TS audio target and starts
// the thread; Stop forgets that target first (its owner stops the
// hand-over right after), joins the thread and lets the task delete itself.
#ifndef PELVAR_HDMIREADERTASK_H
#define PELVAR_HDMIREADERTASK_H

#include "baselib/thread.h"
#include "mpp/ai.h"

#include "encoder/audiostreamreadandsendtask.h"

class CHdmiReaderTask : public CThread, public CAudioStreamReadAndSendTask
{
public:
    CHdmiReaderTask();

    using CAudioStreamReadAndSendTask::Init;
    // 10001 without HDMI input. The line outputs and the channel are only
    // kept: the mix sender plays and sends.
    SInt32 Init(CAI* i_pHdmiAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx) override;
    void Stop() override;

protected:
    // The thread ends before anything of the object goes.
    ~CHdmiReaderTask() override;

    CAI* m_pHdmiAI;
};

#endif
