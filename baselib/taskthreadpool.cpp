/*
 * Keeps parallel tables, indexed by pool number, of task threads, thread counts and round-robin
 * counters that posters read without a lock. AddThreadPools sizes the tables, AddThreads then
 * fills a pool once, PickThread hands out its threads, and RemoveThreads ends them. A pool's count
 * is the gate to its threads: it is stored with release order after the array is complete and read
 * with acquire order first. The set-up calls take no lock, so they must not overlap one another.
 */
#include "baselib/taskthreadpool.h"

#include <vector>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"

#include "atomic.h"
#include "taskthread.h"

namespace {

UInt32 s_u32Stopped = 0;
// Limits the drop message to one per stop; AddThreadPools clears it for the next one.
UInt32 s_u32DropLogged = 0;

// Tables of pools that were stopped and set up again (tests do): kept, and
// reachable, for posters that may still hold them.
std::vector<void*>& RetiredTables()
{
    // On the heap and never deleted, so no destructor at exit takes away the list that keeps the
    // old tables reachable.
    static std::vector<void*>* s_pRetired = new std::vector<void*>;
    return *s_pRetired;
}

} // namespace

CMutexRW& CTaskThreadPool::s_objMutexRW = *new CMutexRW;
UInt32 CTaskThreadPool::s_u32NumTaskThreadPools = 0;
CTaskThread*** CTaskThreadPool::s_pTaskThreadArray = nullptr;
UInt32* CTaskThreadPool::s_pNumTaskThreads = nullptr;
SInt32* CTaskThreadPool::s_pTaskThreadPicker = nullptr;

Bool CTaskThreadPool::AddThreadPools(UInt32 i_u32Count)
{
    KIV_ASSERT(AtomicLoad(&s_u32NumTaskThreadPools) == 0 || IsStopped());
    if (s_pTaskThreadArray != nullptr) {
        for (UInt32 p = 0; p < s_u32NumTaskThreadPools; ++p)
            RetiredTables().push_back(s_pTaskThreadArray[p]);
        RetiredTables().push_back(s_pTaskThreadArray);
        RetiredTables().push_back(s_pNumTaskThreads);
        RetiredTables().push_back(s_pTaskThreadPicker);
    }
    // The trailing () zeroes each table: a null array and a count of 0 mean a pool not filled yet,
    // which AddThreads asserts.
    s_pTaskThreadArray = new CTaskThread**[i_u32Count]();
    s_pNumTaskThreads = new UInt32[i_u32Count]();
    s_pTaskThreadPicker = new SInt32[i_u32Count]();
    __atomic_store_n(&s_u32NumTaskThreadPools, i_u32Count, __ATOMIC_RELEASE);
    __atomic_store_n(&s_u32DropLogged, 0, __ATOMIC_RELEASE);
    // Cleared last, so a poster that sees the pools running again also sees the new tables.
    __atomic_store_n(&s_u32Stopped, 0, __ATOMIC_RELEASE);
    return TRUE;
}

Bool CTaskThreadPool::AddThreads(UInt32 i_u32PoolID, UInt32 i_u32ThreadCount, SInt32 i_s32Policy, SInt32 i_s32Priority)
{
    KIV_ASSERT(s_pTaskThreadArray != nullptr);
    KIV_ASSERT(i_u32PoolID < s_u32NumTaskThreadPools);
    KIV_ASSERT(s_pTaskThreadArray[i_u32PoolID] == nullptr && AtomicLoad(&s_pNumTaskThreads[i_u32PoolID]) == 0);
    CTaskThread** pThreads = new CTaskThread*[i_u32ThreadCount]();
    s_pTaskThreadArray[i_u32PoolID] = pThreads;
    for (UInt32 i = 0; i < i_u32ThreadCount; ++i) {
        pThreads[i] = new CTaskThread(i_s32Policy, i_s32Priority);
        // The thread may run before the count below is stored; until then lookups report its pool
        // as empty.
        pThreads[i]->Start();
    }
    __atomic_store_n(&s_pNumTaskThreads[i_u32PoolID], i_u32ThreadCount, __ATOMIC_RELEASE);
    return TRUE;
}

void CTaskThreadPool::AddDefaultThreads(UInt32 i_u32Count)
{
    // RemoveThreads leaves the number of pools as it was, so the stop flag has to be tested too.
    if (AtomicLoad(&s_u32NumTaskThreadPools) == 0 || IsStopped())
        AddThreadPools(1);
    AddThreads(0, i_u32Count, 0, 0);
}

CTaskThread* CTaskThreadPool::GetThread(UInt32 i_u32PoolID, UInt32 i_u32Index)
{
    // After RemoveThreads there are no threads to find.
    if (i_u32Index >= GetThreadCount(i_u32PoolID))
        return nullptr;
    return s_pTaskThreadArray[i_u32PoolID][i_u32Index];
}

UInt32 CTaskThreadPool::GetThreadCount(UInt32 i_u32PoolID)
{
    if (i_u32PoolID >= __atomic_load_n(&s_u32NumTaskThreadPools, __ATOMIC_ACQUIRE))
        return 0;
    return __atomic_load_n(&s_pNumTaskThreads[i_u32PoolID], __ATOMIC_ACQUIRE);
}

CTaskThread* CTaskThreadPool::PickThread(UInt32 i_u32PoolID)
{
    UInt32 u32Count = GetThreadCount(i_u32PoolID);
    if (u32Count == 0)
        return nullptr;
    // The cast keeps the index in range once the signed counter goes negative: with 4 threads, -1
    // becomes 4294967295 and picks thread 3, where a signed remainder would give -1.
    UInt32 u32Pick = static_cast<UInt32>(AtomicAdd(&s_pTaskThreadPicker[i_u32PoolID], 1));
    return s_pTaskThreadArray[i_u32PoolID][u32Pick % u32Count];
}

Bool CTaskThreadPool::IsStopped()
{
    return __atomic_load_n(&s_u32Stopped, __ATOMIC_ACQUIRE) != 0 ? TRUE : FALSE;
}

Bool CTaskThreadPool::DropIfStopped(const char* i_pszTaskName)
{
    if (!IsStopped())
        return FALSE;
    if (AtomicCompareAndStore(0, 1, &s_u32DropLogged))
        LOG_ERROR("task %s signalled after the task pools stopped, events dropped", i_pszTaskName);
    return TRUE;
}

void CTaskThreadPool::RemoveThreads()
{
    // Stop the pools for posters first, then stop and join their threads.
    // Nothing is freed: another thread may still be posting through the
    // tables or into a thread's run queue.
    __atomic_store_n(&s_u32Stopped, 1, __ATOMIC_RELEASE);
    UInt32 u32Pools = AtomicLoad(&s_u32NumTaskThreadPools);
    for (UInt32 p = 0; p < u32Pools; ++p) {
        CTaskThread** pThreads = s_pTaskThreadArray[p];
        UInt32 u32Count = AtomicLoad(&s_pNumTaskThreads[p]);
        // Lookups find no thread from here on, while the local copy still drives both loops. A
        // second call reads 0 and does nothing.
        __atomic_store_n(&s_pNumTaskThreads[p], 0, __ATOMIC_RELEASE);
        for (UInt32 i = 0; i < u32Count; ++i) {
            // The request is set before the wake, or the thread could wake, see no request and
            // wait again. All are told before the first join, so they wind down side by side.
            pThreads[i]->RequestStop();
            pThreads[i]->Wake();
        }
        for (UInt32 i = 0; i < u32Count; ++i)
            pThreads[i]->StopAndJoin();
    }
}
