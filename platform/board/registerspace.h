// The SoC register space behind HI_MPI_SYS_SetReg/GetReg, kept in the board
// file so every process and simctl see one set of registers.
//
// - Any 4-aligned address can be written and read back; an address never
//   written reads 0.
// - GPIO banks n = 0..15 at 0x20150000 + n * 0x10000 behave like the SoC's:
//   offsets 0x000..0x3FC of a bank are its one 8-bit data word, masked by
//   the address (bits 9..2 of the offset select the data bits): a read
//   returns only the selected bits in place, a write changes only them.
//   The bank's other registers (direction at 0x400 ...) are plain.
// - Presets model inputs driven from outside (a DIP switch, a device-type
//   pin, the reset button): the preset bits read the preset value whatever
//   the program writes there.
// - Program calls (Write/Read) are journaled, can be made to fail and are
//   shown to the hooks; the board's side (Peek/Poke/Preset, used by tests,
//   simctl and chip models) is not.
#ifndef PLATFORM_BOARD_REGISTERSPACE_H
#define PLATFORM_BOARD_REGISTERSPACE_H

#include <mutex>
#include <vector>

#include "calljournal.h"
#include "faultinjector.h"
#include "platformtypes.h"

class CBoardFile;
class IRegisterHook;

class CRegisterSpace
{
public:
    // One register as stored: u32Addr is the register's address (for a GPIO
    // bank, the all-bits data address base + 0x3FC).
    struct T_State {
        UInt32 u32Addr;
        UInt32 u32Value;      // as last written
        UInt32 u32Preset;     // value of the preset bits
        UInt32 u32PresetMask; // bits that read u32Preset
    };
    // One program write, oldest first (shared by all processes).
    struct T_Write {
        UInt64 u64Seq;
        UInt32 u32Addr;
        UInt32 u32Value;
        SInt32 s32Pid;
        SInt32 s32Result;
        UInt64 u64TimeUs; // CLOCK_MONOTONIC when it was made, comparable across processes
    };

    // The register space of CBoardFile::Instance().
    static CRegisterSpace& Instance();
    explicit CRegisterSpace(CBoardFile& io_objBoard);

    // The program's side. Write/Read return 0 or an MPI_REG_ERR_* code or an
    // injected one (calls "SetReg" and "GetReg", key "0x%08X" of the address).
    SInt32 Write(UInt32 i_u32Addr, UInt32 i_u32Value);
    SInt32 Read(UInt32 i_u32Addr, UInt32* o_pu32Value);

    // The board's side.
    UInt32 Peek(UInt32 i_u32Addr);
    SInt32 Poke(UInt32 i_u32Addr, UInt32 i_u32Value);
    // The bits in i_u32Mask (within the bits the address selects) read
    // i_u32Value from now on.
    SInt32 Preset(UInt32 i_u32Addr, UInt32 i_u32Value, UInt32 i_u32Mask = 0xFFFFFFFF);
    SInt32 Unpreset(UInt32 i_u32Addr, UInt32 i_u32Mask = 0xFFFFFFFF);
    std::vector<T_State> Registers();
    std::vector<T_Write> Writes();
    void ClearWrites();

    // Hooks see program calls on addresses i_u32First..i_u32Last (inclusive)
    // made in this process. The caller keeps the hook alive until removed.
    void AddHook(UInt32 i_u32First, UInt32 i_u32Last, IRegisterHook* i_pHook);
    void RemoveHook(IRegisterHook* i_pHook);

    CBoardFile& Board() { return m_objBoard; }

    // This process's calls: "SetReg 0x%08X 0x%08X -> %d", "GetReg 0x%08X -> 0x%08X %d".
    CCallJournal& Journal() { return m_objJournal; }
    CFaultInjector& Faults() { return m_objFaults; }

    // Whether the address lies in a GPIO data window; o_pu32Key gets the
    // register it belongs to and o_pu32Bits the bits it selects.
    static bool IsGpioData(UInt32 i_u32Addr, UInt32* o_pu32Key, UInt32* o_pu32Bits);

private:
    struct T_Hook {
        UInt32 u32First;
        UInt32 u32Last;
        IRegisterHook* pHook;
    };
    std::vector<T_Hook> HooksFor(UInt32 i_u32Addr);
    SInt32 ChangePreset(UInt32 i_u32Addr, UInt32 i_u32Value, UInt32 i_u32Mask, bool i_bSet);

    CBoardFile& m_objBoard;
    CCallJournal m_objJournal;
    CFaultInjector m_objFaults;
    std::mutex m_objHookLock;
    std::vector<T_Hook> m_vecHooks;
};

#endif
