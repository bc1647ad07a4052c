// Audio output wrapper: one output device with its channel 0. The owner
// sets the format members before Start; one thread sends frames, the
// playback control of the same output pauses, resumes and clears it.
#ifndef MPP_AO_H
#define MPP_AO_H

#include <atomic>

#include "baselib/ostypes.h"

#include "hi_audio_types.h"

class CAO
{
public:
    CAO();
    explicit CAO(AUDIO_DEV i_AoDev);

    Bool Start();
    // Marks the object started even when a step fails, so frames keep being
    // offered to the platform and its refusals are reported.
    Bool Start(AUDIO_DEV i_AoDev);
    Bool Stop();
    // Attempts both disables whatever the first one did.
    Bool Stop(AUDIO_DEV i_AoDev);
    // True without playing anything while not started; a refused frame is
    // offered again at once up to m_RetryCount times. Refused frames are
    // counted and reported in one ERROR line at most once a second, with
    // the count since the last report (the first at once).
    Bool SendFrame(AUDIO_FRAME_S* i_pstFrame);
    void ClearBuf();
    void Pause();
    void Resume();
    // The platform's result, unchanged.
    SInt32 QueryChnStat(AO_CHN_STATE_S* o_pstState);

    AUDIO_DEV m_AoDev;
    SInt32 m_SampleRate;  // Hz; 48001 = not set
    SInt32 m_BitWidth;    // platform bit width (1 = 16 bits); 3 = not set
    UInt32 m_PtNumPerFrm; // samples per channel in one frame
    UInt32 m_FrmNum;      // frames buffered by the device
    // Read by the threads that play frames while the owner restarts the
    // output (the owner clears the flag first).
    std::atomic<Bool> m_bStarted;
    std::atomic<UInt32> m_RetryCount;
    Bool m_bPaused;

private:
    // Refusals not reported yet, and when the last report was (ms of the
    // monotonic clock); any thread that sends.
    std::atomic<UInt32> m_u32Refused;
    std::atomic<SInt64> m_s64RefusalReportMs;
};

#endif
