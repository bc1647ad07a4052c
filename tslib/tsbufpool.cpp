#include "tsbufpool.h"

#include <cstdlib>
#include <new>

namespace {
// Idle buffers kept at most, whatever was in use at once.
const UInt32 MAX_IDLE = 32;
// New buffers get an eighth more than asked, rounded to whole pages, so a
// stream whose frames grow a little now and then does not allocate each time.
UInt32 BlockCapacity(UInt32 i_u32Size)
{
    const UInt64 u64Cap = ((UInt64)i_u32Size + i_u32Size / 8 + 4095) & ~(UInt64)4095;
    return u64Cap > 0xFFFFFFFFull - 64 ? i_u32Size : (UInt32)u64Cap;
}
} // namespace

// The header in front of every buffer's bytes.
struct alignas(16) CTSBufferPool::T_Block {
    CTSBufferPool* pPool;
    T_Block* pNextIdle;
    UInt32 u32Capacity;
    UInt32 u32Refs;
};

CTSBufferPool* CTSBufferPool::Create()
{
    return new (std::nothrow) CTSBufferPool();
}

CTSBufferPool::~CTSBufferPool()
{
    while (m_pIdle != nullptr) {
        T_Block* pNext = m_pIdle->pNextIdle;
        free(m_pIdle);
        m_pIdle = pNext;
    }
}

void CTSBufferPool::Hold()
{
    ++m_u32Holders;
}

void CTSBufferPool::Drop()
{
    --m_u32Holders;
    if (m_u32Holders == 0) {
        while (m_pIdle != nullptr) {
            T_Block* pNext = m_pIdle->pNextIdle;
            free(m_pIdle);
            m_pIdle = pNext;
        }
        m_u32Idle = 0;
    }
    if (Unreferenced())
        delete this;
}

CTSBufferPool::T_Block* CTSBufferPool::BlockOf(UInt8* i_pData)
{
    return reinterpret_cast<T_Block*>(i_pData - sizeof(T_Block));
}

UInt8* CTSBufferPool::Acquire(UInt32 i_u32Size)
{
    T_Block* pBlock = nullptr;
    for (T_Block** ppLink = &m_pIdle; *ppLink != nullptr; ppLink = &(*ppLink)->pNextIdle) {
        if ((*ppLink)->u32Capacity >= i_u32Size) {
            pBlock = *ppLink;
            *ppLink = pBlock->pNextIdle;
            --m_u32Idle;
            break;
        }
    }
    if (pBlock == nullptr) {
        // The stream has outgrown the idle buffers: they would only be
        // passed over from now on.
        while (m_pIdle != nullptr) {
            T_Block* pNext = m_pIdle->pNextIdle;
            free(m_pIdle);
            m_pIdle = pNext;
        }
        m_u32Idle = 0;
        if (i_u32Size > m_u32Largest)
            m_u32Largest = i_u32Size;
        const UInt32 u32Capacity = BlockCapacity(m_u32Largest);
        pBlock = static_cast<T_Block*>(malloc(sizeof(T_Block) + u32Capacity));
        if (pBlock == nullptr)
            return nullptr;
        pBlock->pPool = this;
        pBlock->u32Capacity = u32Capacity;
    }
    pBlock->pNextIdle = nullptr;
    pBlock->u32Refs = 1;
    if (++m_u32InUse > m_u32MostInUse)
        m_u32MostInUse = m_u32InUse;
    return reinterpret_cast<UInt8*>(pBlock + 1);
}

void CTSBufferPool::AddRef(UInt8* i_pData)
{
    T_Block* pBlock = BlockOf(i_pData);
    ++pBlock->u32Refs;
}

void CTSBufferPool::Release(UInt8* i_pData)
{
    T_Block* pBlock = BlockOf(i_pData);
    if (--pBlock->u32Refs != 0)
        return;
    CTSBufferPool* pPool = pBlock->pPool;
    pPool->Recycle(pBlock);
    if (pPool->Unreferenced())
        delete pPool;
}

void CTSBufferPool::Recycle(T_Block* i_pBlock)
{
    --m_u32InUse;
    if (m_u32Holders != 0 && m_u32Idle < m_u32MostInUse && m_u32Idle < MAX_IDLE) {
        i_pBlock->pNextIdle = m_pIdle;
        m_pIdle = i_pBlock;
        ++m_u32Idle;
    } else {
        free(i_pBlock);
    }
}

void CTSBufferPool::Lend(UInt8* i_pData, UInt32 i_u32Length)
{
    // Grows only to the most records out at once.
    m_vecLoans.push_back({i_pData, i_u32Length});
}

bool CTSBufferPool::Return(UInt8* i_pData)
{
    auto it = m_vecLoans.begin();
    while (it != m_vecLoans.end() && it->pData != i_pData)
        ++it;
    if (it == m_vecLoans.end())
        return false;
    *it = m_vecLoans.back();
    m_vecLoans.pop_back();
    Release(i_pData);
    return true;
}

bool CTSBufferPool::Share(const UInt8* i_pData, UInt32 i_u32Length)
{
    for (const T_Loan& tLoan : m_vecLoans) {
        if (tLoan.pData == i_pData && i_u32Length <= tLoan.u32Length) {
            ++BlockOf(tLoan.pData)->u32Refs;
            return true;
        }
    }
    return false;
}
