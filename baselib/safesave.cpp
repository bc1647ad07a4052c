#include "baselib/safesave.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/paramtable.h"

namespace {

const char kTempSuffix[] = ".tmp";
const char kTempPattern[] = ".tmpXXXXXX";
// A writer replaces the file by renaming a new one over it, so a lock taken on
// the old file guards nothing. Bounded so that a path that keeps changing
// cannot hold a loader forever.
const int kMaxLockAttempts = 100;

void LockWait(int i_s32Fd)
{
    while (flock(i_s32Fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            LOG_ERROR("flock failed: %s", strerror(errno));
            return;
        }
    }
}

std::string FolderOf(const std::string& i_strPath)
{
    size_t pos = i_strPath.rfind('/');
    return pos == std::string::npos ? "." : (pos == 0 ? "/" : i_strPath.substr(0, pos));
}

void SyncFolderOf(const char* i_pszPath)
{
    int s32Fd = open(FolderOf(i_pszPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s32Fd >= 0) {
        fsync(s32Fd);
        close(s32Fd);
    }
}

bool WriteAll(int i_s32Fd, const void* i_pData, size_t i_szLen)
{
    const char* p = static_cast<const char*>(i_pData);
    while (i_szLen > 0) {
        ssize_t n = write(i_s32Fd, p, i_szLen);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        i_szLen -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void CheckFileLockOrder()
{
    // A file's lock comes before the parameter table's: taking one under the
    // table's lock could wait for a thread that holds the file and waits
    // for the table.
    KIV_ASSERT_MSG(!ParamTableLockHeld(), "a file lock taken while holding the parameter table lock");
}

SInt32 LockFile(const char* i_pszPath)
{
    CheckFileLockOrder();
    for (int i = 0; i < kMaxLockAttempts; ++i) {
        int s32Fd = open(i_pszPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (s32Fd < 0) {
            int s32Err = errno;
            LOG_WARN("open %s failed: %s", i_pszPath, strerror(s32Err));
            errno = s32Err;
            return -1;
        }
        LockWait(s32Fd);
        struct stat stLocked, stNow;
        if (fstat(s32Fd, &stLocked) == 0 && stat(i_pszPath, &stNow) == 0 && stLocked.st_dev == stNow.st_dev &&
            stLocked.st_ino == stNow.st_ino)
            return s32Fd;
        close(s32Fd);
    }
    LOG_ERROR("%s keeps being replaced, no lock taken", i_pszPath);
    errno = EBUSY;
    return -1;
}

void RemoveSaveLeftovers(const char* i_pszPath)
{
    std::string strPath(i_pszPath);
    size_t pos = strPath.rfind('/');
    std::string strPrefix = (pos == std::string::npos ? strPath : strPath.substr(pos + 1)) + kTempSuffix;
    std::string strFolder = FolderOf(strPath);
    DIR* pDir = opendir(strFolder.c_str());
    if (pDir == nullptr)
        return;
    const size_t szTempLen = strPrefix.size() + sizeof(kTempPattern) - sizeof(kTempSuffix);
    while (struct dirent* pEntry = readdir(pDir)) {
        if (std::strlen(pEntry->d_name) != szTempLen ||
            std::strncmp(pEntry->d_name, strPrefix.c_str(), strPrefix.size()) != 0)
            continue;
        std::string strLeftover = strFolder + "/" + pEntry->d_name;
        if (unlink(strLeftover.c_str()) == 0)
            LOG_WARN("removed %s, left by a save that did not finish", strLeftover.c_str());
    }
    closedir(pDir);
}

SInt32 SaveLocked(const char* i_pszPath, SInt32 i_s32LockedFd, const void* i_pData, size_t i_szLen, SInt32* o_ps32NewFd)
{
    *o_ps32NewFd = -1;
    std::string strTmp = std::string(i_pszPath) + kTempPattern;
    int s32Fd = mkostemp(&strTmp[0], O_CLOEXEC);
    if (s32Fd < 0) {
        SInt32 s32Err = errno;
        LOG_ERROR("create temporary file for %s failed: %s", i_pszPath, strerror(s32Err));
        return s32Err;
    }
    // Locked before it becomes visible under the path, so the lock carries
    // over to the new file without a gap.
    LockWait(s32Fd);
    struct stat stOld;
    mode_t mode = 0644;
    if (i_s32LockedFd >= 0 && fstat(i_s32LockedFd, &stOld) == 0)
        mode = stOld.st_mode & 07777;
    // A file system that keeps no modes of its own (FAT through its FUSE
    // driver) refuses every fchmod: one that would change nothing is not made.
    struct stat stTmp;
    bool bModeKept = fstat(s32Fd, &stTmp) == 0 && (stTmp.st_mode & 07777) == mode;
    if (!WriteAll(s32Fd, i_pData, i_szLen) || (!bModeKept && fchmod(s32Fd, mode) != 0) || fsync(s32Fd) != 0 ||
        rename(strTmp.c_str(), i_pszPath) != 0) {
        SInt32 s32Err = errno;
        LOG_ERROR("save %s failed: %s", i_pszPath, strerror(s32Err));
        unlink(strTmp.c_str());
        close(s32Fd);
        return s32Err;
    }
    SyncFolderOf(i_pszPath);
    *o_ps32NewFd = s32Fd;
    return 0;
}

SInt32 SaveFile(const char* i_pszPath, const void* i_pData, size_t i_szLen)
{
    int s32Lock = LockFile(i_pszPath);
    if (s32Lock < 0)
        return errno != 0 ? errno : EIO;
    RemoveSaveLeftovers(i_pszPath);
    SInt32 s32New = -1;
    SInt32 s32Err = SaveLocked(i_pszPath, s32Lock, i_pData, i_szLen, &s32New);
    if (s32New >= 0)
        close(s32New);
    close(s32Lock);
    return s32Err;
}
