/*
 * Waits, for each switch number, until as many answers have come as receivers were announced, or
 * until a timeout, and then requests a frame through the callback. ProcessSwitchOpt finds or makes
 * the task of a number, and the count and the answers may arrive in any order. One mutex guards
 * the map, the callback and the counters. Nested calls lock it again on the same thread, so it has
 * to be recursive.
 */
#include "encoder/speframetask.h"

#include <cstdlib>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/task.h"

CSpeFrameTask::PFN_REQUEST_FRAME CSpeFrameTask::m_pCallBack = nullptr;
// Map and mutex are made with new and held by reference, so no destructor takes them away at exit
// while a task thread may still use them.
std::map<UInt32, CSpeFrameTask*>& CSpeFrameTask::m_objSwitchOptMap = *new std::map<UInt32, CSpeFrameTask*>;
CMutex& CSpeFrameTask::m_objSwitchOptMapMutex = *new CMutex;

CSpeFrameTask::CSpeFrameTask() : m_u16Requested(0), m_u32RxNum(0), m_u32BackMsgNum(0), m_u32SwitchSeq(0)
{
    SetName("CIdleTask");
}

CSpeFrameTask::~CSpeFrameTask() {}

void CSpeFrameTask::SetCallBack(PFN_REQUEST_FRAME i_pCallBack)
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    m_pCallBack = i_pCallBack;
}

void CSpeFrameTask::ProcessSwitchOpt(UInt32 i_u32Kind, UInt32 i_u32SwitchSeq, UInt32 i_u32RxNum)
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    CSpeFrameTask* pTask = nullptr;
    std::map<UInt32, CSpeFrameTask*>::iterator it = m_objSwitchOptMap.find(i_u32SwitchSeq);
    if (it != m_objSwitchOptMap.end()) {
        pTask = it->second;
    } else {
        // A number that comes again after its task has fired also lands here and starts with fresh
        // counts.
        pTask = new CSpeFrameTask;
        pTask->m_u32SwitchSeq = i_u32SwitchSeq;
        // In the map before the call is applied, so a task never fires
        // outside it; its runs wait for this lock.
        m_objSwitchOptMap[i_u32SwitchSeq] = pTask;
        pTask->PostEvents(TASK_EVENT_START);
    }
    if (i_u32Kind == SWITCH_OPT_RX_NUM)
        pTask->SetRxNum(i_u32RxNum, i_u32SwitchSeq);
    else if (i_u32Kind == SWITCH_OPT_BACK_MSG)
        pTask->RecvRxBackMsg();
}

void CSpeFrameTask::SetRxNum(UInt32 i_u32RxNum, UInt32 i_u32SwitchSeq)
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    m_u32SwitchSeq = i_u32SwitchSeq;
    m_u32RxNum = i_u32RxNum;
    // Answers may have come first: with two counted, a count of 2 fires here. A count of 0 is left
    // out, as it would match a task that has no answers yet.
    if (m_u16Requested == 0 && m_u32RxNum != 0 && m_u32RxNum == m_u32BackMsgNum)
        Fire(TRUE);
}

void CSpeFrameTask::RecvRxBackMsg()
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    if (m_u32BackMsgNum == 0xFFFFFFFF)
        return; // a counter that would wrap never completes
    ++m_u32BackMsgNum;
    // The counter is at least 1 here, so an unknown count of 0 cannot match.
    if (m_u16Requested == 0 && m_u32BackMsgNum == m_u32RxNum)
        Fire(TRUE);
}

void CSpeFrameTask::RemoveFromMap()
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    std::map<UInt32, CSpeFrameTask*>::iterator it = m_objSwitchOptMap.find(m_u32SwitchSeq);
    // The entry is erased only if it is this task, so another task under the same number stays.
    if (it != m_objSwitchOptMap.end() && it->second == this)
        m_objSwitchOptMap.erase(it);
}

void CSpeFrameTask::Fire(Bool i_bAllAnswered)
{
    if (i_bAllAnswered)
        LOG_INFO("Recv all rx backmsg, Request SpeIFrame, seq is <%u>", m_u32SwitchSeq);
    else
        LOG_WARN("Not recv all rx backmsg, Request SpeIFrame, seq is <%u>", m_u32SwitchSeq);
    m_u16Requested = 1;
    // Callers hold the mutex, so the callback runs under it and other switch calls wait until it
    // returns.
    if (m_pCallBack != nullptr)
        m_pCallBack();
    RemoveFromMap();
}

SInt64 CSpeFrameTask::Run()
{
    UInt32 u32Events = TakeEvents();
    if (u32Events & TASK_EVENT_KILL)
        return -1;
    // The timer also comes for a task that has fired already; it then only ends the task.
    if (u32Events & TASK_EVENT_TIMER) {
        CMutexGuard objGuard(&m_objSwitchOptMapMutex);
        if (m_u16Requested == 0)
            Fire(FALSE);
        PostEvents(TASK_EVENT_KILL);
    }
    if (u32Events & TASK_EVENT_START) {
        // "0", a negative or a non-numeric setting: no wait.
        // A copy: a "switchopt" reloads the table meanwhile.
        char szTimeout[sizeof(g_szChangeTxTimeout)];
        CopyParam(g_szChangeTxTimeout, szTimeout);
        long s32Ms = std::strtol(szTimeout, nullptr, 10);
        s_pIdleThread->AddTimeout(this, s32Ms > 0 ? s32Ms : 0);
    }
    return 0;
}

// Counts the switches still waiting, as Fire takes its task out of the map.
size_t CSpeFrameTask::PendingCount()
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    return m_objSwitchOptMap.size();
}

Bool CSpeFrameTask::IsPending(UInt32 i_u32SwitchSeq)
{
    CMutexGuard objGuard(&m_objSwitchOptMapMutex);
    return m_objSwitchOptMap.count(i_u32SwitchSeq) != 0 ? TRUE : FALSE;
}
