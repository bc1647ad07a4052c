// The encoder-recorder's two builds, the record build (encrec) and the HDCP
// build (encrec_hdcp), are one library: everything that differs between
// them is a field of the profile below, which the program selects once at
// start-up (main.cpp is the only source compiled per build) and every
// routine reads at run time. The record build is selected until the
// program selects another.
#ifndef PELVAR_ENCRECBUILD_H
#define PELVAR_ENCRECBUILD_H

#include "baselib/ostypes.h"
#include "baselib/paramtable.h"

#include "encoder/programbuild.h"

typedef enum {
    E_ENCREC_BUILD_RECORD = 0,
    E_ENCREC_BUILD_HDCP = 1,
} E_ENCREC_BUILD;

// Fields are set by name (encrecbuild.cpp builds the two profiles field by
// field), never by position: two values given in the wrong order would
// otherwise compile into another program. The default is empty: every
// feature off, every count 0.
struct T_EncRecBuild {
    constexpr T_EncRecBuild() {}

    E_ENCREC_BUILD eBuild = E_ENCREC_BUILD_RECORD;
    // The shared streaming modules' settings and the parameter defaults.
    T_ProgramBuild stStreams;
    const T_ParamDefault* pParamDefaults = nullptr;

    // Start-up and main loop: the USB detector, the TS recorder with its
    // record sink and the automatic recording; the plug detector's enable
    // applied before it starts; the pause before the switch tasks.
    Bool bRecorder = FALSE;
    Bool bPlugDetectEnable = FALSE;
    UInt32 u32SwitchTaskDelayMs = 0;

    // Audio buffering of the inputs and outputs the program configures
    // (48 kHz, 16 bits): points per frame and frames.
    UInt32 u32AudioPoints = 0;
    UInt32 u32AiFrames = 0;
    UInt32 u32AoFrames = 0;
    // Frames of the outputs that the work-mode resize gives in idle.
    UInt32 u32IdleAoFrames = 0;

    // Encode controller. Work-mode features: "work_mode" written at each
    // start, the standby display and the output resize on every pass.
    Bool bWorkModes = FALSE;
    Bool bStandbyMonitor = FALSE;
    // Consecutive unusable polls that are tolerated before a reselect.
    UInt32 u32UnstablePolls = 0;
    UInt32 u32PassSleepMs = 0;
    // Port notices sent on input selection (always formatted).
    Bool bSendPortNotice = FALSE;
    // Every name that begins with "hdmi" selects port 1, with the HDCP flag
    // from "hdcp_enable".
    Bool bSingleHdmiInput = FALSE;
    // HDMI audio without microphone mix: the analogue input runs only for
    // VGA, under a microphone reader of its own; the audio source is
    // neither parked nor restored; the HDMI input and the outputs follow the
    // detector's rate; the plug detector's scan delay is not restarted.
    Bool bSeparateMicAudio = FALSE;
    // The main encoder starts only with "venc_big_stream_enable" "y".
    Bool bMainEncoderSwitch = FALSE;

    // Input detection: the HDCP flag written at each initialisation, every
    // port's "vi_select" "hdmi", HDMI audio at 44.1, 48 and 32 kHz.
    Bool bDetectorHdcpFlag = FALSE;
};

// Selects the build's profile. The streaming modules' settings in it reach
// those modules only through the program profile (encrecprofile.h), which
// the start-up applies after this selection.
void SelectEncRecBuild(E_ENCREC_BUILD i_eBuild);
const T_EncRecBuild& EncRecBuild();

#endif
