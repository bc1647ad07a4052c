// Audio input wrapper: one input device with its channel 0. The owner sets
// the format members before Start; readers wait on GetFd and take frames
// with GetFrame / ReleaseFrame in pairs.
#ifndef MPP_AI_H
#define MPP_AI_H

#include "baselib/ostypes.h"

#include "hi_audio_types.h"

class CAI
{
public:
    CAI();
    explicit CAI(AUDIO_DEV i_AiDev);

    Bool Start();
    // Sets up and enables the device and its channel 0 with this object's
    // format members; what succeeded stays flagged when a later step fails.
    Bool Start(AUDIO_DEV i_AiDev);
    Bool Stop();
    // Disables exactly what Start enabled; true when nothing was enabled.
    Bool Stop(AUDIO_DEV i_AiDev);
    // Readable while a frame waits.
    SInt32 GetFd();
    // True while a frame waits on the descriptor that GetFd gave (it is
    // readable); never blocks.
    static Bool FrameWaiting(SInt32 i_s32Fd);
    // Frames the input keeps for its reader between two of the reader's
    // runs: one run takes at most this many, then waits again.
    static UInt32 UserFrameDepth();
    // Takes a waiting frame without blocking; false when none waits.
    Bool GetFrame(AUDIO_FRAME_S* o_pstFrame);
    // Gives a frame back; always true (a refusal is only logged).
    Bool ReleaseFrame(AUDIO_FRAME_S* i_pstFrame);

    // Places input devices 0 to 3 in the memory zones by their parity.
    static Bool SetMemConfig();

    AUDIO_DEV m_AiDev;
    SInt32 m_SampleRate; // Hz; 48001 = not set
    SInt32 m_BitWidth;   // platform bit width (1 = 16 bits); 3 = not set
    Bool m_bDevEnabled;
    Bool m_bChnEnabled;
    UInt32 m_PtNumPerFrm; // samples per channel in one frame
    UInt32 m_FrmNum;      // frames buffered by the device
};

#endif
