#include "baselib/watchdog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"

namespace {

// Returns when the child's end calls for a new child; exits the parent otherwise.
void ExitUnlessRestart(pid_t i_s32Waited, int i_s32Status)
{
    if (i_s32Waited > 0 && WIFEXITED(i_s32Status)) {
        SInt8 s8Code = static_cast<SInt8>(WEXITSTATUS(i_s32Status));
        if (s8Code == 0) {
            printf("child exited cleanly so parent is exiting\n");
            fflush(stdout);
            exit(0);
        }
        printf("child exited with s32Status=%d\n", s8Code);
        fflush(stdout);
        if (s8Code == -1) {
            fprintf(stderr, "child exited with -1 fatal error so parent is exiting too.\n");
            exit(1);
        }
        return;
    }
    if (i_s32Waited > 0 && WIFSIGNALED(i_s32Status)) {
        int s32Sig = WTERMSIG(i_s32Status);
        if (s32Sig == SIGABRT || s32Sig == SIGBUS || s32Sig == SIGFPE || s32Sig == SIGSEGV) {
            printf("child was signalled, %d.\n", s32Sig);
            fflush(stdout);
            return;
        }
    }
    exit(1);
}

} // namespace

SInt32 CreateWatchdog(const char* /*i_pszName*/)
{
    for (;;) {
        // Buffered output must not be written twice, by parent and child.
        fflush(stdout);
        fflush(stderr);
        pid_t s32Child = fork();
        KIV_ASSERT(s32Child >= 0);
        if (s32Child == 0)
            return 0;

        for (;;) {
            int s32Status = 0;
            pid_t s32Pid = wait(&s32Status);
            // printf and fflush may change errno.
            int s32WaitErrno = errno;
            printf("Child Process %d wait exited with s32PID=%d s32Status=%d exit s32Status=%d\n", s32Child, s32Pid,
                   s32Status, static_cast<SInt8>((s32Status >> 8) & 0xFF));
            fflush(stdout);
            if (s32Pid < 0) {
                // Only a wait cut short by a signal is waited again; with no
                // child left there is nothing to wait for.
                if (s32Status == 0 && s32WaitErrno == EINTR) {
                    printf("handled signal continue waiting\n");
                    fflush(stdout);
                    continue;
                }
                exit(1);
            }
            ExitUnlessRestart(s32Pid, s32Status);
            break;
        }
        sleep(1);
    }
}
