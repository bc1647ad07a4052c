/*
 * Delays audio and video frames until their play time, with one template path for both kinds.
 * Input writes a frame at once when timing is off, otherwise it queues a clone and signals the
 * task; Run then releases what is due from the front of each queue. One mutex covers both queues,
 * the play delay and the writer calls other than priming. Methods called under it lock it again,
 * so CMutex has to be recursive.
 */
#include "frametimewriter.h"

#include <ctime>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"

#include "decoder/avstreamwriter.h"

namespace {
// Frame time stamps are wall-clock microseconds, so a monotonic clock would not do; a step of the
// system clock shifts the computed waits by the same amount.
SInt64 WallClockUs()
{
    struct timespec stNow;
    clock_gettime(CLOCK_REALTIME, &stNow);
    return static_cast<SInt64>(stNow.tv_sec) * 1000000 + stNow.tv_nsec / 1000;
}

// What differs between the two queues.
struct T_VideoKind {
    using Frm = T_VideoFrm;
    static constexpr const char* NAME = "Vedio";
    static void Write(CAVStreamWriter* i_pWriter, T_VideoFrm* i_pFrm) { i_pWriter->WriteVedioStream(i_pFrm, 0); }
    static void Prime(CAVStreamWriter* i_pWriter, T_VideoFrm* i_pFrm) { i_pWriter->WriteVedioStream(i_pFrm, 1); }
};
struct T_AudioKind {
    using Frm = T_AudioFrm;
    static constexpr const char* NAME = "Audio";
    static void Write(CAVStreamWriter* i_pWriter, T_AudioFrm* i_pFrm) { i_pWriter->WriteAudioStream(i_pFrm, nullptr); }
    static void Prime(CAVStreamWriter* i_pWriter, T_AudioFrm* i_pFrm)
    {
        // A new sample rate restarts the outputs at the cost of the frame that brings it; this
        // check-only call takes that loss, so the real frame can be played.
        UInt8 u8RateCheckOnly = 1;
        i_pWriter->WriteAudioStream(i_pFrm, &u8RateCheckOnly);
    }
};

// Stops at the first frame not yet due, so a later one never overtakes it, whatever its time
// stamp. If CalcWaitTime switches timing off on the way, the rest of the queue counts as due and
// empties in the same pass.
template <typename T_Kind>
SInt64 ReleaseDue(CFrameTimeWriter& io_objTimed, std::list<typename T_Kind::Frm*>& io_listQueue)
{
    while (!io_listQueue.empty()) {
        typename T_Kind::Frm* pFrm = io_listQueue.front();
        KIV_ASSERT(pFrm != nullptr);
        SInt64 s64Wait = 0;
        if (!io_objTimed.CalcWaitTime(pFrm->u64PTS, &s64Wait))
            return s64Wait;
        T_Kind::Write(io_objTimed.m_pWriter, pFrm);
        io_listQueue.pop_front();
        T_Kind::Frm::Release(pFrm);
    }
    return 0;
}

template <typename T_Kind>
SInt32 Input(CFrameTimeWriter& io_objTimed, std::list<typename T_Kind::Frm*>& io_listQueue, UInt16& io_bFirst,
             typename T_Kind::Frm* i_pFrm)
{
    if (i_pFrm == nullptr)
        return 0;
    Bool bFirst = FALSE;
    {
        CMutexGuard objGuard(&io_objTimed.m_objMutex);
        // Read and cleared under one lock, so a single caller primes the writer; the same frame
        // then goes on to be written or queued.
        bFirst = io_bFirst != 0;
        io_bFirst = 0;
    }
    if (bFirst)
        T_Kind::Prime(io_objTimed.m_pWriter, i_pFrm);
    CMutexGuard objGuard(&io_objTimed.m_objMutex);
    if (io_objTimed.m_s64PlayDelayMs <= 0) {
        // Frames still queued from before timing went off are due now and
        // go first, so the stream keeps its order.
        ReleaseDue<T_Kind>(io_objTimed, io_listQueue);
        T_Kind::Write(io_objTimed.m_pWriter, i_pFrm);
        return 0;
    }
    size_t u32Queued = io_listQueue.size();
    if (u32Queued >= CFrameTimeWriter::MAX_QUEUED_FRAMES) {
        // The new frame is dropped, and the task is signalled so it can make room.
        io_objTimed.PostEvents(TASK_EVENT_START);
        LOG_INFO("%s Stream Size<%d> too bigger", T_Kind::NAME, static_cast<int>(u32Queued));
        return CFrameTimeWriter::ERR_QUEUE_FULL;
    }
    typename T_Kind::Frm* pCopy = T_Kind::Frm::Clone(i_pFrm);
    if (pCopy == nullptr)
        return 0;
    io_listQueue.push_back(pCopy);
    io_objTimed.PostEvents(TASK_EVENT_START);
    return 0;
}

template <typename T_Frm> void FreeAll(std::list<T_Frm*>& io_listQueue)
{
    for (T_Frm* pFrm : io_listQueue)
        T_Frm::Release(pFrm);
    io_listQueue.clear();
}
} // namespace

CFrameTimeWriter::CFrameTimeWriter(CAVStreamWriter* i_pWriter, SInt64 i_s64PlayDelayMs)
    : m_s64PlayDelayMs(i_s64PlayDelayMs), m_pWriter(i_pWriter), m_bRunning(1), m_bAudioFirst(1), m_bVideoFirst(1)
{
    SetName("FrameTimeWriter");
}

CFrameTimeWriter::~CFrameTimeWriter()
{
    CMutexGuard objGuard(&m_objMutex);
    FreeAll(m_listAudio);
    FreeAll(m_listVideo);
}

SInt32 CFrameTimeWriter::InputVedioStream(T_VideoFrm* i_pFrm)
{
    return Input<T_VideoKind>(*this, m_listVideo, m_bVideoFirst, i_pFrm);
}

SInt32 CFrameTimeWriter::InputAudioStream(T_AudioFrm* i_pFrm)
{
    return Input<T_AudioKind>(*this, m_listAudio, m_bAudioFirst, i_pFrm);
}

SInt32 CFrameTimeWriter::PutMixedAudio(T_AudioFrm* i_pFrm)
{
    return InputAudioStream(i_pFrm);
}

void CFrameTimeWriter::Stop()
{
    {
        CMutexGuard objGuard(&m_objMutex);
        m_bRunning = 0;
    }
    // The task may delete itself once this is posted, so nothing may touch the object afterwards.
    PostEvents(TASK_EVENT_KILL);
}

SInt64 CFrameTimeWriter::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    CMutexGuard objGuard(&m_objMutex);
    if (m_bRunning)
        CheckAndWriteStream();
    return 0;
}

SInt64 CFrameTimeWriter::CheckAndWriteVedioStream()
{
    CMutexGuard objGuard(&m_objMutex);
    return ReleaseDue<T_VideoKind>(*this, m_listVideo);
}

SInt64 CFrameTimeWriter::CheckAndWriteAudioStream()
{
    CMutexGuard objGuard(&m_objMutex);
    return ReleaseDue<T_AudioKind>(*this, m_listAudio);
}

SInt64 CFrameTimeWriter::CheckAndWriteStream()
{
    SInt64 s64AudioWait = CheckAndWriteAudioStream();
    SInt64 s64VideoWait = CheckAndWriteVedioStream();
    return s64AudioWait < s64VideoWait ? s64AudioWait : s64VideoWait;
}

Bool CFrameTimeWriter::CalcWaitTime(UInt64 i_u64PTS, SInt64* o_ps64WaitMs)
{
    CMutexGuard objGuard(&m_objMutex);
    *o_ps64WaitMs = 0;
    if (m_s64PlayDelayMs == 0)
        return TRUE;
    // Wide enough for any time stamp and delay that a stream or the settings
    // carry.
    __int128 s128Wait =
        (static_cast<__int128>(i_u64PTS) + static_cast<__int128>(m_s64PlayDelayMs) * 1000 - WallClockUs()) / 1000;
    // With a stamp of 10,000,000, a delay of 200 ms and the clock at 10,150,000, the wait is 50
    // ms; at 10,196,000 it is 4, below the margin, so the frame is due. At 1000 ms or more either
    // way the delay becomes 0, which turns timing off for both queues.
    if (s128Wait >= OFF_TIME_LIMIT_MS || s128Wait <= -OFF_TIME_LIMIT_MS) {
        m_s64PlayDelayMs = 0;
        return TRUE;
    }
    if (s128Wait < DUE_MARGIN_MS)
        return TRUE;
    *o_ps64WaitMs = static_cast<SInt64>(s128Wait);
    return FALSE;
}
