/*
 * Links elements into a circular list around a sentinel, so the first and last element need no
 * special case. An element's fQueue records its membership: EnQueue sets it, Remove clears it, and
 * both test it first.
 */
#include "osqueue.h"

#include "baselib/fatalcheck.h"

// The sentinel closes the ring: fSentinel.fPrev is the oldest element,
// fSentinel.fNext the newest.

OSQueueElem::~OSQueueElem()
{
    KIV_ASSERT_MSG(fQueue == nullptr, "fQueue == __null");
}

void OSQueueElem::Remove()
{
    if (fQueue != nullptr)
        fQueue->Remove(this);
}

OSQueue::OSQueue() : fSentinel(), fLength(0)
{
    fSentinel.fNext = &fSentinel;
    fSentinel.fPrev = &fSentinel;
}

void OSQueue::EnQueue(OSQueueElem* elem)
{
    KIV_ASSERT(elem != 0);
    if (elem->fQueue == this)
        return;
    KIV_ASSERT(elem->fQueue == 0);
    elem->fPrev = &fSentinel;
    elem->fNext = fSentinel.fNext;
    // In an empty queue fSentinel.fNext is the sentinel itself, so this also makes elem the
    // oldest; it must run before the next line overwrites fSentinel.fNext.
    fSentinel.fNext->fPrev = elem;
    fSentinel.fNext = elem;
    elem->fQueue = this;
    ++fLength;
}

OSQueueElem* OSQueue::DeQueue()
{
    if (fLength == 0)
        return nullptr;
    KIV_ASSERT(fSentinel.fPrev != &fSentinel);
    OSQueueElem* elem = fSentinel.fPrev;
    Remove(elem);
    return elem;
}

void OSQueue::Remove(OSQueueElem* elem)
{
    KIV_ASSERT(elem != 0);
    KIV_ASSERT(elem != &fSentinel);
    if (elem->fQueue != this)
        return;
    elem->fNext->fPrev = elem->fPrev;
    elem->fPrev->fNext = elem->fNext;
    elem->fNext = nullptr;
    elem->fPrev = nullptr;
    elem->fQueue = nullptr;
    --fLength;
}

void OSQueueIter::Next()
{
    if (fCurrent == nullptr)
        return;
    // Remove clears fPrev, so step on before removing the current element, or the walk ends here.
    OSQueueElem* pNewer = fCurrent->fPrev;
    fCurrent = pNewer == &fQueue->fSentinel ? nullptr : pNewer;
}
