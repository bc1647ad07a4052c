/*
 * Drives a work LED by writing chip registers through HI_MPI_SYS_SetReg. The device type, LED type
 * and mode decide which writes happen, so they are set first. Init then prepares the pin, and
 * Apply, Off and the thread loop in Entry change the level through SetLine.
 */
#include "ledctr.h"

#include "baselib/logger.h"

#include "mpi_reg.h"

CLedCtr::CLedCtr() : m_s32DevType(LEDCTR_DEV_UNSET), m_s32LedType(1), m_bInitOk(FALSE), m_s32Mode(LEDCTR_MODE_LIT) {}

// Joins here because Entry uses this class's members, which must outlive the thread.
CLedCtr::~CLedCtr()
{
    StopAndJoin();
}

void CLedCtr::Init()
{
    if (m_s32DevType != LEDCTR_DEV_BLINK && m_s32DevType != LEDCTR_DEV_STEADY && m_s32DevType != LEDCTR_DEV_SETUP_ONLY)
        return;
    if (m_s32LedType != LEDCTR_LED_GPIO6_3)
        return;
    // The pin is switched to GPIO before its direction is set; a failure at either step ends Init
    // with m_bInitOk FALSE.
    SInt32 s32Ret = HI_MPI_SYS_SetReg(LEDCTR_REG_MUX, LEDCTR_MUX_GPIO);
    if (s32Ret != 0) {
        LOG_ERROR("SetReg:0x200f0074 err:%0x", static_cast<UInt32>(s32Ret));
        m_bInitOk = FALSE;
        return;
    }
    s32Ret = HI_MPI_SYS_SetReg(LEDCTR_REG_DIR, LEDCTR_DIR_OUT);
    if (s32Ret != 0) {
        LOG_ERROR("SetReg:0x201b0400 err:%0x", static_cast<UInt32>(s32Ret));
        m_bInitOk = FALSE;
        return;
    }
    m_bInitOk = TRUE;
    LOG_INFO("dev:%d led type:%d init ok", m_s32DevType, m_s32LedType);
}

void CLedCtr::Apply()
{
    if (m_s32DevType != LEDCTR_DEV_BLINK && m_s32DevType != LEDCTR_DEV_STEADY &&
        m_s32DevType != LEDCTR_DEV_SETUP_ONLY) {
        LOG_WARN("unknow dev type ledctr");
        return;
    }
    if (m_s32LedType != LEDCTR_LED_GPIO6_3) {
        LOG_WARN("dev:%d unknow led type", m_s32DevType);
        return;
    }
    // LEDCTR_MODE_BLINK writes nothing here; blinking needs the thread.
    if (m_s32Mode == LEDCTR_MODE_LIT)
        SetLine(LEDCTR_DATA_LIT);
    else if (m_s32Mode == LEDCTR_MODE_DARK)
        SetLine(LEDCTR_DATA_DARK);
}

void CLedCtr::Off()
{
    if ((m_s32DevType == LEDCTR_DEV_BLINK || m_s32DevType == LEDCTR_DEV_STEADY) && m_s32LedType == LEDCTR_LED_GPIO6_3)
        SetLine(LEDCTR_DATA_DARK);
}

void CLedCtr::Entry()
{
    while (!IsStopRequested()) {
        if (m_s32DevType == LEDCTR_DEV_BLINK) {
            if (m_s32LedType != LEDCTR_LED_GPIO6_3) {
                LOG_WARN("dev:%d unknow led type", m_s32DevType);
            } else if (m_s32Mode == LEDCTR_MODE_LIT) {
                SetLine(LEDCTR_DATA_LIT);
            } else if (m_s32Mode == LEDCTR_MODE_DARK) {
                SetLine(LEDCTR_DATA_DARK);
            } else if (m_s32Mode == LEDCTR_MODE_BLINK) {
                // A blink pass ends with the dark write, so a stop requested during it still
                // leaves the LED dark, after up to two sleeps (2.4 s).
                SetLine(LEDCTR_DATA_LIT);
                SleepMs(LEDCTR_BLINK_MS);
                SetLine(LEDCTR_DATA_DARK);
            } else {
                LOG_WARN("dev:%d led type:%d unknown status", m_s32DevType, m_s32LedType);
            }
        } else if (m_s32DevType != LEDCTR_DEV_STEADY) {
            LOG_WARN("unknow dev type ledctr");
        }
        SleepMs(LEDCTR_BLINK_MS);
    }
}

void CLedCtr::SetLine(UInt32 i_u32Value)
{
    // The address carries the bit mask: offset 0x20 >> 2 = 8, bit 3, so other pins of the port
    // keep their level.
    SInt32 s32Ret = HI_MPI_SYS_SetReg(LEDCTR_REG_DATA, i_u32Value);
    if (s32Ret == 0)
        return;
    if (i_u32Value == LEDCTR_DATA_LIT)
        LOG_ERROR("SetReg:0x201b0020 on err:%0x", static_cast<UInt32>(s32Ret));
    else
        LOG_ERROR("SetReg:0x201b0020 off err:%0x", static_cast<UInt32>(s32Ret));
}
