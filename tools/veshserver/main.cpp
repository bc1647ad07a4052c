// veshserver: relays between a control box on the network (UDP port 10003)
// and one UART of the appliance.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cmdtask.h"
#include "baselib/eventthread.h"
#include "baselib/logger.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/watchdog.h"

namespace {
const char kLogConf[] = "/usr/local/etc/vesh.conf";
const UInt32 kThreadStackSize = 0x100000;
const UInt32 kTaskThreads = 3;
const SInt64 kTimeoutScanMs = 100;
const UInt32 kMainSleepMs = 100;

void PrintUsage(const char* i_pszProgram)
{
    std::printf("%s [options]\n", i_pszProgram);
    std::printf("    -h --help           show this help\n");
    std::printf("    -D --daemonize      Daemonize after startup\n");
    std::fflush(stdout);
}

void ParseOptions(int argc, char* argv[])
{
    static const option kLongOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"daemonize", no_argument, nullptr, 'D'},
        {nullptr, 0, nullptr, 0},
    };
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", kLongOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h':
            // Usage only; the server starts as usual.
            PrintUsage(argv[0]);
            break;
        case 'D':
            if (daemon(0, 0) != 0) {
                std::perror("daemon");
                std::exit(1);
            }
            // The parent stays behind and restarts the server when it dies.
            (void)CreateWatchdog(argv[0]);
            break;
        default:
            PrintUsage(argv[0]);
            std::exit(1);
        }
    }
}
} // namespace

int main(int argc, char* argv[])
{
    ParseOptions(argc, argv);

    select_startevents();
    CThread::InitThreadAttr(kThreadStackSize);
    CTaskThreadPool::AddDefaultThreads(kTaskThreads);
    CTimeoutTask::StartTimeoutThread(kTimeoutScanMs);
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    CSocketUtils::Initialize(FALSE);

    LogInit(kLogConf);
    LOG_INFO("start veshserver");

    CCmdTask* pCmdTask = new CCmdTask;
    pCmdTask->PostEvents(TASK_EVENT_START);

    // No orderly exit: the server runs until it is killed.
    for (;;)
        CThread::SleepMs(kMainSleepMs);
}
