// The decoders' signal callback: what each signal number does to the run
// flag, the console, the reconnect request and the log.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "baselib/globals.h"

#include "common/handlesig.h"

#include "logcapture.h"

namespace {

// Calls the handler directly with a signal number instead of raising it, so console text, run
// flag, callback count and log lines can be compared for each table row. The callback counts
// through this file-level variable, and a second test gives the handler a signal outside the
// table, which must end the process.
int s_s32Reconnects = 0;

void CountReconnect()
{
    ++s_s32Reconnects;
}

TEST(HandleDecoderSig, EachSignalHasItsEffect)
{
    const struct {
        int s32Signal;
        bool bRunAfter;
        const char* pszConsole;
        int s32Reconnects;
        size_t nWarnings;
    } aCases[] = {
        {SIGUSR1, true, "\033[0;31mstream will switch now!\033[0;39m\n", 1, 0},
        {SIGIO, true, "", 0, 1},
        {SIGINT, false, "\033[0;31mprogram will exit now!\033[0;39m\n", 0, 0},
        {SIGTERM, false, "\033[0;31mprogram will exit now!\033[0;39m\n", 0, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.s32Signal);
        // The flag is global and the SIGINT and SIGTERM rows clear it, so each row starts from
        // TRUE.
        g_bRunFlag = TRUE;
        s_s32Reconnects = 0;
        CLogCapture objLog;
        testing::internal::CaptureStdout();
        HandleDecoderSig(c.s32Signal, CountReconnect);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.pszConsole);
        EXPECT_EQ(g_bRunFlag == TRUE, c.bRunAfter);
        EXPECT_EQ(s_s32Reconnects, c.s32Reconnects);
        EXPECT_EQ(objLog.Count(400, "signal <" + std::to_string(c.s32Signal) + "> (SIGIO) received and ignored"),
                  c.nWarnings);
    }
    g_bRunFlag = TRUE;
}

TEST(HandleDecoderSigDeathTest, AnyOtherSignalIsAFault)
{
    // This style starts the test binary afresh for the child instead of only forking.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(HandleDecoderSig(SIGHUP, CountReconnect), "unexpected signal");
}

} // namespace
