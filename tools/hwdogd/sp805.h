// The SoC watchdog (an ARM SP805 at 0x20040000), armed and fed through the
// media platform's register write.
#ifndef TOOLS_HWDOGD_SP805_H
#define TOOLS_HWDOGD_SP805_H

#include "baselib/ostypes.h"

enum : UInt32 {
    HARDDOG_REG_LOAD = 0x20040000,    // count-down reload value
    HARDDOG_REG_CONTROL = 0x20040008, // 3: interrupt enable and reset enable
    HARDDOG_REG_INTCLR = 0x2004000C,  // any write clears the interrupt and reloads
    HARDDOG_REG_LOCK = 0x20040C00,    // HARDDOG_UNLOCK opens the others, anything else locks
    HARDDOG_UNLOCK = 0x1ACCE551,
    // The counter runs down twice (interrupt, then reset) at 3 MHz, so one
    // second of time-out is 1500000 counts.
    HARDDOG_COUNTS_PER_S = 1500000,
};

// Unlocks the module, loads seconds x 1500000 and enables interrupt and
// reset. Leaves the module unlocked.
void InitHardDog(SInt32 i_s32TimeoutS);
// Unlocks, clears the interrupt (reloading the counter) and locks again.
void FeedHardDog();

#endif
