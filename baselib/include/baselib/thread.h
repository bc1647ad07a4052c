// Base of every worker thread: Start creates it with the common attributes,
// the subclass's Entry is its body, and stopping is cooperative (the owner
// raises the stop request and joins; Entry polls the request).
#ifndef BASELIB_THREAD_H
#define BASELIB_THREAD_H

#include <atomic>

#include <pthread.h>

#include "baselib/ostypes.h"

class CThread
{
public:
    CThread();
    CThread(SInt32 i_s32Policy, SInt32 i_s32Priority);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void Entry() = 0;

    // Sets the stack size of every thread started afterwards (0 keeps the
    // system's default). Optional: the attributes are set up on first use.
    static void InitThreadAttr(UInt32 i_u32StackSize);
    void Start();
    void Join();
    void StopAndJoin();
    Bool ClearStopRequest();
    // Asks the thread to end without waiting for it.
    void RequestStop() { m_bStopRequested = TRUE; }
    Bool IsStopRequested() const { return m_bStopRequested.load(); }

    static void SleepMs(UInt32 i_u32Ms);
    static void YieldCpu();
    // The CThread of the calling thread; null for threads not started here.
    static CThread* GetCurrent();

    // Switches to s_szGroup and s_szUser when they are set (each new
    // thread does this before Entry).
    static Bool SwitchUserGroup();

    static char s_szUser[128];
    static char s_szGroup[128];

protected:
    static void* _Entry(void* i_pThread);
    static void SetUpStatics();

    // Written by the owner, polled by the thread.
    std::atomic<Bool> m_bStopRequested;
    Bool m_bJoined;
    pthread_t m_stThreadID;
    SInt32 m_s32Policy;
    SInt32 m_s32Priority;

    static pthread_key_t s_tMainKey;
    static pthread_attr_t s_tThreadAttr;
};

// Pins the calling thread to one processor and prints the resulting set.
void SetThreadAffinity(UInt32 i_u32Processor, const char* i_pszName);

#endif
