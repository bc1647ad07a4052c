/*
 * Manages the one timer thread that idle tasks share; it must have been created before a CIdleTask
 * is destroyed, as the destructor asserts.
 */
#include "baselib/idletask.h"

#include "baselib/fatalcheck.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"

CIdleTaskThread* CIdleTask::s_pIdleThread = nullptr;

CIdleTask::CIdleTask() : m_objIdleElem(this) {}

CIdleTask::~CIdleTask()
{
    KIV_ASSERT(s_pIdleThread != nullptr);
    s_pIdleThread->CancelTimeout(this);
}

void CIdleTask::StartIdleThread()
{
    if (s_pIdleThread != nullptr)
        return;
    // Lives until the process ends.
    s_pIdleThread = new CIdleTaskThread;
    s_pIdleThread->Start();
}

void CIdleTask::StopIdleThread()
{
    // The object is kept, so tasks destroyed later can still cancel.
    if (s_pIdleThread != nullptr)
        s_pIdleThread->Stop();
}
