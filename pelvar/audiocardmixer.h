// The HDMI/microphone audio mix sender: one process-wide object,
// g_objAudioMixSender, takes stereo PCM frames of the HDMI and microphone
// inputs, adds them with clipping, regroups the mix into blocks of 960
// bytes per channel for the network (raw transport to a MAC-derived group,
// or the current stream's TS audio sender; also the pure-audio group when
// enabled), and plays every mixed frame on two local outputs, the second
// one with the line-out gain.
//
// Two feeding paths end in the same output chain (AccumulateAndSend ->
// SendMixedFrame and PlayMixedFrame): the direct path (MixDirect, called by
// the one CHdmiMicMixer thread) and the queued path (PushHdmiFrame /
// PushMicFrame from the reader threads, drained by this object's own
// thread, Entry). A program uses one of them, never both at once.
//
// The program's settings (programbuild.h) decide what the queued path does:
// with bMixHdmiWithMic it mixes and regroups; without, it drops HDMI frames
// and sends each microphone-side frame whole. bLineOutGain scales the second
// output. bMixPassThrough runs the queued path's thread from Init to Uninit
// for the microphone side alone (whole frames), while every HDMI frame goes
// out at once on its reader's thread (SendHdmiFrame); the main-stream send
// then follows the main-stream switch, and frames carry their input's rate.
//
// Lock order: m_objSenderMutex before m_objTSSenderMutex; the queue and
// mix-enable locks are never held around a send.
#ifndef PELVAR_AUDIOCARDMIXER_H
#define PELVAR_AUDIOCARDMIXER_H

#include <atomic>
#include <functional>
#include <list>

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "mpp/ai.h"
#include "mpp/ao.h"

#include "hi_audio_types.h"

class CRawStreamSender;
class CStreamSender;

// Longest frame a block holds, bytes per channel (exclusive): frames of
// this length or more are never queued or mixed.
enum { MIX_FRAME_MAX_LEN = 1500 };
// Bytes per channel of one network block.
enum { MIX_SEND_BLOCK_LEN = 960 };

// The rate of the mixed audio, and of every frame the record build sends.
enum { MIX_SAMPLE_RATE = 48000 };

// One queued input frame (planar 16-bit samples), 3008 bytes.
struct T_MixFrameBlock {
    SInt16 as16Left[MIX_FRAME_MAX_LEN / 2];
    SInt16 as16Right[MIX_FRAME_MAX_LEN / 2];
    UInt32 u32Len;        // bytes per channel used, below MIX_FRAME_MAX_LEN
    UInt32 u32SampleRate; // of the input it came from
};

// Waits up to i_s32TimeoutMs until one of the descriptors (a negative one
// is left out) is readable; -1 when select fails, else the number ready,
// with the readiness of each in o_pbFirst / o_pbSecond. The reader threads
// of the mix sender wait on their audio inputs with it.
SInt32 WaitForAudioInputs(SInt32 i_s32FirstFd, SInt32 i_s32SecondFd, SInt32 i_s32TimeoutMs, Bool* o_pbFirst,
                          Bool* o_pbSecond);
// The body of a queue reader's thread (CAudioHdmiMixer, CAudioMicMixer):
// until the thread is asked to stop, waits up to 100 ms for the input and,
// whenever it is readable, reads with i_fnRead one frame after the other
// while one waits, at most the input's depth; a failing wait ends the loop.
void RunQueueReader(CThread* i_pThread, CAI* i_pAI, const std::function<void()>& i_fnRead);

class CAudioCardMixSender : public CThread
{
public:
    // i_s32Channel selects the channel's "transport_type" text.
    explicit CAudioCardMixSender(SInt32 i_s32Channel);
    ~CAudioCardMixSender() override;

    // The queued path.
    void Entry() override;

    // i_ppOutputs: null (does nothing), or two entries (first and second
    // local output, either may be null); not owned. Derives the group
    // addresses from the MAC of the selected interface (the process ends
    // when it has none) and opens both raw senders. The HDCP build then
    // starts the queued path's thread (again after an Uninit).
    void Init(CAO** i_ppOutputs);
    // 0 raw, 2 TS, from the channel's "transport_type".
    SInt32 UpdateTransportType();
    // New raw senders towards the stored addresses (the interface address
    // may have changed).
    void ReinitSenders();
    // Closes both raw senders, forgets the TS audio sender, frees every
    // queued block. The HDCP build then ends the thread and returns once it
    // has ended; the other builds do not touch it. Last, the accumulators
    // are emptied: the readers that feed them have stopped by now.
    void Uninit();

    // Queue a copy of a frame below MIX_FRAME_MAX_LEN bytes per channel; a
    // queue holds at most 9 blocks (more are dropped with a WARN).
    void PushHdmiFrame(AUDIO_FRAME_S* i_pstFrame);
    // i_u32SampleRate: the microphone input's rate, which only the HDCP
    // build's sends carry.
    void PushMicFrame(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32SampleRate = MIX_SAMPLE_RATE);
    // The HDCP build's HDMI path, on the reader's thread: the frame (null:
    // nothing) sent and played at once, carrying the input's rate.
    void SendHdmiFrame(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32SampleRate);
    // The direct path; source 0 HDMI, 1 or 2 microphone. Only from one
    // thread, without the queued path running.
    void MixDirect(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32Source);

    // Lengths are bytes per channel. The rate given is what the HDCP
    // build's sends carry; the other builds' carry MIX_SAMPLE_RATE.
    void OutputMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len,
                          UInt32 i_u32SampleRate = MIX_SAMPLE_RATE);
    void AccumulateAndSend(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len);
    void SendMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len,
                        UInt32 i_u32SampleRate = MIX_SAMPLE_RATE);
    // Applies the line-out gain to the buffers in place (for the second
    // output). Plays nothing while no output pair is set.
    void PlayMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len);

    // Sets m_bMixEnable under its lock and wakes the queued path.
    void SetMixEnable(Bool i_bEnable);
    // Sets or clears m_pTSAudioSender under its lock (the reader classes).
    void SetTSAudioSender(CStreamSender* i_pSender);
    // The main-stream switch, set by the controller as it starts a stream;
    // only the HDCP build's main send asks it.
    void SetMainStreamEnable(Bool i_bEnable) { m_bMainStreamEnable = i_bEnable ? 1 : 0; }

    SInt32 m_s32Channel;
    CAO** m_pLocalOutputs;
    UInt32 m_u32DestIP;  // host order
    UInt32 m_u32AudioIP; // host order
    CRawStreamSender* m_pMixSender;
    CRawStreamSender* m_pPureAudioSender;
    CMutex m_objSenderMutex;
    // Microseconds added to every time stamp; read from the settings by Init.
    std::atomic<SInt32> m_s32PtsAdjust;
    CMutex m_objMixEnableMutex;
    UInt16 m_bMixEnable; // under m_objMixEnableMutex
    UInt32 m_u32SendChannel;
    CMutex m_objQueueMutex;
    CCond m_objQueueCond;
    std::list<T_MixFrameBlock*> m_lstHdmiFrames; // owned, oldest first
    std::list<T_MixFrameBlock*> m_lstMicFrames;
    CStreamSender* m_pTSAudioSender; // not owned; under m_objTSSenderMutex
    CMutex m_objTSSenderMutex;
    std::atomic<SInt32> m_s32TransportType;
    // Written by the application while the mix runs.
    std::atomic<SInt32> m_s32LineOutGainDb;
    std::atomic<UInt8> m_bPureAudioEnable;
    std::atomic<UInt8> m_bMainStreamEnable;
    // Bytes held per channel; below MIX_SEND_BLOCK_LEN between calls.
    UInt32 m_u32AccLen;

private:
    void PushFrame(std::list<T_MixFrameBlock*>& io_lstQueue, AUDIO_FRAME_S* i_pstFrame, const char* i_pszName,
                   UInt32 i_u32SampleRate = MIX_SAMPLE_RATE);
    // Mixes the first blocks of both queues (the common length) and sends
    // the mix; the caller took them out of their queues.
    void MixBlocks(T_MixFrameBlock* i_pHdmi, T_MixFrameBlock* i_pMic);
    void CreateSenders(CRawStreamSender** o_ppMix, CRawStreamSender** o_ppPure);
    // Puts the given senders (may be null) in place under the sender lock
    // and deletes the ones they replace outside it.
    void ReplaceSenders(CRawStreamSender* i_pMix, CRawStreamSender* i_pPure);
    void FreeQueues();
    Bool MixEnabled();
    // One round of the queued path of the builds without mixing: the
    // oldest microphone-side frame out whole, unless the switch is set.
    void OutputMicRound();

    // The queued path's thread runs (HDCP build; Init and Uninit only).
    Bool m_bThreadRunning;
    SInt16 m_as16LeftAcc[MIX_SEND_BLOCK_LEN];
    SInt16 m_as16RightAcc[MIX_SEND_BLOCK_LEN];
};

extern CAudioCardMixSender g_objAudioMixSender;

#endif
