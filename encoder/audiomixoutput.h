// Where the two channel streams of the network audio mixer meet: it pairs
// each left block with the right block of the same moment and hands the
// stereo block to its outputs (stream senders, a line output, or a decoder's
// writer through the mixed-audio sink).
//
// Pairing: every block carries a tag that both streams derive from the
// board's datagram sequence in the same way, so blocks of one moment carry
// one tag. Normally the two queue heads match and go out first with first;
// a head whose partner can no longer come (its datagram was lost on the
// other channel) is dropped, so a loss never leaves the channels shifted.
//
// Lifetime: shared by the mixer and its two streams, which end on their own
// task threads; whoever lets go last deletes it (AddRef / Release).
#ifndef ENCODER_AUDIOMIXOUTPUT_H
#define ENCODER_AUDIOMIXOUTPUT_H

#include <atomic>
#include <deque>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"

class CAO;
class CStreamSender;
class CMixedAudioSink;

enum {
    MIX_CHN_LEFT = 1,
    MIX_CHN_RIGHT = 2,
    MIX_BLOCK_CAPACITY = 1500,
    MIX_BLOCK_LEN = 960,  // what the streams cut: 5 ms of 48 kHz 16-bit audio
    MIX_TAG_RING = 26216, // tags run 0 .. MIX_TAG_RING - 1 (two per five sequence numbers)
};

// One channel's block as the streams hand it on.
struct T_MixChnBlock {
    UInt8 au8Data[MIX_BLOCK_CAPACITY];
    UInt32 u32Len; // bytes used
    UInt32 u32Tag; // the block's place in the board's stream, same on both channels
};

class CAudioMixOutput
{
public:
    // Outputs not given are null; none is owned.
    CAudioMixOutput(CAO* i_pAO, CStreamSender* i_pSender, SInt32 i_s32SendChannel, CStreamSender* i_pPureAudioSender);
    CAudioMixOutput(CAO* i_pAO, CStreamSender* i_pSender, SInt32 i_s32SendChannel);
    CAudioMixOutput(CMixedAudioSink* i_pWriter, SInt32 i_s32SendChannel);
    CAudioMixOutput(const CAudioMixOutput&) = delete;
    CAudioMixOutput& operator=(const CAudioMixOutput&) = delete;

    // Starts with one reference (the creator's).
    void AddRef();
    // Deletes the output when it was the last reference.
    void Release();

    // Takes ownership of the block (a channel type other than left or right
    // frees it).
    void PushChannelBlock(SInt32 i_s32ChnType, T_MixChnBlock* i_pBlock);
    // One stereo block of i_u32Len bytes per channel to every output.
    void OutputBlock(const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len);
    // A stream saw a gap in the board's sequence: drops every queued block.
    void OutOfStep();

    // Blocks waiting for their partner, per channel (tests, statistics).
    UInt32 QueuedBlocks(SInt32 i_s32ChnType);

private:
    ~CAudioMixOutput();
    // The caller holds m_objMutex.
    void ClearQueues();

    std::atomic<SInt32> m_s32Refs;
    SInt32 m_s32PtsAdjust;
    CAO* m_pAO;
    CStreamSender* m_pSender;
    CStreamSender* m_pPureAudioSender;
    SInt32 m_s32SendChannel;
    CMutex m_objMutex;
    std::deque<T_MixChnBlock*> m_lstLeft;
    std::deque<T_MixChnBlock*> m_lstRight;
    CMixedAudioSink* m_pWriter;
};

#endif
