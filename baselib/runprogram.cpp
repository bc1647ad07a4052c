/*
 * Runs a command found through PATH, waits for it, and returns the raw wait status, or -1 with
 * errno set. On Linux exit code 3 comes back as 768, so callers need WIFEXITED and WEXITSTATUS.
 */
#include "baselib/runprogram.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

SInt32 RunProgram(const char* const i_apszArgv[], Bool i_bQuiet)
{
    if (!i_apszArgv || !i_apszArgv[0]) {
        errno = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    if (i_bQuiet) {
        posix_spawn_file_actions_addopen(&stActions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&stActions, 1, 2);
    }
    pid_t pid = 0;
    int s32Err = posix_spawnp(&pid, i_apszArgv[0], &stActions, nullptr, const_cast<char* const*>(i_apszArgv), environ);
    posix_spawn_file_actions_destroy(&stActions);
    if (s32Err != 0) {
        // posix_spawnp returns its error instead of setting errno.
        errno = s32Err;
        return -1;
    }
    int s32Status = 0;
    // A signal must not end the wait early, or the child would stay unreaped.
    while (waitpid(pid, &s32Status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return s32Status;
}
