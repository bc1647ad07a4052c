/*
 * Drives the chip's HDCP switch and CEC opcodes over a bus object opened for each request. One
 * class-wide mutex covers the stored method, the last written status and the bus traffic. A
 * parameter reload goes through LoadParam into the stored method, which SetHDCPEnable combines
 * with the caller's wish before it decides whether to write.
 */
#include "epf021acontroller.h"

#include <cerrno>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"

namespace {
const T_HdcpChipAddr EPF021A_ADDR = {0xC8, 0xE0, 9};
const UInt8 REG_CEC_HDMI = 0x01;
const UInt8 REG_CEC_HDBT = 0x02;
const UInt8 CEC_STANDBY = 0x36;
const UInt8 CEC_ONE_TOUCH_PLAY = 0x0D;
} // namespace

void CEPF021AController::LoadParam()
{
    CMutexGuard objGuard(&m_objClassMutex);
    char chMethod = '\0';
    static const stParamKey s_stKey = {"CHANNEL_1", "hdcp_method"};
    // The first character is copied out inside the callback; when the reload fails, the method is
    // not stored.
    if (!ReloadParams(
            &s_stKey, 1, [&] { chMethod = g_szHDCPMethod[0][0]; }, "parse the xml failed"))
        return;
    StoreMethod(chMethod, false);
}

void CEPF021AController::SetHDCPEnable(SInt32 i_s32Wanted)
{
    CMutexGuard objGuard(&m_objClassMutex);
    // The comparison uses the resulting status, not the request: under "follow", a second call
    // with 1 after a successful write ends here without opening the bus.
    const SInt32 eStatus = StatusFor(i_s32Wanted ? HDCP_STATUS_ENABLED : HDCP_STATUS_DISABLED, m_eHDCPMethod.load());
    if (eStatus == m_eHDCPStatus)
        return;
    CHdcpChipBus objBus(EPF021A_ADDR);
    if (!objBus.IsOpen())
        return;
    // A failed write keeps the old status, so the next request writes again.
    if (objBus.WriteHDCP(eStatus == HDCP_STATUS_ENABLED) < 0) {
        LOG_ERROR("set HDCP for EPF011 failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    } else {
        m_eHDCPStatus = eStatus;
        LOG_DEBUG("set EPF011 hdcp enable <%d> ok.", eStatus);
    }
}

void CEPF021AController::SetCEC(SInt32 i_s32Standby)
{
    // The opcode is chosen before the lock, so an unsupported value touches neither mutex nor bus.
    UInt8 u8Opcode = 0;
    if (i_s32Standby == 1)
        u8Opcode = CEC_STANDBY;
    else if (i_s32Standby == 0)
        u8Opcode = CEC_ONE_TOUCH_PLAY;
    else
        return;
    CMutexGuard objGuard(&m_objClassMutex);
    CHdcpChipBus objBus(EPF021A_ADDR);
    if (!objBus.IsOpen())
        return;
    if (objBus.WriteReg(REG_CEC_HDMI, u8Opcode) < 0)
        LOG_ERROR("set CEC for EPF011 HDMI failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    else
        LOG_DEBUG("set EPF011 HDMI CEC <%d> ok.", i_s32Standby);
    // The HDBT side is told whatever the HDMI side did.
    if (objBus.WriteReg(REG_CEC_HDBT, u8Opcode) < 0)
        LOG_ERROR("set CEC for EPF011 HDBT failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    else
        LOG_DEBUG("set EPF011 HDBT CEC <%d> ok.", i_s32Standby);
}

void CEPF021AController::Adjust()
{
    LOG_DEBUG("adjust epf011 now.");
    // Both calls below lock this mutex again, so it must stay recursive.
    CMutexGuard objGuard(&m_objClassMutex);
    LoadParam();
    // The 1 is only a wish: a method that always disables still ends in disabled.
    if (m_bHDCPMethodChanged)
        SetHDCPEnable(1);
}
