// The lite encoder's start-up and shutdown of its work LED as a process of
// its own, for tests that watch the board from outside before the program
// exists: "ledctrrun MODEL" sets the LED up as the program does for that
// board model (7 blinks from its thread; 8, 10 and 11 are lit), then on
// SIGTERM or SIGINT turns it off, stops the thread and exits 0.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

#include "ledctr.h"

int main(int argc, char** argv)
{
    int s32Model = argc == 2 ? atoi(argv[1]) : 0;
    if (s32Model != 7 && s32Model != 8 && s32Model != 10 && s32Model != 11) {
        fprintf(stderr, "usage: ledctrrun 7|8|10|11\n");
        return 2;
    }
    // Blocked before any thread starts, so only sigwait takes them.
    sigset_t stSignals;
    sigemptyset(&stSignals);
    sigaddset(&stSignals, SIGTERM);
    sigaddset(&stSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stSignals, nullptr);

    CLedCtr objLed;
    objLed.m_s32DevType = s32Model == 7 ? LEDCTR_DEV_BLINK : LEDCTR_DEV_STEADY;
    objLed.m_s32LedType = LEDCTR_LED_GPIO6_3;
    objLed.Init();
    objLed.Apply();
    if (s32Model == 7) {
        objLed.m_s32Mode = LEDCTR_MODE_BLINK;
        objLed.Start();
    }
    int s32Signal = 0;
    sigwait(&stSignals, &s32Signal);
    objLed.Off();
    objLed.StopAndJoin();
    return 0;
}
