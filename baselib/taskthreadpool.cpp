#include "taskthreadpool.h"

#include "atomic.h"
#include "fatalcheck.h"
#include "taskthread.h"

CMutexRW& CTaskThreadPool::s_objMutexRW = *new CMutexRW;
UInt32 CTaskThreadPool::s_u32NumTaskThreadPools = 0;
CTaskThread*** CTaskThreadPool::s_pTaskThreadArray = nullptr;
UInt32* CTaskThreadPool::s_pNumTaskThreads = nullptr;
SInt32* CTaskThreadPool::s_pTaskThreadPicker = nullptr;

Bool CTaskThreadPool::AddThreadPools(UInt32 i_u32Count)
{
    KIV_ASSERT(s_u32NumTaskThreadPools == 0 && s_pTaskThreadArray == nullptr);
    s_pTaskThreadArray = new CTaskThread**[i_u32Count]();
    s_pNumTaskThreads = new UInt32[i_u32Count]();
    s_pTaskThreadPicker = new SInt32[i_u32Count]();
    s_u32NumTaskThreadPools = i_u32Count;
    return TRUE;
}

Bool CTaskThreadPool::AddThreads(UInt32 i_u32PoolID, UInt32 i_u32ThreadCount, SInt32 i_s32Policy,
                                 SInt32 i_s32Priority)
{
    KIV_ASSERT(s_pTaskThreadArray != nullptr);
    KIV_ASSERT(i_u32PoolID < s_u32NumTaskThreadPools);
    KIV_ASSERT(s_pTaskThreadArray[i_u32PoolID] == nullptr && s_pNumTaskThreads[i_u32PoolID] == 0);
    CTaskThread** pThreads = new CTaskThread*[i_u32ThreadCount]();
    s_pTaskThreadArray[i_u32PoolID] = pThreads;
    for (UInt32 i = 0; i < i_u32ThreadCount; ++i) {
        pThreads[i] = new CTaskThread(i_s32Policy, i_s32Priority);
        pThreads[i]->Start();
    }
    s_pNumTaskThreads[i_u32PoolID] = i_u32ThreadCount;
    return TRUE;
}

void CTaskThreadPool::AddDefaultThreads(UInt32 i_u32Count)
{
    if (s_u32NumTaskThreadPools == 0)
        AddThreadPools(1);
    AddThreads(0, i_u32Count, 0, 0);
}

CTaskThread* CTaskThreadPool::GetThread(UInt32 i_u32PoolID, UInt32 i_u32Index)
{
    // After RemoveThreads there are no pools and no threads to find.
    if (i_u32PoolID >= s_u32NumTaskThreadPools || i_u32Index >= s_pNumTaskThreads[i_u32PoolID])
        return nullptr;
    return s_pTaskThreadArray[i_u32PoolID][i_u32Index];
}

UInt32 CTaskThreadPool::GetThreadCount(UInt32 i_u32PoolID)
{
    if (i_u32PoolID >= s_u32NumTaskThreadPools)
        return 0;
    return s_pNumTaskThreads[i_u32PoolID];
}

CTaskThread* CTaskThreadPool::PickThread(UInt32 i_u32PoolID)
{
    UInt32 u32Count = GetThreadCount(i_u32PoolID);
    if (u32Count == 0)
        return nullptr;
    UInt32 u32Pick = static_cast<UInt32>(AtomicAdd(&s_pTaskThreadPicker[i_u32PoolID], 1));
    return s_pTaskThreadArray[i_u32PoolID][u32Pick % u32Count];
}

void CTaskThreadPool::RemoveThreads()
{
    for (UInt32 p = 0; p < s_u32NumTaskThreadPools; ++p) {
        CTaskThread** pThreads = s_pTaskThreadArray[p];
        UInt32 u32Count = s_pNumTaskThreads[p];
        // Stop the pool for posters first, then stop and join its threads.
        s_pNumTaskThreads[p] = 0;
        for (UInt32 i = 0; i < u32Count; ++i) {
            pThreads[i]->RequestStop();
            pThreads[i]->Wake();
        }
        for (UInt32 i = 0; i < u32Count; ++i)
            delete pThreads[i];
        delete[] pThreads;
        s_pTaskThreadArray[p] = nullptr;
    }
    // Tasks still queued or timed are neither run nor deleted.
    delete[] s_pTaskThreadArray;
    delete[] s_pNumTaskThreads;
    delete[] s_pTaskThreadPicker;
    s_pTaskThreadArray = nullptr;
    s_pNumTaskThreads = nullptr;
    s_pTaskThreadPicker = nullptr;
    s_u32NumTaskThreadPools = 0;
}
