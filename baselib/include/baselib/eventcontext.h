// A file descriptor registered with the one select() event thread. Watches
// are one-shot: once reported, a descriptor is not watched again until its
// owner re-arms it with RequestEvent (normally at the end of a task run
// that has read everything available). Readiness reaches the owning task as
// event 0x10.
#ifndef BASELIB_EVENTCONTEXT_H
#define BASELIB_EVENTCONTEXT_H

#include "baselib/ostypes.h"
#include "baselib/plstring.h"
#include "baselib/reftable.h"
#include "baselib/selectevent.h"

class CEventThread;
class CTask;

class CEventContext
{
public:
    enum { kInvalidFileDesc = -1 };

    CEventContext(SInt32 i_s32FileDesc, CEventThread* i_pThread);
    virtual ~CEventContext();
    CEventContext(const CEventContext&) = delete;
    CEventContext& operator=(const CEventContext&) = delete;

    // Stores the descriptor and makes it non-blocking.
    void InitNonBlocking(SInt32 i_s32FileDesc);
    // Arms the one-shot watch: EV_RE (1) read, EV_WR (2) write. Any thread.
    // EBADF without a descriptor.
    OS_Error RequestEvent(SInt32 i_s32Bits = EV_RE);
    // Ends all watching and gives the descriptor back: closed at once when
    // it was never armed, else closed by the event thread after its current
    // select. Waits for a dispatch to this context in progress, so it must
    // not be called from this context's own HandleEvent. The context may be
    // given a new descriptor and armed again afterwards.
    void Cleanup();
    // Takes over the other context's registration (a connected socket
    // handed to a new object). The caller stores the descriptor itself.
    void MoveFrom(CEventContext& io_objOther);
    // On the event thread; the default posts event 0x10 to the task.
    virtual void HandleEvent(UInt32 i_u32EventBits);

    SInt32 GetFileDesc() const { return m_s32FileDesc; }
    UInt32 GetUniqueID() const { return m_u32UniqueID; }
    Bool IsWatchRequested() const { return m_bWatchRequested; }
    void SetTask(CTask* i_pTask) { m_pTask = i_pTask; }
    CTask* GetTask() const { return m_pTask; }
    void SetCleanupOnDelete(Bool i_bCleanup) { m_bCleanupOnDelete = i_bCleanup; }

    // The last id handed out; ids run 2, 3, ... 10,000,000, 1, 2, ...
    static UInt32 s_u32UniqueID;

protected:
    // For the destructor of every class that can be a context's most derived
    // type: ends the watch (as the base destructor would) while the object is
    // still whole, since the event thread may be dispatching to it and the
    // removal waits for that dispatch before the object's type changes.
    void EndWatchOnDelete()
    {
        if (m_bCleanupOnDelete)
            Cleanup();
    }

    SInt32 m_s32FileDesc;
    eventreq m_stEventReq;
    CRef m_objRef;
    UInt32 m_u32UniqueID;
    CPLString m_objIDKey; // the 4 bytes of m_u32UniqueID
    CEventThread* m_pEventThread;
    Bool m_bWatchRequested;
    Bool m_bCleanupOnDelete;
    CTask* m_pTask;

private:
    static UInt32 NextUniqueID();
};

#endif
