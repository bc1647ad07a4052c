/*
 * Pairs left and right blocks by their tags and delivers each pair as one stereo frame to
 * whichever consumers are set: a sender, a pure-audio sender, a line output or a writer.
 * PushChannelBlock queues a block, drops heads without a partner and passes matching ones to
 * OutputBlock, all under one mutex, so frames leave in pairing order and a slow consumer holds up
 * both channels. The object is reference-counted and deletes itself with the last Release.
 */
#include "audiomixoutput.h"

#include <cstdlib>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "mpp/ao.h"

#include "common/avframe.h"
#include "common/mixedaudiosink.h"

#include "encoder/streamsender.h"

#include "mpi_sys.h"

namespace {
// A channel whose partner stays away (the board sends one channel only)
// must not make the other queue grow without end: about a third of a
// second is kept.
const size_t MAX_QUEUED_BLOCKS = 64;

void FreeAll(std::deque<T_MixChnBlock*>& io_lstBlocks)
{
    for (T_MixChnBlock* pBlock : io_lstBlocks)
        delete pBlock;
    io_lstBlocks.clear();
}
} // namespace

// The count starts at 1 for the creator. The time adjustment is read once here, so a later change
// of the setting does not reach an existing output.
CAudioMixOutput::CAudioMixOutput(CAO* i_pAO, CStreamSender* i_pSender, SInt32 i_s32SendChannel,
                                 CStreamSender* i_pPureAudioSender)
    : m_s32Refs(1),
      m_s32PtsAdjust(static_cast<SInt32>(strtol(CopyParam(g_szAudioMixPtsAjustMs[0]).c_str(), nullptr, 10))),
      m_pAO(i_pAO), m_pSender(i_pSender), m_pPureAudioSender(i_pPureAudioSender), m_s32SendChannel(i_s32SendChannel),
      m_pWriter(nullptr)
{
}

CAudioMixOutput::CAudioMixOutput(CAO* i_pAO, CStreamSender* i_pSender, SInt32 i_s32SendChannel)
    : CAudioMixOutput(i_pAO, i_pSender, i_s32SendChannel, nullptr)
{
}

CAudioMixOutput::CAudioMixOutput(CMixedAudioSink* i_pWriter, SInt32 i_s32SendChannel)
    : CAudioMixOutput(nullptr, nullptr, i_s32SendChannel, nullptr)
{
    m_pWriter = i_pWriter;
}

CAudioMixOutput::~CAudioMixOutput()
{
    FreeAll(m_lstLeft);
    FreeAll(m_lstRight);
}

void CAudioMixOutput::AddRef()
{
    m_s32Refs.fetch_add(1);
}

void CAudioMixOutput::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means that this was the last
    // reference.
    if (m_s32Refs.fetch_sub(1) == 1)
        delete this;
}

// Takes ownership of the block in every case, also when the channel type is unknown. On return at
// least one queue is empty, because the loop runs until a partner is missing.
void CAudioMixOutput::PushChannelBlock(SInt32 i_s32ChnType, T_MixChnBlock* i_pBlock)
{
    CMutexGuard objGuard(&m_objMutex);
    std::deque<T_MixChnBlock*>* pQueue = i_s32ChnType == MIX_CHN_LEFT    ? &m_lstLeft
                                         : i_s32ChnType == MIX_CHN_RIGHT ? &m_lstRight
                                                                         : nullptr;
    if (pQueue == nullptr) {
        delete i_pBlock;
        return;
    }
    pQueue->push_back(i_pBlock);
    // The 65th waiting block pushes out the oldest, so the newest audio is kept.
    if (pQueue->size() > MAX_QUEUED_BLOCKS) {
        delete pQueue->front();
        pQueue->pop_front();
    }
    while (!m_lstLeft.empty() && !m_lstRight.empty()) {
        T_MixChnBlock* pLeft = m_lstLeft.front();
        T_MixChnBlock* pRight = m_lstRight.front();
        // How far the left tag is ahead of the right one on the ring; adding the ring first keeps
        // the unsigned difference from wrapping below zero. On a ring of 100, left 2 and right 98
        // give 4, under half, so the right head is older and goes; left 98 and right 2 give 96, so
        // the left one goes.
        UInt32 u32Ahead = (pLeft->u32Tag + MIX_TAG_RING - pRight->u32Tag) % MIX_TAG_RING;
        if (u32Ahead != 0) {
            // The older head lost its partner on the other channel.
            std::deque<T_MixChnBlock*>& lstOlder = u32Ahead < MIX_TAG_RING / 2 ? m_lstRight : m_lstLeft;
            LOG_DEBUG("drop an unpaired %s block <%u>.", &lstOlder == &m_lstLeft ? "left" : "right",
                      lstOlder.front()->u32Tag);
            delete lstOlder.front();
            lstOlder.pop_front();
            continue;
        }
        // Equal tags with unequal lengths cannot form a stereo frame; both blocks are dropped and
        // the next pair is tried.
        if (pLeft->u32Len == pRight->u32Len)
            OutputBlock(pLeft->au8Data, pRight->au8Data, pLeft->u32Len);
        else
            LOG_ERROR("Get LeftPktLen<%u> RightPktLen<%u>", pLeft->u32Len, pRight->u32Len);
        m_lstLeft.pop_front();
        m_lstRight.pop_front();
        delete pLeft;
        delete pRight;
    }
}

void CAudioMixOutput::OutputBlock(const UInt8* i_pu8Left, const UInt8* i_pu8Right, UInt32 i_u32Len)
{
    // A block of exactly the capacity is refused too.
    if (i_u32Len >= MIX_BLOCK_CAPACITY) {
        LOG_ERROR("Mix Audio Packet get invalid pktlen <%u>.", i_u32Len);
        return;
    }
    UInt8 au8Left[MIX_BLOCK_CAPACITY] = {};
    UInt8 au8Right[MIX_BLOCK_CAPACITY] = {};
    std::memcpy(au8Left, i_pu8Left, i_u32Len);
    std::memcpy(au8Right, i_pu8Right, i_u32Len);

    HI_U64 u64Now = 0;
    HI_MPI_SYS_GetCurPts(&u64Now);
    AUDIO_FRAME_S stFrame = {};
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.pVirAddr[0] = au8Left;
    stFrame.pVirAddr[1] = au8Right;
    // A negative adjustment works although the sum is unsigned: it wraps modulo 2^64, so 1000000
    // with -200 gives 999800.
    stFrame.u64TimeStamp = u64Now + static_cast<SInt64>(m_s32PtsAdjust);
    stFrame.u32Len = i_u32Len;

    T_AudioFrm stDesc = {};
    stDesc.u64PTS = 0;
    // Borrowed: every consumer copies what it keeps; nothing may free it.
    stDesc.u32OwnKind = 0;
    // The descriptor points to the frame and planes on this stack, which are gone when the method
    // returns.
    stDesc.pstFrame = &stFrame;
    stDesc.u32SampleRate = 48000;
    stDesc.u16Flag = 0;

    if (m_pSender != nullptr)
        m_pSender->SendAudioFrame(m_s32SendChannel, &stDesc);
    if (m_pPureAudioSender != nullptr) {
        // Looked up for each block, so a changed setting applies from the next one. Set only after
        // the first sender has had the frame with flag 0.
        stDesc.u16Flag = CopyParam(g_szPureAudioInterMode) == "y" ? 1 : 0;
        m_pPureAudioSender->SendAudioFrame(m_s32SendChannel, &stDesc);
    }
    if (m_pAO != nullptr)
        m_pAO->SendFrame(&stFrame);
    if (m_pWriter != nullptr)
        m_pWriter->PutMixedAudio(&stDesc);
}

void CAudioMixOutput::OutOfStep()
{
    CMutexGuard objGuard(&m_objMutex);
    ClearQueues();
}

// The caller holds the mutex, as OutOfStep does. Both queues go together, since blocks left in one
// would have lost their partners.
void CAudioMixOutput::ClearQueues()
{
    LOG_WARN("detect a out of step, clear the list now.");
    FreeAll(m_lstLeft);
    FreeAll(m_lstRight);
}

UInt32 CAudioMixOutput::QueuedBlocks(SInt32 i_s32ChnType)
{
    CMutexGuard objGuard(&m_objMutex);
    // Any type other than left counts the right queue.
    return static_cast<UInt32>(i_s32ChnType == MIX_CHN_LEFT ? m_lstLeft.size() : m_lstRight.size());
}
