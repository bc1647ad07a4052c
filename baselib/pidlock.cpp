#include "baselib/pidlock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "baselib/logger.h"

bool TakePidLock(const char* i_pszPath)
{
    int s32Fd = open(i_pszPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (s32Fd < 0) {
        int s32Err = errno;
        LOG_ERROR("open pid file failed: %s", strerror(s32Err));
        // Logging may not be configured yet: say it where the starter sees it.
        fprintf(stderr, "open pid file failed: %s\n", strerror(s32Err));
        return false;
    }
    if (flock(s32Fd, LOCK_EX | LOCK_NB) != 0) {
        close(s32Fd);
        printf("process allready started\n");
        fflush(stdout);
        return false;
    }
    char szPid[16];
    int s32Len = snprintf(szPid, sizeof szPid, "%d", static_cast<int>(getpid()));
    if (ftruncate(s32Fd, 0) != 0 || pwrite(s32Fd, szPid, s32Len, 0) != s32Len)
        LOG_ERROR("write pid file failed: %s", strerror(errno));
    return true; // s32Fd stays open: it holds the lock
}
