// The orderly end the appliance programs share, with the real runtime
// threads: the program's own stop runs while the pools still run tasks, the
// local event task's kill reaches it before its pool's thread is gone, the
// step after the pools finds no pool thread while the signal thread still
// takes a signal, the last lines reach the log before it shuts down, the
// pools' threads and the signal thread leave the process, and a second call
// does nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/logger.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"
#include "common/programstart.h"
#include "logcapture.h"
#include "waitfor.h"

namespace {

std::mutex s_objStepsMutex;
std::vector<std::string> s_vecSteps;

void Note(const std::string& i_strStep)
{
    std::lock_guard<std::mutex> objGuard(s_objStepsMutex);
    s_vecSteps.push_back(i_strStep);
}

std::vector<std::string> Steps()
{
    std::lock_guard<std::mutex> objGuard(s_objStepsMutex);
    return s_vecSteps;
}

std::atomic<int> s_s32Signals{0};

void TakeSignal(int)
{
    ++s_s32Signals;
    LOG_INFO("signal taken during the end");
}

// The local event task's stand-in. Its first run holds its pool's only
// thread until released, so the kill posted meanwhile waits in its event
// word and is taken by the run that follows on the same thread.
std::atomic<bool> s_bHolding{false};
std::atomic<bool> s_bRelease{false};

class CEventTaskProbe : public CTask {
public:
    SInt64 Run() override
    {
        if (TakeEvents() & TASK_EVENT_KILL) {
            Note("event task killed");
            return -1;
        }
        s_bHolding = true;
        while (!s_bRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
};

// Notes that a pool still ran it.
class CRunProbe : public CTask {
public:
    explicit CRunProbe(std::atomic<bool>* o_pbRan) : m_pbRan(o_pbRan) {}
    SInt64 Run() override
    {
        (void)TakeEvents();
        *m_pbRan = true;
        return -1;
    }

private:
    std::atomic<bool>* m_pbRan;
};

int ProcessThreads()
{
    int n = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir))
            n += pEntry->d_name[0] != '.';
        closedir(pDir);
    }
    return n;
}

TEST(ProgramStop, StepsRunInOrderAroundTheRuntimeAndOnlyOnce)
{
    StartRuntimeThreads({SIGUSR2}, TakeSignal, {{2, 0, 0}, {1, 0, 0}});
    CLogCapture objLog;
    CEventTaskProbe* pEventTask = new CEventTaskProbe;
    pEventTask->SetThreadPoolID(1);
    pEventTask->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([] { return s_bHolding.load(); }, 30000));
    const int s32Running = ProcessThreads();
    // Lets the held run end once the pools are being stopped.
    std::thread objReleaser([] {
        WaitFor([] { return CTaskThreadPool::IsStopped() == TRUE; }, 60000);
        s_bRelease = true;
    });

    bool bPoolsRanWork = false;
    bool bPoolsGoneAfter = false;
    bool bSignalAfterPools = false;
    StopProgram({[&] {
                     Note("work");
                     std::atomic<bool> bRan{false};
                     (new CRunProbe(&bRan))->PostEvents(TASK_EVENT_START);
                     bPoolsRanWork = WaitFor([&] { return bRan.load(); }, 30000) && !CTaskThreadPool::IsStopped();
                     LOG_INFO("work stopped");
                 },
                 pEventTask,
                 [&] {
                     Note("after pools");
                     bPoolsGoneAfter = CTaskThreadPool::IsStopped() && CTaskThreadPool::GetThreadCount(0) == 0 &&
                                       CTaskThreadPool::GetThreadCount(1) == 0;
                     bSignalAfterPools =
                         kill(getpid(), SIGUSR2) == 0 && WaitFor([] { return s_s32Signals.load() == 1; }, 30000);
                 },
                 [] {
                     Note("last lines");
                     LOG_INFO("the last line");
                 }});
    objReleaser.join();

    EXPECT_EQ(Steps(), (std::vector<std::string>{"work", "event task killed", "after pools", "last lines"}));
    EXPECT_TRUE(bPoolsRanWork) << "the pools run tasks during the program's own stop";
    EXPECT_TRUE(bPoolsGoneAfter) << "no pool thread is left after the pools' step";
    EXPECT_TRUE(bSignalAfterPools) << "the signal thread still takes a signal after the pools";
    std::vector<std::string> vecLog;
    for (const CLogCapture::Line& stLine : objLog.Lines())
        vecLog.push_back(stLine.strText.substr(0, stLine.strText.find(" --[")));
    EXPECT_EQ(vecLog, (std::vector<std::string>{"work stopped", "signal taken during the end", "the last line"}));
    // Logging has shut down: a line now reaches no appender.
    LOG_INFO("after the end");
    EXPECT_EQ(objLog.Count("after the end"), 0u);
    // The pools' three threads and the signal thread have left the process.
    EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == s32Running - 4; }, 30000))
        << ProcessThreads() << " threads, " << s32Running << " while running";

    int s32Steps = 0;
    StopProgram({[&] { ++s32Steps; }, nullptr, [&] { ++s32Steps; }, [&] { ++s32Steps; }});
    EXPECT_EQ(s32Steps, 0) << "a second end runs nothing";
}

} // namespace
