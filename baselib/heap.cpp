/*
 * Keeps elements in an array-backed binary tree where slot i has its parent at i / 2 and its
 * children at 2i and 2i + 1. Insert sifts a new element up; Extract fills the gap from the last
 * slot and restores the order; RemoveElem searches and then extracts. An element's key must be set
 * before Insert and stay unchanged while it is linked, since nothing re-sorts it.
 */
#include "baselib/heap.h"

#include <cstring>
#include <new>

#include "baselib/fatalcheck.h"

// At least two slots, because slot 0 holds no element.
CHeap::CHeap(UInt32 i_u32StartSize)
    : m_pHeap(nullptr), m_u32FreeIndex(1), m_u32ArraySize(i_u32StartSize < 2 ? 2 : i_u32StartSize)
{
    m_pHeap = new (std::nothrow) CHeapElem*[m_u32ArraySize];
    KIV_ASSERT(m_pHeap != nullptr);
}

CHeap::~CHeap()
{
    delete[] m_pHeap;
}

void CHeap::Swap(UInt32 i_u32A, UInt32 i_u32B)
{
    CHeapElem* pTmp = m_pHeap[i_u32A];
    m_pHeap[i_u32A] = m_pHeap[i_u32B];
    m_pHeap[i_u32B] = pTmp;
}

void CHeap::Insert(CHeapElem* i_pElem)
{
    KIV_ASSERT(i_pElem != nullptr);
    if (m_pHeap == nullptr || m_u32FreeIndex == m_u32ArraySize) {
        UInt32 u32NewSize = (m_pHeap == nullptr) ? m_u32ArraySize * 2 : m_u32FreeIndex * 2;
        CHeapElem** pNew = new (std::nothrow) CHeapElem*[u32NewSize];
        KIV_ASSERT(pNew != nullptr);
        // m_u32FreeIndex counts the unused slot 0 as well, so this copies every occupied slot.
        if (m_pHeap != nullptr && m_u32FreeIndex > 1)
            std::memcpy(pNew, m_pHeap, sizeof(CHeapElem*) * m_u32FreeIndex);
        delete[] m_pHeap;
        m_pHeap = pNew;
        m_u32ArraySize = u32NewSize;
    }
    KIV_ASSERT(i_pElem->m_pCurrentHeap == nullptr);
    KIV_ASSERT(m_u32ArraySize > m_u32FreeIndex);
    UInt32 i = m_u32FreeIndex;
    m_pHeap[i] = i_pElem;
    // With keys 5, 8 in slots 1 and 2, a new 3 starts in slot 3, is compared with slot 1 and swaps
    // to the top.
    while (i > 1 && m_pHeap[i]->m_s64Value < m_pHeap[i / 2]->m_s64Value) {
        Swap(i, i / 2);
        i /= 2;
    }
    i_pElem->m_pCurrentHeap = this;
    m_u32FreeIndex++;
}

CHeapElem* CHeap::Extract(UInt32 i_u32Index)
{
    if (m_pHeap == nullptr || i_u32Index == 0 || i_u32Index >= m_u32FreeIndex)
        return nullptr;
    CHeapElem* pVictim = m_pHeap[i_u32Index];
    KIV_ASSERT(pVictim->m_pCurrentHeap == this);
    m_u32FreeIndex--;
    // When the victim is itself the last element, i equals the lowered free index and both loops
    // are skipped.
    m_pHeap[i_u32Index] = m_pHeap[m_u32FreeIndex];
    pVictim->m_pCurrentHeap = nullptr;
    UInt32 i = i_u32Index;
    while (i < m_u32FreeIndex) {
        UInt32 u32Cand = i;
        UInt32 u32Left = 2 * i;
        UInt32 u32Right = u32Left + 1;
        if (u32Left < m_u32FreeIndex && m_pHeap[u32Left]->m_s64Value < m_pHeap[i]->m_s64Value)
            u32Cand = u32Left;
        // Compared with the candidate so far, so the smaller child moves up. Extracting the top of
        // 2, 5, 3, 9 puts 9 in slot 1, then swaps it with 3.
        if (u32Right < m_u32FreeIndex && m_pHeap[u32Right]->m_s64Value < m_pHeap[u32Cand]->m_s64Value)
            u32Cand = u32Right;
        if (u32Cand == i)
            break;
        Swap(i, u32Cand);
        i = u32Cand;
    }
    // The element moved in from the last slot may also be smaller than its
    // new parent (it came from another branch); sift it up too, or later
    // extractions would leave the key order.
    while (i > 1 && i < m_u32FreeIndex && m_pHeap[i]->m_s64Value < m_pHeap[i / 2]->m_s64Value) {
        Swap(i, i / 2);
        i /= 2;
    }
    return pVictim;
}

CHeapElem* CHeap::RemoveElem(CHeapElem* i_pElem)
{
    if (m_pHeap == nullptr || m_u32FreeIndex <= 1)
        return nullptr;
    // Elements do not record their slot, so this is a linear search.
    for (UInt32 i = 1; i < m_u32FreeIndex; ++i) {
        if (m_pHeap[i] == i_pElem)
            return Extract(i);
    }
    return nullptr;
}
