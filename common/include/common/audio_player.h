// Plays PCM frames on one audio output and keeps the output's queue near a
// target level. The sender's clock and the local audio clock drift apart:
// the player reads the queue level every tenth frame played (counted over
// all players of the process) and, after eleven readings in a row below
// or above its band, sends a number of frames with the channel paused (to
// fill the queue) or drops a number of frames (to drain it).
#ifndef COMMON_AUDIO_PLAYER_H
#define COMMON_AUDIO_PLAYER_H

#include <atomic>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "mpp/ao.h"

#include "hi_audio_types.h"

class CAudioPlayer
{
public:
    CAudioPlayer();
    ~CAudioPlayer();
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    // Sets the levels from a delay in milliseconds (decimal text) times the
    // multiplier in tenths; a multiplier above 10 (callers pass 255) keeps
    // the current one. Restarts the fill phase and clears the output.
    void SetAudioDelay(const char* i_pszDelayMs, SInt32 i_s32Multiplier);
    // Sends, holds back or drops one frame.
    void PlayFrame(AUDIO_FRAME_S* i_pstFrame);
    // Reads the output's queue level and updates the compensation.
    void CheckBufferLevel();

    // Tenths of the delay that make the level, 0 to 10.
    SInt32 m_s32Multiplier;
    // Frames of the output.
    UInt32 m_u32TargetLevel;
    UInt32 m_u32UpperLevel;
    UInt32 m_u32LowerLevel;
    // Above 0: frames still to send paused; below 0: frames still to drop.
    SInt32 m_s32Compensation;
    SInt32 m_s32OverflowCnt;
    SInt32 m_s32OverflowSum;
    SInt32 m_s32UnderflowCnt;
    SInt32 m_s32UnderflowSum;
    // The output; the owner sets it before the first call, not owned. A
    // player without one does nothing.
    CAO* m_pAO;
    CMutex m_objMutex;

private:
    // Frames sent at compensation 0 by every player of the process.
    static std::atomic<UInt32> s_u32PlayCount;
};

#endif
