// The orderly end the appliance programs share, with the real runtime
// threads and a real local event task: a message being handled when the end
// begins is waited for before the program's own stop, which runs while the
// pools still run tasks; the step after the pools finds no pool thread while
// the signal thread still takes a signal; the last lines reach the log
// before it shuts down; the pools' threads, the select engine's event
// thread, the idle-timer thread and the signal thread leave the process; and
// a second call does nothing. In a sandboxed host: the event task listens on
// 127.0.0.1 port 1234.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

#include "common/programstart.h"

#include "eventmonitor/eventmonitor.h"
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

// The local event task's callback: a message "hold" keeps it until
// released.
std::atomic<bool> s_bHolding{false};
std::atomic<bool> s_bRelease{false};

void HoldingCallback(const char* i_pszText)
{
    if (std::string(i_pszText) != "hold")
        return;
    Note("callback begins");
    s_bHolding = true;
    while (!s_bRelease)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Note("callback ends");
}

// A datagram to the event task's port.
bool SendToEventTask(const char* i_pszText)
{
    int s32Fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (s32Fd < 0)
        return false;
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(1234);
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bSent = sendto(s32Fd, i_pszText, strlen(i_pszText), 0, reinterpret_cast<sockaddr*>(&stAddr),
                              sizeof stAddr) == static_cast<ssize_t>(strlen(i_pszText));
    close(s32Fd);
    return bSent;
}

// True while the thread (of this process) sleeps or waits.
bool ThreadWaits(pid_t i_s32Tid)
{
    FILE* pFile = fopen(("/proc/self/task/" + std::to_string(i_s32Tid) + "/stat").c_str(), "r");
    if (pFile == nullptr)
        return false;
    char szStat[512] = "";
    const size_t n = fread(szStat, 1, sizeof szStat - 1, pFile);
    fclose(pFile);
    szStat[n] = '\0';
    const char* pszAfterName = strrchr(szStat, ')');
    return pszAfterName != nullptr && pszAfterName[1] == ' ' && pszAfterName[2] == 'S';
}

// Notes that a pool still ran it.
class CRunProbe : public CTask
{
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
    CEventMonitorTask* pEventTask = CEventMonitorTask::Start("127.0.0.1", 1234, HoldingCallback, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pEventTask->GetSocketState() == SOCKET_STATE_READY; }, 30000));
    ASSERT_TRUE(SendToEventTask("hold"));
    ASSERT_TRUE(WaitFor([] { return s_bHolding.load(); }, 30000));
    const int s32Running = ProcessThreads();
    // Lets the held message end once the end has begun and waits (for the
    // message, or, without that wait, for the pools the message holds).
    const pid_t s32Main = static_cast<pid_t>(syscall(SYS_gettid));
    std::atomic<bool> bEnding{false};
    std::thread objReleaser([&] {
        WaitFor([&] { return bEnding.load() && ThreadWaits(s32Main); }, 60000);
        s_bRelease = true;
    });

    bool bPoolsRanWork = false;
    bool bPoolsGoneAfter = false;
    bool bSignalAfterPools = false;
    bEnding = true;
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

    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"callback begins", "callback ends", "work", "after pools", "last lines"}));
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
    // The pools' three threads, the event and idle-timer threads and the
    // signal thread have left the process.
    EXPECT_TRUE(WaitFor([&] { return ProcessThreads() == s32Running - 6; }, 30000))
        << ProcessThreads() << " threads, " << s32Running << " while running";

    int s32Steps = 0;
    StopProgram({[&] { ++s32Steps; }, nullptr, [&] { ++s32Steps; }, [&] { ++s32Steps; }});
    EXPECT_EQ(s32Steps, 0) << "a second end runs nothing";
}

} // namespace
