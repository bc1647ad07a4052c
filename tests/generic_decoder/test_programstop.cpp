// The generic decoder's end with the real runtime threads: a reconnect
// handled after the controller stopped, while the pools still run, arms the
// switch time-out again; the program's end cancels it once no pool runs a
// task, so it never fires into the stopped pools. Stops the runtime: its
// process runs this source alone. With the default time-out, one armed just
// before or during the stop never falls due while the pools' threads are
// joined either (each case in a process of its own).
#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "baselib/idletask.h"
#include "baselib/paramtable.h"

#include "common/programstart.h"

#include "decoder/timeoutlist.h"

#include "decoder.h"
#include "decoderparamdefaults.h"
#include "logcapture.h"
#include "switchtimeoutstop.h"
#include "waitfor.h"

namespace {

using switchtimeoutstop::CLaterTimer;
using switchtimeoutstop::DROPPED;

TEST(DecoderProgramStop, ASwitchTimeOutArmedDuringTheStopNeverFiresIntoTheStoppedPools)
{
    StartRuntimeThreads({SIGUSR2}, switchtimeoutstop::IgnoreSignal, {{2, 0, 0}});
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
    // Armed directly, past the list's own refusal of its start events: only
    // the cancel after the pools catches it.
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

TEST(DecoderProgramStop, TheDefaultSwitchTimeOutNeverFallsDueWhileThePoolsAreJoined)
{
    switchtimeoutstop::ExpectNoSwitchTimeoutWhilePoolsJoined(
        {DECODER_PARAM_DEFAULTS, &decoderapp::g_pTimeoutList, [] { return decoderapp::ProgramStop(nullptr); }});
}

} // namespace
