/*
 * Turns pictures arriving at encoder groups into coded frames, or makes up synthetic frames, on
 * one thread per created channel. ReceiveFrame thins the pictures to the target rate and queues
 * them; Work scales and codes them, and Enqueue stores the result in the channel's ring. GetStream
 * lends a frame out by pointers into the ring and ReleaseStream gives the space back in the same
 * order. Callers and worker share T_Chn under its objLock. Setup runs group, channel,
 * registration, start; teardown runs stop, unregister, destroy channel, destroy group, and steps
 * out of order are refused.
 */
#include "mediavenc.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediachannel.h"
#include "mediaplatform.h"
#include "vencoder.h"
#include "vencring.h"

namespace {
// Pictures waiting to be coded; a slow coder drops the oldest.
const size_t INPUT_PICTURES = 2;
const HI_U64 US_PER_SECOND = 1000000;
const T_ChnCodes VENC_CODES = {HI_ERR_VENC_INVALID_CHNID, HI_ERR_VENC_UNEXIST};

// A steady clock keeps the synthetic pacing unaffected by changes of the system time.
typedef std::chrono::steady_clock T_Clock;

void StopAllAtExit()
{
    CMediaVenc::Instance().StopAtExit();
}

// The board input "venc.<chn>.source" = "synthetic" puts a channel on the
// synthetic source from outside the program (benchmarks), with frames sized
// for the channel's own bit rate: a key frame four times a P frame.
bool BoardSynthetic(VENC_CHN i_s32Chn, const T_VencConfig& i_stCfg, T_VencSynthetic* o_pstSynth)
{
    std::string strSource;
    // Channel 0 asks for "venc.0.source". With no such input, or another value, the output is left
    // untouched.
    if (!CBoardFile::Instance().GetInput("venc." + std::to_string(i_s32Chn) + ".source", strSource) ||
        strSource != "synthetic")
        return false;
    *o_pstSynth = T_VencSynthetic();
    if (i_stCfg.u32BitRate != 0 && i_stCfg.u32DstRate != 0) {
        // 2000 kbps at 25 frames per second gives 2000 * 1000 / 8 / 25 = 10000 bytes a frame. The
        // 64-bit cast comes first because the product by 1000 can exceed 32 bits.
        HI_U64 u64FrameBytes = static_cast<HI_U64>(i_stCfg.u32BitRate) * 1000 / 8 / i_stCfg.u32DstRate;
        // A GOP of 0 counts as 1, so that every frame is a key frame of the average size: P is a
        // quarter of it and the key frame four times P.
        HI_U32 u32Gop = i_stCfg.u32Gop != 0 ? i_stCfg.u32Gop : 1;
        // Average over a GOP of one key frame (4 P) and u32Gop - 1 P frames.
        HI_U64 u64PBytes = u64FrameBytes * u32Gop / (u32Gop + 3);
        // With 10000 bytes and a GOP of 50, P is 10000 * 50 / 53 = 9433 and the key frame 37732;
        // one key frame and 49 P frames make 499949 bytes, close to 50 * 10000. Very low rates are
        // held at 64 bytes.
        o_pstSynth->u32PBytes = static_cast<HI_U32>(u64PBytes < 64 ? 64 : u64PBytes);
        o_pstSynth->u32IdrBytes = 4 * o_pstSynth->u32PBytes;
    }
    return true;
}
} // namespace

struct CMediaVenc::T_Chn {
    std::mutex objLock;
    std::condition_variable objWork; // the thread: a picture, start or stop
    std::condition_variable objOut;  // readers: a frame queued, or the channel gone
    bool bCreated = false;
    bool bRecv = false;
    bool bStop = false;
    VENC_CHN_ATTR_S stAttr;
    T_VencConfig stCfg;
    // Negative while the channel belongs to no group; otherwise that group's s32Chn must name this
    // channel.
    VENC_GRP s32Grp = -1;
    // An eventfd whose count follows dqQueued: Enqueue adds one and GetStream takes one off, so it
    // polls readable while a frame is waiting.
    int s32Fd = -1;
    bool bSynthetic = false;
    bool bBoardSynthetic = false; // chosen by the board input, for this creation only
    T_VencSynthetic stSynth;
    std::unique_ptr<IVencCoder> pCoder;
    std::unique_ptr<CVencRing> pRing;
    std::deque<CVideoPictureRef> dqIn;
    std::deque<T_RingFrame> dqQueued;
    // Frames lent to the program. Their bytes stay occupied in the ring until ReleaseStream.
    std::deque<T_RingFrame> dqFetched;
    // The next frame must be a key frame: set at creation, by RequestIDR and after a dropped
    // frame.
    bool bKeyNext = true;
    HI_U32 u32Seq = 0;
    HI_U32 u32Coded = 0;
    HI_U32 u32Dropped = 0;
    HI_U32 u32RateAcc = 0;
    std::thread objThread;
    pid_t s32Pid = 0; // the process that started objThread

    // Limit for queued and fetched frames together; a synthetic source may set its own, with 0
    // meaning the usual one.
    size_t QueueLimit() const
    {
        return bSynthetic && stSynth.u32QueueFrames != 0 ? stSynth.u32QueueFrames
                                                         : static_cast<size_t>(CMediaVenc::QUEUE_FRAMES);
    }
};

CMediaVenc& CMediaVenc::Instance()
{
    // Never destroyed: producers may still push while the process exits;
    // the channels' threads are stopped by an exit handler.
    static CMediaVenc* s_pVenc = new CMediaVenc();
    return *s_pVenc;
}

CMediaVenc::CMediaVenc()
{
    for (auto& pChn : m_apChn)
        pChn.reset(new T_Chn());
    // Registered under both unit numbers; ReceiveFrame and WantedSize read the device number as
    // the group in either case.
    CMediaBind::Instance().RegisterSink(HI_ID_GROUP, this);
    CMediaBind::Instance().RegisterSink(HI_ID_VENC, this);
    CMediaPlatform::Instance().RegisterUnit(
        "video encoders", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
    atexit(StopAllAtExit);
}

CMediaVenc::T_Chn* CMediaVenc::Channel(VENC_CHN i_s32Chn, HI_S32* o_ps32Ret)
{
    return FindChannel(m_apChn, i_s32Chn, VENC_CODES, o_ps32Ret);
}

// Runs i_fnWork on the created channel under its lock, else returns why not.
template <typename T_Fn> HI_S32 CMediaVenc::OnChannel(VENC_CHN i_s32Chn, T_Fn i_fnWork)
{
    return OnCreatedChannel(m_apChn, i_s32Chn, VENC_CODES, i_fnWork);
}

HI_S32 CMediaVenc::CreateGroup(VENC_GRP i_s32Grp)
{
    if (i_s32Grp < 0 || i_s32Grp >= VENC_MAX_GRP_NUM)
        return HI_ERR_VENC_INVALID_DEVID;
    if (m_astGrp[i_s32Grp].bCreated)
        return HI_ERR_VENC_EXIST;
    m_astGrp[i_s32Grp] = T_Grp();
    m_astGrp[i_s32Grp].bCreated = true;
    return HI_SUCCESS;
}

HI_S32 CMediaVenc::DestroyGroup(VENC_GRP i_s32Grp)
{
    if (i_s32Grp < 0 || i_s32Grp >= VENC_MAX_GRP_NUM)
        return HI_ERR_VENC_INVALID_DEVID;
    T_Grp& stGrp = m_astGrp[i_s32Grp];
    if (!stGrp.bCreated)
        return HI_ERR_VENC_UNEXIST;
    // The channel has to be unregistered first, or its s32Grp would go on naming a group that is
    // gone.
    if (stGrp.s32Chn >= 0)
        return HI_ERR_VENC_NOT_PERM; // a channel is still registered
    stGrp = T_Grp();
    return HI_SUCCESS;
}

HI_S32 CMediaVenc::CreateChn(VENC_CHN i_s32Chn, const VENC_CHN_ATTR_S* i_pstAttr)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return s32Ret;
    T_VencConfig stCfg;
    s32Ret = VencConfigFromAttr(i_pstAttr, &stCfg);
    if (s32Ret != HI_SUCCESS)
        return s32Ret;
    T_VencSynthetic stBoardSynth;
    // Asked before the channel lock is taken, so the lookup does not hold up other users of the
    // channel.
    bool bBoardSynth = BoardSynthetic(i_s32Chn, stCfg, &stBoardSynth);
    std::unique_lock<std::mutex> objGuard(pChn->objLock);
    if (pChn->bCreated)
        return HI_ERR_VENC_EXIST;
    if (bBoardSynth && !pChn->bSynthetic) { // a test's own choice wins
        pChn->bSynthetic = true;
        // Remembers that the board made the choice, so that StopWorker can undo it.
        pChn->bBoardSynthetic = true;
        pChn->stSynth = stBoardSynth;
    }
    std::unique_ptr<IVencCoder> pCoder;
    // Synthetic frames are made without a coder, so none is created. A new coder stays in the
    // local pointer until the eventfd exists and is freed by itself if that fails.
    if (!pChn->bSynthetic) {
        pCoder = IVencCoder::Create(stCfg);
        if (!pCoder)
            return HI_ERR_VENC_ILLEGAL_PARAM;
    }
    // In semaphore mode a read takes one off the count instead of clearing it, so the count
    // matches the queued frames. Non-blocking, so that a read of an empty counter fails rather
    // than hangs with the channel lock held.
    int s32Fd = eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC);
    if (s32Fd < 0)
        return HI_ERR_VENC_NOMEM;
    pChn->stAttr = *i_pstAttr;
    pChn->stCfg = stCfg;
    pChn->pCoder = std::move(pCoder);
    pChn->pRing.reset(new CVencRing(stCfg.u32BufSize));
    pChn->s32Fd = s32Fd;
    pChn->bCreated = true;
    pChn->bRecv = false;
    pChn->bStop = false;
    pChn->s32Grp = -1;
    pChn->dqIn.clear();
    pChn->dqQueued.clear();
    pChn->dqFetched.clear();
    pChn->bKeyNext = true;
    pChn->u32Seq = 0;
    pChn->u32Coded = 0;
    pChn->u32Dropped = 0;
    pChn->u32RateAcc = 0;
    pChn->s32Pid = getpid();
    // Started last and under the lock, so the thread first sees the channel when all fields are
    // set.
    pChn->objThread = std::thread([this, pChn] { Work(pChn); });
    return HI_SUCCESS;
}

// Ends the worker and returns the channel to its uncreated state; the caller must not hold
// objLock. Readers blocked in GetStream wake up, find bCreated false and return UNEXIST.
void CMediaVenc::StopWorker(T_Chn& io_stChn)
{
    {
        std::lock_guard<std::mutex> objGuard(io_stChn.objLock);
        io_stChn.bStop = true;
        io_stChn.bCreated = false;
    }
    io_stChn.objWork.notify_all();
    io_stChn.objOut.notify_all();
    if (io_stChn.objThread.joinable())
        io_stChn.objThread.join();
    std::lock_guard<std::mutex> objGuard(io_stChn.objLock);
    // Closed only after the join, because the worker writes to it in Enqueue.
    if (io_stChn.s32Fd >= 0)
        close(io_stChn.s32Fd);
    io_stChn.s32Fd = -1;
    io_stChn.bRecv = false;
    io_stChn.s32Grp = -1;
    io_stChn.pCoder.reset();
    // Pack addresses given out by GetStream point into this ring and must not be used from here
    // on.
    io_stChn.pRing.reset();
    io_stChn.dqIn.clear();
    io_stChn.dqQueued.clear();
    io_stChn.dqFetched.clear();
    // The board's choice ends with this creation and is asked for again at the next one; a source
    // set through SetSynthetic stays.
    if (io_stChn.bBoardSynthetic) {
        io_stChn.bSynthetic = false;
        io_stChn.bBoardSynthetic = false;
        io_stChn.stSynth = T_VencSynthetic();
    }
}

HI_S32 CMediaVenc::DestroyChn(VENC_CHN i_s32Chn)
{
    HI_S32 s32Ret = OnChannel(i_s32Chn, [](T_Chn& stChn) {
        // still registered or receiving
        return stChn.s32Grp >= 0 || stChn.bRecv ? HI_ERR_VENC_NOT_PERM : HI_SUCCESS;
    });
    if (s32Ret == HI_SUCCESS)
        StopWorker(*m_apChn[i_s32Chn]);
    return s32Ret;
}

HI_S32 CMediaVenc::GetChnAttr(VENC_CHN i_s32Chn, VENC_CHN_ATTR_S* o_pstAttr)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstAttr == nullptr)
            return HI_ERR_VENC_NULL_PTR;
        *o_pstAttr = stChn.stAttr;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVenc::RegisterChn(VENC_GRP i_s32Grp, VENC_CHN i_s32Chn)
{
    if (i_s32Grp < 0 || i_s32Grp >= VENC_MAX_GRP_NUM)
        return HI_ERR_VENC_INVALID_DEVID;
    T_Grp& stGrp = m_astGrp[i_s32Grp];
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (!stGrp.bCreated)
            return HI_ERR_VENC_UNEXIST;
        if (stGrp.s32Chn >= 0 || stChn.s32Grp >= 0)
            return HI_ERR_VENC_NOT_PERM; // one channel per group, one group per channel
        // Both links are set together: ReceiveFrame goes from the group to the channel, while
        // StartRecvPic and DestroyChn look at the channel's side.
        stGrp.s32Chn = i_s32Chn;
        stChn.s32Grp = i_s32Grp;
        return HI_SUCCESS;
    });
}

// Unregistering a channel that is not registered leaves nothing to do.
HI_S32 CMediaVenc::UnRegisterChn(VENC_CHN i_s32Chn)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        // Reception must be stopped first, which keeps the rule that a receiving channel has a
        // group.
        if (stChn.bRecv)
            return HI_ERR_VENC_NOT_PERM;
        if (stChn.s32Grp >= 0)
            m_astGrp[stChn.s32Grp].s32Chn = -1;
        stChn.s32Grp = -1;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVenc::StartRecvPic(VENC_CHN i_s32Chn)
{
    HI_S32 s32Ret = OnChannel(i_s32Chn, [](T_Chn& stChn) {
        if (stChn.s32Grp < 0)
            return HI_ERR_VENC_NOT_PERM; // a channel receives through its group
        stChn.bRecv = true;
        stChn.u32RateAcc = 0;
        return HI_SUCCESS;
    });
    // A synthetic worker sleeps while the channel does not receive and needs this wake-up to
    // begin.
    if (s32Ret == HI_SUCCESS)
        m_apChn[i_s32Chn]->objWork.notify_all();
    return s32Ret;
}

// Pictures not yet coded are dropped, but coded frames stay and can still be fetched. A picture
// being coded at this moment is still queued when it is done.
HI_S32 CMediaVenc::StopRecvPic(VENC_CHN i_s32Chn)
{
    HI_S32 s32Ret = OnChannel(i_s32Chn, [](T_Chn& stChn) {
        stChn.bRecv = false;
        stChn.dqIn.clear();
        return HI_SUCCESS;
    });
    if (s32Ret == HI_SUCCESS)
        m_apChn[i_s32Chn]->objWork.notify_all();
    return s32Ret;
}

HI_S32 CMediaVenc::Query(VENC_CHN i_s32Chn, VENC_CHN_STAT_S* o_pstStat)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstStat == nullptr)
            return HI_ERR_VENC_NULL_PTR;
        memset(o_pstStat, 0, sizeof(*o_pstStat));
        o_pstStat->u32LeftPics = static_cast<HI_U32>(stChn.dqIn.size());
        // Counts frames waiting to be fetched; those fetched but not released are left out.
        o_pstStat->u32LeftStreamFrames = static_cast<HI_U32>(stChn.dqQueued.size());
        for (const T_RingFrame& stFrame : stChn.dqQueued)
            o_pstStat->u32LeftStreamBytes += stFrame.u32Bytes;
        // The pack count of the frame that GetStream would return next, from which a caller can
        // size its pack array.
        o_pstStat->u32CurPacks =
            stChn.dqQueued.empty() ? 0 : static_cast<HI_U32>(stChn.dqQueued.front().vecPacks.size());
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVenc::GetStream(VENC_CHN i_s32Chn, VENC_STREAM_S* io_pstStream, bool i_bBlock)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return s32Ret;
    std::unique_lock<std::mutex> objGuard(pChn->objLock);
    if (!pChn->bCreated)
        return HI_ERR_VENC_UNEXIST;
    if (io_pstStream == nullptr || io_pstStream->pstPack == nullptr)
        return HI_ERR_VENC_NULL_PTR;
    if (i_bBlock)
        pChn->objOut.wait(objGuard, [pChn] { return !pChn->bCreated || !pChn->dqQueued.empty(); });
    // Checked again because the channel may have been destroyed during the wait.
    if (!pChn->bCreated)
        return HI_ERR_VENC_UNEXIST;
    if (pChn->dqQueued.empty())
        return HI_ERR_VENC_BUF_EMPTY;
    const T_RingFrame& stFrame = pChn->dqQueued.front();
    if (io_pstStream->u32PackCount < stFrame.vecPacks.size())
        return HI_ERR_VENC_ILLEGAL_PARAM; // no room for the packs: the frame stays queued
    // The packs point straight into the ring and no data is copied, so they hold until the frame
    // is released.
    HI_U8* pBase = pChn->pRing->Base();
    for (size_t i = 0; i < stFrame.vecPacks.size(); ++i) {
        const T_RingPack& stRing = stFrame.vecPacks[i];
        VENC_PACK_S& stPack = io_pstStream->pstPack[i];
        memset(&stPack, 0, sizeof(stPack));
        // A pack can lie in the ring in two pieces; a piece of length 0 gets a null address.
        for (int s = 0; s < 2; ++s) {
            stPack.u32Len[s] = stRing.au32Len[s];
            stPack.pu8Addr[s] = stRing.au32Len[s] != 0 ? pBase + stRing.au32Off[s] : nullptr;
        }
        stPack.u64PTS = stFrame.u64Pts;
        stPack.bFrameEnd = (i + 1 == stFrame.vecPacks.size()) ? HI_TRUE : HI_FALSE;
        stPack.DataType.enH264EType = static_cast<H264E_NALU_TYPE_E>(stRing.u32Type);
    }
    // On entry this was the room in the caller's array, now it is the number of packs filled in.
    io_pstStream->u32PackCount = static_cast<HI_U32>(stFrame.vecPacks.size());
    io_pstStream->u32Seq = stFrame.u32Seq;
    // stFrame refers to the front of dqQueued, so it must be copied before the pop destroys it.
    pChn->dqFetched.push_back(stFrame);
    pChn->dqQueued.pop_front();
    uint64_t u64One = 0;
    if (read(pChn->s32Fd, &u64One, sizeof(u64One)) != sizeof(u64One))
        perror("venc eventfd read");
    return HI_SUCCESS;
}

HI_S32 CMediaVenc::ReleaseStream(VENC_CHN i_s32Chn, const VENC_STREAM_S* i_pstStream)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstStream == nullptr)
            return HI_ERR_VENC_NULL_PTR;
        // Frames come back in the order they were fetched.
        if (stChn.dqFetched.empty() || stChn.dqFetched.front().u32Seq != i_pstStream->u32Seq)
            return HI_ERR_VENC_ILLEGAL_PARAM;
        stChn.pRing->Free(stChn.dqFetched.front());
        stChn.dqFetched.pop_front();
        return HI_SUCCESS;
    });
}

// The result is either the descriptor or an error code. The channel keeps ownership and closes it
// in StopWorker; callers should just poll it, since reading would upset the count.
HI_S32 CMediaVenc::GetFd(VENC_CHN i_s32Chn)
{
    return OnChannel(i_s32Chn, [](T_Chn& stChn) { return stChn.s32Fd; });
}

HI_S32 CMediaVenc::RequestIDR(VENC_CHN i_s32Chn)
{
    return OnChannel(i_s32Chn, [](T_Chn& stChn) {
        if (stChn.stCfg.enType != PT_H264)
            return HI_ERR_VENC_NOT_SUPPORT;
        // Taken up by the next frame coded, so several requests before it give one key frame.
        stChn.bKeyNext = true;
        return HI_SUCCESS;
    });
}

void CMediaVenc::ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture)
{
    VENC_GRP s32Grp = i_stDest.s32DevId;
    // Pictures for a group without a channel are silently ignored.
    if (s32Grp < 0 || s32Grp >= VENC_MAX_GRP_NUM || m_astGrp[s32Grp].s32Chn < 0)
        return;
    T_Chn& stChn = *m_apChn[m_astGrp[s32Grp].s32Chn];
    {
        std::lock_guard<std::mutex> objGuard(stChn.objLock);
        if (!stChn.bCreated || !stChn.bRecv || stChn.bSynthetic)
            return;
        // Keep target-rate pictures out of every input-rate ones, evenly.
        stChn.u32RateAcc += stChn.stCfg.u32DstRate;
        // With target 10 and input 25 the sum runs 10, 20, 30, 15, 25: the third and fifth
        // pictures pass, leaving 5 and then 0, which is two out of five.
        if (stChn.u32RateAcc < stChn.stCfg.u32SrcRate)
            return;
        stChn.u32RateAcc -= stChn.stCfg.u32SrcRate;
        stChn.dqIn.push_back(i_pPicture);
        // The oldest picture gives way so that the coder works on recent ones. Such losses are not
        // part of u32Dropped, which counts coded frames.
        if (stChn.dqIn.size() > INPUT_PICTURES)
            stChn.dqIn.pop_front();
    }
    stChn.objWork.notify_all();
}

bool CMediaVenc::WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize)
{
    VENC_GRP s32Grp = i_stDest.s32DevId;
    if (s32Grp < 0 || s32Grp >= VENC_MAX_GRP_NUM || m_astGrp[s32Grp].s32Chn < 0)
        return false;
    T_Chn& stChn = *m_apChn[m_astGrp[s32Grp].s32Chn];
    std::lock_guard<std::mutex> objGuard(stChn.objLock);
    // The size is known from creation on, whether or not the channel receives yet.
    if (!stChn.bCreated)
        return false;
    o_pstSize->u32Width = stChn.stCfg.u32Width;
    o_pstSize->u32Height = stChn.stCfg.u32Height;
    return true;
}

// With the channel's lock held.
void CMediaVenc::Enqueue(T_Chn& io_stChn, const std::vector<T_CodedUnit>& i_vecUnits, HI_U64 i_u64Pts)
{
    T_RingFrame stFrame;
    // Fetched frames count too, so a program that does not release them stops the flow. Put is not
    // tried once the limit is reached.
    if (io_stChn.dqQueued.size() + io_stChn.dqFetched.size() >= io_stChn.QueueLimit() ||
        !io_stChn.pRing->Put(i_vecUnits, &stFrame)) {
        ++io_stChn.u32Dropped;
        // Later P frames would build on the lost one, so coding restarts with a key frame.
        io_stChn.bKeyNext = true;
        return;
    }
    stFrame.u64Pts = i_u64Pts;
    // Numbers are given to stored frames alone, so a drop leaves no gap in the sequence.
    stFrame.u32Seq = io_stChn.u32Seq++;
    io_stChn.dqQueued.push_back(std::move(stFrame));
    ++io_stChn.u32Coded;
    uint64_t u64One = 1;
    if (write(io_stChn.s32Fd, &u64One, sizeof(u64One)) != sizeof(u64One))
        perror("venc eventfd write");
    io_stChn.objOut.notify_all();
}

// The channel's thread: codes the pictures its group receives, or makes up
// frames at the synthetic source's rate while the channel receives.
void CMediaVenc::Work(T_Chn* i_pChn)
{
    T_Chn& stChn = *i_pChn;
    std::unique_lock<std::mutex> objGuard(stChn.objLock);
    // Copied under the lock, so it can be read during coding when the lock is released.
    const T_VencConfig stCfg = stChn.stCfg;
    std::vector<T_CodedUnit> vecUnits;
    HI_U32 u32Frame = 0; // frames made since receiving started (synthetic)
    HI_U32 u32InGop = 0; // frames since the last key frame
    HI_U64 u64BasePts = 0;
    T_Clock::time_point objNext;
    bool bWasRecv = false;
    for (;;) {
        if (stChn.bStop)
            return;
        if (!stChn.bSynthetic) {
            if (stChn.dqIn.empty()) {
                // No condition is given because the loop checks bStop and the queue again after
                // any wake-up.
                stChn.objWork.wait(objGuard);
                continue;
            }
            CVideoPictureRef pPicture = stChn.dqIn.front();
            stChn.dqIn.pop_front();
            // After a key frame u32InGop is 1, so with a GOP of 25 the key frames are pictures 1,
            // 26 and 51. JPEG channels do not count a GOP.
            bool bKey = stChn.bKeyNext || (stCfg.enType == PT_H264 && u32InGop >= stCfg.u32Gop);
            // Cleared before the lock is released, so a request that arrives during the coding
            // holds for the next frame.
            stChn.bKeyNext = false;
            objGuard.unlock();
            CVideoPictureRef pSized = CVideoPicture::Scale(pPicture, stCfg.u32Width, stCfg.u32Height);
            bool bCoded = stChn.pCoder->Encode(*pSized, bKey, &vecUnits);
            objGuard.lock();
            if (!bCoded || vecUnits.empty())
                continue;
            u32InGop = bKey ? 1 : u32InGop + 1;
            Enqueue(stChn, vecUnits, pPicture->m_u64Pts);
            continue;
        }
        // Synthetic source.
        if (!stChn.bRecv) {
            // Makes the next start begin a new count and a new time base.
            bWasRecv = false;
            stChn.objWork.wait(objGuard);
            continue;
        }
        const T_VencSynthetic stSynth = stChn.stSynth;
        // A 0 in the source's settings means the channel's own rate or GOP.
        HI_U32 u32Fps = stSynth.u32Fps != 0 ? stSynth.u32Fps : stCfg.u32DstRate;
        HI_U32 u32Gop = stSynth.u32Gop != 0 ? stSynth.u32Gop : stCfg.u32Gop;
        if (!bWasRecv) {
            bWasRecv = true;
            u32Frame = 0;
            u64BasePts = CMediaPlatform::Instance().CurrentPts();
            objNext = T_Clock::now();
        }
        // Sleeps until the frame is due. A true result means stop or end of reception, which the
        // top of the loop handles.
        if (stChn.objWork.wait_until(objGuard, objNext, [&stChn] { return stChn.bStop || !stChn.bRecv; }))
            continue;
        // The next time is reckoned from the last due time, not from now, so delays do not add up
        // and a late thread catches up.
        objNext += std::chrono::microseconds(US_PER_SECOND / u32Fps);
        bool bKey = stChn.bKeyNext || u32Gop == 0 || u32InGop >= u32Gop;
        stChn.bKeyNext = false;
        MakeSyntheticFrame(stSynth, stCfg.enType, u32Frame, bKey, &vecUnits);
        // Computed from the frame number to avoid rounding drift: at 30 frames per second frame 30
        // is at exactly 1000000 us, while 30 steps of 33333 would give 999990.
        HI_U64 u64Pts = u64BasePts + static_cast<HI_U64>(u32Frame) * US_PER_SECOND / u32Fps;
        // From the chosen frame on, the time stamps are shifted by a fixed amount; signed
        // arithmetic allows a jump backwards.
        if (stSynth.s64JumpUs != 0 && u32Frame >= stSynth.u32JumpAtFrame)
            u64Pts = static_cast<HI_U64>(static_cast<HI_S64>(u64Pts) + stSynth.s64JumpUs);
        // Advances even if Enqueue drops the frame, so the time stamps keep pace with the clock.
        ++u32Frame;
        u32InGop = bKey ? 1 : u32InGop + 1;
        Enqueue(stChn, vecUnits, u64Pts);
    }
}

// A source set before CreateChn takes precedence over the board input and outlasts DestroyChn,
// until Reset or a call with null.
void CMediaVenc::SetSynthetic(VENC_CHN i_s32Chn, const T_VencSynthetic* i_pstSynth)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    pChn->bSynthetic = i_pstSynth != nullptr;
    if (i_pstSynth != nullptr)
        pChn->stSynth = *i_pstSynth;
}

HI_U32 CMediaVenc::Coded(VENC_CHN i_s32Chn)
{
    return ChannelValue(m_apChn, i_s32Chn, &T_Chn::u32Coded);
}

HI_U32 CMediaVenc::Dropped(VENC_CHN i_s32Chn)
{
    return ChannelValue(m_apChn, i_s32Chn, &T_Chn::u32Dropped);
}

void CMediaVenc::Dump(std::string& io_strOut) const
{
    char szLine[320];
    for (VENC_GRP s32Grp = 0; s32Grp < VENC_MAX_GRP_NUM; ++s32Grp) {
        if (!m_astGrp[s32Grp].bCreated)
            continue;
        snprintf(szLine, sizeof(szLine), "  group %d: channel %d\n", s32Grp, m_astGrp[s32Grp].s32Chn);
        io_strOut += szLine;
    }
    for (VENC_CHN s32Chn = 0; s32Chn < VENC_MAX_CHN_NUM; ++s32Chn) {
        T_Chn& stChn = *m_apChn[s32Chn];
        std::lock_guard<std::mutex> objGuard(stChn.objLock);
        // Also protects the ring access below: pRing exists while bCreated is set, and StopWorker
        // clears the flag first.
        if (!stChn.bCreated)
            continue;
        const T_VencConfig& stCfg = stChn.stCfg;
        snprintf(szLine, sizeof(szLine),
                 "  channel %d: %s %ux%u, %s%s, rate %u of %u, gop %u, rc %d %u kbps qp %u-%u i %u p %u, profile %u, "
                 "%u coded, %u dropped, %zu queued, %zu fetched, ring %u of %u bytes\n",
                 s32Chn, stCfg.enType == PT_H264 ? "H.264" : "JPEG", stCfg.u32Width, stCfg.u32Height,
                 stChn.bRecv ? "receiving" : "not receiving", stChn.bSynthetic ? ", synthetic" : "", stCfg.u32DstRate,
                 stCfg.u32SrcRate, stCfg.u32Gop, int(stCfg.enRcMode), stCfg.u32BitRate, stCfg.u32MinQp, stCfg.u32MaxQp,
                 stCfg.u32IQp, stCfg.u32PQp, stCfg.u32Profile, stChn.u32Coded, stChn.u32Dropped, stChn.dqQueued.size(),
                 stChn.dqFetched.size(), stChn.pRing->Used(), stChn.pRing->Size());
        io_strOut += szLine;
    }
}

void CMediaVenc::StopAtExit()
{
    StopChannelsAtExit(m_apChn, [this](T_Chn& io_stChn) { StopWorker(io_stChn); });
}

void CMediaVenc::Reset()
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    for (auto& pChn : m_apChn) {
        StopWorker(*pChn);
        std::lock_guard<std::mutex> objChnGuard(pChn->objLock);
        pChn->bSynthetic = false;
        pChn->stSynth = T_VencSynthetic();
    }
    // StopWorker has already cleared each channel's s32Grp, so emptying the groups removes the
    // other side of the links.
    for (T_Grp& stGrp : m_astGrp)
        stGrp = T_Grp();
}
