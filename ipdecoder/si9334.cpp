/*
 * Runs the HDMI transmitter's driver loop on a thread of its own and works out the sink's
 * preferred timing. The driver's enable flag and EDID buffer are not members of the class, so two
 * objects alive at once would share them.
 */
#include "si9334.h"

#include "baselib/logger.h"
#include "mpp/vo.h"

#include "mpi_reg.h"
#include "si9334_driver.h"
#include "sinkedid.h"

CSI9334::CSI9334(T_SI9334Callback i_pCallback, void* i_pUserData) : m_pCallback(i_pCallback), m_pUserData(i_pUserData)
{
}

CSI9334::~CSI9334()
{
    // A thread still running would outlive this object's part of Entry.
    RequestStop();
    SI9334_DriverStop();
    StopAndJoin();
}

void CSI9334::Entry()
{
    // Set before the stop request is tested: a stop that came earlier is caught by the test, and
    // one that comes later clears the flag itself. With the two steps swapped, a stop in between
    // would be overwritten.
    SI9334_Enable = 1;
    // Stop asks before it clears the flag: a Stop that came first is kept.
    if (IsStopRequested())
        SI9334_Enable = 0;
    SInt32 s32Ret = HI_MPI_SYS_SetReg(GPIO10_DIR_REG, GPIO10_PIN4);
    LOG_INFO("now set the gpio dir to write.");
    if (s32Ret != 0)
        LOG_ERROR("set the gpio dir to write failed <0x%x>.", s32Ret);
    LOG_INFO("now plug the gpio 10-4 to low level.");
    // The data address carries the pin mask shifted left by two: 0x10 becomes offset 0x40.
    s32Ret = HI_MPI_SYS_SetReg(GPIO10_PIN4_DATA, 0);
    if (s32Ret != 0)
        LOG_ERROR("plug the gpio 10-4 to low level failed <0x%x>.", s32Ret);
    CThread::SleepMs(RESET_HOLD_MS);
    LOG_INFO("now plug the gpio 10-4 to high level.");
    s32Ret = HI_MPI_SYS_SetReg(GPIO10_PIN4_DATA, GPIO10_PIN4);
    if (s32Ret != 0)
        LOG_ERROR("plug the gpio 10-4 to high level failed <0x%x>.", s32Ret);
    SI9334_Output_Enable = 0;
    SI9334_DriverInit(m_pCallback, m_pUserData);
    LOG_INFO("ready for in the SI9334 entry.");
    SI9334_DriverLoop();
    LOG_INFO("allready out the SI9334 entry.");
}

void CSI9334::Stop()
{
    LOG_DEBUG("stop the si9334 now.");
    RequestStop();
    SI9334_DriverStop();
    StopAndJoin();
}

VO_INTF_SYNC_E CSI9334::GetPreferredTiming()
{
    LOG_DEBUG("parse the si9334 edid.");
    T_EdidInfo* pInfo = SinkEdid_Parse("SI9334", Temp_Array_EDID, SI9334_EDID_BYTES);
    if (pInfo == nullptr)
        return VO_OUTPUT_BUTT;
    VO_INTF_SYNC_E eSync = VO_OUTPUT_BUTT;
    const T_EdidTiming& stNative = pInfo->stCEANative;
    // The refresh rate must be present but is not used for the lookup: a native 1920x1080 at 50 Hz
    // is looked up at 60 Hz.
    if (stNative.s32Width != 0 && stNative.s32Height != 0 && stNative.s32Refresh != 0)
        eSync = CVO::GetIntfSyncByWHF(UInt32(stNative.s32Width), UInt32(stNative.s32Height), 60);
    // Reached both when the native timing is incomplete and when the lookup knows no such format.
    if (eSync == VO_OUTPUT_BUTT)
        eSync = SinkEdid_PreferredSync(pInfo);
    // The parse result belongs to this method, and stNative refers into it, so neither may be used
    // from here on.
    delete pInfo;
    return eSync;
}
