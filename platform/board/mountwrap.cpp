#include "mountwrap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "calljournal.h"
#include "fatspace.h"
#include "platformtypes.h"

extern char** environ;

extern "C" int __real_mount(const char* i_pszSource, const char* i_pszTarget, const char* i_pszType,
                            unsigned long i_u32Flags, const void* i_pData);
extern "C" int __real_umount(const char* i_pszTarget);
extern "C" int __real_umount2(const char* i_pszTarget, int i_s32Flags);
extern "C" int __wrap_mount(const char* i_pszSource, const char* i_pszTarget, const char* i_pszType,
                            unsigned long i_u32Flags, const void* i_pData);
extern "C" int __wrap_umount(const char* i_pszTarget);
extern "C" int __wrap_umount2(const char* i_pszTarget, int i_s32Flags);
extern "C" int __real_statfs(const char* i_pszPath, struct statfs* o_pstFs);
extern "C" int __real_statfs64(const char* i_pszPath, struct statfs64* o_pstFs);
extern "C" int __wrap_statfs(const char* i_pszPath, struct statfs* o_pstFs);
extern "C" int __wrap_statfs64(const char* i_pszPath, struct statfs64* o_pstFs);

namespace {
const char* const FLOOR_SOURCE = "kivfloor";

bool KernelHas(const char* i_pszType)
{
    FILE* pFile = fopen("/proc/filesystems", "re");
    if (!pFile)
        return true; // cannot tell: let the kernel answer
    char szLine[128];
    bool bFound = false;
    while (!bFound && fgets(szLine, sizeof(szLine), pFile)) {
        // "nodev\tsysfs" or "\text4"
        char* pszName = strrchr(szLine, '\t');
        pszName = pszName ? pszName + 1 : szLine;
        pszName[strcspn(pszName, "\n")] = '\0';
        bFound = strcmp(pszName, i_pszType) == 0;
    }
    fclose(pFile);
    return bFound;
}

bool DeviceOf(const char* i_pszPath, dev_t* o_pDev)
{
    struct stat stInfo;
    if (stat(i_pszPath, &stInfo) != 0)
        return false;
    *o_pDev = stInfo.st_dev;
    return true;
}

bool HasFatBootSector(const char* i_pszSource)
{
    int s32Fd = open(i_pszSource, O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0)
        return false;
    UInt8 au8Sector[512];
    bool bRead = pread(s32Fd, au8Sector, sizeof(au8Sector), 0) == ssize_t(sizeof(au8Sector));
    close(s32Fd);
    return bRead && IsFatBootSector(au8Sector);
}

// The device behind a fusefat mount (its fsname) that holds i_pszPath.
bool FuseFatDevice(const char* i_pszPath, std::string* o_pstrDevice)
{
    struct stat stInfo;
    if (stat(i_pszPath, &stInfo) != 0)
        return false;
    FILE* pFile = fopen("/proc/self/mountinfo", "re");
    if (!pFile)
        return false;
    char* pszLine = nullptr;
    size_t u32Cap = 0;
    bool bFound = false;
    while (!bFound && getline(&pszLine, &u32Cap, pFile) > 0) {
        unsigned u32Major = 0, u32Minor = 0;
        char szType[64], szSource[256];
        const char* pszDash = strstr(pszLine, " - ");
        if (sscanf(pszLine, "%*u %*u %u:%u", &u32Major, &u32Minor) == 2 &&
            stInfo.st_dev == makedev(u32Major, u32Minor) && pszDash &&
            sscanf(pszDash + 3, "%63s %255s", szType, szSource) == 2 && strcmp(szType, "fuse.fusefat") == 0) {
            *o_pstrDevice = szSource;
            bFound = true;
        }
    }
    free(pszLine);
    fclose(pFile);
    return bFound;
}

// fusefat answers statfs with zeros: a FAT mount gets the size and free
// space that the kernel's driver would report, counted from the device's FAT.
template <typename T_Statfs> void FillFuseFat(const char* i_pszPath, T_Statfs* io_pstFs)
{
    std::string strDevice;
    if (io_pstFs->f_blocks != 0 || !FuseFatDevice(i_pszPath, &strDevice))
        return;
    int s32Fd = open(strDevice.c_str(), O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0)
        return;
    T_FatSpace stSpace;
    bool bOk = ReadFatSpace(
        [s32Fd](uint64_t i_u64Offset, uint8_t* o_pBuf, uint32_t i_u32Len) {
            return pread(s32Fd, o_pBuf, i_u32Len, off_t(i_u64Offset)) == ssize_t(i_u32Len);
        },
        &stSpace);
    close(s32Fd);
    if (!bOk)
        return;
    io_pstFs->f_bsize = stSpace.u32ClusterBytes;
    io_pstFs->f_frsize = stSpace.u32ClusterBytes;
    io_pstFs->f_blocks = stSpace.u64Clusters;
    io_pstFs->f_bfree = stSpace.u64Free;
    io_pstFs->f_bavail = stSpace.u64Free;
}

// Does process PID hold both "/dev/fuse" (a FUSE driver) and the block
// device i_tDev open?
bool DriverOf(const char* i_pszPid, dev_t i_tDev)
{
    std::string strFds = std::string("/proc/") + i_pszPid + "/fd";
    DIR* pFds = opendir(strFds.c_str());
    if (!pFds)
        return false;
    bool bFuse = false, bDevice = false;
    while (dirent* pFd = readdir(pFds)) {
        struct stat stInfo;
        if (pFd->d_name[0] == '.' || stat((strFds + "/" + pFd->d_name).c_str(), &stInfo) != 0)
            continue;
        bFuse = bFuse || (S_ISCHR(stInfo.st_mode) && stInfo.st_rdev == makedev(10, 229));
        bDevice = bDevice || (S_ISBLK(stInfo.st_mode) && stInfo.st_rdev == i_tDev);
    }
    closedir(pFds);
    return bFuse && bDevice;
}

// The pid of a live FUSE driver that still holds the device (the driver of
// an earlier mount that has not ended yet); 0 when none does.
int DriverHolding(const char* i_pszSource)
{
    struct stat stSource;
    if (stat(i_pszSource, &stSource) != 0 || !S_ISBLK(stSource.st_mode))
        return 0;
    DIR* pProc = opendir("/proc");
    if (!pProc)
        return 0;
    int s32Holder = 0;
    while (s32Holder == 0) {
        dirent* pEntry = readdir(pProc);
        if (!pEntry)
            break;
        int s32Pid = atoi(pEntry->d_name);
        if (s32Pid > 0 && s32Pid != getpid() && DriverOf(pEntry->d_name, stSource.st_rdev))
            s32Holder = s32Pid;
    }
    closedir(pProc);
    return s32Holder;
}

// Runs the FUSE driver from an argument vector (no shell) and waits for it.
// What it says on both outputs is kept in o_pstrSaid (the driver goes on in
// the background with its outputs closed, so no pipe would ever end). The
// stand-in links no base runtime, so it spawns the driver itself. Returns
// the wait status, or -1 when the driver could not be started.
static int RunKeepingOutput(const char* const i_apszArgv[], std::string* o_pstrSaid)
{
    int s32Out = memfd_create("kivdriver", MFD_CLOEXEC);
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    if (s32Out >= 0)
        posix_spawn_file_actions_adddup2(&stActions, s32Out, 1);
    else
        posix_spawn_file_actions_addopen(&stActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&stActions, 1, 2);
    pid_t pid = 0;
    int s32Err = posix_spawnp(&pid, i_apszArgv[0], &stActions, nullptr, const_cast<char* const*>(i_apszArgv), environ);
    posix_spawn_file_actions_destroy(&stActions);
    int s32Status = -1;
    if (s32Err == 0) {
        while (waitpid(pid, &s32Status, 0) < 0 && errno == EINTR) {
        }
    }
    if (s32Out >= 0) {
        char szSaid[512];
        ssize_t s32Len = pread(s32Out, szSaid, sizeof(szSaid) - 1, 0);
        close(s32Out);
        if (s32Len > 0) {
            szSaid[s32Len] = '\0';
            o_pstrSaid->assign(szSaid);
            while (!o_pstrSaid->empty() && (o_pstrSaid->back() == '\n' || o_pstrSaid->back() == ' '))
                o_pstrSaid->pop_back();
            for (char& c : *o_pstrSaid)
                c = c == '\n' ? ';' : c;
        }
    }
    return s32Err == 0 ? s32Status : -1;
}

// fusefat mounts from its own process: "-o rw+" makes it writable, and the
// device as fsname lets the mount table name the device as a kernel mount
// would. A device that the driver of an earlier mount still holds is
// refused with EBUSY: two drivers on one FAT overwrite each other's tables.
// o_pstrWhy gets the reason of a failure (the driver's own words).
int MountFuseFat(const char* i_pszSource, const char* i_pszTarget, unsigned long i_u32Flags, std::string* o_pstrWhy)
{
    dev_t tBefore = 0, tAfter = 0;
    if (!DeviceOf(i_pszTarget, &tBefore))
        return -1; // errno from stat, as mount(2) would fail
    if (!HasFatBootSector(i_pszSource)) {
        errno = EINVAL;
        return -1;
    }
    if (int s32Holder = DriverHolding(i_pszSource)) {
        *o_pstrWhy = "held by the FUSE driver " + std::to_string(s32Holder);
        errno = EBUSY;
        return -1;
    }
    std::string strOptions = (i_u32Flags & MS_RDONLY) ? "ro,subtype=fusefat" : "rw+,subtype=fusefat";
    if (i_u32Flags & MS_NOATIME)
        strOptions += ",noatime";
    // fuse's option list is comma-separated: a source with a comma or a
    // backslash could smuggle options in, so it is not named.
    if (!strpbrk(i_pszSource, ",\\"))
        strOptions += std::string(",fsname=") + i_pszSource;
    const char* apszArgv[] = {"fusefat", "-o", strOptions.c_str(), i_pszSource, i_pszTarget, nullptr};
    std::string strSaid;
    int s32Status = RunKeepingOutput(apszArgv, &strSaid);
    if (s32Status < 0) {
        *o_pstrWhy = "fusefat could not be started";
        errno = ENODEV;
        return -1;
    }
    // The driver mounts before its parent exits; a new device on the target
    // is the proof.
    if (s32Status != 0 || !DeviceOf(i_pszTarget, &tAfter) || tAfter == tBefore) {
        *o_pstrWhy = "fusefat: " + (strSaid.empty() ? std::string("no mount") : strSaid);
        errno = EINVAL;
        return -1;
    }
    return 0;
}

// "/mnt", "/mnt/", "/mnt//".
bool IsMnt(const char* i_pszTarget)
{
    if (!i_pszTarget || strncmp(i_pszTarget, "/mnt", 4) != 0)
        return false;
    for (const char* p = i_pszTarget + 4; *p; ++p) {
        if (*p != '/')
            return false;
    }
    return true;
}

struct T_MntStack {
    bool bFloor = false;
    bool bFloorOnTop = false;
};

// The mounts on "/mnt": is the floor among them, and is it the top one.
T_MntStack ReadMntStack()
{
    T_MntStack stStack;
    FILE* pFile = fopen("/proc/self/mountinfo", "re");
    if (!pFile)
        return stStack;
    // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER"
    struct T_Mount {
        unsigned u32Id, u32Parent;
        std::string strSource;
    };
    std::vector<T_Mount> vecMnt;
    char* pszLine = nullptr;
    size_t u32Cap = 0;
    while (getline(&pszLine, &u32Cap, pFile) > 0) {
        unsigned u32Id = 0, u32Parent = 0;
        char szPoint[16];
        if (sscanf(pszLine, "%u %u %*s %*s %15s", &u32Id, &u32Parent, szPoint) != 3 || strcmp(szPoint, "/mnt") != 0)
            continue;
        const char* pszDash = strstr(pszLine, " - ");
        char szType[64], szSource[256];
        if (!pszDash || sscanf(pszDash + 3, "%63s %255s", szType, szSource) != 2)
            continue;
        vecMnt.push_back({u32Id, u32Parent, szSource});
    }
    free(pszLine);
    fclose(pFile);
    for (const T_Mount& m : vecMnt) {
        stStack.bFloor = stStack.bFloor || m.strSource == FLOOR_SOURCE;
        bool bCovered = false;
        for (const T_Mount& o : vecMnt)
            bCovered = bCovered || o.u32Parent == m.u32Id;
        if (!bCovered)
            stStack.bFloorOnTop = m.strSource == FLOOR_SOURCE;
    }
    return stStack;
}

// A failure's reason, when there is one, follows in parentheses and goes to
// the program's error output as well, where a person looks.
int Journal(int i_s32Result, const std::string& i_strCall, const std::string& i_strWhy = "")
{
    int s32Errno = errno;
    if (i_s32Result == 0) {
        MountJournal().Addf("%s -> 0", i_strCall.c_str());
    } else if (i_strWhy.empty()) {
        MountJournal().Addf("%s -> -1 %s", i_strCall.c_str(), strerrorname_np(s32Errno));
    } else {
        MountJournal().Addf("%s -> -1 %s (%s)", i_strCall.c_str(), strerrorname_np(s32Errno), i_strWhy.c_str());
        fprintf(stderr, "%s: %s\n", i_strCall.c_str(), i_strWhy.c_str());
    }
    errno = s32Errno;
    return i_s32Result;
}

int Unmount(const char* i_pszCall, const char* i_pszTarget, int i_s32Flags, bool i_bTwo)
{
    char szCall[320];
    if (i_bTwo)
        snprintf(szCall, sizeof(szCall), "%s %s %d", i_pszCall, i_pszTarget ? i_pszTarget : "(null)", i_s32Flags);
    else
        snprintf(szCall, sizeof(szCall), "%s %s", i_pszCall, i_pszTarget ? i_pszTarget : "(null)");
    // Only something above the floor may be unmounted from "/mnt".
    T_MntStack stStack;
    if (IsMnt(i_pszTarget) && (stStack = ReadMntStack(), !stStack.bFloor || stStack.bFloorOnTop)) {
        errno = EINVAL;
        return Journal(-1, szCall);
    }
    return Journal(i_bTwo ? __real_umount2(i_pszTarget, i_s32Flags) : __real_umount(i_pszTarget), szCall);
}
} // namespace

bool MntHasFloor()
{
    return ReadMntStack().bFloor;
}

CCallJournal& MountJournal()
{
    static CCallJournal s_objJournal(10000);
    return s_objJournal;
}

int __wrap_mount(const char* i_pszSource, const char* i_pszTarget, const char* i_pszType, unsigned long i_u32Flags,
                 const void* i_pData)
{
    char szCall[640];
    snprintf(szCall, sizeof(szCall), "mount %s %s %s 0x%lx", i_pszSource ? i_pszSource : "(null)",
             i_pszTarget ? i_pszTarget : "(null)", i_pszType ? i_pszType : "(null)", i_u32Flags);
    if (i_pszSource && i_pszTarget && i_pszType && strcmp(i_pszType, "vfat") == 0 && !KernelHas("vfat")) {
        std::string strWhy;
        int s32Result = MountFuseFat(i_pszSource, i_pszTarget, i_u32Flags, &strWhy);
        return Journal(s32Result, szCall, strWhy);
    }
    return Journal(__real_mount(i_pszSource, i_pszTarget, i_pszType, i_u32Flags, i_pData), szCall);
}

int __wrap_umount(const char* i_pszTarget)
{
    return Unmount("umount", i_pszTarget, 0, false);
}

int __wrap_umount2(const char* i_pszTarget, int i_s32Flags)
{
    return Unmount("umount2", i_pszTarget, i_s32Flags, true);
}

int __wrap_statfs(const char* i_pszPath, struct statfs* o_pstFs)
{
    int s32Result = __real_statfs(i_pszPath, o_pstFs);
    if (s32Result == 0)
        FillFuseFat(i_pszPath, o_pstFs);
    return s32Result;
}

int __wrap_statfs64(const char* i_pszPath, struct statfs64* o_pstFs)
{
    int s32Result = __real_statfs64(i_pszPath, o_pstFs);
    if (s32Result == 0)
        FillFuseFat(i_pszPath, o_pstFs);
    return s32Result;
}
