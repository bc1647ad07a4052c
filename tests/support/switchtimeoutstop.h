// A decoder program's end (its T_ProgramStop) against its switch time-out
// list (CTimeoutList) with the real runtime threads and the program's
// default "vw_txtimeout": a time-out armed by a reconnect just before or
// during the stop must never fall due while the task pools' threads are
// joined. Shared by both decoders' program-stop tests. Header-only. The
// runtime starts and stops once in a process: each case runs in a process of
// its own (a death test).
#ifndef TESTS_SUPPORT_SWITCHTIMEOUTSTOP_H
#define TESTS_SUPPORT_SWITCHTIMEOUTSTOP_H

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/idletask.h"
#include "baselib/paramtable.h"
#include "baselib/taskthreadpool.h"

#include "common/programstart.h"

#include "decoder/timeoutlist.h"

#include "logcapture.h"
#include "waitfor.h"

namespace switchtimeoutstop {

// The line of a post into the stopped pools; only the first is logged.
const std::string DROPPED = "signalled after the task pools stopped";

// A timer of its own, armed after the switch time-out and due later. The
// idle thread posts in the order the timers fall due: its post is the first
// into the stopped pools only when no switch time-out was pending.
class CLaterTimer : public CIdleTask
{
public:
    CLaterTimer() { SetName("later"); }
    SInt64 Run() override
    {
        (void)TakeEvents();
        return 0;
    }
};

inline void IgnoreSignal(int) {}

// Marks its run: on the one pool thread, every task posted before it has
// run by then.
class CMarkTask : public CTask
{
public:
    CMarkTask() { SetName("mark"); }
    SInt64 Run() override
    {
        (void)TakeEvents();
        m_bRan = true;
        return 0;
    }
    std::atomic<bool> m_bRan{false};
};

// Holds the pool's thread through the pools' stop, so their join lasts until
// a timer has been posted into the stopped pools: once they are stopped it
// arms the later timer, due after any switch time-out armed before, and
// waits for the first drop's line.
class CJoinHolder : public CTask
{
public:
    CJoinHolder(const CLogCapture* i_pLog, CLaterTimer* i_pLater, SInt64 i_s64LaterMs)
        : m_pLog(i_pLog), m_pLater(i_pLater), m_s64LaterMs(i_s64LaterMs)
    {
        SetName("holder");
    }
    SInt64 Run() override
    {
        (void)TakeEvents();
        m_bRunning = true;
        if (WaitFor([] { return CTaskThreadPool::IsStopped() != FALSE; }, 30000)) {
            CIdleTask::s_pIdleThread->AddTimeout(m_pLater, m_s64LaterMs);
            (void)WaitFor([this] { return m_pLog->Contains(DROPPED); }, 30000);
        }
        return 0;
    }
    std::atomic<bool> m_bRunning{false};

private:
    const CLogCapture* m_pLog;
    CLaterTimer* m_pLater;
    SInt64 m_s64LaterMs;
};

// "vw_txtimeout" as the program's defaults give it.
inline std::string DefaultSwitchTimeout(const T_ParamDefault* i_pDefaults)
{
    SelectParamDefaults(i_pDefaults);
    std::string strDefault;
    for (const stParamItem& item : g_aParams) {
        if (item.pszBuffer == g_szChangeTxTimeout)
            strDefault = GetParamDefault(&item);
    }
    SelectParamDefaults(nullptr);
    return strDefault;
}

[[noreturn]] inline void EndCase(int i_s32Status, const std::string& i_strText)
{
    fprintf(stderr, "%s\n", i_strText.c_str());
    fflush(stderr);
    _exit(i_s32Status);
}

struct T_StopCase {
    const char* pszName;
    bool bReconnectBefore; // its start event run before the program's stop
    bool bReconnectDuring; // posted before the stop, run after its own step
};

// The program as its start-up and end make it: its defaults, its list (the
// program's global, set here) and its stop steps.
struct T_Program {
    const T_ParamDefault* pDefaults;
    CTimeoutList** ppTimeoutList;
    std::function<T_ProgramStop()> fnProgramStop;
};

// In a process of its own (the runtime starts and stops once): the
// program's list and stop with the default time-out, the pool's one thread
// held through the stop; ends with the first line of a post into the
// stopped pools.
[[noreturn]] inline void RunStopCase(const T_Program& i_stProgram, const T_StopCase& i_c)
{
    // One pool thread: tasks run in the order they are posted.
    StartRuntimeThreads({SIGUSR2}, IgnoreSignal, {{1, 0, 0}});
    CLogCapture objLog;
    const std::string strTimeout = DefaultSwitchTimeout(i_stProgram.pDefaults);
    const SInt64 s64TimeoutMs = strtol(strTimeout.c_str(), nullptr, 10);
    if (s64TimeoutMs <= 0)
        EndCase(2, "no default switch time-out: <" + strTimeout + ">");
    {
        CParamTableLock objLock;
        snprintf(g_szChangeTxTimeout, sizeof g_szChangeTxTimeout, "%s", strTimeout.c_str());
    }
    CTimeoutList* pList = new CTimeoutList;
    *i_stProgram.ppTimeoutList = pList;
    const T_ProgramStop stStop = i_stProgram.fnProgramStop();

    CMarkTask objMark;
    if (i_c.bReconnectBefore)
        pList->PostEvents(TASK_EVENT_START);
    objMark.PostEvents(TASK_EVENT_START);
    if (!WaitFor([&] { return objMark.m_bRan.load(); }))
        EndCase(2, "the pool ran no task");

    stStop.fnStopWork();
    CLaterTimer objLater;
    CJoinHolder objHolder(&objLog, &objLater, s64TimeoutMs + 1);
    if (i_c.bReconnectDuring)
        pList->PostEvents(TASK_EVENT_START);
    objHolder.PostEvents(TASK_EVENT_START);
    if (!WaitFor([&] { return objHolder.m_bRunning.load(); }))
        EndCase(2, "the pool did not run the holder");

    StopRuntime(stStop.fnAfterPools);
    for (const CLogCapture::Line& line : objLog.Lines()) {
        if (line.strText.find(DROPPED) != std::string::npos)
            EndCase(0, "first drop: " + line.strText);
    }
    EndCase(2, "nothing posted into the stopped pools");
}

// Each case in a process of its own: a reconnect just before the stop, one
// handled during it, both. The first post into the stopped pools must be the
// later timer's.
inline void ExpectNoSwitchTimeoutWhilePoolsJoined(const T_Program& i_stProgram)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const T_StopCase aCases[] = {
        {"a reconnect just before the stop", true, false},
        {"a reconnect handled during the stop", false, true},
        {"both", true, true},
    };
    for (const T_StopCase& c : aCases) {
        EXPECT_EXIT(RunStopCase(i_stProgram, c), testing::ExitedWithCode(0), "first drop: task live_later " + DROPPED)
            << c.pszName;
    }
}

} // namespace switchtimeoutstop

#endif
