// Polls a condition that another thread or process makes true. Header-only
// and free of the project's libraries, so any test can include it.
#ifndef TESTS_SUPPORT_WAITFOR_H
#define TESTS_SUPPORT_WAITFOR_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

// Every wait bound of the tests is its base bound times KIV_WAIT_SCALE, a
// whole number from 1 to 1000 (default 1), the one factor the test scripts'
// polls use as well: scripts/sanitize.sh raises it for the instrumented
// builds and scripts/test.sh on a machine of few processors. A bound only
// decides how long a check that fails takes to say so. Any other value ends
// the test program with status 2, as it ends a script.
constexpr int kWaitScaleMax = 1000;

// Parses a KIV_WAIT_SCALE value (null or empty: not set); 0 when it is none
// of the values allowed.
inline int ParseWaitScale(const char* i_pszValue)
{
    if (i_pszValue == nullptr || *i_pszValue == '\0')
        return 1;
    if (*i_pszValue < '1' || *i_pszValue > '9')
        return 0;
    int s32Scale = 0;
    for (const char* p = i_pszValue; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        s32Scale = s32Scale * 10 + (*p - '0');
        if (s32Scale > kWaitScaleMax)
            return 0;
    }
    return s32Scale;
}

// A sanitizer build's unit tests run whole pipelines in one instrumented
// process, which on a loaded machine needs twice the stretch the sanitizer
// runs give the scripts (an encoder test's 30 s for 20 passes ran out at
// three times that): there the factor counts double.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kInstrumentedWaitFactor = 2;
#else
constexpr int kInstrumentedWaitFactor = 1;
#endif

// The factor of this process, read from the environment once.
inline int WaitScale()
{
    static const int s_s32Scale = [] {
        const char* pszValue = std::getenv("KIV_WAIT_SCALE");
        const int s32Scale = ParseWaitScale(pszValue);
        if (s32Scale == 0) {
            std::fprintf(stderr, "KIV_WAIT_SCALE must be a whole number from 1 to %d, not '%s'\n", kWaitScaleMax,
                         pszValue);
            std::exit(2);
        }
        return s32Scale * kInstrumentedWaitFactor;
    }();
    return s_s32Scale;
}

// The factor as a constant for bounds computed at start-up.
inline const int kWaitForScale = WaitScale();

// A bound of i_s32Ms milliseconds on a quick machine, scaled.
inline int ScaledMs(int i_s32Ms)
{
    return i_s32Ms * WaitScale();
}

// Checks i_fnDone every 10 ms until it holds or i_s32Ms (scaled) have
// passed; returns whether it held. The default is generous for loaded
// machines.
inline bool WaitFor(const std::function<bool()>& i_fnDone, int i_s32Ms = 10000)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(i_s32Ms) * WaitScale();
    while (std::chrono::steady_clock::now() < tEnd) {
        if (i_fnDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return i_fnDone();
}

#endif
