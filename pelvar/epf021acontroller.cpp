#include "epf021acontroller.h"

#include "mpp/kivi2c.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "mpp/pca9547.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CMutex CEPF021AController::m_objClassMutex;
SInt32 CEPF021AController::m_eHDCPMethod = CEPF021AController::HDCP_METHOD_NONE;
SInt32 CEPF021AController::m_eHDCPStatus = CEPF021AController::HDCP_STATUS_NONE;
Bool CEPF021AController::m_bHDCPMethodChanged = FALSE;

namespace
{
const char* const I2C_DEV = "/dev/i2c-0";
const UInt8 CHIP_ADDR = 0xC8;
const UInt8 MUX_ADDR = 0xE0;
const UInt8 MUX_CONTROL = 9;
const UInt8 REG_HDCP = 0x00;
const UInt8 REG_CEC_HDMI = 0x01;
const UInt8 REG_CEC_HDBT = 0x02;
const UInt8 HDCP_ON = 0x00;
const UInt8 HDCP_OFF = 0x11;
const UInt8 CEC_STANDBY = 0x36;
const UInt8 CEC_ONE_TOUCH_PLAY = 0x0D;

SInt32 WriteReg(int fd, UInt8 i_u8Reg, UInt8 i_u8Value)
{
    const UInt8 au8Record[3] = {CHIP_ADDR, i_u8Reg, i_u8Value};
    return WriteByte2(fd, MUX_ADDR, MUX_CONTROL, au8Record, FALSE);
}
} // namespace

void CEPF021AController::LoadParam()
{
    CMutexGuard objGuard(&m_objClassMutex);
    char chMethod = '\0';
    static const stParamKey s_stKey = {"CHANNEL_1", "hdcp_method"};
    if (!ReloadParams(&s_stKey, 1, [&] { chMethod = g_szHDCPMethod[0][0]; }, "parse the xml failed"))
        return;
    SInt32 eMethod = HDCP_FOLLOW;
    if (chMethod == 'd')
        eMethod = HDCP_ALWAYS_ENABLED;
    else if (chMethod == 'e')
        eMethod = HDCP_ALWAYS_DISABLED;
    m_bHDCPMethodChanged = eMethod != m_eHDCPMethod;
    m_eHDCPMethod = eMethod;
}

void CEPF021AController::SetHDCPEnable(SInt32 i_s32Wanted)
{
    CMutexGuard objGuard(&m_objClassMutex);
    SInt32 eStatus = i_s32Wanted ? HDCP_STATUS_ENABLED : HDCP_STATUS_DISABLED;
    if (m_eHDCPMethod == HDCP_ALWAYS_DISABLED)
        eStatus = HDCP_STATUS_DISABLED;
    else if (m_eHDCPMethod == HDCP_ALWAYS_ENABLED)
        eStatus = HDCP_STATUS_ENABLED;
    if (eStatus == m_eHDCPStatus)
        return;
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0)
        return;
    // A failed write keeps the old status, so the next request writes again.
    if (WriteReg(fd, REG_HDCP, eStatus == HDCP_STATUS_ENABLED ? HDCP_ON : HDCP_OFF) < 0) {
        LOG_ERROR("set HDCP for EPF011 failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    } else {
        m_eHDCPStatus = eStatus;
        LOG_DEBUG("set EPF011 hdcp enable <%d> ok.", eStatus);
    }
    close(fd);
}

void CEPF021AController::SetCEC(SInt32 i_s32Standby)
{
    UInt8 u8Opcode = 0;
    if (i_s32Standby == 1)
        u8Opcode = CEC_STANDBY;
    else if (i_s32Standby == 0)
        u8Opcode = CEC_ONE_TOUCH_PLAY;
    else
        return;
    CMutexGuard objGuard(&m_objClassMutex);
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0)
        return;
    if (WriteReg(fd, REG_CEC_HDMI, u8Opcode) < 0)
        LOG_ERROR("set CEC for EPF011 HDMI failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    else
        LOG_DEBUG("set EPF011 HDMI CEC <%d> ok.", i_s32Standby);
    // The HDBT side is told whatever the HDMI side did.
    if (WriteReg(fd, REG_CEC_HDBT, u8Opcode) < 0)
        LOG_ERROR("set CEC for EPF011 HDBT failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
    else
        LOG_DEBUG("set EPF011 HDBT CEC <%d> ok.", i_s32Standby);
    close(fd);
}

void CEPF021AController::Adjust()
{
    LOG_DEBUG("adjust epf011 now.");
    CMutexGuard objGuard(&m_objClassMutex);
    LoadParam();
    if (m_bHDCPMethodChanged)
        SetHDCPEnable(1);
}
