/*
 * Carries coded frames from one encoder channel to one stream sender, driven by events. Init arms
 * a read event on the encoder's descriptor; Run, under the task lock, takes the pending events,
 * forwards one frame and arms the event again, while a timer event makes the sender repeat its
 * IGMP report. The rate lock is taken inside the task lock and the parameter table lock inside the
 * rate lock, an order new code has to keep.
 */
#include "vediostreamreadandsendtask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "baselib/igmpreporter.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/selectevent.h"
#include "baselib/stringparser.h"

#include "encoder/streamsender.h"

#include "avfiledesc.h"

namespace {
// Frame types of the stream layer, from the first pack's unit type.
enum { FRAME_KEY = 1, FRAME_P = 3, FRAME_PARAM_SETS = 4, FRAME_OTHER = 6 };

UInt32 FrameType(UInt32 i_u32NaluType)
{
    switch (i_u32NaluType) {
    case H264E_NALU_PSLICE: return FRAME_P;
    case H264E_NALU_ISLICE: return FRAME_KEY;
    case H264E_NALU_SEI:
    case H264E_NALU_SPS:
    case H264E_NALU_PPS: return FRAME_PARAM_SETS;
    default: return FRAME_OTHER;
    }
}
} // namespace

CVedioStreamReadAndSendTask::CVedioStreamReadAndSendTask()
    : m_pVenc(nullptr), m_s32PicSize(29), m_s32Norm(1), m_pSender(nullptr), m_pFileDesc(nullptr), m_u16Reading(0),
      m_s32ChnIdx(-1), m_objRejoinTimer(this, GetIGMPIntervalMs(), TASK_EVENT_USER), m_u8SrcProtected(0)
{
}

CVedioStreamReadAndSendTask::~CVedioStreamReadAndSendTask()
{
    delete m_pFileDesc;
}

SInt32 CVedioStreamReadAndSendTask::Init(CVENC* i_pVenc, SInt32 i_s32PicSize, SInt32 i_s32Norm,
                                         CStreamSender* i_pSender, SInt32 i_s32ChnIdx)
{
    if (i_pSender == nullptr || i_pVenc == nullptr)
        return STREAM_ERR_NO_ARG;
    CMutexGuard objGuard(&m_objTaskMutex);
    {
        char szRefRate[sizeof(g_szEncRefFrmRate)];
        char szPeriod[sizeof(g_szFrameCtrlPeriod)];
        {
            // The table lock ends with this block, before the rate lock is taken: ReadAndSend
            // takes the table lock while holding the rate lock, so nesting them the other way
            // round here could deadlock.
            CParamTableLock objParamLock; // reloaded by other threads
            SafeStrNCpy(szRefRate, g_szEncRefFrmRate, sizeof(szRefRate));
            SafeStrNCpy(szPeriod, g_szFrameCtrlPeriod, sizeof(szPeriod));
        }
        CMutexGuard objRateGuard(&m_objFrmRateMutex);
        m_objFrmRateCtrl.Init(strtod(szRefRate, nullptr), static_cast<SInt32>(strtol(szPeriod, nullptr, 10)));
    }
    m_pVenc = i_pVenc;
    m_s32PicSize = i_s32PicSize;
    m_s32Norm = i_s32Norm;
    m_pSender = i_pSender;
    m_s32ChnIdx = i_s32ChnIdx;
    m_pFileDesc = new CAVFileDesc(this);
    // On failure reading stays 0, so Run ignores read events; the descriptor object is left to the
    // destructor.
    if (!m_pFileDesc->Attach(i_pVenc->GetFd()))
        return STREAM_ERR_FAILED;
    m_u16Reading = 1;
    m_pFileDesc->RequestEvent(EV_RE);
    return STREAM_OK;
}

SInt64 CVedioStreamReadAndSendTask::Run()
{
    CMutexGuard objGuard(&m_objTaskMutex);
    UInt32 u32Events = TakeEvents();
    // A kill wins over a read event taken in the same call, so no frame is fetched on the way out.
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if ((u32Events & TASK_EVENT_READ) && m_u16Reading) {
        ReadAndSend();
        m_pFileDesc->RequestEvent(EV_RE);
    }
    if (u32Events & TASK_EVENT_USER) {
        m_objRejoinTimer.SetTimeoutMs(GetIGMPIntervalMs());
        if (m_pSender != nullptr)
            m_pSender->SendIGMPReport();
    }
    return 0;
}

void CVedioStreamReadAndSendTask::ReadAndSend()
{
    VENC_STREAM_S stStream;
    memset(&stStream, 0, sizeof(stStream));
    T_VideoFrameDesc stDesc;
    memset(&stDesc, 0, sizeof(stDesc));
    stDesc.u8FrameRate = static_cast<UInt8>(m_pVenc->m_DstFrmRate & 0xFF);
    stDesc.u8SrcProtected = m_u8SrcProtected.load();
    stDesc.pstStream = &stStream;
    if (!m_pVenc->GetStream(&stStream))
        return;
    Bool bDrop = FALSE;
    // A stream without packs skips the GOP and drop steps but still goes to the sender, with GOP
    // length and position 0.
    if (stStream.pstPack != nullptr && stStream.u32PackCount > 0) {
        const VENC_PACK_S& stFirst = stStream.pstPack[0];
        UInt32 u32Type = FrameType(static_cast<UInt32>(stFirst.DataType.enH264EType));
        CMutexGuard objRateGuard(&m_objFrmRateMutex);
        // Runs even with the control off, so the GOP position keeps following the stream until the
        // control is switched on. SPS, PPS or SEI in front counts as a GOP start, because only the
        // first pack is looked at.
        m_objGOPCalc.Calc(stFirst.u64PTS, (u32Type == FRAME_KEY || u32Type == FRAME_PARAM_SETS) ? TRUE : FALSE,
                          &stDesc.s32GopLen, &stDesc.s32GopPos);
        char chFrmCtrl;
        {
            CParamTableLock objParamLock; // reloaded by the controller's thread
            chFrmCtrl = g_szEnableFrmCtrl[0];
        }
        if (toupper(static_cast<unsigned char>(chFrmCtrl)) == 'Y')
            bDrop = m_objFrmRateCtrl.NeedDropFrame(stFirst.u64PTS, stDesc.s32GopLen, stDesc.s32GopPos);
    }
    if (!bDrop)
        m_pSender->SendVideoFrame(m_s32ChnIdx, &stDesc);
    // Dropped frames are released too. The sender gets a pointer to this local stream, so it must
    // be done with the packs when its call returns.
    m_pVenc->ReleaseStream(&stStream);
}

void CVedioStreamReadAndSendTask::Stop()
{
    {
        CMutexGuard objGuard(&m_objTaskMutex);
        m_u16Reading = 0;
    }
    PostEvents(TASK_EVENT_KILL);
}
