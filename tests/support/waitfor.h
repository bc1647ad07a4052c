// Polls a condition that another thread or process makes true. Header-only
// and free of the project's libraries, so any test can include it.
#ifndef TESTS_SUPPORT_WAITFOR_H
#define TESTS_SUPPORT_WAITFOR_H

#include <chrono>
#include <functional>
#include <thread>

// Checks i_fnDone every 10 ms until it holds or i_s32Ms have passed;
// returns whether it held. The default is generous for loaded machines.
inline bool WaitFor(const std::function<bool()>& i_fnDone, int i_s32Ms = 10000)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(i_s32Ms);
    while (std::chrono::steady_clock::now() < tEnd) {
        if (i_fnDone())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return i_fnDone();
}

#endif
