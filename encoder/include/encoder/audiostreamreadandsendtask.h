// Moves audio from an audio input to the stream senders: on each read
// event it takes every frame that waits (at most the input's depth, then it
// waits again, so a run that came late catches up), plays each on up to two local line outputs and
// pushes a copy into the audio cache, whose thread hands it, delayed, to up
// to two senders. It also keeps the senders' group membership alive. Runs
// in task-thread pool 1, so video work never delays audio reading.
//
// Ending it: Stop clears reading under the task lock, joins the cache
// thread and posts the kill event; the task then deletes itself on its task
// thread. No owner deletes it directly (the destructor is not public), so
// it is never destroyed while a run may be in progress.
#ifndef ENCODER_AUDIOSTREAMREADANDSENDTASK_H
#define ENCODER_AUDIOSTREAMREADANDSENDTASK_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"
#include "mpp/ai.h"
#include "mpp/ao.h"

#include "common/audio_player.h"

#include "encoder/audiocache.h"

class CAVFileDesc;
class CStreamSender;

class CAudioStreamReadAndSendTask : public CTask
{
public:
    CAudioStreamReadAndSendTask();

    SInt64 Run() override;
    // A second input; only the HDMI/microphone mixer keeps it.
    virtual void SetMixAI(CAI* i_pMixAI);
    // i_ppLineOuts: null, or two entries (first and second line output),
    // either of which may be null; not owned. Results: 0, 10001 without
    // input or (first) sender, 10000 when the input cannot be watched.
    virtual SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx);
    virtual SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pFirstSender, SInt32 i_s32ChnIdx,
                        CStreamSender* i_pSecondSender);
    // Takes one frame; false when none was waiting.
    virtual Bool ReadAndSend();
    // Stop and kill: once it has returned no frame reaches a sender or a
    // line output.
    virtual void Stop();
    // 1: frames are not played on the line outputs. Any thread.
    virtual void SetLineOutBypass(UInt8 i_u8Bypass);
    // The cache's depth from the changed delay settings.
    void UpdateAudioDelay();

protected:
    ~CAudioStreamReadAndSendTask() override;
    // ReadAndSend while a frame waits, at most the input's depth of them;
    // the number read.
    UInt32 ReadWaitingFrames();

    CAI* m_pAI;
    CAO** m_ppLineOuts;
    CStreamSender* m_pFirstSender;
    CStreamSender* m_pSecondSender;
    CTimeoutTask m_objRejoinTimer;
    CAVFileDesc* m_pFileDesc;
    SInt32 m_s32AiFd; // the input's descriptor, -1 before Init
    CMutex m_objTaskMutex;
    UInt16 m_u16Reading; // under the task lock
    SInt32 m_s32ChnIdx;
    std::atomic<UInt8> m_u8LineOutBypass;
    UInt16 m_u16FirstRead; // only the task's runs
    CAudioPlayer m_aobjPlayers[2];
    CAudioCache m_objCache;
};

#endif
