/*
 * Checks the attributes of an audio device, renders them as one line of text and paces a channel
 * thread on the monotonic clock. In the pacer, Start sets the first deadline, Wait sleeps until it
 * and Advance moves it by one frame, so a thread alternates Wait and Advance. The deadline, the
 * lateness and the stop flag share one mutex, so Stop may come from another thread and ends a
 * running Wait early.
 */
#include "aiocommon.h"

#include <cstdio>

namespace {
bool IsSampleRate(HI_U32 i_u32Rate)
{
    static const HI_U32 s_au32Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (HI_U32 u32Rate : s_au32Rates) {
        if (u32Rate == i_u32Rate)
            return true;
    }
    return false;
}
} // namespace

int AioAttrProblem(const AIO_ATTR_S* i_pstAttr)
{
    if (i_pstAttr == nullptr)
        return EN_ERR_NULL_PTR;
    // The casts to unsigned turn a negative enum value into a huge one, so the upper bound alone
    // rejects it. Ranges come before the 16-bit check: an unknown width is illegal, a known one of
    // 8 or 32 bits is unsupported.
    if (!IsSampleRate(static_cast<HI_U32>(i_pstAttr->enSamplerate)) ||
        static_cast<HI_U32>(i_pstAttr->enBitwidth) >= AUDIO_BIT_WIDTH_BUTT ||
        static_cast<HI_U32>(i_pstAttr->enWorkmode) >= AIO_MODE_BUTT ||
        static_cast<HI_U32>(i_pstAttr->enSoundmode) >= AUDIO_SOUND_MODE_BUTT || i_pstAttr->u32FrmNum < 2 ||
        i_pstAttr->u32FrmNum > AIO_MAX_FRAME_NUM || i_pstAttr->u32PtNumPerFrm < 80 ||
        i_pstAttr->u32PtNumPerFrm > AIO_MAX_POINT_NUM || i_pstAttr->u32ChnCnt == 0 ||
        i_pstAttr->u32ChnCnt > AIO_MAX_CHN_NUM)
        return EN_ERR_ILLEGAL_PARAM;
    // The board's codecs and HDMI audio carry 16-bit samples only.
    if (i_pstAttr->enBitwidth != AUDIO_BIT_WIDTH_16)
        return EN_ERR_NOT_SUPPORT;
    return 0;
}

std::string AioAttrText(const AIO_ATTR_S& i_stAttr)
{
    static const char* const s_apszModes[] = {"master",         "slave",      "pcm-slave",
                                              "pcm-slave-nstd", "pcm-master", "pcm-master-nstd"};
    static const int s_as32Bits[] = {8, 16, 32};
    char szText[128];
    HI_U32 u32Mode = static_cast<HI_U32>(i_stAttr.enWorkmode);
    HI_U32 u32Width = static_cast<HI_U32>(i_stAttr.enBitwidth);
    snprintf(szText, sizeof(szText), "%uHz %dbit %s %s %ux%u %uch", static_cast<HI_U32>(i_stAttr.enSamplerate),
             u32Width < 3 ? s_as32Bits[u32Width] : -1, u32Mode < AIO_MODE_BUTT ? s_apszModes[u32Mode] : "?",
             i_stAttr.enSoundmode == AUDIO_SOUND_MODE_STEREO ? "stereo" : "mono", i_stAttr.u32FrmNum,
             i_stAttr.u32PtNumPerFrm, i_stAttr.u32ChnCnt);
    return szText;
}

void CFramePacer::Start()
{
    // A stop that came before the thread got here still counts.
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_objNext = std::chrono::steady_clock::now();
}

bool CFramePacer::Wait()
{
    std::unique_lock<std::mutex> objGuard(m_objLock);
    // The predicate absorbs spurious wake-ups and returns at once if the stop came before the
    // wait.
    m_objWake.wait_until(objGuard, m_objNext, [this] { return m_bStop; });
    if (m_bStop)
        return false;
    auto objNow = std::chrono::steady_clock::now();
    m_u64LastLateUs = 0;
    if (objNow > m_objNext)
        m_u64LastLateUs =
            static_cast<HI_U64>(std::chrono::duration_cast<std::chrono::microseconds>(objNow - m_objNext).count());
    // A shorter lag keeps the old deadline, so the following waits return at once until the thread
    // has caught up.
    if (objNow - m_objNext > std::chrono::seconds(1))
        m_objNext = objNow;
    return true;
}

HI_U64 CFramePacer::LastLateUs()
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    return m_u64LastLateUs;
}

void CFramePacer::Advance(HI_U32 i_u32Samples, HI_U32 i_u32Rate)
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    // Counts from the previous deadline, not from now, so lateness does not add up: 480 samples at
    // 48000 Hz add 10,000,000 ns. The rate must not be zero.
    m_objNext += std::chrono::nanoseconds(static_cast<HI_U64>(i_u32Samples) * 1000000000ull / i_u32Rate);
}

void CFramePacer::Stop()
{
    std::lock_guard<std::mutex> objGuard(m_objLock);
    m_bStop = true;
    m_objWake.notify_all();
}
