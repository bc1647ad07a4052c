/*
 * Holds the queue of pending switches and decides for a datagram whether it may pass.
 * PushSwitchOpt appends an entry; CheckPendingSwitch thins the queue to the newest, has one
 * request started for it and drops data until the marked frame comes or the wait is over.
 * g_objSwitchOptMutex guards the queue; only MaybePending is asked without it.
 */
#include "decoder/switchoptlist.h"

#include <cstdlib>
#include <new>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"

#include "common/frameinfoheader.h"

#include "recvspeifps.h"

CSwitchOptList g_objSwitchOptList;
CMutex g_objSwitchOptMutex;

namespace {

// Under g_objSwitchOptMutex: starts the request for the front entry unless
// one was started.
void RequestForFront()
{
    T_SwitchOpt& stFront = g_objSwitchOptList.front();
    if (stFront.bReqSent)
        return;
    stFront.bReqSent = 1;
    CRecvSpeIFps* pTask = new (std::nothrow) CRecvSpeIFps;
    if (pTask == nullptr) {
        LOG_ERROR("no memory for the special I-frame request");
        return;
    }
    pTask->PostEvents(TASK_EVENT_START);
}

} // namespace

E_SwitchCheck CheckPendingSwitch(UInt8 i_u8SwitchMark)
{
    // Nothing pending, as for almost every datagram: no lock taken.
    if (!g_objSwitchOptList.MaybePending())
        return SWITCH_PASS;
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    if (g_objSwitchOptList.empty())
        return SWITCH_PASS;
    // Just the newest switch is served: with 5, 6 and 7 queued, 5 and 6 are discarded here.
    while (g_objSwitchOptList.size() > 1)
        g_objSwitchOptList.pop_front();
    RequestForFront();
    // Another thread may queue or clear switches between the two steps.
    objGuard.Unlock();
    CMutexGuard objAgain(&g_objSwitchOptMutex);
    if (g_objSwitchOptList.empty())
        return SWITCH_PASS;
    const T_SwitchOpt& stFront = g_objSwitchOptList.front();
    if (!stFront.bSwitchOpt) {
        LOG_ERROR("######bSwitchOpt is not true");
        g_objSwitchOptList.pop_front();
        return SWITCH_DROP;
    }
    const SInt64 s64Waited = GetMonotonicMs() - static_cast<SInt64>(stFront.u64QueueTimeMs);
    // A controller may reload it meanwhile.
    const SInt64 s64Limit = strtol(CopyParam(g_szChangeRxTimeout).c_str(), nullptr, 10);
    // With a limit of 2000 ms, an unmarked datagram is dropped after 1999 ms of waiting; from 2000
    // ms on it ends the switch just as a marked one does.
    if (i_u8SwitchMark != FRAME_SWITCH_MARK && s64Waited < s64Limit)
        return SWITCH_DROP;
    g_objSwitchOptList.pop_front();
    // An entry queued while the lock was open is now the front and needs its own request.
    if (!g_objSwitchOptList.empty())
        RequestForFront();
    return SWITCH_ARRIVED;
}

void PushSwitchOpt(UInt32 i_u32SwitchSeq)
{
    T_SwitchOpt stOpt;
    stOpt.bSwitchOpt = 1;
    stOpt.bReqSent = 0;
    stOpt.u32SwitchSeq = i_u32SwitchSeq;
    stOpt.u64QueueTimeMs = static_cast<UInt64>(GetMonotonicMs());
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    g_objSwitchOptList.push_back(stOpt);
}
