/*
 * Wraps POSIX threads: Start creates a thread that sets its scheduling, records its object,
 * switches user and group and then runs the derived class's Entry. Stopping is cooperative:
 * StopAndJoin sets a flag and waits, so Entry must notice the flag and return. The key and the
 * thread attributes are shared by all objects and made once.
 */
#include "baselib/thread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"

pthread_key_t CThread::s_tMainKey;
pthread_attr_t CThread::s_tThreadAttr;
char CThread::s_szUser[128] = "";
char CThread::s_szGroup[128] = "";

namespace {

pthread_once_t g_stThreadAttrOnce = PTHREAD_ONCE_INIT;

} // namespace

// The key and the attribute object are made on first use, so programs that
// never call InitThreadAttr still get working threads (default stack).
void CThread::SetUpStatics()
{
    // No destructor function: the key only borrows the CThread, whose owner deletes it.
    pthread_key_create(&s_tMainKey, nullptr);
    pthread_attr_init(&s_tThreadAttr);
    pthread_attr_setscope(&s_tThreadAttr, PTHREAD_SCOPE_SYSTEM);
}

CThread::CThread() : CThread(0, 0) {}

CThread::CThread(SInt32 i_s32Policy, SInt32 i_s32Priority)
    : m_bStopRequested(FALSE), m_bJoined(FALSE), m_stThreadID(0), m_s32Policy(i_s32Policy), m_s32Priority(i_s32Priority)
{
}

CThread::~CThread()
{
    // The derived part is already destroyed here, so a class whose Entry uses its own members must
    // have its thread joined earlier.
    StopAndJoin();
}

void CThread::InitThreadAttr(UInt32 i_u32StackSize)
{
    pthread_once(&g_stThreadAttrOnce, SetUpStatics);
    if (i_u32StackSize != 0)
        pthread_attr_setstacksize(&s_tThreadAttr, i_u32StackSize);
}

void CThread::Start()
{
    pthread_once(&g_stThreadAttrOnce, SetUpStatics);
    pthread_t stThread;
    // The thread is created inside the assertion, so KIV_ASSERT must evaluate its argument in
    // every build.
    KIV_ASSERT(pthread_create(&stThread, &s_tThreadAttr, _Entry, this) == 0);
    m_stThreadID = stThread;
}

void* CThread::_Entry(void* i_pThread)
{
    // m_stThreadID is stored by Start only: a second store here would race
    // with it.
    CThread* pThread = static_cast<CThread*>(i_pThread);
    struct sched_param stParam;
    std::memset(&stParam, 0, sizeof(stParam));
    stParam.sched_priority = pThread->m_s32Priority;
    // The result is not checked: without the privilege for a real-time policy the thread goes on
    // with the scheduling it started with.
    pthread_setschedparam(pthread_self(), pThread->m_s32Policy, &stParam);
    // Stored before Entry, so GetCurrent works in all code that Entry calls.
    pthread_setspecific(s_tMainKey, pThread);
    SwitchUserGroup();
    pThread->Entry();
    return nullptr;
}

void CThread::Join()
{
    // Joining a POSIX thread twice is undefined. StopAndJoin tests the flag first, so it may be
    // called again, as the destructor does.
    KIV_ASSERT(!m_bJoined);
    m_bJoined = TRUE;
    if (m_stThreadID != 0)
        pthread_join(m_stThreadID, nullptr);
}

void CThread::StopAndJoin()
{
    m_bStopRequested = TRUE;
    if (!m_bJoined)
        Join();
}

Bool CThread::ClearStopRequest()
{
    m_bStopRequested = FALSE;
    return TRUE;
}

void CThread::SleepMs(UInt32 i_u32Ms)
{
    // nanosleep: usleep's microsecond count would overflow past 71 minutes.
    struct timespec stWait;
    // 2500 ms becomes 2 s and 500000000 ns. After a signal nanosleep writes the time left into the
    // same struct, so the loop sleeps only the rest.
    stWait.tv_sec = i_u32Ms / 1000;
    stWait.tv_nsec = static_cast<long>(i_u32Ms % 1000) * 1000000L;
    while (nanosleep(&stWait, &stWait) != 0 && errno == EINTR) {
    }
}

void CThread::YieldCpu()
{
    sched_yield();
}

CThread* CThread::GetCurrent()
{
    // The key must exist before it is read. The result is null on a thread that did not start
    // through _Entry, such as the main thread.
    pthread_once(&g_stThreadAttrOnce, SetUpStatics);
    return static_cast<CThread*>(pthread_getspecific(s_tMainKey));
}

// The group comes first: once setuid has given up root, setgid would be refused. An empty name
// skips its step.
Bool CThread::SwitchUserGroup()
{
    if (s_szGroup[0] != '\0') {
        struct group* pGroup = getgrnam(s_szGroup);
        if (pGroup == nullptr || setgid(pGroup->gr_gid) != 0)
            return FALSE;
    }
    if (s_szUser[0] == '\0')
        return TRUE;
    struct passwd* pUser = getpwnam(s_szUser);
    return (pUser != nullptr && setuid(pUser->pw_uid) == 0) ? TRUE : FALSE;
}

void SetThreadAffinity(UInt32 i_u32Processor, const char* i_pszName)
{
    long s64Count = sysconf(_SC_NPROCESSORS_CONF);
    cpu_set_t stSet; // 1024 bits
    CPU_ZERO(&stSet);
    // A number of CPU_SETSIZE or more leaves the set empty, which the kernel rejects, so the call
    // below reports the failure.
    if (i_u32Processor < CPU_SETSIZE)
        CPU_SET(i_u32Processor, &stSet);
    if (sched_setaffinity(0, sizeof(stSet), &stSet) != 0) {
        std::printf("sched_setaffinity failed \n");
        return;
    }
    // Read back from the kernel, so the lines printed show the processors in force rather than the
    // one asked for.
    CPU_ZERO(&stSet);
    if (sched_getaffinity(0, sizeof(stSet), &stSet) != 0) {
        std::printf("sched_getaffinity failed\n");
        return;
    }
    unsigned long u64Tid = static_cast<unsigned long>(syscall(SYS_gettid));
    for (int i = 0; i < s64Count && i < CPU_SETSIZE; ++i) {
        if (!CPU_ISSET(i, &stSet))
            continue;
        if (i_pszName != nullptr)
            std::printf("[%s] thread %lu run on processor %d\n", i_pszName, u64Tid, i);
        else
            std::printf("thread %lu run on processor %d\n", u64Tid, i);
    }
}
