// The generic decoder's end with the real runtime threads: a reconnect
// handled after the controller stopped, while the pools still run, arms the
// switch time-out again; the program's end cancels it once no pool runs a
// task, so it never fires into the stopped pools. Stops the runtime: its
// process runs this source alone. With the default time-out, one armed just
// before or during the stop never falls due while the pools' threads are
// joined either (each case in a process of its own).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "baselib/idletask.h"
#include "baselib/paramtable.h"
#include "baselib/taskthreadpool.h"

#include "common/programstart.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "decoderparamdefaults.h"
#include "logcapture.h"
#include "waitfor.h"

namespace {

const std::string DROPPED = "signalled after the task pools stopped";

// A timer of its own, armed after the switch time-out and due later.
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

void IgnoreSignal(int) {}

TEST(DecoderProgramStop, ASwitchTimeOutArmedDuringTheStopNeverFiresIntoTheStoppedPools)
{
    StartRuntimeThreads({SIGUSR2}, IgnoreSignal, {{2, 0, 0}});
    CLogCapture objLog;
    // Long enough that the pools have stopped before it falls due.
    const int s32TimeoutMs = ScaledMs(1000);
    {
        CParamTableLock objLock;
        snprintf(g_szChangeTxTimeout, sizeof g_szChangeTxTimeout, "%d", s32TimeoutMs);
    }
    decoderapp::g_pTimeoutList = new CTimeoutList;
    const T_ProgramStop stStop = decoderapp::ProgramStop(nullptr);

    stStop.fnStopWork();
    // What the start event of a reconnect posted just before the stop does
    // when a pool thread runs it now.
    decoderapp::g_pTimeoutList->ArmTimeout();

    // Only the first post into the stopped pools is logged, and the idle
    // thread posts in the order the timers fall due: the later timer's line
    // is logged only when the switch time-out was not pending any more.
    CLaterTimer objLater;
    bool bDropLogged = false;
    StopRuntime([&] {
        stStop.fnAfterPools();
        CIdleTask::s_pIdleThread->AddTimeout(&objLater, s32TimeoutMs + 1);
        bDropLogged = WaitFor([&] { return objLog.Contains(DROPPED); }, 30000);
    });
    ASSERT_TRUE(bDropLogged);
    EXPECT_EQ(objLog.Count("task live_later " + DROPPED), 1u)
        << "a switch time-out fired into the stopped pools: " << objLog.Count("task live_CIdleTask " + DROPPED);
}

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

// The generic decoder's "vw_txtimeout" as its start-up gives it.
std::string DefaultSwitchTimeout()
{
    SelectParamDefaults(DECODER_PARAM_DEFAULTS);
    std::string strDefault;
    for (const stParamItem& item : g_aParams) {
        if (item.pszBuffer == g_szChangeTxTimeout)
            strDefault = GetParamDefault(&item);
    }
    SelectParamDefaults(nullptr);
    return strDefault;
}

[[noreturn]] void EndCase(int i_s32Status, const std::string& i_strText)
{
    fprintf(stderr, "%s\n", i_strText.c_str());
    fflush(stderr);
    _exit(i_s32Status);
}

struct T_StopCase {
    const char* pszName;
    bool bReconnectBefore; // its start event run before the program's stop
    bool bReconnectDuring; // posted before the stop, run after the controller stopped
};

// In a process of its own (the runtime starts and stops once): the program's
// list and stop with the default time-out, the pool's one thread held
// through the stop; ends with the first line of a post into the stopped
// pools.
void RunStopCase(const T_StopCase& i_c)
{
    // One pool thread: tasks run in the order they are posted.
    StartRuntimeThreads({SIGUSR2}, IgnoreSignal, {{1, 0, 0}});
    CLogCapture objLog;
    const std::string strTimeout = DefaultSwitchTimeout();
    const SInt64 s64TimeoutMs = strtol(strTimeout.c_str(), nullptr, 10);
    if (s64TimeoutMs <= 0)
        EndCase(2, "no default switch time-out: <" + strTimeout + ">");
    {
        CParamTableLock objLock;
        snprintf(g_szChangeTxTimeout, sizeof g_szChangeTxTimeout, "%s", strTimeout.c_str());
    }
    decoderapp::g_pTimeoutList = decoderapp::NewTimeoutList();
    const T_ProgramStop stStop = decoderapp::ProgramStop(nullptr);

    CMarkTask objMark;
    if (i_c.bReconnectBefore)
        decoderapp::g_pTimeoutList->PostEvents(TASK_EVENT_START);
    objMark.PostEvents(TASK_EVENT_START);
    if (!WaitFor([&] { return objMark.m_bRan.load(); }))
        EndCase(2, "the pool ran no task");

    stStop.fnStopWork();
    CLaterTimer objLater;
    CJoinHolder objHolder(&objLog, &objLater, s64TimeoutMs + 1);
    if (i_c.bReconnectDuring)
        decoderapp::g_pTimeoutList->PostEvents(TASK_EVENT_START);
    objHolder.PostEvents(TASK_EVENT_START);
    if (!WaitFor([&] { return objHolder.m_bRunning.load(); }))
        EndCase(2, "the pool did not run the holder");

    // Only the first post into the stopped pools is logged, and the idle
    // thread posts in the order the timers fall due: the later timer's is
    // the first only when no switch time-out was pending.
    StopRuntime(stStop.fnAfterPools);
    for (const CLogCapture::Line& line : objLog.Lines()) {
        if (line.strText.find(DROPPED) != std::string::npos)
            EndCase(0, "first drop: " + line.strText);
    }
    EndCase(2, "nothing posted into the stopped pools");
}

TEST(DecoderProgramStop, TheDefaultSwitchTimeOutNeverFallsDueWhileThePoolsAreJoined)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const T_StopCase aCases[] = {
        {"a reconnect just before the stop", true, false},
        {"a reconnect handled during the stop", false, true},
        {"both", true, true},
    };
    for (const T_StopCase& c : aCases) {
        EXPECT_EXIT(RunStopCase(c), testing::ExitedWithCode(0), "first drop: task live_later " + DROPPED) << c.pszName;
    }
}

} // namespace
