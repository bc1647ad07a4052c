/*
 * Connects a file descriptor to the select event thread through a numeric id. The first
 * RequestEvent draws an id, registers the context's reference under it and arms the watch with the
 * id as er_data; later calls only arm the same request again. CEventThread resolves a reported id
 * back to the context and calls HandleEvent, which posts to the task. An id of 0 marks a context
 * without a registration, and Cleanup and MoveFrom both decide by it.
 */
#include "baselib/eventcontext.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/task.h"

#include "atomic.h"

namespace {
const UInt32 kMaxUniqueID = 10000000;
} // namespace

UInt32 CEventContext::s_u32UniqueID = 1;

CEventContext::CEventContext(SInt32 i_s32FileDesc, CEventThread* i_pThread)
    : m_s32FileDesc(i_s32FileDesc), m_u32UniqueID(0),
      m_objIDKey(reinterpret_cast<char*>(&m_u32UniqueID), sizeof(m_u32UniqueID)), m_pEventThread(i_pThread),
      m_bWatchRequested(FALSE), m_bCleanupOnDelete(TRUE), m_pTask(nullptr)
{
    std::memset(&m_stEventReq, 0, sizeof(m_stEventReq));
}

CEventContext::~CEventContext()
{
    // A derived destructor that already ran EndWatchOnDelete leaves an invalid descriptor behind,
    // so a second Cleanup finds nothing to close.
    if (m_bCleanupOnDelete)
        Cleanup();
}

void CEventContext::InitNonBlocking(SInt32 i_s32FileDesc)
{
    m_s32FileDesc = i_s32FileDesc;
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    int s32Flags = fcntl(i_s32FileDesc, F_GETFL, 0);
    KIV_ASSERT(s32Flags != -1);
    KIV_ASSERT(fcntl(i_s32FileDesc, F_SETFL, s32Flags | O_NONBLOCK) == 0);
}

UInt32 CEventContext::NextUniqueID()
{
    if (AtomicCompareAndStore(kMaxUniqueID, 1, &s_u32UniqueID))
        return 1;
    // The result of the add is returned instead of reading the word again, so two threads adding
    // at once get different ids.
    return AtomicAdd(&s_u32UniqueID, 1);
}

OS_Error CEventContext::RequestEvent(SInt32 i_s32Bits)
{
    if (m_s32FileDesc == kInvalidFileDesc) {
        LOG_ERROR("event request without a descriptor (task %s)", m_pTask ? m_pTask->GetName() : "none");
        return EBADF;
    }
    if (m_bWatchRequested) {
        m_stEventReq.er_events = static_cast<UInt32>(i_s32Bits);
        return select_modwatch(&m_stEventReq, i_s32Bits);
    }
    KIV_ASSERT(m_pEventThread != nullptr);
    // m_objIDKey is built over the bytes of m_u32UniqueID, so the id must be stored before the
    // reference is set and registered.
    m_u32UniqueID = NextUniqueID();
    m_objRef.Set(this, m_objIDKey);
    (void)m_pEventThread->GetRefTable()->Register(&m_objRef);
    std::memset(&m_stEventReq, 0, sizeof(m_stEventReq));
    m_stEventReq.er_type = EV_FD;
    m_stEventReq.er_handle = m_s32FileDesc;
    m_stEventReq.er_data = m_u32UniqueID;
    m_stEventReq.er_events = static_cast<UInt32>(i_s32Bits);
    // Set before arming: the event may be dispatched before select_modwatch returns, and a task
    // that re-arms at once must not register a second time.
    m_bWatchRequested = TRUE;
    OS_Error s32Err = select_modwatch(&m_stEventReq, i_s32Bits);
    if (s32Err != OS_NoErr) {
        // Refused by the engine (a descriptor select cannot watch): the
        // context stays unregistered, as before the call.
        m_pEventThread->GetRefTable()->UnRegister(&m_objRef, 0);
        // Back at 0, so a later Cleanup closes the descriptor itself.
        m_u32UniqueID = 0;
        m_bWatchRequested = FALSE;
    }
    return s32Err;
}

void CEventContext::Cleanup()
{
    if (m_s32FileDesc != kInvalidFileDesc) {
        if (m_u32UniqueID == 0) {
            KIV_ASSERT(close(m_s32FileDesc) == 0);
        } else {
            // Waits until no dispatch holds this context.
            m_pEventThread->GetRefTable()->UnRegister(&m_objRef, 0);
            select_removeevent(m_s32FileDesc);
        }
    }
    m_u32UniqueID = 0;
    m_s32FileDesc = kInvalidFileDesc;
    // A context given a new descriptor later registers afresh: re-arming
    // the old request would watch a stale descriptor under a dead id.
    m_bWatchRequested = FALSE;
}

void CEventContext::MoveFrom(CEventContext& io_objOther)
{
    // Only a context without a registration of its own takes one over.
    KIV_ASSERT(m_u32UniqueID == 0);
    m_stEventReq = io_objOther.m_stEventReq;
    // Without a descriptor the other context's Cleanup neither closes nor removes anything.
    io_objOther.m_s32FileDesc = kInvalidFileDesc;
    m_u32UniqueID = io_objOther.m_u32UniqueID;
    m_bWatchRequested = io_objOther.m_bWatchRequested;
    if (m_pEventThread == nullptr)
        m_pEventThread = io_objOther.m_pEventThread;
    if (m_u32UniqueID != 0) {
        m_objRef.Set(this, m_objIDKey);
        CRefTable* pTable = io_objOther.m_pEventThread->GetRefTable();
        // The copied request keeps its er_data, so this context must take the other's place in the
        // table under the same id.
        pTable->Swap(&m_objRef);
        pTable->UnRegister(&io_objOther.m_objRef, 0);
    }
    io_objOther.m_u32UniqueID = 0;
    io_objOther.m_bWatchRequested = FALSE;
}

void CEventContext::HandleEvent(UInt32 /*i_u32EventBits*/)
{
    // The event bits are not looked at: write readiness is posted as TASK_EVENT_READ too.
    if (m_pTask != nullptr)
        m_pTask->PostEvents(TASK_EVENT_READ);
}
