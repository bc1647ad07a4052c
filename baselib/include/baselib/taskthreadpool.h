// Numbered pools of task threads, created at start-up and stopped at
// program end (statics only). The pools' tables and thread objects live until
// the process ends: the event, idle and time-out threads may still post
// through them while the pools stop, and a post to a stopped pool is dropped.
#ifndef BASELIB_TASKTHREADPOOL_H
#define BASELIB_TASKTHREADPOOL_H

#include "baselib/mutexrw.h"
#include "baselib/ostypes.h"

class CTaskThread;

class CTaskThreadPool
{
public:
    static Bool AddThreadPools(UInt32 i_u32Count);
    static Bool AddThreads(UInt32 i_u32PoolID, UInt32 i_u32ThreadCount, SInt32 i_s32Policy, SInt32 i_s32Priority);
    static void AddDefaultThreads(UInt32 i_u32Count);
    static CTaskThread* GetThread(UInt32 i_u32PoolID, UInt32 i_u32Index);
    // Stops and joins every task thread; tasks still queued or timed are
    // neither run nor deleted. Pools may be set up again afterwards.
    static void RemoveThreads();
    // True between RemoveThreads and the next AddThreadPools.
    static Bool IsStopped();
    // True when the pools have stopped, so a post must be dropped; the first
    // drop after a stop logs one ERROR naming the task.
    static Bool DropIfStopped(const char* i_pszTaskName);

    // Threads of a pool; 0 for a pool that does not exist.
    static UInt32 GetThreadCount(UInt32 i_u32PoolID);
    // Round-robin choice of a thread of the pool; null when it has none.
    static CTaskThread* PickThread(UInt32 i_u32PoolID);

    // Taken around every task run: as reader normally, as writer when the
    // task asks for it. Never destroyed, so exit cannot abort on it while a
    // thread still runs.
    static CMutexRW& s_objMutexRW;

private:
    // Counts and picker words are read by posting threads while the pools
    // stop: accessed with atomic operations.
    static UInt32 s_u32NumTaskThreadPools;
    static CTaskThread*** s_pTaskThreadArray;
    static UInt32* s_pNumTaskThreads;
    static SInt32* s_pTaskThreadPicker;
};

#endif
