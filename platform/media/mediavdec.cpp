/*
 * Decodes H.264 data on one thread per created channel and hands the pictures to the bound units.
 * SendStream copies a chunk into the channel's queue, which is bounded by its buffer size; Work
 * takes chunks out, decodes them without the channel lock and pushes the pictures through
 * CMediaBind under the platform lock. Callers and worker share T_Chn, guarded by its objLock;
 * where both locks are needed, the platform lock is taken first. A channel is created, started,
 * fed, stopped and then destroyed: reset and destroy are refused while it receives.
 */
#include "mediavdec.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "avcdecoder.h"
#include "mediabind.h"
#include "mediachannel.h"
#include "mediaplatform.h"

namespace {
// The channel's defaults before the program sets its own.
const VDEC_CHN_PARAM_S DEFAULT_PARAM = {10, 0, 0, 2, 0};
const VDEC_PRTCL_PARAM_S DEFAULT_PRTCL = {16, 2, 4, 1024 * 1024, 2};
const HI_S32 MAX_PRTCL_SLICES = 136;
const HI_S32 MAX_PRTCL_SETS = 256;
const T_ChnCodes VDEC_CODES = {HI_ERR_VDEC_INVALID_CHNID, HI_ERR_VDEC_UNEXIST};

// atexit takes a plain function without arguments, so the handler finds the object through
// Instance().
void StopAllAtExit()
{
    CMediaVdec::Instance().StopAtExit();
}
} // namespace

struct CMediaVdec::T_Chn {
    std::mutex objLock;
    std::condition_variable objWork;  // the thread: data or stop
    std::condition_variable objSpace; // blocking senders: room in the buffer
    bool bCreated = false;
    bool bRecv = false;
    bool bStop = false;
    VDEC_CHN_ATTR_S stAttr;
    VIDEO_DISPLAY_MODE_E eDisplay = VIDEO_DISPLAY_MODE_NORMAL;
    VDEC_CHN_PARAM_S stParam = DEFAULT_PARAM;
    VDEC_PRTCL_PARAM_S stPrtcl = DEFAULT_PRTCL;
    // Chunks accepted but not yet taken by the worker; u64InBytes is the sum of their sizes and
    // must change together with the queue.
    std::deque<T_VdecChunk> dqIn;
    size_t u64InBytes = 0;
    HI_U32 u32Generation = 0; // changes at every reset: work in flight is void
    bool bFlush = false;
    bool bCapture = false;
    std::vector<T_VdecChunk> vecCaptured;
    HI_U32 u32Chunks = 0;
    HI_U32 u32Pictures = 0;
    HI_U32 u32TooLarge = 0;
    HI_U32 u32Errors = 0;
    std::thread objThread;
    pid_t s32Pid = 0; // the process that started objThread
};

CMediaVdec& CMediaVdec::Instance()
{
    // Never destroyed; the channels' threads are stopped by an exit handler.
    static CMediaVdec* s_pVdec = new CMediaVdec();
    return *s_pVdec;
}

// The channel objects are allocated once and reused by later creations, so a pointer to one stays
// valid after DestroyChn, for example for a sender that is still waking up.
CMediaVdec::CMediaVdec()
{
    for (auto& pChn : m_apChn)
        pChn.reset(new T_Chn());
    // Makes sure the binder exists before the exit handler is registered. Handlers run in reverse
    // order of registration, so whatever its construction registers for exit runs after the worker
    // threads were stopped.
    CMediaBind::Instance();
    CMediaPlatform::Instance().RegisterUnit(
        "video decoders", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
    atexit(StopAllAtExit);
}

CMediaVdec::T_Chn* CMediaVdec::Channel(VDEC_CHN i_s32Chn, HI_S32* o_ps32Ret)
{
    return FindChannel(m_apChn, i_s32Chn, VDEC_CODES, o_ps32Ret);
}

// Runs i_fnWork on the created channel under its lock, else returns why not.
template <typename T_Fn> HI_S32 CMediaVdec::OnChannel(VDEC_CHN i_s32Chn, T_Fn i_fnWork)
{
    return OnCreatedChannel(m_apChn, i_s32Chn, VDEC_CODES, i_fnWork);
}

HI_S32 CMediaVdec::CreateChn(VDEC_CHN i_s32Chn, const VDEC_CHN_ATTR_S* i_pstAttr)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return s32Ret;
    if (i_pstAttr == nullptr)
        return HI_ERR_VDEC_NULL_PTR;
    if (i_pstAttr->enType != PT_H264)
        return HI_ERR_VDEC_NOT_SUPPORT;
    const VDEC_ATTR_H264_S& stH264 = i_pstAttr->stVdecVideoAttr;
    if (i_pstAttr->u32BufSize == 0 || i_pstAttr->u32PicWidth == 0 || i_pstAttr->u32PicHeight == 0 ||
        i_pstAttr->u32PicWidth > CVideoPicture::MAX_SIDE || i_pstAttr->u32PicHeight > CVideoPicture::MAX_SIDE ||
        stH264.enMode >= VIDEO_MODE_BUTT)
        return HI_ERR_VDEC_ILLEGAL_PARAM;
    // The arguments were checked without the lock; whether the channel exists must be checked
    // under it, so that two creations cannot both start a thread. Capture settings are left alone
    // below, which lets a test switch capture on before the channel is created.
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    if (pChn->bCreated)
        return HI_ERR_VDEC_EXIST;
    pChn->stAttr = *i_pstAttr;
    pChn->eDisplay = VIDEO_DISPLAY_MODE_NORMAL;
    pChn->stParam = DEFAULT_PARAM;
    pChn->stPrtcl = DEFAULT_PRTCL;
    pChn->dqIn.clear();
    pChn->u64InBytes = 0;
    pChn->bFlush = false;
    pChn->u32Chunks = pChn->u32Pictures = pChn->u32TooLarge = pChn->u32Errors = 0;
    pChn->bRecv = false;
    pChn->bStop = false;
    pChn->bCreated = true;
    pChn->s32Pid = getpid();
    // The lock is still held here, so the new thread blocks at its first step until this method
    // returns and then sees the complete state.
    pChn->objThread = std::thread([this, i_s32Chn, pChn] { Work(i_s32Chn, pChn); });
    return HI_SUCCESS;
}

// Ends the worker and empties the input; on a channel that was never created there is no thread to
// join, so Reset can call it for any channel. The caller must not hold objLock, but may hold the
// platform lock, because the worker stops waiting for that one once bStop is set.
void CMediaVdec::StopWorker(T_Chn& io_stChn)
{
    {
        std::lock_guard<std::mutex> objGuard(io_stChn.objLock);
        io_stChn.bStop = true;
        io_stChn.bCreated = false;
        io_stChn.bRecv = false;
    }
    io_stChn.objWork.notify_all();
    io_stChn.objSpace.notify_all();
    // Joined without objLock, since the worker needs that lock to notice the stop and return.
    if (io_stChn.objThread.joinable())
        io_stChn.objThread.join();
    std::lock_guard<std::mutex> objGuard(io_stChn.objLock);
    io_stChn.dqIn.clear();
    io_stChn.u64InBytes = 0;
}

HI_S32 CMediaVdec::DestroyChn(VDEC_CHN i_s32Chn)
{
    // The check releases the channel lock before StopWorker takes it again, as the mutex is not
    // recursive. Chunks still queued are discarded, not decoded.
    HI_S32 s32Ret = OnChannel(i_s32Chn, [](T_Chn& stChn) { return stChn.bRecv ? HI_ERR_VDEC_NOT_PERM : HI_SUCCESS; });
    if (s32Ret == HI_SUCCESS)
        StopWorker(*m_apChn[i_s32Chn]);
    return s32Ret;
}

HI_S32 CMediaVdec::GetChnAttr(VDEC_CHN i_s32Chn, VDEC_CHN_ATTR_S* o_pstAttr)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstAttr == nullptr)
            return HI_ERR_VDEC_NULL_PTR;
        *o_pstAttr = stChn.stAttr;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVdec::SetChnPrevMode(VDEC_CHN i_s32Chn, VIDEO_DISPLAY_MODE_E i_eMode)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (i_eMode < VIDEO_DISPLAY_MODE_NORMAL || i_eMode >= VIDEO_DISPLAY_MODE_BUTT)
            return HI_ERR_VDEC_ILLEGAL_PARAM;
        stChn.eDisplay = i_eMode;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVdec::GetChnParam(VDEC_CHN i_s32Chn, VDEC_CHN_PARAM_S* o_pstParam)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstParam == nullptr)
            return HI_ERR_VDEC_NULL_PTR;
        *o_pstParam = stChn.stParam;
        return HI_SUCCESS;
    });
}

// The frame count may be 0 to 16; the other fields are stored as given. It can change while
// receiving because the worker does not read stParam.
HI_S32 CMediaVdec::SetChnParam(VDEC_CHN i_s32Chn, const VDEC_CHN_PARAM_S* i_pstParam)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstParam == nullptr)
            return HI_ERR_VDEC_NULL_PTR;
        if (i_pstParam->s32DisplayFrameNum < 0 || i_pstParam->s32DisplayFrameNum > 16)
            return HI_ERR_VDEC_ILLEGAL_PARAM;
        stChn.stParam = *i_pstParam;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVdec::GetPrtclParam(VDEC_CHN i_s32Chn, VDEC_PRTCL_PARAM_S* o_pstParam)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstParam == nullptr)
            return HI_ERR_VDEC_NULL_PTR;
        *o_pstParam = stChn.stPrtcl;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVdec::SetPrtclParam(VDEC_CHN i_s32Chn, const VDEC_PRTCL_PARAM_S* i_pstParam)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstParam == nullptr)
            return HI_ERR_VDEC_NULL_PTR;
        // Unlike SetChnParam, this needs reception to be stopped. A value out of range leaves the
        // earlier parameters in force.
        if (stChn.bRecv)
            return HI_ERR_VDEC_NOT_PERM;
        if (i_pstParam->s32MaxSliceNum < 1 || i_pstParam->s32MaxSliceNum > MAX_PRTCL_SLICES ||
            i_pstParam->s32MaxSpsNum < 1 || i_pstParam->s32MaxSpsNum > MAX_PRTCL_SETS || i_pstParam->s32MaxPpsNum < 1 ||
            i_pstParam->s32MaxPpsNum > MAX_PRTCL_SETS)
            return HI_ERR_VDEC_ILLEGAL_PARAM;
        stChn.stPrtcl = *i_pstParam;
        return HI_SUCCESS;
    });
}

// No wake-up is needed: the worker waits for data, a flush or a stop, not for bRecv.
HI_S32 CMediaVdec::StartRecvStream(VDEC_CHN i_s32Chn)
{
    return OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        stChn.bRecv = true;
        return HI_SUCCESS;
    });
}

// Chunks already queued are still decoded and pushed. The wake-up lets a blocked sender see that
// reception ended and return instead of waiting on.
HI_S32 CMediaVdec::StopRecvStream(VDEC_CHN i_s32Chn)
{
    HI_S32 s32Ret = OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        stChn.bRecv = false;
        return HI_SUCCESS;
    });
    if (s32Ret == HI_SUCCESS)
        m_apChn[i_s32Chn]->objSpace.notify_all();
    return s32Ret;
}

HI_S32 CMediaVdec::ResetChn(VDEC_CHN i_s32Chn)
{
    HI_S32 s32Ret = OnChannel(i_s32Chn, [&](T_Chn& stChn) {
        if (stChn.bRecv)
            return HI_ERR_VDEC_NOT_PERM;
        stChn.dqIn.clear();
        stChn.u64InBytes = 0;
        // Pictures of a chunk being decoded right now belong to the old stream. If Work took it at
        // generation 3, this makes it 4 and the comparison before the next push drops the rest.
        ++stChn.u32Generation;
        // The decoder is a local object of the worker thread, so the flush is requested here and
        // carried out there.
        stChn.bFlush = true;
        return HI_SUCCESS;
    });
    if (s32Ret == HI_SUCCESS) {
        m_apChn[i_s32Chn]->objWork.notify_all();
        m_apChn[i_s32Chn]->objSpace.notify_all();
    }
    return s32Ret;
}

HI_S32 CMediaVdec::SendStream(VDEC_CHN i_s32Chn, const VDEC_STREAM_S* i_pstStream, bool i_bBlock)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return s32Ret;
    std::unique_lock<std::mutex> objGuard(pChn->objLock);
    if (!pChn->bCreated)
        return HI_ERR_VDEC_UNEXIST;
    if (i_pstStream == nullptr || (i_pstStream->pu8Addr == nullptr && i_pstStream->u32Len != 0))
        return HI_ERR_VDEC_NULL_PTR;
    if (!pChn->bRecv)
        return HI_ERR_VDEC_NOT_PERM;
    // Without this check a blocking sender would wait for ever, as even an empty buffer has no
    // room for such a chunk.
    if (i_pstStream->u32Len > pChn->stAttr.u32BufSize)
        return HI_ERR_VDEC_ILLEGAL_PARAM; // can never fit
    // With a buffer of 1000 bytes and 900 waiting, a chunk of 200 does not fit; after the worker
    // takes a chunk of 300, 600 + 200 does.
    auto fnRoom = [&] { return pChn->u64InBytes + i_pstStream->u32Len <= pChn->stAttr.u32BufSize; };
    if (!fnRoom()) {
        if (!i_bBlock)
            return HI_ERR_VDEC_BUF_FULL;
        pChn->objSpace.wait(objGuard, [&] { return !pChn->bRecv || fnRoom(); });
        // The wait also ends when reception stops. StopWorker clears bCreated together with bRecv,
        // which tells a destroyed channel from one that was merely stopped.
        if (!pChn->bRecv)
            return pChn->bCreated ? HI_ERR_VDEC_NOT_PERM : HI_ERR_VDEC_UNEXIST;
    }
    T_VdecChunk stChunk;
    stChunk.vecData.assign(i_pstStream->pu8Addr, i_pstStream->pu8Addr + i_pstStream->u32Len);
    stChunk.u64Pts = i_pstStream->u64PTS;
    // The capture copy and the byte count must come before the move below, which leaves stChunk
    // without its data.
    if (pChn->bCapture)
        pChn->vecCaptured.push_back(stChunk);
    pChn->u64InBytes += stChunk.vecData.size();
    pChn->dqIn.push_back(std::move(stChunk));
    ++pChn->u32Chunks;
    objGuard.unlock();
    pChn->objWork.notify_all();
    return HI_SUCCESS;
}

// The channel's thread: decodes the queued data and pushes each picture,
// under the platform lock, to the bound units. It never waits for that lock
// past its stop, so a destroy that holds it sees the thread end.
void CMediaVdec::Work(VDEC_CHN i_s32Chn, T_Chn* i_pChn)
{
    T_Chn& stChn = *i_pChn;
    const MPP_CHN_S stSrc = {HI_ID_VDEC, 0, i_s32Chn};
    std::unique_lock<std::mutex> objGuard(stChn.objLock);
    CAvcDecoder objDecoder;
    // Opened once per creation. If that fails the thread keeps running, and each chunk it takes is
    // counted as an error, so the input still drains.
    bool bOpen = objDecoder.Open(stChn.stAttr.stVdecVideoAttr.enMode == VIDEO_MODE_FRAME);
    std::vector<CVideoPictureRef> vecPictures;
    HI_U32 u32TimeRef = 0;
    for (;;) {
        stChn.objWork.wait(objGuard, [&stChn] { return stChn.bStop || stChn.bFlush || !stChn.dqIn.empty(); });
        if (stChn.bStop)
            return;
        // Handled before the queue, so data sent after a reset never meets decoder state from
        // before it.
        if (stChn.bFlush) {
            stChn.bFlush = false;
            objDecoder.Flush();
            continue;
        }
        T_VdecChunk stChunk = std::move(stChn.dqIn.front());
        stChn.dqIn.pop_front();
        // The bytes are given back when the chunk is taken, not when it is decoded, so a sender
        // can refill the buffer during the decoding.
        stChn.u64InBytes -= stChunk.vecData.size();
        HI_U32 u32Generation = stChn.u32Generation;
        HI_U32 u32MaxW = stChn.stAttr.u32PicWidth, u32MaxH = stChn.stAttr.u32PicHeight;
        objGuard.unlock();
        stChn.objSpace.notify_all();
        vecPictures.clear();
        bool bOk =
            bOpen && objDecoder.Decode(stChunk.vecData.data(), stChunk.vecData.size(), stChunk.u64Pts, &vecPictures);
        // Push under the platform lock, giving up when the channel stops.
        CMediaPlatform& objMedia = CMediaPlatform::Instance();
        std::recursive_mutex& objMediaLock = objMedia.Mutex();
        // The condition takes the channel lock itself, so it must be free here. Giving up on bStop
        // avoids a deadlock with a thread that holds the platform lock while joining this one.
        bool bLocked = !vecPictures.empty() && objMedia.LockUnless([&objGuard, &stChn] {
            objGuard.lock();
            bool bStop = stChn.bStop;
            objGuard.unlock();
            return bStop;
        });
        objGuard.lock();
        if (!bOk)
            ++stChn.u32Errors;
        if (!vecPictures.empty() && bLocked) {
            for (const CVideoPictureRef& pPicture : vecPictures) {
                // Checked for each picture, because the channel lock is released during a push and
                // a reset or stop can come in between.
                if (stChn.u32Generation != u32Generation || stChn.bStop)
                    break;
                // The limits are those given at creation. A larger picture is counted and skipped,
                // and does not advance the time reference.
                if (pPicture->Width() > u32MaxW || pPicture->Height() > u32MaxH) {
                    ++stChn.u32TooLarge;
                    continue;
                }
                // Steps by 2 per pushed picture, giving 2, 4, 6; it goes on across a reset and
                // starts over with a new creation.
                u32TimeRef += 2;
                std::const_pointer_cast<CVideoPicture>(pPicture)->m_u32TimeRef = u32TimeRef;
                ++stChn.u32Pictures;
                // Sinks run without this channel's lock, so its other methods do not have to wait
                // for them.
                objGuard.unlock();
                CMediaBind::Instance().Push(stSrc, pPicture);
                objGuard.lock();
            }
            objMediaLock.unlock();
        }
    }
}

void CMediaVdec::SetCapture(VDEC_CHN i_s32Chn, bool i_bOn)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Chn, &s32Ret);
    if (pChn == nullptr)
        return;
    std::lock_guard<std::mutex> objGuard(pChn->objLock);
    pChn->bCapture = i_bOn;
    // Switching off keeps what was captured, so it can still be read afterwards.
    if (i_bOn)
        pChn->vecCaptured.clear();
}

std::vector<T_VdecChunk> CMediaVdec::Captured(VDEC_CHN i_s32Chn)
{
    return ChannelValue(m_apChn, i_s32Chn, &T_Chn::vecCaptured);
}

HI_U32 CMediaVdec::Pictures(VDEC_CHN i_s32Chn)
{
    return ChannelValue(m_apChn, i_s32Chn, &T_Chn::u32Pictures);
}

HI_U32 CMediaVdec::Errors(VDEC_CHN i_s32Chn)
{
    return ChannelValue(m_apChn, i_s32Chn, &T_Chn::u32Errors);
}

void CMediaVdec::Dump(std::string& io_strOut) const
{
    char szLine[200];
    for (VDEC_CHN s32Chn = 0; s32Chn < VDEC_MAX_CHN_NUM; ++s32Chn) {
        // A const unique_ptr still gives access to a non-const channel, which the lock needs.
        T_Chn& stChn = *m_apChn[s32Chn];
        std::lock_guard<std::mutex> objGuard(stChn.objLock);
        if (!stChn.bCreated)
            continue;
        snprintf(szLine, sizeof(szLine),
                 "  channel %d: %s, max %ux%u, %s mode%s, %u chunks in, %zu bytes waiting, %u pictures out, "
                 "%u too large, %u errors\n",
                 s32Chn, stChn.bRecv ? "receiving" : "not receiving", stChn.stAttr.u32PicWidth,
                 stChn.stAttr.u32PicHeight,
                 stChn.stAttr.stVdecVideoAttr.enMode == VIDEO_MODE_FRAME ? "frame" : "stream",
                 stChn.eDisplay == VIDEO_DISPLAY_MODE_PREVIEW ? ", preview" : "", stChn.u32Chunks, stChn.u64InBytes,
                 stChn.u32Pictures, stChn.u32TooLarge, stChn.u32Errors);
        io_strOut += szLine;
    }
}

void CMediaVdec::StopAtExit()
{
    StopChannelsAtExit(m_apChn, [this](T_Chn& io_stChn) { StopWorker(io_stChn); });
}

void CMediaVdec::Reset()
{
    // Platform lock first, then the channel's, the same order as in the worker. StopWorker locks
    // the channel itself, so the guard for the capture fields comes only after it.
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    for (auto& pChn : m_apChn) {
        StopWorker(*pChn);
        std::lock_guard<std::mutex> objChnGuard(pChn->objLock);
        pChn->bCapture = false;
        pChn->vecCaptured.clear();
    }
}
