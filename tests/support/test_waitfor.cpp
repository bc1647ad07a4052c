// The wait helper's bounds scale with KIV_WAIT_SCALE as the test scripts'
// do (twice that in a sanitizer build): the factor comes from the
// environment of a real process, stretches the bound a failing poll waits
// for, and a value that is not a whole number from 1 to 1000 ends the
// process with status 2 and a message.
#include <string>

#include <gtest/gtest.h>

#include "commandrun.h"
#include "waitfor.h"

namespace {

// The probe with KIV_WAIT_SCALE set to i_pszValue (nullptr: not set at
// all, whatever the test run set), waiting i_s32Ms when above 0.
std::string RunProbe(const char* i_pszValue, int i_s32Ms, int* o_pStatus)
{
    std::string strEnv =
        i_pszValue == nullptr ? "env -u KIV_WAIT_SCALE" : std::string("env KIV_WAIT_SCALE='") + i_pszValue + "'";
    std::string strCmd = strEnv + " " + WAITSCALEPROBE_PATH;
    if (i_s32Ms > 0)
        strCmd += " " + std::to_string(i_s32Ms);
    return RunCapture(strCmd, o_pStatus);
}

} // namespace

TEST(WaitScale, TakenFromTheEnvironmentAndStretchingTheBound)
{
    const struct {
        const char* pszValue;
        int s32Scale;
        int s32WaitMs; // the base bound of a poll that never holds (0: none)
    } aCases[] = {
        {nullptr, 1, 100}, {"", 1, 100}, {"1", 1, 0}, {"4", 4, 100}, {"12", 12, 0}, {"1000", 1000, 0},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszValue == nullptr ? "(not set)" : c.pszValue);
        int s32Status = -1;
        const std::string strOut = RunProbe(c.pszValue, c.s32WaitMs, &s32Status);
        EXPECT_EQ(s32Status, 0) << strOut;
        const int s32Scale = c.s32Scale * kInstrumentedWaitFactor;
        const std::string strScale = std::to_string(s32Scale);
        EXPECT_EQ(strOut.substr(0, strOut.find('\n') + 1),
                  "scale " + strScale + " constant " + strScale + " scaled " + std::to_string(s32Scale * 1000) + "\n");
        if (c.s32WaitMs > 0) {
            // The poll gives up no earlier than its scaled bound (a loaded
            // machine only makes it later) and reports the condition unheld.
            long long s64Waited = -1;
            ASSERT_EQ(sscanf(strOut.c_str(), "%*[^\n]\nwaited %lld", &s64Waited), 1) << strOut;
            EXPECT_GE(s64Waited, static_cast<long long>(c.s32WaitMs) * s32Scale) << strOut;
            EXPECT_EQ(strOut.find("held"), std::string::npos) << strOut;
        }
    }
}

TEST(WaitScale, RefusesAnythingButAWholeNumberFromOneToAThousand)
{
    for (const char* pszValue : {"0", "03", "-2", "2x", "x", "4.5", " 3", "3 ", "1001", "99999999999999999999"}) {
        SCOPED_TRACE(pszValue);
        int s32Status = -1;
        const std::string strOut = RunProbe(pszValue, 0, &s32Status);
        EXPECT_EQ(s32Status, 2) << strOut;
        EXPECT_EQ(strOut,
                  std::string("KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '") + pszValue + "'\n");
    }
}
