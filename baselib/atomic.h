// Word-sized atomic operations on 32-bit words shared between threads (task
// event words, counters). They are real processor atomics, so they are
// consistent with each other and need no process-wide lock.
#ifndef BASELIB_ATOMIC_H
#define BASELIB_ATOMIC_H

#include "baselib/ostypes.h"

// Stores i_u32New when the word equals i_u32Old; true when stored.
inline Bool AtomicCompareAndStore(UInt32 i_u32Old, UInt32 i_u32New, UInt32* io_pWord)
{
    return __atomic_compare_exchange_n(io_pWord, &i_u32Old, i_u32New, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)
               ? TRUE
               : FALSE;
}

// ORs the bits in; returns the value before the change.
inline UInt32 AtomicOr(UInt32* io_pWord, UInt32 i_u32Bits)
{
    return __atomic_fetch_or(io_pWord, i_u32Bits, __ATOMIC_SEQ_CST);
}

// Adds the delta; returns the value after the change.
inline UInt32 AtomicAdd(UInt32* io_pWord, SInt32 i_s32Delta)
{
    return __atomic_add_fetch(io_pWord, static_cast<UInt32>(i_s32Delta), __ATOMIC_SEQ_CST);
}

inline SInt32 AtomicAdd(SInt32* io_pWord, SInt32 i_s32Delta)
{
    // Wraps like the unsigned word instead of overflowing.
    return static_cast<SInt32>(AtomicAdd(reinterpret_cast<UInt32*>(io_pWord), i_s32Delta));
}

// Subtracts the delta; returns the value after the change.
inline UInt32 AtomicSub(UInt32* io_pWord, UInt32 i_u32Delta)
{
    return __atomic_sub_fetch(io_pWord, i_u32Delta, __ATOMIC_SEQ_CST);
}

// Current value of a word that other threads change through the operations
// above.
inline UInt32 AtomicLoad(const UInt32* i_pWord)
{
    return __atomic_load_n(i_pWord, __ATOMIC_SEQ_CST);
}

#endif
