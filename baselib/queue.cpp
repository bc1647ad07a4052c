/*
 * Keeps elements in first-in, first-out order on a circular doubly linked list whose links live in
 * the elements, so queueing allocates nothing. New elements go in after the sentinel and the
 * oldest sits before it. Each element's m_pQueue names its owner, and no locking is done here.
 */
#include "baselib/queue.h"

#include "baselib/fatalcheck.h"

CQueueElem::~CQueueElem()
{
    // An element must leave its queue before it dies, or its neighbours would keep pointing at it.
    KIV_ASSERT(m_pQueue == nullptr);
}

CQueue::CQueue() : m_u32Length(0)
{
    m_objSentinel.m_pNext = &m_objSentinel;
    m_objSentinel.m_pPrev = &m_objSentinel;
}

void CQueue::EnQueue(CQueueElem* i_pElem)
{
    KIV_ASSERT(i_pElem != nullptr);
    // Queueing an element again in the same queue keeps its old position.
    if (i_pElem->m_pQueue == this)
        return;
    KIV_ASSERT(i_pElem->m_pQueue == nullptr);
    CQueueElem* pNewest = m_objSentinel.m_pNext;
    i_pElem->m_pNext = pNewest;
    i_pElem->m_pPrev = &m_objSentinel;
    pNewest->m_pPrev = i_pElem;
    m_objSentinel.m_pNext = i_pElem;
    m_u32Length++;
    i_pElem->m_pQueue = this;
}

CQueueElem* CQueue::DeQueue()
{
    if (m_u32Length == 0)
        return nullptr;
    CQueueElem* pOldest = m_objSentinel.m_pPrev;
    KIV_ASSERT(pOldest != &m_objSentinel);
    Remove(pOldest);
    return pOldest;
}

void CQueue::Remove(CQueueElem* i_pElem)
{
    KIV_ASSERT(i_pElem != nullptr);
    KIV_ASSERT(i_pElem != &m_objSentinel);
    if (i_pElem->m_pQueue != this)
        return;
    i_pElem->m_pNext->m_pPrev = i_pElem->m_pPrev;
    i_pElem->m_pPrev->m_pNext = i_pElem->m_pNext;
    m_u32Length--;
    i_pElem->m_pQueue = nullptr;
}

CQueueIter::CQueueIter(CQueue* i_pQueue)
    : m_pQueue(i_pQueue), m_pCurrent(i_pQueue->m_u32Length == 0 ? nullptr : i_pQueue->m_objSentinel.m_pPrev)
{
}

// Walks from oldest to newest. Advance before removing the current element, since the step reads
// its links.
void CQueueIter::Next()
{
    if (m_pCurrent == nullptr)
        return;
    if (m_pCurrent == m_pQueue->m_objSentinel.m_pNext)
        m_pCurrent = nullptr;
    else
        m_pCurrent = m_pCurrent->m_pPrev;
}
