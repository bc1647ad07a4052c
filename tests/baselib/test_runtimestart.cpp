// The base runtime's one start-up and stop, as every program gets them: the
// signal thread comes before every other thread (each has its signals
// blocked), the pools' threads next with the set stack size, then the event
// and idle-timer threads; the time-out scan, the address table and the
// interface's selection are there when it returns. The stop ends the pools
// before its step after them, while the signal thread still takes a signal,
// and every thread it started has left when it returns. And the option loop
// of the programs that take only -h and -D.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/runtimestart.h"
#include "baselib/socketutils.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "baselib/timeouttask.h"

#include "waitfor.h"

namespace {

pid_t Tid()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

std::set<pid_t> ProcessThreads()
{
    std::set<pid_t> setTids;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.')
                setTids.insert(static_cast<pid_t>(atoi(pEntry->d_name)));
        }
        closedir(pDir);
    }
    return setTids;
}

// Whether the thread has i_s32Signal blocked ("SigBlk" of its status).
bool SignalBlocked(pid_t i_s32Tid, int i_s32Signal)
{
    FILE* pFile = fopen(("/proc/self/task/" + std::to_string(i_s32Tid) + "/status").c_str(), "r");
    if (pFile == nullptr)
        return false;
    char szLine[256];
    unsigned long long u64Mask = 0;
    bool bFound = false;
    while (fgets(szLine, sizeof szLine, pFile) != nullptr) {
        if (sscanf(szLine, "SigBlk: %llx", &u64Mask) == 1) {
            bFound = true;
            break;
        }
    }
    fclose(pFile);
    return bFound && (u64Mask & (1ULL << (i_s32Signal - 1))) != 0;
}

std::atomic<pid_t> s_s32SignalTid{0};
std::atomic<int> s_s32Signals{0};

void TakeSignal(int)
{
    s_s32SignalTid = Tid();
    ++s_s32Signals;
}

// Holds its pool thread until released, noting which thread and stack it ran on.
class CHoldTask : public CTask
{
public:
    CHoldTask(std::atomic<bool>* i_pbRelease, std::mutex* io_pMutex, std::vector<pid_t>* o_pvecTids,
              std::vector<size_t>* o_pvecStacks)
        : m_pbRelease(i_pbRelease), m_pMutex(io_pMutex), m_pvecTids(o_pvecTids), m_pvecStacks(o_pvecStacks)
    {
    }
    SInt64 Run() override
    {
        (void)TakeEvents();
        size_t nStack = 0;
        pthread_attr_t stAttr;
        if (pthread_getattr_np(pthread_self(), &stAttr) == 0) {
            pthread_attr_getstacksize(&stAttr, &nStack);
            pthread_attr_destroy(&stAttr);
        }
        {
            std::lock_guard<std::mutex> objGuard(*m_pMutex);
            m_pvecTids->push_back(Tid());
            m_pvecStacks->push_back(nStack);
        }
        while (!*m_pbRelease)
            usleep(1000);
        return -1;
    }

private:
    std::atomic<bool>* m_pbRelease;
    std::mutex* m_pMutex;
    std::vector<pid_t>* m_pvecTids;
    std::vector<size_t>* m_pvecStacks;
};

// Notes the events that reach it.
class CEventProbe : public CTask
{
public:
    SInt64 Run() override
    {
        m_u32Events |= TakeEvents();
        return 0;
    }
    std::atomic<UInt32> m_u32Events{0};
};

TEST(RuntimeStart, ThreadsComeInOrderAndLeaveOnStop)
{
    ASSERT_EQ(setenv("KIV_ETH_SELECT", "eth7", 1), 0);
    // A thread made and joined first: a sanitizer that starts a thread of
    // its own with the process's first new thread has done so before the
    // count below.
    std::thread([] {}).join();
    const std::set<pid_t> setBefore = ProcessThreads();
    ASSERT_EQ(CSocketUtils::GetNumIPAddrs(), 0u);

    T_RuntimeStart stStart;
    stStart.vecSignals = {SIGUSR2};
    stStart.pfnSignalHandler = TakeSignal;
    stStart.vecPools = {{2, 0, 0}, {1, 0, 0}};
    stStart.bIdleTimers = true;
    stStart.bAddressTable = true;
    stStart.bEthSelect = true;
    StartRuntime(stStart);

    std::vector<pid_t> vecNew;
    for (pid_t s32Tid : ProcessThreads()) {
        if (setBefore.count(s32Tid) == 0)
            vecNew.push_back(s32Tid);
    }
    // Thread ids are handed out in the order the threads are made.
    std::sort(vecNew.begin(), vecNew.end());
    ASSERT_EQ(vecNew.size(), 6u) << "signal thread, three pool threads, event and idle-timer threads";
    // Every other thread has the signal blocked (the signal thread's own mask
    // lets it through while it waits for it).
    for (size_t i = 1; i < vecNew.size(); ++i)
        EXPECT_TRUE(SignalBlocked(vecNew[i], SIGUSR2)) << "thread " << i << " would take the signal itself";

    ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
    ASSERT_TRUE(WaitFor([] { return s_s32Signals.load() == 1; }));
    EXPECT_EQ(s_s32SignalTid.load(), vecNew[0]) << "the signal thread is made before any other";

    // One task on each pool thread at once: the pools' threads follow the
    // signal thread, with the runtime's stack size.
    std::atomic<bool> bRelease{false};
    std::mutex objMutex;
    std::vector<pid_t> vecPoolTids;
    std::vector<size_t> vecStacks;
    (new CHoldTask(&bRelease, &objMutex, &vecPoolTids, &vecStacks))->PostEvents(TASK_EVENT_START);
    (new CHoldTask(&bRelease, &objMutex, &vecPoolTids, &vecStacks))->PostEvents(TASK_EVENT_START);
    CHoldTask* pPool1Task = new CHoldTask(&bRelease, &objMutex, &vecPoolTids, &vecStacks);
    pPool1Task->SetThreadPoolID(1);
    pPool1Task->PostEvents(TASK_EVENT_START);
    const bool bAllRan = WaitFor([&] {
        std::lock_guard<std::mutex> objGuard(objMutex);
        return vecPoolTids.size() == 3;
    });
    bRelease = true;
    ASSERT_TRUE(bAllRan);
    {
        std::lock_guard<std::mutex> objGuard(objMutex);
        std::sort(vecPoolTids.begin(), vecPoolTids.end());
        EXPECT_EQ(vecPoolTids, (std::vector<pid_t>{vecNew[1], vecNew[2], vecNew[3]}))
            << "the pools' threads come right after the signal thread";
        for (size_t nStack : vecStacks)
            EXPECT_EQ(nStack, 0x100000u) << "thread attributes are set before the pools";
    }

    // The time-out scan runs.
    CEventProbe* pProbe = new CEventProbe;
    pProbe->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([&] { return (pProbe->m_u32Events & TASK_EVENT_START) != 0; }));
    CTimeoutTask objTimeout(pProbe, 50, TASK_EVENT_TIMEOUT);
    EXPECT_TRUE(WaitFor([&] { return (pProbe->m_u32Events & TASK_EVENT_TIMEOUT) != 0; }));

    EXPECT_GT(CSocketUtils::GetNumIPAddrs(), 0u) << "the address table is made (the loopback address at least)";
    EXPECT_STREQ(g_szEthSelect, "eth7");

    bool bPoolsGone = false;
    bool bSignalAfterPools = false;
    std::set<pid_t> setDuringAfterPools;
    StopRuntime([&] {
        bPoolsGone = CTaskThreadPool::IsStopped() && CTaskThreadPool::GetThreadCount(0) == 0 &&
                     CTaskThreadPool::GetThreadCount(1) == 0;
        bSignalAfterPools = kill(getpid(), SIGUSR2) == 0 && WaitFor([] { return s_s32Signals.load() == 2; });
        setDuringAfterPools = ProcessThreads();
    });
    EXPECT_TRUE(bPoolsGone) << "the pools end before the step after them";
    EXPECT_TRUE(bSignalAfterPools) << "the signal thread still runs after the pools";
    for (size_t i = 0; i < vecNew.size(); ++i) {
        const bool bPool = i >= 1 && i <= 3;
        EXPECT_EQ(setDuringAfterPools.count(vecNew[i]) == 0, bPool)
            << "thread " << i << ": only the pools' threads have left after the pools";
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == setBefore; })) << "every thread of the runtime has left";
    // No pool runs the probe any more.
    delete pProbe;
}

std::vector<std::string> s_vecUsage;

void NoteUsage(const char* i_pszName)
{
    s_vecUsage.push_back(i_pszName);
}

// Runs the option loop over the words (the program's name first).
bool TakeOptions(std::vector<std::string> i_vecWords)
{
    std::vector<char*> vecArgv;
    for (std::string& strWord : i_vecWords)
        vecArgv.push_back(&strWord[0]);
    vecArgv.push_back(nullptr);
    s_vecUsage.clear();
    optind = 0;
    opterr = 0;
    return TakeDaemonOptions(static_cast<int>(vecArgv.size() - 1), vecArgv.data(), NoteUsage);
}

TEST(RuntimeStart, OptionLoopGoesOnAfterHelpAndStopsAtAnUnknownOption)
{
    const struct {
        std::vector<std::string> vecWords;
        bool bGoesOn;
        size_t nUsages;
    } astCases[] = {
        {{"prog"}, true, 0},
        {{"prog", "-h"}, true, 1},
        {{"prog", "--help", "-h"}, true, 2},
        {{"prog", "-x"}, false, 1},
        {{"prog", "-h", "--nothing"}, false, 2},
        {{"prog", "-t", "Pelvar"}, false, 1},
    };
    for (const auto& stCase : astCases) {
        std::string strWords;
        for (const std::string& strWord : stCase.vecWords)
            strWords += strWord + " ";
        SCOPED_TRACE(strWords);
        EXPECT_EQ(TakeOptions(stCase.vecWords), stCase.bGoesOn);
        EXPECT_EQ(s_vecUsage, std::vector<std::string>(stCase.nUsages, "prog")) << "the usage names the program";
    }
}

} // namespace
