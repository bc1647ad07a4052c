// veshserver: relays between a control box on the network (UDP port 10003)
// and one UART of the appliance.
#include <cstdio>

#include "baselib/logger.h"
#include "baselib/runtimestart.h"
#include "baselib/thread.h"

#include "cmdtask.h"

namespace {
const char kLogConf[] = "/usr/local/etc/vesh.conf";
const UInt32 kTaskThreads = 3;
const UInt32 kMainSleepMs = 100;

void PrintUsage(const char* i_pszProgram)
{
    std::printf("%s [options]\n", i_pszProgram);
    std::printf("    -h --help           show this help\n");
    std::printf("    -D --daemonize      Daemonize after startup\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char* argv[])
{
    if (!TakeDaemonOptions(argc, argv, PrintUsage))
        return 1;

    T_RuntimeStart stRuntime;
    stRuntime.vecPools = {{kTaskThreads, 0, 0}};
    stRuntime.bAddressTable = true;
    StartRuntime(stRuntime);

    LogInit(kLogConf);
    LOG_INFO("start veshserver");

    CCmdTask* pCmdTask = new CCmdTask;
    pCmdTask->PostEvents(TASK_EVENT_START);

    // No orderly exit: the server runs until it is killed.
    for (;;)
        CThread::SleepMs(kMainSleepMs);
}
