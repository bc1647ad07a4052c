// Buffer pool of the TS recorder: the stream sender's thread copies each TS
// chunk into the current buffer; full buffers queue for the recorder's
// writer thread, which gives them back empty. The pool only grows, up to
// its maximum count plus one buffer.
#ifndef PELVAR_TSBUF_H
#define PELVAR_TSBUF_H

#include <atomic>
#include <list>

#include "baselib/cond.h"
#include "baselib/mutex.h"
#include "baselib/ostypes.h"

// Frame types of the chunks as the recorder tells them apart; the stream
// sender's other codes (3 P slice, 4 parameter sets and SEI) are ordinary
// video data here.
enum {
    TSBUF_TYPE_KEY = 1, // part of a key picture (IDR slice)
    TSBUF_TYPE_AUDIO = 5,
    TSBUF_TYPE_NONE = 6, // an empty buffer; nothing pushed yet
};

// One pool buffer. Width and height are the picture size of its data, 0
// until known (audio chunks carry none).
struct T_TSBufBlock {
    char* pData; // owned, u32Capacity bytes
    UInt32 u32Used;
    UInt32 u32Capacity;
    SInt32 s32FirstType; // type of the first chunk, or of the one that made the pool switch to it
    UInt16 u16Width;
    UInt16 u16Height;
    SInt32 s32LastType;
};

class CTSBuf
{
public:
    // Adds i_u32Count buffers of i_u32Size bytes and makes the first one
    // current. A buffer is added whenever none is free and the count does
    // not exceed i_u32Max, so the pool holds at most i_u32Max + 1.
    CTSBuf(UInt32 i_u32Size, UInt32 i_u32Count, UInt32 i_u32Max);
    ~CTSBuf();
    CTSBuf(const CTSBuf&) = delete;
    CTSBuf& operator=(const CTSBuf&) = delete;

    // 1 while the pool takes chunks. Once SetState(0) has returned, no push
    // is under way and none will touch the current buffer.
    void SetState(UInt8 i_u8State);
    UInt8 GetState() const { return m_bIsInit.load(); }

    Bool AddBuffers(SInt32 i_s32Count);
    // Queues a current buffer that holds data for the writer and takes a
    // free one; adds a buffer when none is free and the pool may grow.
    // Returns 0 when no buffer is free.
    Bool SwitchBuffer();
    // Copies one chunk of type i_s32Type and picture size (0 x 0: none)
    // into the pool; 1 when taken, 0 when refused (logged).
    SInt32 Push(const char* i_pData, UInt32 i_u32Len, SInt32 i_s32Type, UInt16 i_u16Width, UInt16 i_u16Height);

    // Number of full buffers, also stored through o_ps32Count when not null.
    SInt32 GetCount(SInt32* o_ps32Count);
    // Takes the oldest full buffer; *o_ppBlock is null when there is none.
    Bool PopFull(T_TSBufBlock** o_ppBlock);
    // Empties a buffer and gives it back to the free list.
    Bool PushFree(T_TSBufBlock* i_pBlock);
    // Waits up to i_s32Ms for a full buffer; TRUE when one is queued.
    Bool WaitFull(SInt32 i_s32Ms);

    UInt32 GetBufferCount();
    UInt32 GetFreeCount();

private:
    T_TSBufBlock* NewBlock();
    static void ClearBlock(T_TSBufBlock* i_pBlock);
    static void FillSize(T_TSBufBlock* i_pBlock, UInt16 i_u16Width, UInt16 i_u16Height);

    // Written by the control thread, read by the pushing thread.
    std::atomic<UInt8> m_bIsInit;
    UInt32 m_u32BufSize;
    UInt32 m_u32BufCount; // under the free-list mutex
    UInt32 m_u32MaxCount;
    // The buffer being filled and the last pushed type: the pushing thread
    // holds this lock for a whole push, the writer only for the flush after
    // a stop, so it is uncontended while recording.
    CMutex m_objCurMutex;
    T_TSBufBlock* m_pCurBlock;
    SInt32 m_s32LastType;
    CMutex m_objFreeMutex;
    std::list<T_TSBufBlock*> m_lstFree;
    CMutex m_objFullMutex;
    CCond m_objFullCond; // signalled when a buffer joins the full list
    std::list<T_TSBufBlock*> m_lstFull;
};

#endif
