#include "common/ep91a1kcontroller.h"

#include "mpp/kivi2c.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "common/statistics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CMutex CEP91A1KController::m_objClassMutex;
std::atomic<Bool> CEP91A1KController::m_bChipExist{FALSE};
std::atomic<SInt32> CEP91A1KController::m_eHDCPMethod{CEP91A1KController::HDCP_METHOD_NONE};
std::atomic<SInt32> CEP91A1KController::m_eHDCPStatus{CEP91A1KController::HDCP_STATUS_NONE};
SInt32 CEP91A1KController::m_eLineoutMute = CEP91A1KController::LINEOUT_NONE;
Bool CEP91A1KController::m_bHDCPMethodChanged = FALSE;
Bool CEP91A1KController::m_bLineoutMuteChanged = FALSE;
UInt32 CEP91A1KController::m_u32I2CErrCnt = 0;

namespace
{
const char* const I2C_DEV = "/dev/i2c-0";
const UInt8 CHIP_ADDR = 0xB2;
const UInt8 REG_HDCP = 0x00;
const UInt8 REG_MUTE = 0x01;
const UInt8 HDCP_ON = 0x00;
const UInt8 HDCP_OFF = 0x11;
const UInt8 MUTE_ON = 0x33;
const UInt8 MUTE_OFF = 0x00;

int WriteReg(int fd, UInt8 i_u8Reg, UInt8 i_u8Value)
{
    kiv_i2cinfo stInfo = {CHIP_ADDR, i_u8Reg, i_u8Value, nullptr, 0};
    return kiv_i2c_write_byte(fd, &stInfo);
}

// The status a request asks for under a method.
SInt32 StatusFor(SInt32 i_s32Wanted, SInt32 i_eMethod)
{
    if (i_eMethod == CEP91A1KController::HDCP_ALWAYS_DISABLED)
        return CEP91A1KController::HDCP_STATUS_DISABLED;
    if (i_eMethod == CEP91A1KController::HDCP_ALWAYS_ENABLED)
        return CEP91A1KController::HDCP_STATUS_ENABLED;
    return i_s32Wanted;
}
} // namespace

void CEP91A1KController::ReadHDCP()
{
    CMutexGuard objGuard(&m_objClassMutex);
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0) {
        m_bChipExist = FALSE;
        return;
    }
    kiv_i2cinfo stInfo = {CHIP_ADDR, REG_HDCP, 0, nullptr, 0};
    if (kiv_i2c_read_byte(fd, &stInfo) < 0) {
        fprintf(stderr, "read HDCP for EP91 failed, ioctl I2C_CMD_READ error <%s>!\n", strerror(errno));
        m_bChipExist = FALSE;
    } else {
        m_bChipExist = TRUE;
        // A chip found again starts with a clean slate; otherwise one more
        // failed write would declare it bad at once.
        m_u32I2CErrCnt = 0;
    }
    close(fd);
}

void CEP91A1KController::LoadParam()
{
    CMutexGuard objGuard(&m_objClassMutex);
    static const stParamKey s_astKeys[] = {{"CHANNEL_1", "line_out_1_mute"}, {"CHANNEL_1", "hdcp_method"}};
    char chMute = '\0', chMethod = '\0';
    if (!ReloadParams(s_astKeys, 2, [&] {
            chMute = g_szLineOut1Mute[0];
            chMethod = g_szHDCPMethod[0][0];
        }))
        return;
    SInt32 eMute = chMute == 'y' ? LINEOUT_MUTED : LINEOUT_NOT_MUTED;
    SInt32 eMethod = HDCP_FOLLOW;
    if (chMethod == 'D' || chMethod == 'd')
        eMethod = HDCP_ALWAYS_ENABLED;
    else if (chMethod == 'E' || chMethod == 'e')
        eMethod = HDCP_ALWAYS_DISABLED;
    m_bLineoutMuteChanged = eMute != m_eLineoutMute;
    m_bHDCPMethodChanged = eMethod != m_eHDCPMethod;
    m_eLineoutMute = eMute;
    m_eHDCPMethod = eMethod;
}

void CEP91A1KController::SetHDCPEnable(SInt32 i_s32Wanted)
{
    // The video receivers ask with every datagram, nearly always for the
    // status written already: that needs no lock. A request that overlaps a
    // change may see the state before it, as it would have had it come
    // first; a request that does change something is decided under the lock.
    if (!m_bChipExist.load() || StatusFor(i_s32Wanted, m_eHDCPMethod.load()) == m_eHDCPStatus.load())
        return;
    // Callers hold the class mutex already; taking it again (it is
    // recursive) keeps a direct call safe too.
    CMutexGuard objGuard(&m_objClassMutex);
    if (!m_bChipExist)
        return;
    const SInt32 eStatus = StatusFor(i_s32Wanted, m_eHDCPMethod);
    if (eStatus == m_eHDCPStatus)
        return;
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0)
        return;
    // A failed write keeps the old status, so the next request writes again.
    if (WriteReg(fd, REG_HDCP, eStatus == HDCP_STATUS_ENABLED ? HDCP_ON : HDCP_OFF) < 0) {
        LOG_ERROR("set HDCP for MCU failed, ioctl I2C_CMD_WRITE error <%s>!", strerror(errno));
        if (++m_u32I2CErrCnt > MAX_I2C_ERRORS) {
            m_bChipExist = FALSE;
            LOG_ERROR("set MCU failed count overflow, set chip bad!");
        }
    } else {
        m_eHDCPStatus = eStatus;
        LOG_DEBUG("set MCU hdcp enable <%d> ok.", eStatus);
        m_u32I2CErrCnt = 0;
    }
    close(fd);
}

void CEP91A1KController::SetMute()
{
    CMutexGuard objGuard(&m_objClassMutex);
    int fd = kiv_i2c_open(I2C_DEV);
    if (fd < 0)
        return;
    if (WriteReg(fd, REG_MUTE, m_eLineoutMute == LINEOUT_MUTED ? MUTE_ON : MUTE_OFF) < 0)
        fprintf(stderr, "set ep91a1k mute failed, ioctl I2C_CMD_WRITE error <%s>!\n", strerror(errno));
    else
        LOG_DEBUG("set ep91a1k mute <%d> ok.", m_eLineoutMute);
    close(fd);
    CStatistics::SetStatBool(STAT_ITEM_LINE_OUT_AUDIO_ENABLE, m_eLineoutMute != LINEOUT_MUTED);
}

void CEP91A1KController::Adjust()
{
    CMutexGuard objGuard(&m_objClassMutex);
    if (!m_bChipExist)
        return;
    LOG_DEBUG("adjust epf011 now.");
    LoadParam();
    if (m_bHDCPMethodChanged)
        SetHDCPEnable(1);
    if (m_bLineoutMuteChanged)
        SetMute();
}
