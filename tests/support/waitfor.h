// Polls a condition that another thread or process makes true. Header-only
// and free of the project's libraries, so any test can include it.
#ifndef TESTS_SUPPORT_WAITFOR_H
#define TESTS_SUPPORT_WAITFOR_H

#include <chrono>
#include <functional>
#include <thread>

// Sanitizer builds run several times slower, so their bounds stretch too: a
// bound only decides how long a check that fails takes to say so.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kWaitForScale = 6;
#else
constexpr int kWaitForScale = 1;
#endif

// Checks i_fnDone every 10 ms until it holds or i_s32Ms have passed;
// returns whether it held. The default is generous for loaded machines.
inline bool WaitFor(const std::function<bool()>& i_fnDone, int i_s32Ms = 10000)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(i_s32Ms) * kWaitForScale;
    while (std::chrono::steady_clock::now() < tEnd) {
        if (i_fnDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return i_fnDone();
}

#endif
