// Reference-counted byte buffers that go back to their pool for reuse, so
// the PES packers and the muxer allocate only while the streams still grow:
// a PES the muxer takes from its own packer is held by reference instead of
// copied, and a buffer returns to the pool once the last holder lets go.
// Nothing here is locked: a pool is reached only through its packer and the
// muxer that made it, and the caller serialises every call on a packer with
// the calls on its muxer.
#ifndef TSLIB_TSBUFPOOL_H
#define TSLIB_TSBUFPOOL_H

#include <vector>

#include "baselib/ostypes.h"

class CTSBufferPool
{
public:
    // A pool with one holder (the caller), or null when memory is short.
    static CTSBufferPool* Create();
    // A further holder.
    void Hold();
    // Drops a holder; idle buffers go at once, the pool itself once no
    // holder and no buffer in use is left.
    void Drop();

    // A buffer of at least i_u32Size bytes with one reference, or null.
    UInt8* Acquire(UInt32 i_u32Size);
    // Adds or drops a reference to a buffer from any pool.
    static void AddRef(UInt8* i_pData);
    static void Release(UInt8* i_pData);

    // Lending a buffer's reference to a caller (a PES record handed out)
    // records its start and length, so that the muxer can recognise the
    // bytes when the caller gives them back to it (Share) instead of copying.
    void Lend(UInt8* i_pData, UInt32 i_u32Length);
    // Ends a loan and drops its reference; false (nothing done) when
    // i_pData is not lent by this pool.
    bool Return(UInt8* i_pData);
    // A new reference to a lent buffer whose first i_u32Length bytes start
    // at i_pData; false when it is not one.
    bool Share(const UInt8* i_pData, UInt32 i_u32Length);

    CTSBufferPool(const CTSBufferPool&) = delete;
    CTSBufferPool& operator=(const CTSBufferPool&) = delete;

private:
    struct T_Block;
    struct T_Loan {
        UInt8* pData;
        UInt32 u32Length;
    };

    CTSBufferPool() = default;
    ~CTSBufferPool();
    static T_Block* BlockOf(UInt8* i_pData);
    void Recycle(T_Block* i_pBlock);
    // True when the pool is to be deleted.
    bool Unreferenced() const { return m_u32Holders == 0 && m_u32InUse == 0; }

    UInt32 m_u32Holders = 1;
    UInt32 m_u32InUse = 0;     // buffers not idle
    UInt32 m_u32MostInUse = 0; // the most buffers ever in use at once: that many are kept idle
    UInt32 m_u32Largest = 0;   // the largest size asked for: new buffers get at least this
    T_Block* m_pIdle = nullptr;
    UInt32 m_u32Idle = 0;
    std::vector<T_Loan> m_vecLoans;
};

#endif
