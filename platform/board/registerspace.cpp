/*
 * Keeps the SoC's registers in a slot table in the board file, with the program's value and the
 * outside world's preset bits side by side in each slot. Write() and Read() are the program's
 * path: they add fault injection, a journal and hooks around Poke() and Peek(), which only touch
 * the stored state. Addresses in a GPIO data window are first folded onto one register per bank.
 * Slots and the write log are used under the board lock, while the hook list belongs to this
 * process and has a lock of its own.
 */
#include "registerspace.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "boardfile.h"
#include "boardlayout.h"
#include "mpi_reg.h"
#include "registerhook.h"
#include "socwatchdog.h"

namespace {
// The banks span 0x20150000 up to, but not including, 0x20250000. The first 0x400 bytes of each
// are its data window, 256 word addresses that each stand for one mask of the eight lines.
const UInt32 GPIO_FIRST_BANK = 0x20150000;
const UInt32 GPIO_BANKS = 16;
const UInt32 GPIO_BANK_STRIDE = 0x10000;
const UInt32 GPIO_DATA_WINDOW = 0x400;

// Open addressing over the slot table; slots are never freed, so a search
// ends at the first unused slot. nullptr when absent (and not created) or full.
T_BoardRegSlot* FindSlot(T_BoardFileHeader* io_pHeader, UInt32 i_u32Addr, bool i_bCreate)
{
    // Register addresses are multiples of 4, so the two zero bits are dropped before hashing; the
    // product wraps at 32 bits. The caller holds the board lock, as a search may claim a slot.
    UInt32 u32Index = ((i_u32Addr >> 2) * 2654435761u) % BOARD_REG_SLOTS;
    for (UInt32 i = 0; i < BOARD_REG_SLOTS; ++i) {
        T_BoardRegSlot& slot = io_pHeader->aRegs[(u32Index + i) % BOARD_REG_SLOTS];
        if (slot.u32Flags & BOARD_REG_USED) {
            if (slot.u32Addr == i_u32Addr)
                return &slot;
            continue;
        }
        if (!i_bCreate)
            return nullptr;
        slot.u32Addr = i_u32Addr;
        slot.u32Flags = BOARD_REG_USED;
        return &slot;
    }
    return nullptr;
}

UInt32 Effective(const T_BoardRegSlot& i_slot)
{
    // Preset bits win over what the program stored: value 0x0F with preset 0x30 and mask 0x3C
    // gives 0x03 | 0x30 = 0x33.
    return (i_slot.u32Value & ~i_slot.u32PresetMask) | (i_slot.u32Preset & i_slot.u32PresetMask);
}

// The stored register and the bits an address selects in it.
void Resolve(UInt32 i_u32Addr, UInt32* o_pu32Key, UInt32* o_pu32Bits)
{
    if (!CRegisterSpace::IsGpioData(i_u32Addr, o_pu32Key, o_pu32Bits)) {
        *o_pu32Key = i_u32Addr;
        *o_pu32Bits = 0xFFFFFFFF;
    }
}
} // namespace

CRegisterSpace& CRegisterSpace::Instance()
{
    // Never destroyed: programs still write registers from their own static
    // destructors at exit (the link LED goes dark).
    static CRegisterSpace* s_pSpace = new CRegisterSpace(CBoardFile::Instance());
    // The SoC's own modules answer behind the register calls of every program.
    static CSocWatchdog* s_pWatchdog = new CSocWatchdog(*s_pSpace, CBoardFile::Instance());
    (void)s_pWatchdog;
    return *s_pSpace;
}

CRegisterSpace::CRegisterSpace(CBoardFile& io_objBoard) : m_objBoard(io_objBoard) {}

bool CRegisterSpace::IsGpioData(UInt32 i_u32Addr, UInt32* o_pu32Key, UInt32* o_pu32Bits)
{
    if (i_u32Addr < GPIO_FIRST_BANK || i_u32Addr >= GPIO_FIRST_BANK + GPIO_BANKS * GPIO_BANK_STRIDE)
        return false;
    UInt32 u32Offset = (i_u32Addr - GPIO_FIRST_BANK) % GPIO_BANK_STRIDE;
    // The rest of a bank holds ordinary registers, stored under their own addresses.
    if (u32Offset >= GPIO_DATA_WINDOW)
        return false;
    *o_pu32Key = (i_u32Addr - u32Offset) + (GPIO_DATA_WINDOW - 4);
    *o_pu32Bits = (u32Offset >> 2) & 0xFF;
    return true;
}

SInt32 CRegisterSpace::Poke(UInt32 i_u32Addr, UInt32 i_u32Value)
{
    if (i_u32Addr & 3)
        return SInt32(MPI_REG_ERR_ALIGN);
    UInt32 u32Key, u32Bits;
    Resolve(i_u32Addr, &u32Key, &u32Bits);
    CBoardLockGuard objGuard(m_objBoard);
    T_BoardRegSlot* pSlot = FindSlot(m_objBoard.Header(), u32Key, true);
    if (!pSlot)
        return SInt32(MPI_REG_ERR_NO_SPACE);
    // Unselected bits keep their value, so writing 0xFF to 0x20150008 sets only bit 1 of the
    // bank's register. Bits under a preset are stored too, but stay hidden from Peek() until the
    // preset is lifted.
    pSlot->u32Value = (pSlot->u32Value & ~u32Bits) | (i_u32Value & u32Bits);
    return 0;
}

UInt32 CRegisterSpace::Peek(UInt32 i_u32Addr)
{
    UInt32 u32Key, u32Bits;
    // An unaligned address is rounded down here, not refused, and a register nobody has touched
    // reads 0 without taking a slot.
    Resolve(i_u32Addr & ~3u, &u32Key, &u32Bits);
    CBoardLockGuard objGuard(m_objBoard);
    T_BoardRegSlot* pSlot = FindSlot(m_objBoard.Header(), u32Key, false);
    return pSlot ? Effective(*pSlot) & u32Bits : 0;
}

SInt32 CRegisterSpace::Preset(UInt32 i_u32Addr, UInt32 i_u32Value, UInt32 i_u32Mask)
{
    return ChangePreset(i_u32Addr, i_u32Value, i_u32Mask, true);
}

SInt32 CRegisterSpace::Unpreset(UInt32 i_u32Addr, UInt32 i_u32Mask)
{
    return ChangePreset(i_u32Addr, 0, i_u32Mask, false);
}

SInt32 CRegisterSpace::ChangePreset(UInt32 i_u32Addr, UInt32 i_u32Value, UInt32 i_u32Mask, bool i_bSet)
{
    if (i_u32Addr & 3)
        return SInt32(MPI_REG_ERR_ALIGN);
    UInt32 u32Key, u32Bits;
    Resolve(i_u32Addr, &u32Key, &u32Bits);
    // On a GPIO address the mask can only narrow the lines that the address already selects.
    u32Bits &= i_u32Mask;
    CBoardLockGuard objGuard(m_objBoard);
    T_BoardRegSlot* pSlot = FindSlot(m_objBoard.Header(), u32Key, i_bSet);
    // Lifting a preset from a register that has no slot is a success, as there is nothing to lift;
    // only setting one needs room in the table.
    if (!pSlot)
        return i_bSet ? SInt32(MPI_REG_ERR_NO_SPACE) : 0;
    // Unpreset() passes the value 0, so the lifted bits are cleared in the preset as well as in
    // its mask, and the program's stored bits show again.
    pSlot->u32Preset = (pSlot->u32Preset & ~u32Bits) | (i_u32Value & u32Bits);
    if (i_bSet)
        pSlot->u32PresetMask |= u32Bits;
    else
        pSlot->u32PresetMask &= ~u32Bits;
    return 0;
}

SInt32 CRegisterSpace::Write(UInt32 i_u32Addr, UInt32 i_u32Value)
{
    char szKey[16];
    snprintf(szKey, sizeof(szKey), "0x%08X", i_u32Addr);
    // An injected failure comes first and leaves the register unchanged, yet the call is still
    // journalled and logged with its result.
    SInt32 s32Ret = m_objFaults.Check("SetReg", szKey);
    if (s32Ret == 0)
        s32Ret = Poke(i_u32Addr, i_u32Value);
    m_objJournal.Addf("SetReg 0x%08X 0x%08X -> %d", i_u32Addr, i_u32Value, s32Ret);
    {
        CBoardLockGuard objGuard(m_objBoard);
        T_BoardFileHeader* pHeader = m_objBoard.Header();
        // Numbers start at 1, so write 1 lands in entry 0 and the log wraps round, overwriting the
        // oldest entry.
        UInt64 u64Seq = ++pHeader->u64WriteSeq;
        T_BoardRegWrite& w = pHeader->aWrites[(u64Seq - 1) % BOARD_REG_WRITES];
        w.u64Seq = u64Seq;
        w.u32Addr = i_u32Addr;
        w.u32Value = i_u32Value;
        w.s32Pid = getpid();
        w.s32Result = s32Ret;
        timespec stNow{};
        clock_gettime(CLOCK_MONOTONIC, &stNow);
        w.u64TimeUs = UInt64(stNow.tv_sec) * 1000000u + UInt64(stNow.tv_nsec) / 1000u;
    }
    if (s32Ret == 0) {
        // The guard's block above has ended, so hooks run without that lock and may use the
        // register space themselves. A refused write reaches no hook.
        for (const T_Hook& h : HooksFor(i_u32Addr))
            h.pHook->OnRegWrite(i_u32Addr, i_u32Value);
    }
    return s32Ret;
}

SInt32 CRegisterSpace::Read(UInt32 i_u32Addr, UInt32* o_pu32Value)
{
    char szKey[16];
    snprintf(szKey, sizeof(szKey), "0x%08X", i_u32Addr);
    SInt32 s32Ret = m_objFaults.Check("GetReg", szKey);
    if (s32Ret == 0 && !o_pu32Value)
        s32Ret = SInt32(MPI_REG_ERR_NULL_PTR);
    // Peek() would round the address down, so the program's unaligned read has to be refused here.
    if (s32Ret == 0 && (i_u32Addr & 3))
        s32Ret = SInt32(MPI_REG_ERR_ALIGN);
    UInt32 u32Value = 0;
    if (s32Ret == 0) {
        u32Value = Peek(i_u32Addr);
        // Hooks run in the order they were added, each seeing the value the one before it left.
        // Their changes go to the caller and the journal, not into the stored register.
        for (const T_Hook& h : HooksFor(i_u32Addr))
            h.pHook->OnRegRead(i_u32Addr, u32Value);
        *o_pu32Value = u32Value;
    }
    m_objJournal.Addf("GetReg 0x%08X -> 0x%08X %d", i_u32Addr, u32Value, s32Ret);
    return s32Ret;
}

std::vector<CRegisterSpace::T_State> CRegisterSpace::Registers()
{
    std::vector<T_State> vecOut;
    {
        CBoardLockGuard objGuard(m_objBoard);
        for (const T_BoardRegSlot& slot : m_objBoard.Header()->aRegs) {
            if (slot.u32Flags & BOARD_REG_USED)
                vecOut.push_back(T_State{slot.u32Addr, slot.u32Value, slot.u32Preset, slot.u32PresetMask});
        }
    }
    // Slots lie in hash order, so they are sorted by address, after the board lock is released. A
    // GPIO bank's data appears once, at its 0x3FC offset.
    std::sort(vecOut.begin(), vecOut.end(), [](const T_State& a, const T_State& b) { return a.u32Addr < b.u32Addr; });
    return vecOut;
}

std::vector<CRegisterSpace::T_Write> CRegisterSpace::Writes()
{
    std::vector<T_Write> vecOut;
    CBoardLockGuard objGuard(m_objBoard);
    const T_BoardFileHeader* pHeader = m_objBoard.Header();
    UInt64 u64Last = pHeader->u64WriteSeq;
    // Only the newest BOARD_REG_WRITES numbers can still be in the log: with room for 100 and a
    // last number of 105, reading starts at 6.
    UInt64 u64First = u64Last > BOARD_REG_WRITES ? u64Last - BOARD_REG_WRITES + 1 : 1;
    for (UInt64 u64Seq = u64First; u64Seq <= u64Last; ++u64Seq) {
        const T_BoardRegWrite& w = pHeader->aWrites[(u64Seq - 1) % BOARD_REG_WRITES];
        // An entry emptied by ClearWrites() holds 0, which is no write's number, and is skipped.
        if (w.u64Seq == u64Seq)
            vecOut.push_back(T_Write{w.u64Seq, w.u32Addr, w.u32Value, w.s32Pid, w.s32Result, w.u64TimeUs});
    }
    return vecOut;
}

void CRegisterSpace::ClearWrites()
{
    CBoardLockGuard objGuard(m_objBoard);
    // The sequence goes on, so a reader that remembered the last number it saw stays right.
    for (T_BoardRegWrite& w : m_objBoard.Header()->aWrites)
        w.u64Seq = 0;
}

void CRegisterSpace::AddHook(UInt32 i_u32First, UInt32 i_u32Last, IRegisterHook* i_pHook)
{
    std::lock_guard<std::mutex> objGuard(m_objHookLock);
    // Both ends of the range are included. The hook is not owned, and it may be added again for
    // another range.
    m_vecHooks.push_back(T_Hook{i_u32First, i_u32Last, i_pHook});
}

void CRegisterSpace::RemoveHook(IRegisterHook* i_pHook)
{
    std::lock_guard<std::mutex> objGuard(m_objHookLock);
    // Drops every range the hook was added for, not just the first.
    m_vecHooks.erase(
        std::remove_if(m_vecHooks.begin(), m_vecHooks.end(), [&](const T_Hook& h) { return h.pHook == i_pHook; }),
        m_vecHooks.end());
}

std::vector<CRegisterSpace::T_Hook> CRegisterSpace::HooksFor(UInt32 i_u32Addr)
{
    // Callers get a copy, so the hook lock is free while hooks run and a hook may add or remove
    // hooks. A change made meanwhile counts from the next register call, so a hook must outlive
    // any call already under way.
    std::vector<T_Hook> vecOut;
    std::lock_guard<std::mutex> objGuard(m_objHookLock);
    for (const T_Hook& h : m_vecHooks) {
        if (i_u32Addr >= h.u32First && i_u32Addr <= h.u32Last)
            vecOut.push_back(h);
    }
    return vecOut;
}
