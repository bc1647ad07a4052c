// Detector of one HDMI port of the ADV7844 receivers (ports 0-7: hdmi1 to
// hdmi6, dp, hdbt): video standard, HDMI audio rate, HDCP and TMDS clock.
#ifndef PELVAR_7844HDMIINPUTDETECT_H
#define PELVAR_7844HDMIINPUTDETECT_H

#include "inputdetect.h"

class C7844HDMIInputDetect : public CInputDetect
{
public:
    explicit C7844HDMIInputDetect(SInt32 i_s32Port) : CInputDetect(i_s32Port) {}

    Bool Initialize(Bool i_bReset) override;
    SInt32 Detect() override;
    Bool GetHDCPStatus() override;
    Bool IsClockPresent() override;

private:
    // One measurement of the standard while the video is locked; -1 without one.
    SInt32 ReadStandard(int fd);
    // Up to three tries for a standard while the video is locked, a new one
    // confirmed by a second read; -1 without one.
    SInt32 DetectVideo(int fd);
    // Up to five tries for the audio rate code; 0 without one. Sets
    // o_bReinit when the audio PLL was unlocked and the audio set up again.
    UInt32 DetectAudio(int fd, Bool& o_bReinit);
};

#endif
