// Intrusive binary min-heap keyed by a signed 64-bit value (a due time in
// ms of GetMonotonicMs): the timer list of the task and idle-timer threads.
// No locking of its own. Slot 0 is unused; the top is slot 1.
#ifndef BASELIB_HEAP_H
#define BASELIB_HEAP_H

#include "baselib/ostypes.h"

class CHeap;

class CHeapElem
{
public:
    explicit CHeapElem(void* i_pOwner = nullptr) : m_s64Value(0), m_pOwner(i_pOwner), m_pCurrentHeap(nullptr) {}
    CHeapElem(const CHeapElem&) = delete;
    CHeapElem& operator=(const CHeapElem&) = delete;

    SInt64 GetValue() const { return m_s64Value; }
    void SetValue(SInt64 i_s64Value) { m_s64Value = i_s64Value; }
    void* GetOwner() const { return m_pOwner; }
    CHeap* InHeap() const { return m_pCurrentHeap; }

private:
    friend class CHeap;

    SInt64 m_s64Value;
    void* m_pOwner;
    CHeap* m_pCurrentHeap;
};

class CHeap
{
public:
    explicit CHeap(UInt32 i_u32StartSize);
    ~CHeap();
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    UInt32 CurrentHeapSize() const { return m_u32FreeIndex - 1; }
    UInt32 ArraySize() const { return m_u32ArraySize; }
    // The element with the smallest key, or null when empty.
    CHeapElem* PeekMin() const { return m_u32FreeIndex > 1 ? m_pHeap[1] : nullptr; }

    void Insert(CHeapElem* i_pElem);
    // Removes the element of slot i (>= 1); null when there is none.
    CHeapElem* Extract(UInt32 i_u32Index);
    // Null when the element is not in this heap.
    CHeapElem* RemoveElem(CHeapElem* i_pElem);

private:
    void Swap(UInt32 i_u32A, UInt32 i_u32B);

    CHeapElem** m_pHeap;
    UInt32 m_u32FreeIndex;
    UInt32 m_u32ArraySize;
};

#endif
