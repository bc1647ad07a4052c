// The generic decoder's end with the real runtime threads: a reconnect
// handled after the controller stopped, while the pools still run, arms the
// switch time-out again; the program's end cancels it once no pool runs a
// task, so it never fires into the stopped pools. Stops the runtime: its
// process runs this source alone.
#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "baselib/idletask.h"
#include "baselib/paramtable.h"

#include "common/programstart.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "logcapture.h"
#include "waitfor.h"

namespace {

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
    const std::string DROPPED = "signalled after the task pools stopped";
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

} // namespace
