/*
 * Delivers finished frames to the video decoder or the audio output and then passes the same data
 * to the next handler. The setters store a destination with its type and pick a member function
 * for it; process sorts by data type, and VideoProcess or AudioProcess calls the chosen function.
 * Results are 1 for a delivered frame, 0 for a lost one or when no function has been chosen, and
 * -1 for unusable input or destination. Retries sleep in the calling thread, so a busy output
 * holds up its caller.
 */
#include "common/send_handler.h"

#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/osclock.h"
#include "mpp/ao.h"
#include "mpp/vdec.h"

namespace {
// The decoder gets one more try after a short wait; the audio output, which
// drains a frame every few milliseconds, up to four more.
const int VIDEO_SEND_TRIES = 2;
// With two tries there is one wait, so a refused video frame sleeps for at least 10 ms in all.
const useconds_t VIDEO_RETRY_WAIT_US = 10000;
const int AUDIO_SEND_TRIES = 5;
// Four waits lie between five tries, so a refused audio frame sleeps for at least 24 ms in all.
const useconds_t AUDIO_RETRY_WAIT_US = 6000;
// An output that keeps refusing reports its lost frames at most once per
// this period.
const SInt64 AUDIO_LOSS_REPORT_MS = 1000;
} // namespace

// Starting one full period in the past lets the very first loss be reported at once, even with the
// clock near 0.
CSendHandler::CSendHandler()
    : m_s32VideoDstType(-1), m_pVideoDst(nullptr), m_s32AudioDstType(-1), m_pAudioDst(nullptr),
      m_pfnVideoProcess(nullptr), m_pfnAudioProcess(nullptr), m_u32AudioLost(0),
      m_s64AudioLossReportMs(-AUDIO_LOSS_REPORT_MS)
{
}

CSendHandler::CSendHandler(SInt32 i_s32VideoType, CVDEC* i_pVdec, SInt32 i_s32AudioType, CAO* i_pAo) : CSendHandler()
{
    SetDst(i_s32VideoType, i_pVdec, i_s32AudioType, i_pAo);
}

// The destinations belong to the playback controller.
CSendHandler::~CSendHandler() = default;

void CSendHandler::SetVideoDst(SInt32 i_s32Type, CVDEC* i_pVdec)
{
    m_s32VideoDstType = i_s32Type;
    m_pVideoDst = i_pVdec;
    SelectVideoProcess();
}

void CSendHandler::SetAudioDst(SInt32 i_s32Type, CAO* i_pAo)
{
    m_s32AudioDstType = i_s32Type;
    m_pAudioDst = i_pAo;
    SelectAudioProcess();
}

void CSendHandler::SetDst(SInt32 i_s32VideoType, CVDEC* i_pVdec, SInt32 i_s32AudioType, CAO* i_pAo)
{
    m_s32VideoDstType = i_s32VideoType;
    m_pVideoDst = i_pVdec;
    m_s32AudioDstType = i_s32AudioType;
    m_pAudioDst = i_pAo;
    SelectVideoProcess();
    SelectAudioProcess();
}

void CSendHandler::SelectVideoProcess()
{
    // A type other than VIDEO_DST_VDEC leaves an earlier choice in place; VideoProcess2Dec tests
    // the type again and then answers -1.
    if (m_s32VideoDstType == VIDEO_DST_VDEC)
        m_pfnVideoProcess = &CSendHandler::VideoProcess2Dec;
}

void CSendHandler::SelectAudioProcess()
{
    if (m_s32AudioDstType == AUDIO_DST_AO)
        m_pfnAudioProcess = &CSendHandler::AudioProcess2Ao;
}

SInt32 CSendHandler::process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo)
{
    if (io_pInfo == nullptr) {
        LOG_ERROR("CSendHandler process para err");
        return -1;
    }
    // Stays -1 for a data type that is neither audio nor video.
    SInt32 s32Result = -1;
    if (io_pInfo->u32DataType >= DATA_DESC_AUDIO_PCM && io_pInfo->u32DataType <= DATA_DESC_AUDIO_LAST)
        s32Result = AudioProcess(i_pu8Data, i_u32Len, io_pInfo);
    else if (io_pInfo->u32DataType <= DATA_DESC_VIDEO_LAST)
        s32Result = VideoProcess(i_pu8Data, i_u32Len, io_pInfo);
    // The next handler gets the data whatever the result here, so a lost frame does not stop the
    // chain; the return value speaks for this handler alone.
    ForwardToNext(i_pu8Data, i_u32Len, io_pInfo);
    return s32Result;
}

SInt32 CSendHandler::VideoProcess(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo)
{
    if (i_pInfo == nullptr) {
        LOG_ERROR("CSendHandler VideoProcess para err");
        return -1;
    }
    if (i_pInfo->u32DataType >= DATA_DESC_AUDIO_PCM) {
        LOG_ERROR("CSendHandler VideoProcess unknown data type");
        return -1;
    }
    // Without a chosen function the frame is passed over with 0, which is not an error.
    return m_pfnVideoProcess == nullptr ? 0 : (this->*m_pfnVideoProcess)(i_pu8Data, i_u32Len, i_pInfo);
}

SInt32 CSendHandler::AudioProcess(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* i_pInfo)
{
    if (i_pInfo == nullptr) {
        LOG_ERROR("CSendHandler AudioProcess para err");
        return -1;
    }
    if (i_pInfo->u32DataType < DATA_DESC_AUDIO_PCM || i_pInfo->u32DataType > DATA_DESC_AUDIO_LAST) {
        LOG_ERROR("CSendHandler AudioProcess unkonwn data type");
        return -1;
    }
    return m_pfnAudioProcess == nullptr ? 0 : (this->*m_pfnAudioProcess)(i_pu8Data, i_u32Len, i_pInfo);
}

SInt32 CSendHandler::VideoProcess2Dec(UInt8*, UInt32, stDataDescInfo* i_pInfo)
{
    if (i_pInfo == nullptr) {
        LOG_ERROR("VideoProcess2Dec para data info null");
        return -1;
    }
    if (i_pInfo->pFrame == nullptr) {
        LOG_ERROR("VideoProcess2Dec data info null");
        return -1;
    }
    if (m_s32VideoDstType != VIDEO_DST_VDEC) {
        LOG_ERROR("VideoProcess2Dec err, video dst type <%d>", m_s32VideoDstType);
        return -1;
    }
    if (m_pVideoDst == nullptr) {
        LOG_ERROR("VideoProcess2Dec err, video dst null");
        return -1;
    }
    // pFrame is untyped, so the data type and this cast must agree: a video record has to point at
    // a VDEC_STREAM_S.
    VDEC_STREAM_S* pstStream = static_cast<VDEC_STREAM_S*>(i_pInfo->pFrame);
    for (int s32Try = 0; s32Try < VIDEO_SEND_TRIES; ++s32Try) {
        if (s32Try > 0)
            usleep(VIDEO_RETRY_WAIT_US);
        if (m_pVideoDst->SendStream(pstStream))
            return 1;
    }
    LOG_ERROR("video frame lost");
    return 0;
}

SInt32 CSendHandler::AudioProcess2Ao(UInt8*, UInt32, stDataDescInfo* i_pInfo)
{
    if (i_pInfo == nullptr) {
        LOG_ERROR("AudioProcess2Ao para data info null");
        return -1;
    }
    if (i_pInfo->pFrame == nullptr) {
        LOG_ERROR("AudioProcess2Ao data info null");
        return -1;
    }
    if (m_s32AudioDstType != AUDIO_DST_AO) {
        LOG_ERROR("AudioProcess2Ao err, audio dst type <%d>", m_s32AudioDstType);
        return -1;
    }
    if (m_pAudioDst == nullptr) {
        LOG_ERROR("AudioProcess2Ao err, audio dst null");
        return -1;
    }
    SInt32 s32NewRate = static_cast<SInt32>(i_pInfo->u32SampleRate);
    // A rate of 0 means none was given and keeps the current one. On a change, say 48000 to 44100,
    // the output is stopped, given the new rate and started again before this frame is sent, so
    // the frame is the first one at its own rate.
    if (s32NewRate != 0 && s32NewRate != m_pAudioDst->m_SampleRate) {
        LOG_INFO("ao old sample rate <%d>, new sample rate <%d>", m_pAudioDst->m_SampleRate, s32NewRate);
        m_pAudioDst->Stop();
        m_pAudioDst->m_SampleRate = s32NewRate;
        m_pAudioDst->Start();
    }
    AUDIO_FRAME_S* pstFrame = static_cast<AUDIO_FRAME_S*>(i_pInfo->pFrame);
    for (int s32Try = 0; s32Try < AUDIO_SEND_TRIES; ++s32Try) {
        if (s32Try > 0)
            usleep(AUDIO_RETRY_WAIT_US);
        if (m_pAudioDst->SendFrame(pstFrame))
            return 1;
    }
    // Counted, and one line a second at most: an output that refuses for a
    // while must not flood the log once per frame (the first at once).
    ++m_u32AudioLost;
    SInt64 s64Now = GetMonotonicMs();
    SInt64 s64Last = m_s64AudioLossReportMs.load();
    // Threads that lose a frame together may all see the period over, but only the one whose
    // exchange succeeds logs. With losses at 5000, 5400, 5800 and 6000 ms, the first is reported
    // alone and the line at 6000 counts 3. Losses not yet reported wait for a later loss to bring
    // them out.
    if (s64Now - s64Last >= AUDIO_LOSS_REPORT_MS && m_s64AudioLossReportMs.compare_exchange_strong(s64Last, s64Now))
        LOG_ERROR("audio frame lost, frames lost since the last report: %u", m_u32AudioLost.exchange(0));
    return 0;
}
