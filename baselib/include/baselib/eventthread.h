// The one event thread of a program: waits in select for every registered
// descriptor and turns readiness into HandleEvent calls of the contexts,
// found by their unique id so a context being destroyed is never called.
#ifndef BASELIB_EVENTTHREAD_H
#define BASELIB_EVENTTHREAD_H

#include "baselib/reftable.h"
#include "baselib/thread.h"

class CEventThread : public CThread
{
public:
    CEventThread() : m_objRefTable(1193) {}
    // Stops the dispatch loop and joins it.
    ~CEventThread() override;
    // The same, keeping the object (contexts still unregister through its
    // table): no HandleEvent runs once it returns. Later calls do nothing.
    void Stop();

    void Entry() override;
    CRefTable* GetRefTable() { return &m_objRefTable; }

private:
    CRefTable m_objRefTable;
};

#endif
