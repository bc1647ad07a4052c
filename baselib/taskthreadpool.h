// Numbered pools of task threads, created at start-up and removed at
// program end (statics only).
#ifndef BASELIB_TASKTHREADPOOL_H
#define BASELIB_TASKTHREADPOOL_H

#include "mutexrw.h"
#include "ostypes.h"

class CTaskThread;

class CTaskThreadPool {
public:
    static Bool AddThreadPools(UInt32 i_u32Count);
    static Bool AddThreads(UInt32 i_u32PoolID, UInt32 i_u32ThreadCount, SInt32 i_s32Policy,
                           SInt32 i_s32Priority);
    static void AddDefaultThreads(UInt32 i_u32Count);
    static CTaskThread* GetThread(UInt32 i_u32PoolID, UInt32 i_u32Index);
    static void RemoveThreads();

    // Threads of a pool; 0 for a pool that does not exist.
    static UInt32 GetThreadCount(UInt32 i_u32PoolID);
    // Round-robin choice of a thread of the pool; null when it has none.
    static CTaskThread* PickThread(UInt32 i_u32PoolID);

    // Taken around every task run: as reader normally, as writer when the
    // task asks for it. Never destroyed, so exit cannot abort on it while a
    // thread still runs.
    static CMutexRW& s_objMutexRW;

private:
    static UInt32 s_u32NumTaskThreadPools;
    static CTaskThread*** s_pTaskThreadArray;
    static UInt32* s_pNumTaskThreads;
    static SInt32* s_pTaskThreadPicker;
};

#endif
