// Intrusive doubly linked FIFO around a sentinel: the element record lives
// inside the queued object, so enqueuing never allocates. No locking of its
// own; users guard it.
#ifndef BASELIB_QUEUE_H
#define BASELIB_QUEUE_H

#include "baselib/ostypes.h"

class CQueue;

class CQueueElem
{
public:
    explicit CQueueElem(void* i_pOwner = nullptr)
        : m_pNext(nullptr), m_pPrev(nullptr), m_pQueue(nullptr), m_pOwner(i_pOwner)
    {
    }
    // Deleting an object while it is still queued is a programming error.
    virtual ~CQueueElem();
    CQueueElem(const CQueueElem&) = delete;
    CQueueElem& operator=(const CQueueElem&) = delete;

    void* GetOwner() const { return m_pOwner; }
    CQueue* InQueue() const { return m_pQueue; }

private:
    friend class CQueue;
    friend class CQueueIter;

    CQueueElem* m_pNext; // arrived just before this one (sentinel for the oldest)
    CQueueElem* m_pPrev; // arrived just after this one (sentinel for the newest)
    CQueue* m_pQueue;
    void* m_pOwner;
};

class CQueue
{
public:
    CQueue();
    ~CQueue() = default;
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    // No change when the element is already in this queue; fatal when it is
    // in another one.
    void EnQueue(CQueueElem* i_pElem);
    // The oldest element, or null when empty.
    CQueueElem* DeQueue();
    // No change when the element is not in this queue.
    void Remove(CQueueElem* i_pElem);
    UInt32 GetLength() const { return m_u32Length; }

private:
    friend class CQueueIter;

    CQueueElem m_objSentinel;
    UInt32 m_u32Length;
};

// Walks a queue from the oldest element to the newest. The queue must not
// change during the walk unless the walker holds the lock that guards it.
class CQueueIter
{
public:
    explicit CQueueIter(CQueue* i_pQueue);
    void Next();
    CQueueElem* GetCurrent() const { return m_pCurrent; }
    Bool IsDone() const { return m_pCurrent == nullptr; }

private:
    CQueue* m_pQueue;
    CQueueElem* m_pCurrent;
};

#endif
