// Intrusive first-in first-out list: elements carry their own links, so
// queueing moves pointers only. Not thread-safe; the owner serialises.
#ifndef TSLIB_OSQUEUE_H
#define TSLIB_OSQUEUE_H

#include "baselib/ostypes.h"

class OSQueue;

class OSQueueElem
{
public:
    explicit OSQueueElem(void* i_pEnclosingObject = nullptr)
        : fNext(nullptr), fPrev(nullptr), fQueue(nullptr), fEnclosingObject(i_pEnclosingObject)
    {
    }
    virtual ~OSQueueElem();
    OSQueueElem(const OSQueueElem&) = delete;
    OSQueueElem& operator=(const OSQueueElem&) = delete;

    void* GetEnclosingObject() const { return fEnclosingObject; }
    void SetEnclosingObject(void* i_pObject) { fEnclosingObject = i_pObject; }
    OSQueue* InQueue() const { return fQueue; }
    // Takes the element out of whatever queue holds it.
    void Remove();

private:
    // Ring links: from the sentinel, fNext runs newest to oldest and fPrev
    // oldest to newest, so fSentinel.fPrev is the oldest element.
    OSQueueElem* fNext;
    OSQueueElem* fPrev;
    OSQueue* fQueue;
    void* fEnclosingObject;

    friend class OSQueue;
    friend class OSQueueIter;
};

class OSQueue
{
public:
    OSQueue();
    ~OSQueue() = default;
    OSQueue(const OSQueue&) = delete;
    OSQueue& operator=(const OSQueue&) = delete;

    // Adds at the newer end; an element already in this queue stays where it is.
    void EnQueue(OSQueueElem* elem);
    // Takes the oldest element, or null when empty.
    OSQueueElem* DeQueue();
    // The oldest element without taking it, or null.
    OSQueueElem* GetHead() const { return fLength == 0 ? nullptr : fSentinel.fPrev; }
    // Unlinks an element of this queue; elements of other queues are left alone.
    void Remove(OSQueueElem* elem);
    UInt32 GetLength() const { return fLength; }

private:
    OSQueueElem fSentinel;
    UInt32 fLength;

    friend class OSQueueIter;
};

// Steps from the oldest element toward the newest.
class OSQueueIter
{
public:
    explicit OSQueueIter(OSQueue* i_pQueue) : fQueue(i_pQueue), fCurrent(i_pQueue->GetHead()) {}
    OSQueueElem* GetCurrent() const { return fCurrent; }
    void Next();
    bool IsDone() const { return fCurrent == nullptr; }

private:
    OSQueue* fQueue;
    OSQueueElem* fCurrent;
};

#endif
