// The encoder-recorder's two builds, the record build (encrec) and the HDCP
// build (encrec_hdcp), are one library: everything that differs between
// them is a field of the profile below, which the program selects once at
// start-up (main.cpp is the only source compiled per build) and every
// routine reads at run time. The record build's profile is the default.
#ifndef PELVAR_ENCRECBUILD_H
#define PELVAR_ENCRECBUILD_H

#include "baselib/ostypes.h"
#include "baselib/paramtable.h"

#include "encoder/programbuild.h"

typedef enum {
    E_ENCREC_BUILD_RECORD = 0,
    E_ENCREC_BUILD_HDCP = 1,
} E_ENCREC_BUILD;

struct T_EncRecBuild {
    E_ENCREC_BUILD eBuild;
    // The shared streaming modules' settings and the parameter defaults.
    T_ProgramBuild stStreams;
    const T_ParamDefault* pParamDefaults;

    // Start-up and main loop: the USB detector, the TS recorder with its
    // record sink and the automatic recording; the plug detector's enable
    // applied before it starts; the pause before the switch tasks.
    Bool bRecorder;
    Bool bPlugDetectEnable;
    UInt32 u32SwitchTaskDelayMs;

    // Audio buffering of the inputs and outputs the program configures
    // (48 kHz, 16 bits): points per frame and frames.
    UInt32 u32AudioPoints;
    UInt32 u32AiFrames;
    UInt32 u32AoFrames;
    // Frames of the outputs that the work-mode resize gives in idle.
    UInt32 u32IdleAoFrames;

    // Encode controller. Work-mode features: "work_mode" written at each
    // start, the standby display and the output resize on every pass.
    Bool bWorkModes;
    Bool bStandbyMonitor;
    // Consecutive unusable polls that are tolerated before a reselect.
    UInt32 u32UnstablePolls;
    UInt32 u32PassSleepMs;
    // Port notices sent on input selection (always formatted).
    Bool bSendPortNotice;
    // Every name that begins with "hdmi" selects port 1, with the HDCP flag
    // from "hdcp_enable".
    Bool bSingleHdmiInput;
    // HDMI audio without microphone mix: the analogue input runs only for
    // VGA, under a microphone reader of its own; the audio source is
    // neither parked nor restored; the HDMI input and the outputs follow the
    // detector's rate; the plug detector's scan delay is not restarted.
    Bool bSeparateMicAudio;
    // The main encoder starts only with "venc_big_stream_enable" "y".
    Bool bMainEncoderSwitch;

    // Input detection: the HDCP flag written at each initialisation, every
    // port's "vi_select" "hdmi", HDMI audio at 44.1, 48 and 32 kHz.
    Bool bDetectorHdcpFlag;
};

// Selects the build's profile and the streaming modules' settings with it.
void SelectEncRecBuild(E_ENCREC_BUILD i_eBuild);
const T_EncRecBuild& EncRecBuild();

#endif
