#include "baselib/task.h"

#include <cstdio>
#include <cstring>

#include "baselib/logger.h"
#include "baselib/taskthreadpool.h"

#include "atomic.h"
#include "taskthread.h"

namespace {
const char kLivePrefix[] = "live_";
} // namespace

CTask::CTask()
    : m_u32Events(0), m_pNextThread(nullptr), m_pBoundThread(nullptr), m_bRunAsWriter(FALSE), m_objTimerElem(this),
      m_objRunQueueElem(this), m_u32ThreadPoolID(0), m_bPoolErrorLogged(FALSE), m_bStarted(FALSE)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s%s", kLivePrefix, "unknown");
}

CTask::~CTask()
{
    // The queue element's own destructor makes the "still queued" check.
}

void CTask::SetName(const char* i_pszName)
{
    if (i_pszName == nullptr)
        return;
    char szName[sizeof(m_szName)];
    std::snprintf(szName, sizeof(szName), "%s%s", kLivePrefix, i_pszName);
    std::memcpy(m_szName, szName, sizeof(m_szName));
}

Bool CTask::IsLive() const
{
    // The first character turns to 'D' on the task thread while other
    // threads may post; read it atomically.
    return (__atomic_load_n(&m_szName[0], __ATOMIC_ACQUIRE) == kLivePrefix[0] &&
            std::strncmp(m_szName + 1, kLivePrefix + 1, sizeof(kLivePrefix) - 2) == 0)
               ? TRUE
               : FALSE;
}

void CTask::PostEvents(UInt32 i_u32Events)
{
    if (!IsLive())
        return;
    if (CTaskThreadPool::DropIfStopped(m_szName))
        return;
    UInt32 u32Old = AtomicOr(&m_u32Events, i_u32Events | TASK_ALIVE_BIT);
    if (u32Old & TASK_ALIVE_BIT)
        return; // queued, running or timed: it sees the bits on its next run
    UInt32 u32Pool = m_u32ThreadPoolID;
    if (u32Pool != 0 && CTaskThreadPool::GetThreadCount(u32Pool) == 0) {
        // A pool that does not exist or has no threads: run on pool 0
        // rather than never.
        if (!m_bPoolErrorLogged) {
            m_bPoolErrorLogged = TRUE;
            LOG_ERROR("task %s asks for task pool %u which has no threads, runs on pool 0", m_szName, u32Pool);
        }
        u32Pool = 0;
    }
    CTaskThread* pThread = m_pNextThread;
    if (pThread == nullptr && m_pBoundThread != nullptr) {
        m_pNextThread = m_pBoundThread;
        pThread = m_pBoundThread;
    }
    if (pThread == nullptr)
        pThread = CTaskThreadPool::PickThread(u32Pool);
    if (pThread == nullptr) {
        // Signalled before the task threads exist: the bits wait in the
        // word and nothing runs the task.
        if (!m_bPoolErrorLogged) {
            m_bPoolErrorLogged = TRUE;
            LOG_ERROR("task %s signalled while task pool 0 has no threads", m_szName);
        }
        return;
    }
    pThread->EnQueueTask(&m_objRunQueueElem);
}

UInt32 CTask::TakeEvents()
{
    UInt32 u32Events = AtomicLoad(&m_u32Events) & ~static_cast<UInt32>(TASK_ALIVE_BIT);
    AtomicSub(&m_u32Events, u32Events);
    return u32Events;
}
