// Detector of the VGA input of the first ADV7844 receiver: the VGA standard
// from the receiver's sync measurement. No audio, no HDCP, no TMDS clock.
#ifndef PELVAR_7844VGAINPUTDETECT_H
#define PELVAR_7844VGAINPUTDETECT_H

#include "inputdetect.h"

class C7844VGAInputDetect : public CInputDetect
{
public:
    explicit C7844VGAInputDetect(SInt32 i_s32Port) : CInputDetect(i_s32Port) {}

    Bool Initialize(Bool i_bReset) override;
    SInt32 Detect() override;
    Bool IsClockPresent() override { return FALSE; }

private:
    // One measurement of the standard; no signal when it fails or matches none.
    SInt32 ReadStandard(int fd);
};

#endif
