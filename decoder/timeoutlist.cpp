#include "decoder/timeoutlist.h"

#include <cstdlib>

#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"

#include "decoder/switchoptlist.h"

CTimeoutList::CTimeoutList()
{
    SetName("CIdleTask");
}

CTimeoutList::~CTimeoutList() {}

SInt64 CTimeoutList::Run()
{
    const UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    if (u32Events & TASK_EVENT_START) {
        ArmTimeout();
        // StopArming sets the flag before its cancel takes the idle heap's
        // lock: an arm made after that cancel sees it here.
        if (m_bArmingStopped.load())
            CIdleTask::s_pIdleThread->CancelTimeout(this);
    }
    if (u32Events & TASK_EVENT_TIMER) {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.clear();
    }
    return 0;
}

void CTimeoutList::ArmTimeout()
{
    // A controller may reload it meanwhile.
    const SInt64 s64Ms = strtol(CopyParam(g_szChangeTxTimeout).c_str(), nullptr, 10);
    CIdleTask::s_pIdleThread->AddTimeout(this, s64Ms);
}

void CTimeoutList::StopArming()
{
    m_bArmingStopped.store(true);
    CIdleTask::s_pIdleThread->CancelTimeout(this);
}
