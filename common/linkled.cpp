#include "common/linkled.h"

#include "baselib/mutexguard.h"

#include "mpi_reg.h"

// Defined before the LED object: destroyed after it, whose destructor still
// joins a thread that reads them.
std::atomic<UInt32> CLinkLED::m_u32LinkFlag{0};
CMutex CLinkLED::m_mtxLinkFlag;
CLinkLED CLinkLED::m_objLinkLED;

CLinkLED::CLinkLED() {}

CLinkLED::~CLinkLED()
{
    // Joined first: a thread still running could light the LED again after
    // the final write.
    StopAndJoin();
    HI_MPI_SYS_SetReg(LINK_LED_REG, LINK_LED_OFF);
}

void CLinkLED::Entry()
{
    UInt32 u32Blink = 0;
    while (!IsStopRequested()) {
        if (m_u32LinkFlag.load() != 0) {
            HI_MPI_SYS_SetReg(LINK_LED_REG, LINK_LED_ON);
        } else {
            ++u32Blink;
            HI_MPI_SYS_SetReg(LINK_LED_REG, (u32Blink & 1) ? LINK_LED_OFF : LINK_LED_ON);
        }
        SleepMs(LINK_LED_STEP_MS);
    }
}

void CLinkLED::SetLinkFlag(UInt32 i_u32Bit)
{
    if (i_u32Bit >= 32)
        return;
    CMutexGuard objGuard(&m_mtxLinkFlag);
    m_u32LinkFlag.store(m_u32LinkFlag.load() | (1u << i_u32Bit));
}

void CLinkLED::ClearLinkFlag(UInt32 i_u32Bit)
{
    if (i_u32Bit >= 32)
        return;
    CMutexGuard objGuard(&m_mtxLinkFlag);
    m_u32LinkFlag.store(m_u32LinkFlag.load() & ~(1u << i_u32Bit));
}

void CLinkLED::StartLinkLED()
{
    m_objLinkLED.Start();
}

void CLinkLED::StopLinkLED()
{
    m_objLinkLED.StopAndJoin();
}
