// Shows the wait scale this process takes from its environment, for the
// wait helper's test: "scale S constant K scaled M", then, when a base bound
// in milliseconds is given, "waited W" after a poll of a condition that
// never holds within that bound (W in milliseconds).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "waitfor.h"

int main(int argc, char** argv)
{
    std::printf("scale %d constant %d scaled %d\n", WaitScale(), kWaitForScale, ScaledMs(1000));
    if (argc > 1) {
        const auto tStart = std::chrono::steady_clock::now();
        const bool bHeld = WaitFor([] { return false; }, std::atoi(argv[1]));
        const auto tWaited = std::chrono::steady_clock::now() - tStart;
        std::printf("waited %lld%s\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(tWaited).count()),
                    bHeld ? " held" : "");
    }
    return 0;
}
