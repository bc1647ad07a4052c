#include "tsbuf.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"

namespace {

// A little more than one sender chunk (1316 bytes): what the next push will
// write, so its lines are on their way into this core's cache meanwhile.
const UInt32 PREFETCH_BYTES = 1408;
const UInt32 CACHE_LINE = 64;

} // namespace

CTSBuf::CTSBuf(UInt32 i_u32Size, UInt32 i_u32Count, UInt32 i_u32Max)
    : m_bIsInit(0), m_u32BufSize(i_u32Size), m_u32BufCount(0), m_u32MaxCount(i_u32Max), m_pCurBlock(nullptr),
      m_s32LastType(TSBUF_TYPE_NONE)
{
    AddBuffers(SInt32(i_u32Count));
    SwitchBuffer();
}

CTSBuf::~CTSBuf()
{
    SetState(0);
    auto fnFree = [](T_TSBufBlock* i_pBlock) {
        if (i_pBlock != nullptr) {
            delete[] i_pBlock->pData;
            delete i_pBlock;
        }
    };
    fnFree(m_pCurBlock);
    for (T_TSBufBlock* pBlock : m_lstFree)
        fnFree(pBlock);
    for (T_TSBufBlock* pBlock : m_lstFull)
        fnFree(pBlock);
}

void CTSBuf::SetState(UInt8 i_u8State)
{
    // Under the current-buffer lock: a push under way ends before the state
    // changes, and every later push sees the new state.
    CMutexGuard objGuard(&m_objCurMutex);
    m_bIsInit.store(i_u8State);
}

T_TSBufBlock* CTSBuf::NewBlock()
{
    T_TSBufBlock* pBlock = new (std::nothrow) T_TSBufBlock;
    if (pBlock == nullptr)
        return nullptr;
    pBlock->pData = new (std::nothrow) char[m_u32BufSize];
    if (pBlock->pData == nullptr) {
        delete pBlock;
        return nullptr;
    }
    pBlock->u32Capacity = m_u32BufSize;
    ClearBlock(pBlock);
    return pBlock;
}

void CTSBuf::ClearBlock(T_TSBufBlock* i_pBlock)
{
    i_pBlock->u32Used = 0;
    i_pBlock->s32FirstType = TSBUF_TYPE_NONE;
    i_pBlock->u16Width = 0;
    i_pBlock->u16Height = 0;
    i_pBlock->s32LastType = TSBUF_TYPE_NONE;
}

void CTSBuf::FillSize(T_TSBufBlock* i_pBlock, UInt16 i_u16Width, UInt16 i_u16Height)
{
    if (i_pBlock->u16Width == 0 && i_u16Width != 0)
        i_pBlock->u16Width = i_u16Width;
    if (i_pBlock->u16Height == 0 && i_u16Height != 0)
        i_pBlock->u16Height = i_u16Height;
}

Bool CTSBuf::AddBuffers(SInt32 i_s32Count)
{
    CMutexGuard objGuard(&m_objFreeMutex);
    for (SInt32 i = 0; i < i_s32Count; ++i) {
        T_TSBufBlock* pBlock = NewBlock();
        if (pBlock == nullptr) {
            LOG_ERROR("ts buf alloc of %u bytes failed", m_u32BufSize);
            return FALSE;
        }
        m_lstFree.push_back(pBlock);
        ++m_u32BufCount;
    }
    return TRUE;
}

Bool CTSBuf::SwitchBuffer()
{
    CMutexGuard objCur(&m_objCurMutex);
    if (m_pCurBlock != nullptr && m_pCurBlock->u32Used > 0) {
        CMutexGuard objFull(&m_objFullMutex);
        m_lstFull.push_back(m_pCurBlock);
        m_pCurBlock = nullptr;
        m_objFullCond.Signal();
    }
    // An empty current buffer is kept: it needs no free one, and refusing
    // the chunk then would drop data with a buffer at hand.
    if (m_pCurBlock != nullptr)
        return TRUE;
    CMutexGuard objFree(&m_objFreeMutex);
    if (m_lstFree.empty() && m_u32BufCount <= m_u32MaxCount)
        AddBuffers(1);
    if (m_lstFree.empty()) {
        LOG_ERROR("TsBufPush, freeList no buf");
        return FALSE;
    }
    m_pCurBlock = m_lstFree.front();
    m_lstFree.pop_front();
    return TRUE;
}

SInt32 CTSBuf::Push(const char* i_pData, UInt32 i_u32Len, SInt32 i_s32Type, UInt16 i_u16Width, UInt16 i_u16Height)
{
    CMutexGuard objGuard(&m_objCurMutex);
    if (i_u32Len == 0 || i_pData == nullptr || m_bIsInit.load() != 1) {
        LOG_ERROR("TsBufPush m_bIsInit=%d, u32BufLen=%d", m_bIsInit.load(), i_u32Len);
        return 0;
    }
    if (m_pCurBlock == nullptr && !SwitchBuffer()) {
        LOG_ERROR("TsBufPush err");
        return 0;
    }
    if (i_u32Len > m_pCurBlock->u32Capacity) {
        LOG_ERROR("ts buf len<%u>, data len<%u>, err", m_pCurBlock->u32Capacity, i_u32Len);
        return 0;
    }
    // Every key picture starts a buffer of its own, so the writer can end a
    // file at a buffer boundary and the next one begins with a key picture.
    if (i_s32Type == TSBUF_TYPE_KEY && m_s32LastType != TSBUF_TYPE_KEY) {
        if (!SwitchBuffer()) {
            LOG_ERROR("TsBufPush err3");
            return 0;
        }
        m_pCurBlock->s32FirstType = TSBUF_TYPE_KEY;
        FillSize(m_pCurBlock, i_u16Width, i_u16Height);
    }
    // Audio carries no picture size. A buffer begun by audio still takes
    // its size from the video after it, so a size change inside it starts a
    // new buffer (and file) like anywhere else.
    if (i_s32Type != TSBUF_TYPE_AUDIO) {
        FillSize(m_pCurBlock, i_u16Width, i_u16Height);
        if (i_u16Width != 0 && i_u16Height != 0 &&
            (i_u16Width != m_pCurBlock->u16Width || i_u16Height != m_pCurBlock->u16Height)) {
            LOG_INFO("old w=%d h=%d, new w=%d h=%d", m_pCurBlock->u16Width, m_pCurBlock->u16Height, i_u16Width,
                     i_u16Height);
            if (!SwitchBuffer()) {
                LOG_ERROR("TsBufPush w h change switch err");
                return 0;
            }
            m_pCurBlock->u16Width = i_u16Width;
            m_pCurBlock->u16Height = i_u16Height;
            m_pCurBlock->s32FirstType = i_s32Type;
        }
    }
    if (m_pCurBlock->u32Used + i_u32Len > m_pCurBlock->u32Capacity) {
        if (!SwitchBuffer()) {
            LOG_ERROR("TsBufPush err3");
            return 0;
        }
        m_pCurBlock->s32FirstType = i_s32Type;
        FillSize(m_pCurBlock, i_u16Width, i_u16Height);
    }
    memcpy(m_pCurBlock->pData + m_pCurBlock->u32Used, i_pData, i_u32Len);
    m_pCurBlock->s32LastType = i_s32Type;
    m_s32LastType = i_s32Type;
    m_pCurBlock->u32Used += i_u32Len;
    // The unlock that ends a push waits until the copy's stores are done;
    // into lines of a buffer the writer has just gone through, each store
    // would wait for its line first. Asking for the next push's lines now
    // lets that wait overlap with the caller's own work.
    const UInt32 u32To = std::min(m_pCurBlock->u32Capacity, m_pCurBlock->u32Used + PREFETCH_BYTES);
    for (UInt32 u = m_pCurBlock->u32Used & ~(CACHE_LINE - 1); u < u32To; u += CACHE_LINE)
        __builtin_prefetch(m_pCurBlock->pData + u, 1, 3);
    return 1;
}

SInt32 CTSBuf::GetCount(SInt32* o_ps32Count)
{
    CMutexGuard objGuard(&m_objFullMutex);
    SInt32 s32Count = SInt32(m_lstFull.size());
    if (o_ps32Count != nullptr)
        *o_ps32Count = s32Count;
    return s32Count;
}

Bool CTSBuf::PopFull(T_TSBufBlock** o_ppBlock)
{
    if (o_ppBlock == nullptr)
        return TRUE;
    CMutexGuard objGuard(&m_objFullMutex);
    *o_ppBlock = nullptr;
    if (!m_lstFull.empty()) {
        *o_ppBlock = m_lstFull.front();
        m_lstFull.pop_front();
    }
    return TRUE;
}

Bool CTSBuf::PushFree(T_TSBufBlock* i_pBlock)
{
    if (i_pBlock == nullptr)
        return TRUE;
    ClearBlock(i_pBlock);
    CMutexGuard objGuard(&m_objFreeMutex);
    m_lstFree.push_back(i_pBlock);
    return TRUE;
}

Bool CTSBuf::WaitFull(SInt32 i_s32Ms)
{
    CMutexGuard objGuard(&m_objFullMutex);
    if (m_lstFull.empty())
        m_objFullCond.TimedWait(&m_objFullMutex, i_s32Ms);
    return !m_lstFull.empty();
}

UInt32 CTSBuf::GetBufferCount()
{
    CMutexGuard objGuard(&m_objFreeMutex);
    return m_u32BufCount;
}

UInt32 CTSBuf::GetFreeCount()
{
    CMutexGuard objGuard(&m_objFreeMutex);
    return UInt32(m_lstFree.size());
}
