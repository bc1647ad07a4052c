// hwdogd: arms the SoC watchdog and feeds it while every process named on the
// command line keeps sending its heartbeat (see heartbeatrounds.h).
#include <cstdio>

#include <unistd.h>

#include "heartbeatrounds.h"
#include "sp805.h"

namespace {
const SInt32 WATCHDOG_TIMEOUT_S = 30;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("%s DogNameList\n", argv[0]);
        printf("example:\n");
        printf("%s decoder nameservice \n", argv[0]);
        return 0;
    }
    CHardwatchdog objDog;
    for (int i = 1; i < argc; ++i)
        objDog.AddDogName(argv[i]);
    objDog.Start(InitHardDog, FeedHardDog, WATCHDOG_TIMEOUT_S);
    for (;;)
        sleep(1);
}
