// Error texts, the log callback and the section CRC shared by muxer and parser.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tslib/tstypes.h"

#include "tscrc32.h"

namespace {

// Checks three small services: the table of error texts, the log callback and the section CRC.
// CaptureLog turns each logged message into a LogLine and appends it to g_vecLog, which a test
// clears before use and inspects afterwards. The callback is a process-wide setting, so a test
// that installs it must take it out again before another test runs.
struct LogLine {
    std::string strModule;
    int s32Level;
    std::string strText;
};
std::vector<LogLine> g_vecLog;

// Formats at once, because a va_list is good only during the call. Text beyond 511 characters is
// cut off by vsnprintf; the two unnamed arguments are ignored.
int CaptureLog(const char* i_pszModule, int i_s32Level, const char*, int, const char* i_pszFormat, va_list i_args)
{
    char acText[512];
    vsnprintf(acText, sizeof(acText), i_pszFormat, i_args);
    g_vecLog.push_back({i_pszModule, i_s32Level, acText});
    return 0;
}

} // namespace

TEST(TSMuxTypes, EveryCodeHasItsExactText)
{
    // The position in this array is the error code, and texts are compared byte for byte, so a
    // code added in the middle shifts all later entries.
    const char* apszTexts[] = {"Operation is successful.",
                               "Invalid parameter.",
                               "Not implement.",
                               "Invalid stream type.",
                               "Invalid pes header.",
                               "Invalid ts header.",
                               "Invalid frame rate.",
                               "Invalid frame tyep.",
                               "Invalid stream id.",
                               "Invalid pes stream.",
                               "Repeated  PID! This stream has meet already.",
                               "Repeated stream id.",
                               "Stream id error.",
                               "Audio Packets Exceed the maximum.",
                               "Video Packets Exceed the maximum.",
                               "Audio Stream Number Exceed the maximum.",
                               "Invalid pid.",
                               "Unsupport descriptor.",
                               "DESCRIPTOR is too long",
                               "Pmt Payload too long.",
                               "No PTS in First PES.",
                               "PES Header span packet.",
                               "Fail to Find PID.",
                               "Not add stream.",
                               "The Buffer user Alloced is not enough.",
                               "encode err.",
                               "Memory not enough.",
                               "Fail to allocate memory.",
                               "There have no TS stream.",
                               "pes queue is empty.",
                               "Error type is unkown."};
    // Stops here on a size mismatch, as the loop below indexes the array up to TSMUX_ERR_COUNT.
    ASSERT_EQ(sizeof(apszTexts) / sizeof(apszTexts[0]), (size_t)TSMUX_ERR_COUNT);
    for (UInt32 i = 0; i < TSMUX_ERR_COUNT; ++i) {
        EXPECT_EQ(g_aTSMuxErrorInfo[i].u32Code, i);
        ASSERT_NE(TSMuxErrorText(i), nullptr);
        EXPECT_STREQ(TSMuxErrorText(i), apszTexts[i]) << "code " << i;
    }
    EXPECT_STREQ(TSMuxGetVersion(), "xx");
}

TEST(TSMuxTypes, UnknownCodeLogsOnlyThroughInstalledCallback)
{
    g_vecLog.clear();
    // Valid codes run from 0 to 30, so 31 is the first one without a text.
    EXPECT_EQ(TSMuxErrorText(31), nullptr); // no callback: silent
    EXPECT_TRUE(g_vecLog.empty());

    TSMuxSetLogOut(CaptureLog);
    EXPECT_EQ(TSMuxErrorText(31), nullptr);
    // Removed before the ASSERT below, which would leave the function on failure with the callback
    // still installed.
    TSMuxSetLogOut(nullptr);
    ASSERT_EQ(g_vecLog.size(), 1u);
    EXPECT_EQ(g_vecLog[0].strModule, "tsmuxer");
    EXPECT_EQ(g_vecLog[0].s32Level, 40000);
    EXPECT_EQ(g_vecLog[0].strText, "eErrno = 31.");
}

TEST(TSCRC32, MatchesKnownSections)
{
    // The single-program PAT this system writes (PMT on PID 33).
    const UInt8 au8Pat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                            0x00, 0x01, 0xE0, 0x21, 0xA6, 0x02, 0x34, 0xF6};
    // section_length 0x0D is 13, so the section has 3 + 13 = 16 bytes: 12 covered by the CRC, then
    // the CRC itself, high byte first.
    EXPECT_EQ(TSCalcCRC32(au8Pat, 12), 0xA60234F6u);
    EXPECT_EQ(TSCalcCRC32(au8Pat, sizeof(au8Pat)), 0u); // section with its CRC checks to zero
    // No input returns the start value unchanged, which also shows that there is no final
    // inversion.
    EXPECT_EQ(TSCalcCRC32(au8Pat, 0), 0xFFFFFFFFu);
    // CRC-32/MPEG-2 check value of "123456789".
    EXPECT_EQ(TSCalcCRC32(reinterpret_cast<const UInt8*>("123456789"), 9), 0x0376E6E7u);
}
