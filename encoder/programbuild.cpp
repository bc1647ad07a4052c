#include "encoder/programbuild.h"

#include <atomic>

namespace {
std::atomic<E_PROGRAM_BUILD> s_eBuild{E_PROGRAM_BUILD_ENCREC};
}

void SelectProgramBuild(E_PROGRAM_BUILD i_eBuild)
{
    s_eBuild.store(i_eBuild);
}

E_PROGRAM_BUILD SelectedProgramBuild()
{
    return s_eBuild.load();
}
