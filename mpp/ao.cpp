/*
 * Wraps one channel of an audio output device of the HiSilicon MPP library: it enables the output,
 * passes frames to it and pauses, clears or stops it. Start must come before SendFrame, which
 * drops frames while m_bStarted is FALSE. Frames the output refuses are counted in m_u32Refused
 * and reported in batches, so the counter and the time of the last report are shared by the
 * sending calls.
 */
#include "mpp/ao.h"

#include <cstring>

#include "baselib/logger.h"
#include "baselib/osclock.h"
#include "mpp/mpp_glofun.h"

#include "mpi_ao.h"

namespace {
const AO_CHN AO_CHANNEL = 0;
// A refusing output reports at most once per this period.
const SInt64 REFUSAL_REPORT_MS = 1000;
} // namespace

CAO::CAO() : CAO(-1) {}

// The report time starts one period in the past, so the very first refusal is logged at once. Rate
// and bit width start as unusable values and must be set before Start.
CAO::CAO(AUDIO_DEV i_AoDev)
    : m_AoDev(i_AoDev), m_SampleRate(AUDIO_SAMPLE_RATE_48000 + 1), m_BitWidth(AUDIO_BIT_WIDTH_BUTT), m_PtNumPerFrm(480),
      m_FrmNum(30), m_bStarted(FALSE), m_RetryCount(0), m_bPaused(FALSE), m_u32Refused(0),
      m_s64RefusalReportMs(-REFUSAL_REPORT_MS)
{
}

Bool CAO::Start()
{
    return Start(m_AoDev);
}

Bool CAO::Start(AUDIO_DEV i_AoDev)
{
    AIO_ATTR_S stAttr;
    FillAioAttr(&stAttr, m_SampleRate, m_BitWidth, AIO_MODE_I2S_MASTER, m_FrmNum, m_PtNumPerFrm);

    // Each condition makes the next call only if the previous one succeeded, and leaves its error
    // code in s32Ret for the log.
    Bool bResult = FALSE;
    HI_S32 s32Ret = HI_MPI_AO_SetPubAttr(i_AoDev, &stAttr);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("set ao device <%d> public attributes failed <0x%x>.", i_AoDev, static_cast<UInt32>(s32Ret));
    } else if ((s32Ret = HI_MPI_AO_Enable(i_AoDev)) != HI_SUCCESS) {
        LOG_ERROR("enable ao device <%d> failed <0x%x>.", i_AoDev, static_cast<UInt32>(s32Ret));
    } else if ((s32Ret = HI_MPI_AO_EnableChn(i_AoDev, AO_CHANNEL)) != HI_SUCCESS) {
        LOG_ERROR("enable ao channle <%d:%d> failed <0x%x>.", i_AoDev, AO_CHANNEL, static_cast<UInt32>(s32Ret));
    } else {
        LOG_INFO("start ao <%d:%d> ok, sample rate <%d>, bit width <%d>.", i_AoDev, AO_CHANNEL, m_SampleRate,
                 m_BitWidth);
        bResult = TRUE;
    }
    m_bStarted = TRUE;
    return bResult;
}

Bool CAO::Stop()
{
    return Stop(m_AoDev);
}

Bool CAO::Stop(AUDIO_DEV i_AoDev)
{
    // Cleared before the channel is disabled, so that later SendFrame calls no longer reach the
    // output.
    m_bStarted = FALSE;
    Bool bResult = TRUE;
    HI_S32 s32Ret = HI_MPI_AO_DisableChn(i_AoDev, AO_CHANNEL);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable the ao channel <%d> failed <0x%x>.", AO_CHANNEL, static_cast<UInt32>(s32Ret));
        bResult = FALSE;
    }
    // The device is disabled even if the channel could not be.
    s32Ret = HI_MPI_AO_Disable(i_AoDev);
    if (s32Ret != HI_SUCCESS) {
        LOG_ERROR("disable the ao device <%d> failed <0x%x>.", i_AoDev, static_cast<UInt32>(s32Ret));
        return FALSE;
    }
    return bResult;
}

// Returns TRUE for a frame dropped because the output is not started; FALSE means that the output
// refused it on every try.
Bool CAO::SendFrame(AUDIO_FRAME_S* i_pstFrame)
{
    if (!m_bStarted)
        return TRUE;
    HI_S32 s32Ret = HI_MPI_AO_SendFrame(m_AoDev, AO_CHANNEL, i_pstFrame, HI_FALSE);
    // The retries follow without a pause. An m_RetryCount of 3 allows four sends, 0 just one.
    for (UInt32 u32Retry = 0; s32Ret != HI_SUCCESS && u32Retry < m_RetryCount; ++u32Retry)
        s32Ret = HI_MPI_AO_SendFrame(m_AoDev, AO_CHANNEL, i_pstFrame, HI_FALSE);
    if (s32Ret != HI_SUCCESS) {
        ++m_u32Refused;
        // One line a second at most: a refusing output must not flood the
        // log once per frame.
        SInt64 s64Now = GetMonotonicMs();
        SInt64 s64Last = m_s64RefusalReportMs.load();
        // If two threads get here together, the exchange succeeds for one of them, and only that
        // one logs and resets the count.
        if (s64Now - s64Last >= REFUSAL_REPORT_MS && m_s64RefusalReportMs.compare_exchange_strong(s64Last, s64Now)) {
            UInt32 u32Refused = m_u32Refused.exchange(0);
            LOG_ERROR("send audio frame to ao <%d:%d> failed <0x%x>. frames refused since the last report: %u", m_AoDev,
                      AO_CHANNEL, static_cast<UInt32>(s32Ret), u32Refused);
        }
        return FALSE;
    }
    return TRUE;
}

void CAO::ClearBuf()
{
    HI_S32 s32Ret = HI_MPI_AO_ClearChnBuf(m_AoDev, AO_CHANNEL);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("clear ao device <%d> failed <0x%x>.", m_AoDev, static_cast<UInt32>(s32Ret));
}

void CAO::Pause()
{
    // The flag changes only on success, so a failed pause can be tried again, and Resume does
    // nothing unless a pause took effect.
    if (!m_bPaused && HI_MPI_AO_PauseChn(m_AoDev, AO_CHANNEL) == HI_SUCCESS)
        m_bPaused = TRUE;
}

void CAO::Resume()
{
    if (m_bPaused && HI_MPI_AO_ResumeChn(m_AoDev, AO_CHANNEL) == HI_SUCCESS)
        m_bPaused = FALSE;
}

SInt32 CAO::QueryChnStat(AO_CHN_STATE_S* o_pstState)
{
    return HI_MPI_AO_QueryChnStat(m_AoDev, AO_CHANNEL, o_pstState);
}
