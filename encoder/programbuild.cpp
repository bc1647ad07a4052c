#include "encoder/programbuild.h"

#include <atomic>

namespace {
const T_ProgramBuild FULL_BUILD = {
    /* recorder tee, raw only */ TRUE, FALSE,
    /* main sends when enabled, audio hand-over */ TRUE, TRUE,
    /* mix HDMI with mic, pass through, line-out gain */ TRUE, FALSE, TRUE,
};
std::atomic<const T_ProgramBuild*> s_pBuild{&FULL_BUILD};
} // namespace

void SelectProgramBuild(const T_ProgramBuild* i_pBuild)
{
    s_pBuild.store(i_pBuild != nullptr ? i_pBuild : &FULL_BUILD);
}

const T_ProgramBuild& ProgramBuild()
{
    return *s_pBuild.load();
}
