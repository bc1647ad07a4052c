/*
 * Holds the two build profiles as compile-time constants and an atomic pointer to the selected
 * one. SelectEncRecBuild moves the pointer and EncRecBuild hands out what it points to, so readers
 * need no lock. Both profiles live as long as the program: a reference taken earlier stays valid,
 * but keeps naming the profile selected at that time.
 */
#include "encrecbuild.h"

#include <atomic>

#include "encrecparamdefaults.h"

namespace {
// Constant, so that the selection is made before any constructor of the
// program runs.
constexpr T_EncRecBuild RecordBuild()
{
    T_EncRecBuild stBuild;
    stBuild.eBuild = E_ENCREC_BUILD_RECORD;
    stBuild.stStreams =
        T_ProgramBuild().RecorderTee().MainSendsWhenEnabled().AudioHandOver().MixHdmiWithMic().LineOutGain();
    stBuild.pParamDefaults = ENCREC_PARAM_DEFAULTS;
    stBuild.bRecorder = TRUE;
    stBuild.bPlugDetectEnable = TRUE;
    stBuild.u32SwitchTaskDelayMs = 2000;
    // At 48 kHz, 240 points are 5 ms, so 5 input frames buffer 25 ms.
    stBuild.u32AudioPoints = 240;
    stBuild.u32AiFrames = 5;
    stBuild.u32AoFrames = 4;
    stBuild.u32IdleAoFrames = 4;
    stBuild.bWorkModes = TRUE;
    stBuild.bStandbyMonitor = TRUE;
    stBuild.u32UnstablePolls = 10;
    stBuild.u32PassSleepMs = 380;
    stBuild.bSendPortNotice = TRUE;
    return stBuild;
}

constexpr T_EncRecBuild HdcpBuild()
{
    T_EncRecBuild stBuild;
    stBuild.eBuild = E_ENCREC_BUILD_HDCP;
    stBuild.stStreams = T_ProgramBuild().MainSendsWhenEnabled().MixPassThrough().LineOutGain();
    stBuild.pParamDefaults = ENCREC_HDCP_PARAM_DEFAULTS;
    // 480 points are 10 ms, so 30 frames buffer 300 ms. Fields not set here, such as bRecorder and
    // bStandbyMonitor, stay off.
    stBuild.u32AudioPoints = 480;
    stBuild.u32AiFrames = 30;
    stBuild.u32AoFrames = 30;
    stBuild.u32IdleAoFrames = 30;
    stBuild.u32UnstablePolls = 40;
    stBuild.u32PassSleepMs = 100;
    stBuild.bSingleHdmiInput = TRUE;
    stBuild.bSeparateMicAudio = TRUE;
    stBuild.bMainEncoderSwitch = TRUE;
    stBuild.bDetectorHdcpFlag = TRUE;
    return stBuild;
}

constexpr T_EncRecBuild RECORD_BUILD = RecordBuild();
constexpr T_EncRecBuild HDCP_BUILD = HdcpBuild();
std::atomic<const T_EncRecBuild*> s_pBuild{&RECORD_BUILD};
} // namespace

void SelectEncRecBuild(E_ENCREC_BUILD i_eBuild)
{
    // Any value other than the HDCP one selects the record build.
    const T_EncRecBuild* pBuild = i_eBuild == E_ENCREC_BUILD_HDCP ? &HDCP_BUILD : &RECORD_BUILD;
    s_pBuild.store(pBuild);
}

const T_EncRecBuild& EncRecBuild()
{
    return *s_pBuild.load();
}
