// remoteeventd: hands every text message sent to the remote events' group
// and port to "remote_event_mgr.sh" with the appliance's model name (see
// eventcommand.h).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <getopt.h>
#include <unistd.h>

#include "baselib/runtimestart.h"
#include "baselib/thread.h"

#include "devicetype.h"
#include "eventcommand.h"
#include "eventmonitor/eventmonitor.h"

namespace {
void Usage(const char* i_pszName)
{
    printf("%s [options]\n", i_pszName);
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}
} // namespace

int main(int argc, char** argv)
{
    // Output goes to a log or a pipe: keep each line whole and in order
    // with the script's own output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    static const struct option s_aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                               {"daemonize", no_argument, nullptr, 'D'},
                                               {"device-type", required_argument, nullptr, 't'},
                                               {nullptr, 0, nullptr, 0}};
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hDt:", s_aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': Usage(argv[0]); return 0;
        case 'D':
            if (!Daemonize(argv[0]))
                fprintf(stderr, "daemon failed: %s\n", strerror(errno));
            break;
        case 't': SetDeviceType(optarg); break;
        default: Usage(argv[0]); return 1;
        }
    }

    // One task thread: messages are handled one after another, in the
    // order they arrived, each waiting for its script.
    T_RuntimeStart stRuntime;
    stRuntime.vecPools = {{1, 0, 0}};
    stRuntime.bEthSelect = true;
    StartRuntime(stRuntime);
    CEventMonitorTask::Start(REMOTE_EVENT_GROUP, REMOTE_EVENT_PORT, EventCallback, nullptr);

    for (;;)
        CThread::SleepMs(1000);
}
