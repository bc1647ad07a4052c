/*
 * Takes stereo PCM frames, mixes them or passes them on, and delivers the result to the network
 * senders and to two local outputs. Frames come in as copies through two queues, or straight
 * through SendHdmiFrame; Entry or MixDirect takes the blocks out again. Mixed audio goes through
 * AccumulateAndSend, which regroups it into fixed network blocks, while whole frames go through
 * OutputMixedFrame. Both send before they play, because playing may scale the samples in place.
 * Init supplies the raw senders and the outputs; Uninit takes the senders away first, so a frame
 * still under way finds null and is not sent.
 */
#include "audiocardmixer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/netutils.h"
#include "baselib/paramtable.h"

#include "common/app_common.h"
#include "common/avframe.h"
#include "common/frameinfoheader.h"

#include "encoder/programbuild.h"
#include "encoder/rawstreamsender.h"

#include "mpi_sys.h"

namespace {
// Group indexes of MakeMulticastIP: 224.(index << 4 | ...).
const UInt8 MIX_GROUP_INDEX = 1;
const UInt8 PURE_AUDIO_GROUP_INDEX = 3;
// More waiting blocks than this drop the new frame.
const size_t MAX_QUEUED_BEFORE_DROP = 8;
// Bounds each wait, so a loop sees a stop request within about this time even when no frame
// arrives.
const SInt32 QUEUE_WAIT_MS = 100;

// Returns the address in host byte order, or 0 when the text made from the MAC is not a valid
// address.
UInt32 GroupAddress(const char* i_pszMac, UInt8 i_u8Index)
{
    char szAddr[16];
    MakeMulticastIP(i_pszMac, i_u8Index, szAddr);
    struct in_addr stAddr;
    if (inet_aton(szAddr, &stAddr) == 0)
        return 0;
    return ntohl(stAddr.s_addr);
}

// A platform frame of two planar 16-bit channels, stamped now.
AUDIO_FRAME_S MixedPlatformFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len, SInt32 i_s32PtsAdjust)
{
    AUDIO_FRAME_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    // The frame borrows the caller's buffers and copies nothing, so it is good only while they
    // live, and later changes to the samples show through it.
    stFrame.pVirAddr[0] = i_ps16Left;
    stFrame.pVirAddr[1] = i_ps16Right;
    HI_U64 u64Now = 0;
    (void)HI_MPI_SYS_GetCurPts(&u64Now);
    // Signed widening lets a negative adjustment move the stamp back: 1000000 with -20000 gives
    // 980000.
    stFrame.u64TimeStamp = u64Now + static_cast<SInt64>(i_s32PtsAdjust);
    stFrame.u32Seq = 0;
    stFrame.u32Len = i_u32Len;
    return stFrame;
}

T_MixFrameBlock* CopyBlock(const AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32SampleRate = MIX_SAMPLE_RATE)
{
    T_MixFrameBlock* pBlock = new T_MixFrameBlock;
    pBlock->u32SampleRate = i_u32SampleRate;
    // Callers check the length with Usable first; the cap keeps the copies inside the 1500-byte
    // arrays in any case. The new block belongs to the caller, who has to delete it.
    UInt32 u32Len = std::min<UInt32>(i_pstFrame->u32Len, MIX_FRAME_MAX_LEN - 1);
    memcpy(pBlock->as16Left, i_pstFrame->pVirAddr[0], u32Len);
    memcpy(pBlock->as16Right, i_pstFrame->pVirAddr[1], u32Len);
    pBlock->u32Len = u32Len;
    return pBlock;
}

Bool Usable(const AUDIO_FRAME_S* i_pstFrame)
{
    return i_pstFrame != nullptr && i_pstFrame->pVirAddr[0] != nullptr && i_pstFrame->pVirAddr[1] != nullptr &&
           i_pstFrame->u32Len < MIX_FRAME_MAX_LEN;
}

void FreeList(std::list<T_MixFrameBlock*>& io_lstQueue)
{
    for (T_MixFrameBlock* pBlock : io_lstQueue)
        delete pBlock;
    io_lstQueue.clear();
}
} // namespace

SInt32 WaitForAudioInputs(SInt32 i_s32FirstFd, SInt32 i_s32SecondFd, SInt32 i_s32TimeoutMs, Bool* o_pbFirst,
                          Bool* o_pbSecond)
{
    fd_set stRead;
    FD_ZERO(&stRead);
    SInt32 s32Max = -1;
    for (SInt32 s32Fd : {i_s32FirstFd, i_s32SecondFd}) {
        // FD_SET on a descriptor outside 0 to FD_SETSIZE - 1 would write past the set. With
        // neither descriptor usable, s32Max stays -1 and select merely waits out the timeout.
        if (s32Fd >= 0 && s32Fd < FD_SETSIZE) {
            FD_SET(s32Fd, &stRead);
            s32Max = std::max(s32Max, s32Fd);
        }
    }
    // select changes the set and may change the timeout, so both are built anew on every call; 100
    // ms becomes 0 s and 100000 us.
    struct timeval stWait;
    stWait.tv_sec = i_s32TimeoutMs / 1000;
    stWait.tv_usec = (i_s32TimeoutMs % 1000) * 1000;
    SInt32 s32Ready = select(s32Max + 1, &stRead, nullptr, nullptr, &stWait);
    *o_pbFirst = s32Ready > 0 && i_s32FirstFd >= 0 && FD_ISSET(i_s32FirstFd, &stRead) ? TRUE : FALSE;
    *o_pbSecond = s32Ready > 0 && i_s32SecondFd >= 0 && FD_ISSET(i_s32SecondFd, &stRead) ? TRUE : FALSE;
    return s32Ready < 0 ? -1 : s32Ready;
}

void RunQueueReader(CThread* i_pThread, CAI* i_pAI, const std::function<void()>& i_fnRead)
{
    // Asked for once, so the input must keep this descriptor open while the loop runs. A negative
    // one turns each wait into a plain pause until the stop request.
    SInt32 s32Fd = i_pAI->GetFd();
    while (!i_pThread->IsStopRequested()) {
        Bool bReady = FALSE;
        Bool bUnused = FALSE;
        if (WaitForAudioInputs(s32Fd, -1, QUEUE_WAIT_MS, &bReady, &bUnused) < 0) {
            LOG_ERROR("wait for audio input <%d> failed.", i_pAI->m_AiDev);
            break;
        }
        // Every frame that waits, so a late wake-up catches up.
        for (UInt32 i = 0; bReady && i < CAI::UserFrameDepth() && CAI::FrameWaiting(s32Fd); ++i)
            i_fnRead();
    }
}

CAudioCardMixSender g_objAudioMixSender(0);

CAudioCardMixSender::CAudioCardMixSender(SInt32 i_s32Channel)
    : CThread(2, 98), m_s32Channel(i_s32Channel), m_pLocalOutputs(nullptr), m_u32DestIP(0), m_u32AudioIP(0),
      m_pMixSender(nullptr), m_pPureAudioSender(nullptr), m_s32PtsAdjust(0), m_bMixEnable(FALSE), m_u32SendChannel(0),
      m_pTSAudioSender(nullptr), m_s32TransportType(0), m_s32LineOutGainDb(0), m_bPureAudioEnable(FALSE),
      m_bMainStreamEnable(0), m_u32AccLen(0), m_bThreadRunning(FALSE)
{
}

CAudioCardMixSender::~CAudioCardMixSender()
{
    // The queued path uses the queues and locks below: it ends first.
    StopAndJoin();
    FreeQueues();
    delete m_pMixSender;
    delete m_pPureAudioSender;
}

void CAudioCardMixSender::Init(CAO** i_ppOutputs)
{
    if (i_ppOutputs == nullptr)
        return;
    // Only the pointer is kept: the array and its outputs must outlive their use here.
    m_pLocalOutputs = i_ppOutputs;
    // Read here, after the program's load: the process-wide sender is built
    // before any.
    m_s32PtsAdjust = static_cast<SInt32>(strtol(CopyParam(g_szAudioMixPtsAjustMs[0]).c_str(), nullptr, 10));
    char szMac[16];
    GetEthSelectMac(szMac, sizeof(szMac));
    m_u32DestIP = GroupAddress(szMac, MIX_GROUP_INDEX);
    m_u32AudioIP = GroupAddress(szMac, PURE_AUDIO_GROUP_INDEX);
    LOG_INFO("@@@@@@AudioMix:stream sendto DestIp<0x%x>, AudioIp<0x%x>", m_u32DestIP, m_u32AudioIP);
    CRawStreamSender* pMix = nullptr;
    CRawStreamSender* pPure = nullptr;
    CreateSenders(&pMix, &pPure);
    ReplaceSenders(pMix, pPure);
    UpdateTransportType();
    if (ProgramBuild().bMixPassThrough && !m_bThreadRunning) {
        // A thread joined by an earlier Uninit is started anew and must be
        // joined again by the next one.
        m_bJoined = FALSE;
        // A stop request left by Uninit would make Entry return at once. The thread starts last,
        // when addresses, senders and transport type are in place.
        ClearStopRequest();
        Start();
        m_bThreadRunning = TRUE;
    }
}

void CAudioCardMixSender::CreateSenders(CRawStreamSender** o_ppMix, CRawStreamSender** o_ppPure)
{
    *o_ppMix = new CRawStreamSender;
    (*o_ppMix)->InitSender(m_u32DestIP, STREAM_AUDIO_PORT, 0, 0, TRUE, FALSE);
    *o_ppPure = new CRawStreamSender;
    (*o_ppPure)->InitSender(m_u32AudioIP, STREAM_AUDIO_PORT, 0, 0, TRUE, FALSE);
}

SInt32 CAudioCardMixSender::UpdateTransportType()
{
    // Channels past the table read the first one's text.
    SInt32 s32Channel = (m_s32Channel >= 0 && m_s32Channel < 2) ? m_s32Channel : 0;
    SInt32 s32Type = 0;
    {
        // The sender thread reads this every pass, while the controller may
        // reload the settings.
        CParamTableLock objParamLock;
        s32Type = GetTransportType(g_szTransportType[s32Channel]);
    }
    m_s32TransportType.store(s32Type);
    return s32Type;
}

// SendMixedFrame holds the same lock for its whole send, so after the swap no send uses the old
// pair, and it can be deleted outside the lock without holding up the audio.
void CAudioCardMixSender::ReplaceSenders(CRawStreamSender* i_pMix, CRawStreamSender* i_pPure)
{
    {
        CMutexGuard objGuard(&m_objSenderMutex);
        std::swap(i_pMix, m_pMixSender);
        std::swap(i_pPure, m_pPureAudioSender);
    }
    delete i_pMix;
    delete i_pPure;
}

void CAudioCardMixSender::ReinitSenders()
{
    // The old pair goes before the new one is opened; frames sent in between find null pointers
    // and skip the raw send.
    ReplaceSenders(nullptr, nullptr);
    CRawStreamSender* pMix = nullptr;
    CRawStreamSender* pPure = nullptr;
    CreateSenders(&pMix, &pPure);
    LOG_INFO("ip maybe changed, reinit the stream sender");
    ReplaceSenders(pMix, pPure);
}

void CAudioCardMixSender::Uninit()
{
    ReplaceSenders(nullptr, nullptr);
    SetTSAudioSender(nullptr);
    FreeQueues();
    if (m_bThreadRunning) {
        RequestStop();
        // Wakes a thread that sits in TimedWait, so the join need not wait for the timeout.
        m_objQueueCond.Signal();
        StopAndJoin();
        m_bThreadRunning = FALSE;
    }
    // The session's unsent part of a block must not start the next one.
    m_u32AccLen = 0;
}

void CAudioCardMixSender::FreeQueues()
{
    // Entry and OutputMicRound take a block off its list under this lock before using it, so a
    // block in their hands is not freed here.
    CMutexGuard objGuard(&m_objQueueMutex);
    FreeList(m_lstHdmiFrames);
    FreeList(m_lstMicFrames);
}

void CAudioCardMixSender::SetMixEnable(Bool i_bEnable)
{
    {
        CMutexGuard objGuard(&m_objMixEnableMutex);
        m_bMixEnable = i_bEnable ? TRUE : FALSE;
    }
    // A waiting round still finishes with the switch value it read earlier; the next round picks
    // up the new one.
    m_objQueueCond.Signal();
}

Bool CAudioCardMixSender::MixEnabled()
{
    CMutexGuard objGuard(&m_objMixEnableMutex);
    return m_bMixEnable ? TRUE : FALSE;
}

void CAudioCardMixSender::SetTSAudioSender(CStreamSender* i_pSender)
{
    // The lock is held during a TS send, so once this returns SendMixedFrame no longer uses the
    // previous sender.
    CMutexGuard objGuard(&m_objTSSenderMutex);
    m_pTSAudioSender = i_pSender;
}

void CAudioCardMixSender::PushHdmiFrame(AUDIO_FRAME_S* i_pstFrame)
{
    // Without mixing nothing takes blocks off the HDMI queue, so it would fill up and stay full.
    if (!ProgramBuild().bMixHdmiWithMic)
        return;
    PushFrame(m_lstHdmiFrames, i_pstFrame, "HDMI");
}

void CAudioCardMixSender::PushMicFrame(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32SampleRate)
{
    PushFrame(m_lstMicFrames, i_pstFrame, "Mic", i_u32SampleRate);
}

void CAudioCardMixSender::SendHdmiFrame(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32SampleRate)
{
    if (i_pstFrame == nullptr)
        return;
    // Goes past the queues and the accumulators on the calling thread; the line-out gain, where
    // the program has it, changes the frame's own samples.
    OutputMixedFrame(static_cast<SInt16*>(i_pstFrame->pVirAddr[0]), static_cast<SInt16*>(i_pstFrame->pVirAddr[1]),
                     i_pstFrame->u32Len, i_u32SampleRate);
}

void CAudioCardMixSender::PushFrame(std::list<T_MixFrameBlock*>& io_lstQueue, AUDIO_FRAME_S* i_pstFrame,
                                    const char* i_pszName, UInt32 i_u32SampleRate)
{
    if (!Usable(i_pstFrame))
        return;
    {
        CMutexGuard objGuard(&m_objQueueMutex);
        // With 8 blocks waiting the frame still enters as the ninth; with 9 the new frame is
        // dropped and the older ones stay. The lock is let go before CopyBlock, so the allocation
        // and the copy do not hold up the consumer.
        if (io_lstQueue.size() > MAX_QUEUED_BEFORE_DROP) {
            LOG_WARN("audio list over flow for %s.", i_pszName);
            return;
        }
    }
    T_MixFrameBlock* pBlock = CopyBlock(i_pstFrame, i_u32SampleRate);
    {
        CMutexGuard objGuard(&m_objQueueMutex);
        io_lstQueue.push_back(pBlock);
    }
    m_objQueueCond.Signal();
}

void CAudioCardMixSender::MixBlocks(T_MixFrameBlock* i_pHdmi, T_MixFrameBlock* i_pMic)
{
    SInt16 as16Left[MIX_FRAME_MAX_LEN / 2];
    SInt16 as16Right[MIX_FRAME_MAX_LEN / 2];
    // The microphone's length governs; the HDMI samples enter only as far as
    // the HDMI block has them, the rest of the microphone goes out alone.
    UInt32 u32MicLen = i_pMic->u32Len;
    // The mask keeps whole 16-bit samples. With 960 microphone bytes and 640 HDMI bytes, 320
    // samples are added and the last 320 bytes are copied from the microphone; a longer HDMI block
    // loses its tail.
    UInt32 u32Common = std::min(u32MicLen, i_pHdmi->u32Len) & ~1u;
    PcmSaturatingAdd(i_pMic->as16Left, i_pHdmi->as16Left, u32Common / 2, as16Left);
    PcmSaturatingAdd(i_pMic->as16Right, i_pHdmi->as16Right, u32Common / 2, as16Right);
    memcpy(reinterpret_cast<UInt8*>(as16Left) + u32Common, reinterpret_cast<UInt8*>(i_pMic->as16Left) + u32Common,
           u32MicLen - u32Common);
    memcpy(reinterpret_cast<UInt8*>(as16Right) + u32Common, reinterpret_cast<UInt8*>(i_pMic->as16Right) + u32Common,
           u32MicLen - u32Common);
    AccumulateAndSend(as16Left, as16Right, u32MicLen);
}

void CAudioCardMixSender::Entry()
{
    if (!ProgramBuild().bMixHdmiWithMic) {
        while (!IsStopRequested())
            OutputMicRound();
        return;
    }
    while (!IsStopRequested()) {
        UpdateTransportType();
        Bool bMix = MixEnabled();
        T_MixFrameBlock* pHdmi = nullptr;
        T_MixFrameBlock* pMic = nullptr;
        {
            CMutexGuard objGuard(&m_objQueueMutex);
            if (bMix) {
                // A single wait, then a second look: the wake-up may be a timeout, or a signal for
                // the other queue or the mix switch. Going round again also checks for a stop
                // request.
                if (m_lstHdmiFrames.empty() || m_lstMicFrames.empty())
                    m_objQueueCond.TimedWait(&m_objQueueMutex, QUEUE_WAIT_MS);
                if (m_lstHdmiFrames.empty() || m_lstMicFrames.empty())
                    continue;
                // Both blocks are taken under one lock and only when both queues have one, so
                // neither source loses a block without a partner.
                pHdmi = m_lstHdmiFrames.front();
                m_lstHdmiFrames.pop_front();
            } else {
                if (m_lstMicFrames.empty())
                    m_objQueueCond.TimedWait(&m_objQueueMutex, QUEUE_WAIT_MS);
                if (m_lstMicFrames.empty())
                    continue;
            }
            pMic = m_lstMicFrames.front();
            m_lstMicFrames.pop_front();
        }
        if (pHdmi != nullptr) {
            MixBlocks(pHdmi, pMic);
        } else {
            AccumulateAndSend(pMic->as16Left, pMic->as16Right, pMic->u32Len);
        }
        delete pHdmi;
        delete pMic;
    }
}

void CAudioCardMixSender::OutputMicRound()
{
    UpdateTransportType();
    Bool bMix = MixEnabled();
    T_MixFrameBlock* pMicFrame = nullptr;
    {
        CMutexGuard objGuard(&m_objQueueMutex);
        // With the switch set this build takes nothing: the microphone side
        // waits until it is cleared.
        if (bMix) {
            // The wait keeps this branch from spinning, since Entry calls again at once.
            m_objQueueCond.TimedWait(&m_objQueueMutex, QUEUE_WAIT_MS);
            return;
        }
        if (m_lstMicFrames.empty())
            m_objQueueCond.TimedWait(&m_objQueueMutex, QUEUE_WAIT_MS);
        if (m_lstMicFrames.empty())
            return;
        pMicFrame = m_lstMicFrames.front();
        m_lstMicFrames.pop_front();
    }
    KIV_ASSERT_MSG(pMicFrame != nullptr, "__null != pMicFrame");
    // Each frame goes out whole, at its own length.
    OutputMixedFrame(pMicFrame->as16Left, pMicFrame->as16Right, pMicFrame->u32Len, pMicFrame->u32SampleRate);
    delete pMicFrame;
}

void CAudioCardMixSender::MixDirect(AUDIO_FRAME_S* i_pstFrame, UInt32 i_u32Source)
{
    if (!Usable(i_pstFrame))
        return;
    if (i_u32Source == 0)
        m_lstHdmiFrames.push_back(CopyBlock(i_pstFrame));
    else if (i_u32Source == 1 || i_u32Source == 2)
        m_lstMicFrames.push_back(CopyBlock(i_pstFrame));
    // Starting from empty lists, a call leaves at most one block behind: a partner pairs up and
    // empties both, while a second frame from the same source pushes the first one out.
    size_t nHdmi = m_lstHdmiFrames.size();
    size_t nMic = m_lstMicFrames.size();
    if (nHdmi > 0 && nMic > 0) {
        T_MixFrameBlock* pHdmi = m_lstHdmiFrames.front();
        T_MixFrameBlock* pMic = m_lstMicFrames.front();
        m_lstHdmiFrames.pop_front();
        m_lstMicFrames.pop_front();
        MixBlocks(pHdmi, pMic);
        delete pHdmi;
        delete pMic;
        --nHdmi;
        --nMic;
    }
    // A source that runs alone goes out unmixed one frame late.
    if (nHdmi > 1) {
        T_MixFrameBlock* pHdmi = m_lstHdmiFrames.front();
        m_lstHdmiFrames.pop_front();
        AccumulateAndSend(pHdmi->as16Left, pHdmi->as16Right, pHdmi->u32Len);
        delete pHdmi;
    }
    if (nMic > 1) {
        T_MixFrameBlock* pMic = m_lstMicFrames.front();
        m_lstMicFrames.pop_front();
        AccumulateAndSend(pMic->as16Left, pMic->as16Right, pMic->u32Len);
        delete pMic;
    }
}

void CAudioCardMixSender::OutputMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len,
                                           UInt32 i_u32SampleRate)
{
    // Sending comes first because PlayMixedFrame may scale these buffers; the other way round the
    // network would carry the line-out gain.
    SendMixedFrame(i_ps16Left, i_ps16Right, i_u32Len, i_u32SampleRate);
    PlayMixedFrame(i_ps16Left, i_ps16Right, i_u32Len);
}

void CAudioCardMixSender::AccumulateAndSend(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len)
{
    if (i_ps16Left == nullptr || i_ps16Right == nullptr || i_u32Len >= MIX_FRAME_MAX_LEN)
        return;
    // In pieces: whatever the frame length, the accumulators never take
    // more than one block.
    const UInt8* pu8Left = reinterpret_cast<const UInt8*>(i_ps16Left);
    const UInt8* pu8Right = reinterpret_cast<const UInt8*>(i_ps16Right);
    UInt32 u32Done = 0;
    while (u32Done < i_u32Len) {
        // Starting empty, a frame of 1200 bytes sends one block of 960 and keeps 240; a second one
        // fills that up with 720, sends again and keeps 480.
        UInt32 u32Piece = std::min(i_u32Len - u32Done, static_cast<UInt32>(MIX_SEND_BLOCK_LEN) - m_u32AccLen);
        memcpy(reinterpret_cast<UInt8*>(m_as16LeftAcc) + m_u32AccLen, pu8Left + u32Done, u32Piece);
        memcpy(reinterpret_cast<UInt8*>(m_as16RightAcc) + m_u32AccLen, pu8Right + u32Done, u32Piece);
        m_u32AccLen += u32Piece;
        u32Done += u32Piece;
        // A full block is 480 samples, 10 ms at 48000 Hz. The count goes back to 0 at once, so the
        // next piece has room and the loop moves on.
        if (m_u32AccLen == MIX_SEND_BLOCK_LEN) {
            SendMixedFrame(m_as16LeftAcc, m_as16RightAcc, MIX_SEND_BLOCK_LEN);
            m_u32AccLen = 0;
        }
    }
    // The local outputs get the frame as it came, not the blocks.
    PlayMixedFrame(i_ps16Left, i_ps16Right, i_u32Len);
}

void CAudioCardMixSender::SendMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len,
                                         UInt32 i_u32SampleRate)
{
    if (i_ps16Left == nullptr || i_ps16Right == nullptr || i_u32Len == 0 || i_u32Len > MIX_FRAME_MAX_LEN)
        return;
    // Passed on unmixed, audio goes at its input's rate, and
    // keeps it off the main stream while that is switched off.
    const Bool bPassThrough = ProgramBuild().bMixPassThrough;
    // Only the main send follows this switch; the pure-audio send below depends on
    // m_bPureAudioEnable instead.
    const Bool bMainSend = !bPassThrough || m_bMainStreamEnable.load() != 0;
    AUDIO_FRAME_S stFrame = MixedPlatformFrame(i_ps16Left, i_ps16Right, i_u32Len, m_s32PtsAdjust);
    // The time stamp travels inside the platform frame only.
    T_AudioFrm stDesc;
    memset(&stDesc, 0, sizeof(stDesc));
    stDesc.u32OwnKind = 0; // the caller's buffers
    stDesc.pstFrame = &stFrame;
    stDesc.u32SampleRate = bPassThrough ? i_u32SampleRate : UInt32(MIX_SAMPLE_RATE);
    stDesc.u16Flag = 0;
    // Taken before the TS sender's lock and kept until the end, so the pure-audio send uses the
    // channel number chosen for this very frame.
    CMutexGuard objGuard(&m_objSenderMutex);
    if (m_s32TransportType.load() == 0) {
        m_u32SendChannel = 0;
        if (bMainSend && m_pMixSender != nullptr)
            m_pMixSender->SendAudioFrame(0, &stDesc);
    } else {
        m_u32SendChannel = 1;
        CMutexGuard objTSGuard(&m_objTSSenderMutex);
        if (bMainSend && m_pTSAudioSender != nullptr)
            m_pTSAudioSender->SendAudioFrame(1, &stDesc);
    }
    if (m_bPureAudioEnable.load() && m_pPureAudioSender != nullptr) {
        // A copy: the settings may be reloaded on another thread meanwhile.
        stDesc.u16Flag = CopyParam(g_szPureAudioInterMode) == "y" ? 1 : 0;
        // The descriptor is shared with the main send, which has already gone out with the flag at
        // 0.
        m_pPureAudioSender->SendAudioFrame(static_cast<SInt32>(m_u32SendChannel), &stDesc);
    }
}

void CAudioCardMixSender::PlayMixedFrame(SInt16* i_ps16Left, SInt16* i_ps16Right, UInt32 i_u32Len)
{
    if (i_ps16Left == nullptr || i_ps16Right == nullptr || i_u32Len == 0 || i_u32Len > MIX_FRAME_MAX_LEN)
        return;
    // Nothing to play on before Init gave the outputs.
    if (m_pLocalOutputs == nullptr)
        return;
    AUDIO_FRAME_S stFrame = MixedPlatformFrame(i_ps16Left, i_ps16Right, i_u32Len, m_s32PtsAdjust);
    // Has to come before the gain: both outputs share one frame, and the first one gets the
    // samples unscaled.
    if (m_pLocalOutputs[0] != nullptr)
        m_pLocalOutputs[0]->SendFrame(&stFrame);
    if (ProgramBuild().bLineOutGain) {
        // Read once, so both channels get the same gain even if ApplyLineOut changes it meanwhile.
        // Half the byte length is the number of 16-bit samples.
        SInt32 s32Gain = m_s32LineOutGainDb.load();
        AdjustGain(i_ps16Left, i_u32Len / 2, s32Gain);
        AdjustGain(i_ps16Right, i_u32Len / 2, s32Gain);
    }
    if (m_pLocalOutputs[1] != nullptr)
        m_pLocalOutputs[1]->SendFrame(&stFrame);
}
