#include "common/audio_player.h"

#include <algorithm>
#include <cstdlib>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"

namespace {
const SInt32 MAX_MULTIPLIER = 10;
const UInt32 MIN_LEVEL_MS = 100;
// Half width of the band around the target, milliseconds.
const UInt32 BAND_MS = 20;
// A reading every tenth frame; the eleventh out-of-band reading in a row acts.
const UInt32 READING_PERIOD = 10;
const SInt32 READINGS_TO_ACT = 10;

// One out-of-band reading on one side: the other side's run ends. True on
// the reading that acts, with the sum over ten readings; the run restarts.
Bool CountReading(UInt32 i_u32Busy, SInt32* io_ps32Cnt, SInt32* io_ps32Sum, SInt32* o_ps32OtherCnt,
                  SInt32* o_ps32OtherSum, SInt32* o_ps32Average)
{
    *o_ps32OtherCnt = 0;
    *o_ps32OtherSum = 0;
    ++*io_ps32Cnt;
    *io_ps32Sum += static_cast<SInt32>(i_u32Busy);
    if (*io_ps32Cnt <= READINGS_TO_ACT)
        return FALSE;
    *o_ps32Average = *io_ps32Sum / READINGS_TO_ACT;
    *io_ps32Cnt = 0;
    *io_ps32Sum = 0;
    return TRUE;
}
} // namespace

std::atomic<UInt32> CAudioPlayer::s_u32PlayCount(0);

CAudioPlayer::CAudioPlayer()
    : m_s32Multiplier(MAX_MULTIPLIER), m_u32TargetLevel(0), m_u32UpperLevel(0), m_u32LowerLevel(0),
      m_s32Compensation(0), m_s32OverflowCnt(0), m_s32OverflowSum(0), m_s32UnderflowCnt(0), m_s32UnderflowSum(0),
      m_pAO(nullptr)
{
}

CAudioPlayer::~CAudioPlayer() {}

void CAudioPlayer::SetAudioDelay(const char* i_pszDelayMs, SInt32 i_s32Multiplier)
{
    if (m_pAO == nullptr)
        return;
    CMutexGuard objGuard(&m_objMutex);
    UInt32 u32DelayMs = static_cast<UInt32>(strtol(i_pszDelayMs ? i_pszDelayMs : "", nullptr, 10));
    if (i_s32Multiplier >= 0 && i_s32Multiplier <= MAX_MULTIPLIER)
        m_s32Multiplier = i_s32Multiplier;
    UInt32 u32LevelMs = static_cast<UInt32>(m_s32Multiplier) * (u32DelayMs / 10);
    if (u32LevelMs < MIN_LEVEL_MS)
        u32LevelMs = MIN_LEVEL_MS;
    // A device without a rate, or with frames shorter than a millisecond,
    // keeps its levels rather than dividing by zero.
    if (m_pAO->m_SampleRate > 0) {
        UInt32 u32FrameMs = 1000 * m_pAO->m_PtNumPerFrm / static_cast<UInt32>(m_pAO->m_SampleRate);
        if (u32FrameMs != 0) {
            m_u32TargetLevel = u32LevelMs / u32FrameMs;
            m_u32UpperLevel = (u32LevelMs + BAND_MS) / u32FrameMs;
            m_u32LowerLevel = (u32LevelMs - BAND_MS) / u32FrameMs;
        }
    }
    // Fill the emptied channel up to the target by sending paused.
    m_s32Compensation = static_cast<SInt32>(m_u32TargetLevel);
    m_s32OverflowCnt = 0;
    m_s32OverflowSum = 0;
    m_s32UnderflowCnt = 0;
    m_s32UnderflowSum = 0;
    m_pAO->ClearBuf();
}

void CAudioPlayer::PlayFrame(AUDIO_FRAME_S* i_pstFrame)
{
    if (m_pAO == nullptr)
        return;
    CMutexGuard objGuard(&m_objMutex);
    if (m_s32Compensation > 0) {
        m_pAO->Pause();
        --m_s32Compensation;
        m_pAO->SendFrame(i_pstFrame);
    } else if (m_s32Compensation == 0) {
        m_pAO->Resume();
        if (s_u32PlayCount.fetch_add(1) % READING_PERIOD == 0)
            CheckBufferLevel();
        m_pAO->SendFrame(i_pstFrame);
    } else {
        ++m_s32Compensation;
    }
}

void CAudioPlayer::CheckBufferLevel()
{
    if (m_pAO == nullptr)
        return;
    CMutexGuard objGuard(&m_objMutex);
    AO_CHN_STATE_S stState = {};
    SInt32 s32Ret = m_pAO->QueryChnStat(&stState);
    if (s32Ret != 0) {
        // A stopped output has no level; the reading is skipped.
        LOG_DEBUG("query ao <%d> state failed <0x%x>.", m_pAO->m_AoDev, static_cast<UInt32>(s32Ret));
        return;
    }
    UInt32 u32Busy = stState.u32ChnBusyNum;
    SInt32 s32Average = 0;
    if (u32Busy < m_u32LowerLevel) {
        if (CountReading(u32Busy, &m_s32UnderflowCnt, &m_s32UnderflowSum, &m_s32OverflowCnt, &m_s32OverflowSum,
                         &s32Average)) {
            // Eleven readings summed over ten can pass a large target: a
            // queue that runs low is never drained further.
            m_s32Compensation = std::max(0, static_cast<SInt32>(m_u32TargetLevel) - s32Average);
            LOG_INFO("@@@@@@@ audio underflow %d times, need compensate <%d> times", READINGS_TO_ACT,
                     m_s32Compensation);
        }
    } else if (u32Busy > m_u32UpperLevel) {
        if (CountReading(u32Busy, &m_s32OverflowCnt, &m_s32OverflowSum, &m_s32UnderflowCnt, &m_s32UnderflowSum,
                         &s32Average)) {
            m_s32Compensation = static_cast<SInt32>(m_u32TargetLevel) - s32Average;
            LOG_INFO("@@@@@@@ audio overflow %d times, need compensate <%d> times", READINGS_TO_ACT,
                     -m_s32Compensation);
        }
    } else {
        m_s32Compensation = 0;
        m_s32OverflowCnt = 0;
        m_s32OverflowSum = 0;
        m_s32UnderflowCnt = 0;
        m_s32UnderflowSum = 0;
    }
}
