// The network audio mixer: exchanges PCM with the audio-mix board at
// 128.0.0.1. With an audio input (the Init forms) it sends each input frame,
// one channel per stream, to the board (ports 9000 left, 9001 right) and
// delivers the board's mix, received on local ports 8000 and 8001, to the
// first line output and the sender(s). With a writer (the writer forms, for
// the decoders) it only receives the mix and hands it to the writer.
//
// Runs in task-thread pool 1, as do its two streams: the program provides
// that pool before a set-up operation. Set-up results: 0, 10001 without
// input or sender (Init forms), 10000 when a socket cannot be opened or
// bound ("Init AudioMixer OK" on success).
//
// Ending it: Stop, from any thread. Once it has returned nothing more
// reaches the outputs or the writer; the mixer, its streams and the output
// then delete themselves. No owner deletes the mixer directly.
#ifndef ENCODER_AUDIOMIXER_H
#define ENCODER_AUDIOMIXER_H

#include "baselib/ostypes.h"

#include "encoder/audiostreamreadandsendtask.h"

class CAudioMixOutput;
class CAudioMixStream;
class CMixedAudioSink;

class CAudioMixer : public CAudioStreamReadAndSendTask
{
public:
    CAudioMixer();

    SInt64 Run() override;
    // i_ppLineOuts as the base's: the first line output plays the mix.
    SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx) override;
    SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx,
                CStreamSender* i_pSecondSender) override;
    // One input frame to the board; false when none waited or it was too
    // long (1500 bytes per channel or more).
    Bool ReadAndSend() override;
    void Stop() override;
    // The decoders' forms: the stream writer or the frame-time writer (not
    // owned) receives the mix.
    virtual SInt32 InitForStreamWriter(CMixedAudioSink* i_pStreamWriter, SInt32 i_s32Chn);
    virtual SInt32 InitForFrameTimeWriter(CMixedAudioSink* i_pFrameTimeWriter, SInt32 i_s32Chn);
    // A decoder receiver's stereo PCM to the board: the left plane to the
    // first mix stream, the right plane to the second. -1 while the streams
    // are not open, else 0.
    SInt32 SendPlanes(const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len);

protected:
    ~CAudioMixer() override;

private:
    // Builds and opens both streams for m_pMixOutput; the caller holds the
    // task lock.
    SInt32 OpenStreams(Bool i_bWriterForm);

    CAudioMixOutput* m_pMixOutput;
    CAudioMixStream* m_pLChnStream;
    CAudioMixStream* m_pRChnStream;
};

#endif
