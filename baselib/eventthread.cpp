/*
 * Runs the dispatch loop: each pass waits for one event, resolves its id to a registered context
 * and calls HandleEvent.
 */
#include "baselib/eventthread.h"

#include <cerrno>
#include <cstring>

#include "baselib/eventcontext.h"
#include "baselib/fatalcheck.h"
#include "baselib/selectevent.h"

CEventThread::~CEventThread()
{
    Stop();
}

void CEventThread::Stop()
{
    if (m_stThreadID != 0 && !m_bJoined) {
        // The request comes before the wake-up, so the woken loop finds it when it tests its
        // condition.
        RequestStop();
        select_wakeup();
    }
    StopAndJoin();
}

void CEventThread::Entry()
{
    eventreq stReq;
    std::memset(&stReq, 0, sizeof(stReq));
    while (!IsStopRequested()) {
        SInt32 s32Result = select_waitevent(&stReq, nullptr);
        if (s32Result < 0)
            s32Result = errno;
        if (s32Result == EINTR)
            continue;
        KIV_ASSERT(s32Result == 0);
        if (stReq.er_data != 0) {
            UInt32 u32ID = stReq.er_data;
            CPLString objKey(reinterpret_cast<char*>(&u32ID), sizeof(u32ID));
            if (CRef* pRef = m_objRefTable.Resolve(&objKey)) {
                // The reference stays held during the call, since UnRegister waits for its
                // release.
                static_cast<CEventContext*>(pRef->GetObject())->HandleEvent(stReq.er_events);
                m_objRefTable.Release(pRef);
            }
        }
        CThread::YieldCpu();
    }
}
