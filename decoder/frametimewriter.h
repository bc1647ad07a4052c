// CFrameTimeWriter: holds the frames of one stream back until their time
// stamp (sender's wall clock, microseconds) plus "delay_play_ms" is reached
// on the local wall clock, then hands them to the stream's AV stream writer,
// so that several decoders show one source at the same moment. A task: the
// receivers queue frames from their threads and signal it; each run releases
// the frames that are due and then waits for the next signal. With a play
// delay of 0, or once a frame is a second or more off its time, frames go
// straight through.
#ifndef DECODER_FRAMETIMEWRITER_H
#define DECODER_FRAMETIMEWRITER_H

#include <list>

#include "baselib/mutex.h"
#include "baselib/task.h"

#include "common/avframe.h"
#include "common/mixedaudiosink.h"

class CAVStreamWriter;

class CFrameTimeWriter : public CTask, public CMixedAudioSink
{
public:
    enum {
        MAX_QUEUED_FRAMES = 500,
        ERR_QUEUE_FULL = 10006,
        DUE_MARGIN_MS = 5,       // a frame this close to its time goes now
        OFF_TIME_LIMIT_MS = 1000 // a frame this far off switches timing off
    };

    CFrameTimeWriter(CAVStreamWriter* i_pWriter, SInt64 i_s64PlayDelayMs);
    // Frees every frame still queued.
    ~CFrameTimeWriter() override;

    // The caller keeps its frame; a copy is queued. 0 when written or
    // queued, ERR_QUEUE_FULL when the queue was full (frame dropped).
    SInt32 InputVedioStream(T_VideoFrm* i_pFrm);
    SInt32 InputAudioStream(T_AudioFrm* i_pFrm);
    // Nothing is released any more; the task deletes itself (kill event).
    void Stop();
    SInt64 Run() override;

    // Release the due frames; the wait in ms of the first frame not yet due,
    // or 0. Under the lock.
    SInt64 CheckAndWriteVedioStream();
    SInt64 CheckAndWriteAudioStream();
    SInt64 CheckAndWriteStream();
    // True when a frame of this time stamp is due; else false with the wait.
    Bool CalcWaitTime(UInt64 i_u64PTS, SInt64* o_ps64WaitMs);

    SInt32 PutMixedAudio(T_AudioFrm* i_pFrm) override;

    SInt64 m_s64PlayDelayMs;    // 0 or below: no timing
    CAVStreamWriter* m_pWriter; // not owned
    std::list<T_AudioFrm*> m_listAudio;
    std::list<T_VideoFrm*> m_listVideo;
    CMutex m_objMutex; // the queues, the running flag and the play delay
    UInt16 m_bRunning;
    UInt16 m_bAudioFirst;
    UInt16 m_bVideoFirst;
};

#endif
