#include "encrecbuild.h"

#include <atomic>

#include "encrecparamdefaults.h"

namespace {
// Field order as in the record: builds; start-up; audio buffering;
// controller; detector.
const T_EncRecBuild RECORD_BUILD = {
    E_ENCREC_BUILD_RECORD,
    T_ProgramBuild().RecorderTee().MainSendsWhenEnabled().AudioHandOver().MixHdmiWithMic().LineOutGain(),
    ENCREC_PARAM_DEFAULTS,
    /* recorder, plug enable, switch delay */ TRUE, TRUE, 2000,
    /* points, AI frames, AO frames, idle AO frames */ 240, 5, 4, 4,
    /* work modes, standby */ TRUE, TRUE,
    /* unstable polls, pass sleep */ 10, 380,
    /* port notice, single HDMI, separate mic, main switch */ TRUE, FALSE, FALSE, FALSE,
    /* detector HDCP flag */ FALSE,
};
const T_EncRecBuild HDCP_BUILD = {
    E_ENCREC_BUILD_HDCP,
    T_ProgramBuild().MainSendsWhenEnabled().MixPassThrough().LineOutGain(),
    ENCREC_HDCP_PARAM_DEFAULTS,
    /* recorder, plug enable, switch delay */ FALSE, FALSE, 0,
    /* points, AI frames, AO frames, idle AO frames */ 480, 30, 30, 30,
    /* work modes, standby */ FALSE, FALSE,
    /* unstable polls, pass sleep */ 40, 100,
    /* port notice, single HDMI, separate mic, main switch */ FALSE, TRUE, TRUE, TRUE,
    /* detector HDCP flag */ TRUE,
};
std::atomic<const T_EncRecBuild*> s_pBuild{&RECORD_BUILD};
} // namespace

void SelectEncRecBuild(E_ENCREC_BUILD i_eBuild)
{
    const T_EncRecBuild* pBuild = i_eBuild == E_ENCREC_BUILD_HDCP ? &HDCP_BUILD : &RECORD_BUILD;
    s_pBuild.store(pBuild);
    SelectProgramBuild(&pBuild->stStreams);
}

const T_EncRecBuild& EncRecBuild()
{
    return *s_pBuild.load();
}
