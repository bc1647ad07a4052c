#include "socwatchdog.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "boardfile.h"
#include "registerspace.h"

namespace {
const char* const REGION = "soc_wdt";
const char* const CLOCK_INPUT = "wdt.clock_hz";
const UInt32 LAST_REG = CSocWatchdog::BASE + CSocWatchdog::REG_LOCK;
const SInt64 NS_PER_S = 1000000000;

// Kept in the board file; all zero on a fresh board, which reads as "not yet
// powered on" so the first user puts in the module's reset values.
struct T_WdtState {
    UInt32 u32PoweredOn;
    UInt32 u32Load;
    UInt32 u32Control;
    UInt32 u32Locked;
    UInt32 u32Interrupt;
    UInt32 u32Reserved;
    SInt64 s64ReloadNs; // monotonic time the counter last started from the load value
    UInt64 u64Feeds;
    UInt64 u64Resets;
    SInt64 s64LastResetNs;
};

SInt64 NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return SInt64(ts.tv_sec) * NS_PER_S + ts.tv_nsec;
}

UInt32 ClockHz(CBoardFile& io_objBoard)
{
    std::string strValue;
    if (io_objBoard.GetInput(CLOCK_INPUT, strValue)) {
        char* pEnd = nullptr;
        unsigned long u32Hz = strtoul(strValue.c_str(), &pEnd, 0);
        if (pEnd && *pEnd == '\0' && u32Hz > 0 && u32Hz <= 0xFFFFFFFFul)
            return UInt32(u32Hz);
    }
    return CSocWatchdog::DEFAULT_CLOCK_HZ;
}

void PowerOn(T_WdtState& io_st)
{
    io_st.u32PoweredOn = 1;
    io_st.u32Load = 0xFFFFFFFF;
    io_st.u32Control = 0;
    io_st.u32Locked = 0;
    io_st.u32Interrupt = 0;
}

// Time of one count-down from the load value (a load of 0 counts as 1).
SInt64 PeriodNs(const T_WdtState& i_st, UInt32 i_u32ClockHz)
{
    UInt64 u64Ticks = i_st.u32Load ? i_st.u32Load : 1;
    SInt64 s64Ns = SInt64(u64Ticks * NS_PER_S / i_u32ClockHz);
    return s64Ns > 0 ? s64Ns : 1;
}

// Brings the module up to i_s64Now: raises the interrupt at the first zero
// and resets the board at the second one when reset is enabled.
void Advance(T_WdtState& io_st, SInt64 i_s64Now, UInt32 i_u32ClockHz)
{
    if (!io_st.u32PoweredOn)
        PowerOn(io_st);
    if (!(io_st.u32Control & CSocWatchdog::CTRL_INTEN) || i_s64Now <= io_st.s64ReloadNs)
        return;
    SInt64 s64Period = PeriodNs(io_st, i_u32ClockHz);
    SInt64 s64Zeros = (i_s64Now - io_st.s64ReloadNs) / s64Period;
    if (s64Zeros == 0)
        return;
    if (!io_st.u32Interrupt) {
        io_st.u32Interrupt = 1;
        io_st.s64ReloadNs += s64Period;
        --s64Zeros;
    }
    if (s64Zeros == 0)
        return;
    if (io_st.u32Control & CSocWatchdog::CTRL_RESEN) {
        io_st.u64Resets++;
        io_st.s64LastResetNs = io_st.s64ReloadNs + s64Period;
        PowerOn(io_st);
        io_st.s64ReloadNs = io_st.s64LastResetNs;
        return;
    }
    io_st.s64ReloadNs += s64Zeros * s64Period;
}

UInt32 Count(const T_WdtState& i_st, SInt64 i_s64Now, UInt32 i_u32ClockHz)
{
    if (!(i_st.u32Control & CSocWatchdog::CTRL_INTEN))
        return i_st.u32Load;
    UInt64 u64Done = UInt64(i_s64Now - i_st.s64ReloadNs) * i_u32ClockHz / NS_PER_S;
    return u64Done >= i_st.u32Load ? 0 : UInt32(i_st.u32Load - u64Done);
}

// Runs i_fn(state, now, clock) on the state region brought up to now, under
// the board lock; nothing when the board has no room for the region.
template <typename F> void WithState(CBoardFile& io_objBoard, F i_fn)
{
    UInt32 u32ClockHz = ClockHz(io_objBoard);
    CBoardLockGuard objGuard(io_objBoard);
    SInt64 s64Now = NowNs();
    T_WdtState* pState = reinterpret_cast<T_WdtState*>(io_objBoard.Region(REGION, sizeof(T_WdtState)));
    if (!pState)
        return;
    Advance(*pState, s64Now, u32ClockHz);
    i_fn(*pState, s64Now, u32ClockHz);
}
} // namespace

CSocWatchdog::CSocWatchdog(CRegisterSpace& io_objSpace, CBoardFile& io_objBoard)
    : m_objSpace(io_objSpace), m_objBoard(io_objBoard)
{
    m_objSpace.AddHook(BASE, LAST_REG, this);
}

CSocWatchdog::~CSocWatchdog()
{
    m_objSpace.RemoveHook(this);
}

void CSocWatchdog::OnRegWrite(UInt32 i_u32Addr, UInt32 i_u32Value)
{
    WithState(m_objBoard, [&](T_WdtState& st, SInt64 s64Now, UInt32) {
        UInt32 u32Offset = i_u32Addr - BASE;
        if (u32Offset == REG_LOCK) {
            st.u32Locked = i_u32Value != UNLOCK_KEY;
            return;
        }
        // A locked module ignores writes to everything but the lock.
        if (st.u32Locked)
            return;
        switch (u32Offset) {
        case REG_LOAD:
            st.u32Load = i_u32Value;
            st.s64ReloadNs = s64Now;
            break;
        case REG_CONTROL:
            // Enabling the counter starts it afresh from the load value.
            if (!(st.u32Control & CTRL_INTEN) && (i_u32Value & CTRL_INTEN))
                st.s64ReloadNs = s64Now;
            st.u32Control = i_u32Value & (CTRL_INTEN | CTRL_RESEN);
            break;
        case REG_INTCLR:
            st.u32Interrupt = 0;
            st.s64ReloadNs = s64Now;
            st.u64Feeds++;
            break;
        default: break;
        }
    });
}

void CSocWatchdog::OnRegRead(UInt32 i_u32Addr, UInt32& io_u32Value)
{
    WithState(m_objBoard, [&](T_WdtState& st, SInt64 s64Now, UInt32 u32ClockHz) {
        switch (i_u32Addr - BASE) {
        case REG_LOAD: io_u32Value = st.u32Load; break;
        case REG_VALUE: io_u32Value = Count(st, s64Now, u32ClockHz); break;
        case REG_CONTROL: io_u32Value = st.u32Control; break;
        case REG_RIS: io_u32Value = st.u32Interrupt; break;
        case REG_LOCK: io_u32Value = st.u32Locked; break;
        default: break;
        }
    });
}

CSocWatchdog::T_Status CSocWatchdog::Status(CBoardFile& io_objBoard)
{
    T_Status status;
    memset(&status, 0, sizeof(status));
    status.s64MsToReset = -1;
    status.u32ClockHz = ClockHz(io_objBoard);
    WithState(io_objBoard, [&](T_WdtState& st, SInt64 s64Now, UInt32 u32ClockHz) {
        status.u32ClockHz = u32ClockHz;
        status.u32Load = st.u32Load;
        status.u32Control = st.u32Control;
        status.u32Value = Count(st, s64Now, u32ClockHz);
        status.bLocked = st.u32Locked != 0;
        status.bInterrupt = st.u32Interrupt != 0;
        status.u64Feeds = st.u64Feeds;
        status.u64Resets = st.u64Resets;
        status.s64LastResetMs = st.s64LastResetNs / 1000000;
        if ((st.u32Control & CTRL_INTEN) && (st.u32Control & CTRL_RESEN)) {
            SInt64 s64Period = PeriodNs(st, u32ClockHz);
            SInt64 s64ResetAt = st.s64ReloadNs + (st.u32Interrupt ? 1 : 2) * s64Period;
            status.s64MsToReset = (s64ResetAt - s64Now) / 1000000;
        }
    });
    return status;
}
