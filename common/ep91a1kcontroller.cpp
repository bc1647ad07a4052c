#include "common/ep91a1kcontroller.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"

#include "common/statistics.h"

std::atomic<Bool> CEP91A1KController::m_bChipExist{FALSE};
SInt32 CEP91A1KController::m_eLineoutMute = CEP91A1KController::LINEOUT_NONE;
Bool CEP91A1KController::m_bLineoutMuteChanged = FALSE;
UInt32 CEP91A1KController::m_u32I2CErrCnt = 0;

namespace {
const T_HdcpChipAddr EP91A1K_ADDR = {0xB2, 0, 0};
const UInt8 REG_MUTE = 0x01;
const UInt8 MUTE_ON = 0x33;
const UInt8 MUTE_OFF = 0x00;
} // namespace

void CEP91A1KController::ReadHDCP()
{
    CMutexGuard objGuard(&m_objClassMutex);
    CHdcpChipBus objBus(EP91A1K_ADDR);
    if (!objBus.IsOpen()) {
        m_bChipExist = FALSE;
        return;
    }
    UInt8 u8Value = 0;
    if (objBus.ReadReg(CHdcpChipBus::REG_HDCP, &u8Value) < 0) {
        fprintf(stderr, "read HDCP for EP91 failed, ioctl I2C_CMD_READ error <%s>!\n", strerror(errno));
        m_bChipExist = FALSE;
    } else {
        m_bChipExist = TRUE;
        // A chip found again starts with a clean slate; otherwise one more
        // failed write would declare it bad at once.
        m_u32I2CErrCnt = 0;
    }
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
    m_bLineoutMuteChanged = eMute != m_eLineoutMute;
    m_eLineoutMute = eMute;
    StoreMethod(chMethod, true);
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
    const SInt32 eStatus = StatusFor(i_s32Wanted, m_eHDCPMethod.load());
    if (eStatus == m_eHDCPStatus)
        return;
    CHdcpChipBus objBus(EP91A1K_ADDR);
    if (!objBus.IsOpen())
        return;
    // A failed write keeps the old status, so the next request writes again.
    if (objBus.WriteHDCP(eStatus == HDCP_STATUS_ENABLED) < 0) {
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
}

void CEP91A1KController::SetMute()
{
    CMutexGuard objGuard(&m_objClassMutex);
    {
        CHdcpChipBus objBus(EP91A1K_ADDR);
        if (!objBus.IsOpen())
            return;
        if (objBus.WriteReg(REG_MUTE, m_eLineoutMute == LINEOUT_MUTED ? MUTE_ON : MUTE_OFF) < 0)
            fprintf(stderr, "set ep91a1k mute failed, ioctl I2C_CMD_WRITE error <%s>!\n", strerror(errno));
        else
            LOG_DEBUG("set ep91a1k mute <%d> ok.", m_eLineoutMute);
    }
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
