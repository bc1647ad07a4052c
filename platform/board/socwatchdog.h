// The SoC's watchdog module (an ARM SP805 at 0x20040000) as a model behind
// the register space. Its state lives in the board region "soc_wdt", so the
// program that feeds it, simctl and tests see one watchdog, and it counts
// down in real time whether or not any program runs: the count is worked out
// from the monotonic time of the last reload whenever somebody looks.
//
// Registers (offsets from 0x20040000):
//   0x000 load       count-down reload value; a write reloads the counter
//   0x004 value      current count (read)
//   0x008 control    bit 0 interrupt (and counter) enable, bit 1 reset enable
//   0x00C int clear  any write clears the interrupt and reloads the counter
//   0x010 raw status bit 0: interrupt raised
//   0xC00 lock       0x1ACCE551 unlocks the others, any other value locks them
// The counter runs while bit 0 of control is set. Reaching 0 raises the
// interrupt and reloads; reaching 0 again with the interrupt still raised
// and reset enabled resets the board: the model counts the reset and goes
// back to its power-on state (stopped, unlocked, load 0xFFFFFFFF). The
// counter clock is 3 MHz unless the board input "wdt.clock_hz" names
// another rate (tests run the watchdog faster than the board's).
#ifndef PLATFORM_BOARD_SOCWATCHDOG_H
#define PLATFORM_BOARD_SOCWATCHDOG_H

#include "platformtypes.h"
#include "registerhook.h"

class CBoardFile;
class CRegisterSpace;

class CSocWatchdog : public IRegisterHook
{
public:
    enum : UInt32 {
        BASE = 0x20040000,
        REG_LOAD = 0x000,
        REG_VALUE = 0x004,
        REG_CONTROL = 0x008,
        REG_INTCLR = 0x00C,
        REG_RIS = 0x010,
        REG_LOCK = 0xC00,
        UNLOCK_KEY = 0x1ACCE551,
        CTRL_INTEN = 1u << 0,
        CTRL_RESEN = 1u << 1,
        DEFAULT_CLOCK_HZ = 3000000,
    };

    struct T_Status {
        UInt32 u32Load;
        UInt32 u32Control;
        UInt32 u32Value; // current count
        Bool bLocked;
        Bool bInterrupt; // raised and not cleared
        UInt32 u32ClockHz;
        SInt64 s64MsToReset;   // -1 while no reset is coming (stopped or reset disabled)
        UInt64 u64Feeds;       // interrupt clears that reached the unlocked module
        UInt64 u64Resets;      // board resets the watchdog caused
        SInt64 s64LastResetMs; // monotonic ms of the newest reset, 0 when none
    };

    // Watches the module's registers in io_objSpace (the register space of
    // io_objBoard) until destroyed.
    CSocWatchdog(CRegisterSpace& io_objSpace, CBoardFile& io_objBoard);
    ~CSocWatchdog() override;
    CSocWatchdog(const CSocWatchdog&) = delete;
    CSocWatchdog& operator=(const CSocWatchdog&) = delete;

    void OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value) override;
    void OnRegRead(UInt32 i_u32Addr, UInt32& io_u32Value) override;

    // The module as it stands now (a reset that fell due is counted first).
    static T_Status Status(CBoardFile& io_objBoard);

private:
    CRegisterSpace& m_objSpace;
    CBoardFile& m_objBoard;
};

#endif
