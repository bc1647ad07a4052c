// buttond: turns front-panel keys into input selections and, with -r,
// resets the appliance to its factory settings when the reset button is
// held for more than 5 seconds.
//
// The key device notifies with SIGIO. The handler only notes that keys are
// waiting; the main loop reads them and runs the commands, so no command and
// no stdio run in signal context, and the 100 ms button poll goes on.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include "baselib/osclock.h"
#include "baselib/runtimestart.h"

#include "keyhandler.h"
#include "mpi_reg.h"
#include "resetwatch.h"

namespace {
#define RESET_SCRIPT "/usr/local/bin/reset_to_default.sh"

int s_s32KeyFd = -1;
volatile sig_atomic_t s_bKeysWaiting = 0;

void Usage()
{
    printf("buttond [options]\n");
    printf("    -h --help           show this help\n");
    printf("    -D --daemonize      Daemonize after startup\n");
}

int RunCommand(const char* i_pszCommand)
{
    // The commands' results are not used: a failed selection or reset
    // script cannot be retried usefully from here.
    return system(i_pszCommand);
}

void ResetAndReboot()
{
    printf("got a reset button pushed, now reset to the factory setting, and reboot now.\n");
    printf("rebooting...\n");
    RunCommand(RESET_SCRIPT);
    usleep(500000);
    RunCommand("reboot");
    close(s_s32KeyFd);
    s_s32KeyFd = -1;
    exit(0);
}
} // namespace

void GPIOInterruptHandler(int i_s32Signal)
{
    if (i_s32Signal == SIGIO)
        s_bKeysWaiting = 1;
}

int main(int argc, char** argv)
{
    // Output goes to a log or a pipe: keep each line whole and in order
    // with the commands' own output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    static const struct option s_aOptions[] = {{"help", no_argument, nullptr, 'h'},
                                               {"daemonize", no_argument, nullptr, 'D'},
                                               {"catch-reset", no_argument, nullptr, 'r'},
                                               {nullptr, 0, nullptr, 0}};
    Bool bCatchReset = false;
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hDr", s_aOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': Usage(); return 0;
        case 'D':
            if (!Daemonize(argv[0]))
                fprintf(stderr, "ERROR: daemon failed: %s\n", strerror(errno));
            break;
        case 'r': bCatchReset = true; break;
        default: Usage(); return 1;
        }
    }

    // Non-blocking: the main loop reads until the device is empty and must
    // never stall there, or the button poll would stop.
    s_s32KeyFd = open(KEY_DEVICE, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (s_s32KeyFd < 0) {
        fprintf(stderr, "ERROR: open %s failed: %s\n", KEY_DEVICE, strerror(errno));
        return 1;
    }
    struct sigaction objAction;
    memset(&objAction, 0, sizeof(objAction));
    objAction.sa_handler = GPIOInterruptHandler;
    sigemptyset(&objAction.sa_mask);
    sigaction(SIGIO, &objAction, nullptr);
    int s32Flags = -1;
    if (fcntl(s_s32KeyFd, F_SETOWN, getpid()) != 0 || (s32Flags = fcntl(s_s32KeyFd, F_GETFL)) < 0 ||
        fcntl(s_s32KeyFd, F_SETFL, s32Flags | O_ASYNC) != 0) {
        fprintf(stderr, "ERROR: fcntl error: %d(%s).\n", errno, strerror(errno));
        close(s_s32KeyFd);
        s_s32KeyFd = -1;
        return 1;
    }

    // Codes queued before the notification was armed raised no signal.
    s_bKeysWaiting = 1;
    CResetWatch objWatch;
    for (;;) {
        if (s_bKeysWaiting) {
            s_bKeysWaiting = 0;
            ReadKeys(s_s32KeyFd, RunCommand);
        }
        if (bCatchReset) {
            SInt64 s64Now = GetMonotonicMs();
            UInt32 u32Word = 0;
            Bool bReadOk = HI_MPI_SYS_GetReg(RESET_BUTTON_REG, &u32Word) == 0;
            if (objWatch.Poll(s64Now, bReadOk, u32Word))
                ResetAndReboot();
        }
        // A SIGIO ends the sleep early, so keys are handled at once.
        usleep(100000);
    }
}
