/*
 * Keeps the process-wide pointer to the selected stream settings and spreads a program profile
 * over the globals that depend on it. Readers get a valid reference at any time, as an empty build
 * stands in before the first selection and for null.
 */
#include "encoder/programbuild.h"

#include <atomic>

#include "baselib/globals.h"
#include "baselib/timeouttask.h"

namespace {
const T_ProgramBuild EMPTY_BUILD;
std::atomic<const T_ProgramBuild*> s_pBuild{&EMPTY_BUILD};
} // namespace

// Only the pointer is kept, so the build must outlive its use.
void SelectProgramBuild(const T_ProgramBuild* i_pBuild)
{
    s_pBuild.store(i_pBuild != nullptr ? i_pBuild : &EMPTY_BUILD);
}

const T_ProgramBuild& ProgramBuild()
{
    return *s_pBuild.load();
}

void ApplyProgramProfile(const T_ProgramProfile& i_stProfile)
{
    // The settings are read through a pointer for the rest of the process.
    static T_ProgramBuild s_stStreams;
    s_stStreams = i_stProfile.stStreams;
    SelectProgramBuild(&s_stStreams);
    g_eTXDeviceType = i_stProfile.u32TxDeviceType;
    g_eRXDeviceType = i_stProfile.u32RxDeviceType;
    CMPP::SelectChip(i_stProfile.eChip);
    if (i_stProfile.pStatItems != nullptr)
        CStatistics::SetStartItems(i_stProfile.pStatItems, i_stProfile.u32StatItems);
    // One value other than 0 is enough to pass on both, the 0 included.
    if (i_stProfile.s64ScanPeriodMs != 0 || i_stProfile.s64ScanMarginMs != 0)
        CTimeoutTask::SetScanConstants(i_stProfile.s64ScanPeriodMs, i_stProfile.s64ScanMarginMs);
}
