#include "usbdisk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <parted/parted.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "boardfile.h"
#include "loopdevice.h"
#include "mountwrap.h"
#include "ueventsender.h"
#include "usbdiskregion.h"

namespace {
// A detector may first work through the USB events queued before the
// removal's, a few seconds each, before it unmounts.
const int REMOVE_WAIT_MS = 60000;
const int HOLDER_WAIT_MS = 10000;
const long long RECHECK_MS = 200; // a removal's wait looks again at least this often

struct T_Partition {
    uint32_t u32Number;
    uint64_t u64Offset;
    uint64_t u64Size;
};

int Fail(const std::string& i_strWhy)
{
    fprintf(stderr, "simctl: %s\n", i_strWhy.c_str());
    return 1;
}

PedExceptionOption QuietHandler(PedException* i_pException)
{
    return (i_pException->options & PED_EXCEPTION_CANCEL) ? PED_EXCEPTION_CANCEL : PED_EXCEPTION_UNHANDLED;
}

// The image's partitions as libparted numbers them (extended containers and
// free space left out). A disk without a partition table (blank, or its
// table lost) has none: it is plugged in as the whole disk alone, as the
// kernel shows such a stick.
bool ReadPartitions(const std::string& i_strImage, std::vector<T_Partition>* o_pvecParts, std::string* o_pstrError)
{
    ped_exception_set_handler(QuietHandler);
    PedDevice* pDevice = ped_device_get(i_strImage.c_str());
    if (!pDevice) {
        *o_pstrError = "libparted cannot open " + i_strImage;
        return false;
    }
    PedDisk* pDisk = ped_disk_new(pDevice);
    if (!pDisk) {
        ped_device_destroy(pDevice);
        return true;
    }
    for (PedPartition* p = ped_disk_next_partition(pDisk, nullptr); p; p = ped_disk_next_partition(pDisk, p)) {
        if (p->num <= 0 || (p->type & (PED_PARTITION_EXTENDED | PED_PARTITION_FREESPACE | PED_PARTITION_METADATA)))
            continue;
        o_pvecParts->push_back({uint32_t(p->num), uint64_t(p->geom.start) * uint64_t(pDevice->sector_size),
                                uint64_t(p->geom.length) * uint64_t(pDevice->sector_size)});
    }
    ped_disk_destroy(pDisk);
    ped_device_destroy(pDevice);
    if (o_pvecParts->size() + 1 > USB_DISK_NODES) {
        *o_pstrError = "too many partitions in " + i_strImage;
        return false;
    }
    return true;
}

// Field 22 of /proc/PID/stat; 0 when the process is gone.
uint64_t StartTime(int32_t i_s32Pid)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/%d/stat", i_s32Pid);
    FILE* pFile = fopen(szPath, "r");
    if (!pFile)
        return 0;
    char szStat[1024];
    size_t u32Len = fread(szStat, 1, sizeof(szStat) - 1, pFile);
    fclose(pFile);
    szStat[u32Len] = '\0';
    // The name (field 2) may hold anything: count from its closing ')'.
    char* p = strrchr(szStat, ')');
    if (!p)
        return 0;
    unsigned long long u64Start = 0;
    if (sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", &u64Start) !=
        1)
        return 0;
    return u64Start;
}

bool HolderAlive(const T_UsbDiskSlot& i_stSlot)
{
    return i_stSlot.s32HolderPid > 0 && StartTime(i_stSlot.s32HolderPid) == i_stSlot.u64HolderStart;
}

T_UsbRegion* Region(CBoardFile& io_objBoard)
{
    return reinterpret_cast<T_UsbRegion*>(io_objBoard.Region(USB_REGION_NAME, sizeof(T_UsbRegion)));
}

void RemoveNodes(const T_UsbDiskSlot& i_stSlot)
{
    for (uint32_t i = 0; i < i_stSlot.u32Nodes; ++i)
        unlink(i_stSlot.aNodes[i].szNode);
}

// A holder that died without a removal (killed) leaves its slot and nodes.
void DropStale(T_UsbRegion* io_pRegion)
{
    for (T_UsbDiskSlot& stSlot : io_pRegion->aDisks) {
        if (stSlot.s32HolderPid != 0 && !HolderAlive(stSlot)) {
            RemoveNodes(stSlot);
            memset(&stSlot, 0, sizeof(stSlot));
        }
    }
}

// The holder: keeps the loop devices open until it is told to end.
[[noreturn]] void RunHolder(const char* i_pszName, const std::vector<int>& i_vecKeep)
{
    setsid();
    int s32Null = open("/dev/null", O_RDWR);
    if (s32Null >= 0) {
        dup2(s32Null, 0);
        dup2(s32Null, 1);
        dup2(s32Null, 2);
    }
    // Nothing else of simctl's stays open (a test reading simctl's output
    // waits for the last writer).
    std::vector<int> vecClose;
    if (DIR* pDir = opendir("/proc/self/fd")) {
        while (dirent* pEntry = readdir(pDir)) {
            int s32Fd = atoi(pEntry->d_name);
            if (pEntry->d_name[0] >= '0' && pEntry->d_name[0] <= '9' && s32Fd > 2 &&
                std::find(i_vecKeep.begin(), i_vecKeep.end(), s32Fd) == i_vecKeep.end())
                vecClose.push_back(s32Fd);
        }
        closedir(pDir);
    }
    for (int s32Fd : vecClose)
        close(s32Fd);
    char szName[16];
    snprintf(szName, sizeof(szName), "usbdisk-%s", i_pszName);
    prctl(PR_SET_NAME, szName);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    for (;;)
        pause();
}

// The kernel's device paths of the stick on port N: the USB device, its
// interface, the SCSI disk and its partitions.
struct T_Paths {
    std::string strDevice, strInterface, strDisk;
};

T_Paths PathsOf(const T_UsbDiskSlot& i_stSlot)
{
    T_Paths stPaths;
    unsigned u32Port = i_stSlot.u32Port, u32Host = i_stSlot.u32Port - 1;
    char szBuf[256];
    snprintf(szBuf, sizeof(szBuf), "/devices/platform/ehci.0/usb1/1-%u", u32Port);
    stPaths.strDevice = szBuf;
    snprintf(szBuf, sizeof(szBuf), "/1-%u:1.0", u32Port);
    stPaths.strInterface = stPaths.strDevice + szBuf;
    snprintf(szBuf, sizeof(szBuf), "/host%u/target%u:0:0/%u:0:0:0/block/%s", u32Host, u32Host, u32Host,
             i_stSlot.szName);
    stPaths.strDisk = stPaths.strInterface + szBuf;
    return stPaths;
}

// The burst a stick sends: device, interface, disk, partitions when it
// comes; the other way round when it goes.
bool SendBurst(CBoardFile& io_objBoard, const T_UsbDiskSlot& i_stSlot, bool i_bAdd, std::string* o_pstrError)
{
    struct T_Event {
        std::string strPath, strSubsystem, strDevName;
    };
    T_Paths stPaths = PathsOf(i_stSlot);
    char szDevName[32];
    snprintf(szDevName, sizeof(szDevName), "bus/usb/001/%03u", i_stSlot.u32Port + 1);
    std::vector<T_Event> vecEvents = {{stPaths.strDevice, "usb", szDevName},
                                      {stPaths.strInterface, "usb", ""},
                                      {stPaths.strDisk, "block", i_stSlot.szName}};
    for (uint32_t i = 1; i < i_stSlot.u32Nodes; ++i) {
        const char* pszPart = i_stSlot.aNodes[i].szNode + strlen("/dev/");
        vecEvents.push_back({stPaths.strDisk + "/" + pszPart, "block", pszPart});
    }
    if (!i_bAdd)
        std::reverse(vecEvents.begin(), vecEvents.end());
    const char* pszAction = i_bAdd ? "add" : "remove";
    for (const T_Event& stEvent : vecEvents) {
        uint64_t u64Seqnum = 0;
        {
            CBoardLockGuard objGuard(io_objBoard);
            T_UsbRegion* pRegion = Region(io_objBoard);
            u64Seqnum = pRegion ? ++pRegion->u64Seqnum : 0;
        }
        std::vector<std::string> vecFields = {std::string("ACTION=") + pszAction, "DEVPATH=" + stEvent.strPath,
                                              "SUBSYSTEM=" + stEvent.strSubsystem};
        if (!stEvent.strDevName.empty())
            vecFields.push_back("DEVNAME=" + stEvent.strDevName);
        vecFields.push_back("SEQNUM=" + std::to_string(u64Seqnum));
        if (!SendUevent(BuildUevent(std::string(pszAction) + "@" + stEvent.strPath, vecFields), o_pstrError))
            return false;
    }
    return true;
}

bool SameDevice(const T_UsbDiskSlot& i_stSlot, dev_t i_tDev)
{
    for (uint32_t i = 0; i < i_stSlot.u32Nodes; ++i) {
        if (i_stSlot.aNodes[i].u32Rdev == i_tDev)
            return true;
    }
    return false;
}

// Does process PID have one of the disk's nodes open?
bool HasNodeOpen(const T_UsbDiskSlot& i_stSlot, const std::string& i_strPid)
{
    std::string strFds = "/proc/" + i_strPid + "/fd";
    DIR* pFds = opendir(strFds.c_str());
    if (!pFds)
        return false;
    bool bOpen = false;
    while (!bOpen) {
        dirent* pFd = readdir(pFds);
        if (!pFd)
            break;
        struct stat stInfo;
        bOpen = pFd->d_name[0] != '.' && stat((strFds + "/" + pFd->d_name).c_str(), &stInfo) == 0 &&
                S_ISBLK(stInfo.st_mode) && SameDevice(i_stSlot, stInfo.st_rdev);
    }
    closedir(pFds);
    return bOpen;
}

// The processes other than the holder and this one (FUSE drivers, mount(8))
// with one of the disk's nodes open; the first one only if i_bFirstOnly.
std::vector<int32_t> NodeUsers(const T_UsbDiskSlot& i_stSlot, bool i_bFirstOnly)
{
    std::vector<int32_t> vecPids;
    DIR* pProc = opendir("/proc");
    if (!pProc)
        return vecPids;
    while (dirent* pEntry = readdir(pProc)) {
        int32_t s32Pid = atoi(pEntry->d_name);
        if (s32Pid <= 0 || s32Pid == i_stSlot.s32HolderPid || s32Pid == getpid())
            continue;
        if (HasNodeOpen(i_stSlot, pEntry->d_name)) {
            vecPids.push_back(s32Pid);
            if (i_bFirstOnly)
                break;
        }
    }
    closedir(pProc);
    return vecPids;
}

// Something mounted from the disk's nodes, or a process other than the
// holder (a FUSE driver, mount(8)) with one of them open.
bool InUse(const T_UsbDiskSlot& i_stSlot)
{
    if (FILE* pFile = fopen("/proc/self/mountinfo", "r")) {
        char* pszLine = nullptr;
        size_t u32Cap = 0;
        bool bUsed = false;
        while (!bUsed && getline(&pszLine, &u32Cap, pFile) > 0) {
            unsigned u32Major = 0, u32Minor = 0;
            char szSource[256] = "";
            const char* pszDash = strstr(pszLine, " - ");
            if (sscanf(pszLine, "%*u %*u %u:%u", &u32Major, &u32Minor) == 2 &&
                SameDevice(i_stSlot, makedev(u32Major, u32Minor)))
                bUsed = true;
            if (pszDash && sscanf(pszDash + 3, "%*s %255s", szSource) == 1) {
                for (uint32_t i = 0; i < i_stSlot.u32Nodes; ++i)
                    bUsed = bUsed || strcmp(szSource, i_stSlot.aNodes[i].szNode) == 0;
            }
        }
        free(pszLine);
        fclose(pFile);
        if (bUsed)
            return true;
    }
    return !NodeUsers(i_stSlot, true).empty();
}

// Until the disk is no longer in use, for at most i_s32Ms. In between it
// waits blocked: a change of this namespace's mount table (its mountinfo
// polls POLLPRI) or the end of a process that has a node open (its pidfd)
// wakes it, and it looks again every RECHECK_MS at most, since a process
// may also close a node and live on.
bool WaitUntilFree(const T_UsbDiskSlot& i_stSlot, int i_s32Ms)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(i_s32Ms);
    const int s32Mounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    bool bFree = false;
    for (;;) {
        bFree = !InUse(i_stSlot);
        const auto tNow = std::chrono::steady_clock::now();
        if (bFree || tNow >= tEnd)
            break;
        std::vector<pollfd> vecFds;
        if (s32Mounts >= 0)
            vecFds.push_back({s32Mounts, POLLPRI, 0});
        for (int32_t s32Pid : NodeUsers(i_stSlot, false)) {
            int s32Pidfd = int(syscall(SYS_pidfd_open, s32Pid, 0));
            if (s32Pidfd >= 0)
                vecFds.push_back({s32Pidfd, POLLIN, 0});
        }
        const long long s64LeftMs = std::chrono::ceil<std::chrono::milliseconds>(tEnd - tNow).count();
        // A failed poll (a signal) only means looking again.
        poll(vecFds.data(), vecFds.size(), int(std::min<long long>(s64LeftMs, RECHECK_MS)));
        for (const pollfd& stFd : vecFds) {
            if (stFd.fd != s32Mounts)
                close(stFd.fd);
        }
    }
    if (s32Mounts >= 0)
        close(s32Mounts);
    return bFree;
}

// Ends the holder and waits until it is gone (its descriptors closed).
bool StopHolder(const T_UsbDiskSlot& i_stSlot)
{
    int s32Pidfd = int(syscall(SYS_pidfd_open, i_stSlot.s32HolderPid, 0));
    if (s32Pidfd < 0)
        return true; // already gone
    // Checked after the pidfd is held: the pid cannot be reused any more.
    if (StartTime(i_stSlot.s32HolderPid) != i_stSlot.u64HolderStart) {
        close(s32Pidfd);
        return true;
    }
    syscall(SYS_pidfd_send_signal, s32Pidfd, SIGTERM, nullptr, 0);
    pollfd stPoll = {s32Pidfd, POLLIN, 0};
    bool bGone = poll(&stPoll, 1, HOLDER_WAIT_MS) == 1;
    close(s32Pidfd);
    return bGone;
}

// A stick pulled while still mounted: its driver cannot reach the disk any
// more. The FUSE drivers still on its nodes are ended (SIGTERM lets one write
// what it holds, as a stick's own cache would; SIGKILL after the wait), so
// no stale driver writes into the image once it is plugged in again and
// mounted afresh. An ending driver takes its mount off lazily; a killed one
// leaves it disconnected until it is unmounted.
void EndNodeUsers(const T_UsbDiskSlot& i_stSlot)
{
    for (int32_t s32Pid : NodeUsers(i_stSlot, false)) {
        int s32Pidfd = int(syscall(SYS_pidfd_open, s32Pid, 0));
        if (s32Pidfd < 0)
            continue;
        // Looked at again once the pidfd is held: the pid cannot be reused
        // any more.
        if (HasNodeOpen(i_stSlot, std::to_string(s32Pid))) {
            syscall(SYS_pidfd_send_signal, s32Pidfd, SIGTERM, nullptr, 0);
            pollfd stPoll = {s32Pidfd, POLLIN, 0};
            if (poll(&stPoll, 1, HOLDER_WAIT_MS) != 1) {
                syscall(SYS_pidfd_send_signal, s32Pidfd, SIGKILL, nullptr, 0);
                poll(&stPoll, 1, HOLDER_WAIT_MS);
            }
        }
        close(s32Pidfd);
    }
}
} // namespace

int CUsbDisks::Insert(const std::string& i_strImage, std::string* o_pstrName)
{
    // Block nodes are made in "/dev": only in a sandboxed host's private one.
    if (!MntHasFloor())
        return Fail("usb: not inside a sandboxed host (run under scripts/kivhost)");
    if (i_strImage.empty() || i_strImage.size() >= USB_IMAGE_LEN)
        return Fail("usb: bad image path");
    std::vector<T_Partition> vecParts;
    std::string strError;
    if (!ReadPartitions(i_strImage, &vecParts, &strError))
        return Fail("usb: " + strError);
    int s32Image = open(i_strImage.c_str(), O_RDWR | O_CLOEXEC);
    if (s32Image < 0)
        return Fail("usb: " + i_strImage + ": " + strerror(errno));

    T_UsbDiskSlot stSlot;
    memset(&stSlot, 0, sizeof(stSlot));
    std::vector<int> vecLoops;
    {
        CBoardLockGuard objGuard(m_objBoard);
        T_UsbRegion* pRegion = Region(m_objBoard);
        if (!pRegion) {
            close(s32Image);
            return Fail("usb: no room in the board file");
        }
        DropStale(pRegion);
        T_UsbDiskSlot* pSlot = nullptr;
        for (uint32_t i = 0; i < USB_DISK_SLOTS && !pSlot; ++i) {
            char szNode[16];
            snprintf(szNode, sizeof(szNode), "/dev/sd%c", 'a' + i);
            if (pRegion->aDisks[i].s32HolderPid == 0 && access(szNode, F_OK) != 0) {
                pSlot = &pRegion->aDisks[i];
                snprintf(stSlot.szName, sizeof(stSlot.szName), "sd%c", 'a' + i);
                stSlot.u32Port = i + 1;
            }
        }
        if (!pSlot) {
            close(s32Image);
            return Fail("usb: no free disk name (sda..sdf)");
        }
        snprintf(stSlot.szImage, sizeof(stSlot.szImage), "%s", i_strImage.c_str());
        vecParts.insert(vecParts.begin(), T_Partition{0, 0, 0});
        for (const T_Partition& stPart : vecParts) {
            T_LoopDevice stLoop;
            if (!AttachLoop(s32Image, stPart.u64Offset, stPart.u64Size, &stLoop, &strError))
                break;
            vecLoops.push_back(stLoop.s32Fd);
            T_UsbDiskNode& stNode = stSlot.aNodes[stSlot.u32Nodes++];
            snprintf(stNode.szNode, sizeof(stNode.szNode), "/dev/%s", stSlot.szName);
            if (stPart.u32Number)
                snprintf(stNode.szNode + strlen(stNode.szNode), sizeof(stNode.szNode) - strlen(stNode.szNode), "%u",
                         stPart.u32Number);
            stNode.u32Number = stPart.u32Number;
            stNode.u32Rdev = uint32_t(stLoop.tRdev);
            stNode.u32Loop = stLoop.u32Number;
            stNode.u64Offset = stPart.u64Offset;
            stNode.u64Size = stPart.u64Size;
            if (mknod(stNode.szNode, S_IFBLK | 0660, stLoop.tRdev) != 0) {
                strError = std::string(stNode.szNode) + ": " + strerror(errno);
                --stSlot.u32Nodes;
                break;
            }
        }
        close(s32Image);
        if (!strError.empty()) {
            RemoveNodes(stSlot);
            for (int s32Fd : vecLoops)
                close(s32Fd);
            return Fail("usb: " + strError);
        }
        pid_t pid = fork();
        if (pid == 0)
            RunHolder(stSlot.szName, vecLoops);
        for (int s32Fd : vecLoops)
            close(s32Fd);
        if (pid < 0) {
            RemoveNodes(stSlot);
            return Fail(std::string("usb: fork: ") + strerror(errno));
        }
        stSlot.s32HolderPid = pid;
        stSlot.u64HolderStart = StartTime(pid);
        stSlot.u64Inserted = ++pRegion->u64Inserts;
        *pSlot = stSlot;
    }
    if (o_pstrName)
        *o_pstrName = stSlot.szName;
    if (!SendBurst(m_objBoard, stSlot, true, &strError))
        return Fail("usb: " + strError);
    return 0;
}

int CUsbDisks::Remove(const std::string& i_strName, int i_s32WaitMs)
{
    T_UsbDiskSlot stSlot;
    memset(&stSlot, 0, sizeof(stSlot));
    {
        CBoardLockGuard objGuard(m_objBoard);
        T_UsbRegion* pRegion = Region(m_objBoard);
        if (!pRegion)
            return Fail("usb: no room in the board file");
        DropStale(pRegion);
        for (const T_UsbDiskSlot& s : pRegion->aDisks) {
            if (s.s32HolderPid != 0 && (i_strName.empty() ? s.u64Inserted > stSlot.u64Inserted : i_strName == s.szName))
                stSlot = s;
        }
    }
    if (stSlot.s32HolderPid == 0)
        return Fail(i_strName.empty() ? "usb: no disk inserted" : "usb: no disk <" + i_strName + ">");
    // As the kernel does, the nodes go before the removal's events: a
    // detector that probes once it has unmounted must not find the pulled
    // disk again. What is mounted or open keeps its device (the checks
    // below go by device number and mount source, not by the node files).
    RemoveNodes(stSlot);
    std::string strError;
    bool bSent = SendBurst(m_objBoard, stSlot, false, &strError);
    bool bFree = WaitUntilFree(stSlot, i_s32WaitMs < 0 ? REMOVE_WAIT_MS : i_s32WaitMs);
    if (!bFree)
        EndNodeUsers(stSlot);
    bool bGone = StopHolder(stSlot);
    {
        CBoardLockGuard objGuard(m_objBoard);
        T_UsbRegion* pRegion = Region(m_objBoard);
        for (T_UsbDiskSlot& s : pRegion->aDisks) {
            if (s.s32HolderPid == stSlot.s32HolderPid && strcmp(s.szName, stSlot.szName) == 0)
                memset(&s, 0, sizeof(s));
        }
    }
    if (!bSent)
        return Fail("usb: " + strError);
    if (!bFree)
        return Fail(std::string("usb: /dev/") + stSlot.szName + " was still in use; unplugged anyway");
    if (!bGone)
        return Fail("usb: the holder of /dev/" + std::string(stSlot.szName) + " did not end");
    return 0;
}

int CUsbDisks::Show(FILE* o_pFile)
{
    CBoardLockGuard objGuard(m_objBoard);
    T_UsbRegion* pRegion = Region(m_objBoard);
    if (!pRegion)
        return Fail("usb: no room in the board file");
    bool bAny = false;
    for (const T_UsbDiskSlot& s : pRegion->aDisks) {
        if (s.s32HolderPid == 0)
            continue;
        bAny = true;
        fprintf(o_pFile, "%s  image %s  holder %d%s\n", s.szName, s.szImage, s.s32HolderPid,
                HolderAlive(s) ? "" : " (gone)");
        for (uint32_t i = 0; i < s.u32Nodes; ++i) {
            const T_UsbDiskNode& n = s.aNodes[i];
            fprintf(o_pFile, "  %-10s loop%u (%u:%u)  offset %llu  size %llu\n", n.szNode, n.u32Loop, major(n.u32Rdev),
                    minor(n.u32Rdev), (unsigned long long)n.u64Offset, (unsigned long long)n.u64Size);
        }
    }
    if (!bAny)
        fprintf(o_pFile, "no disk\n");
    return 0;
}

int CUsbDisks::SendEvent(const std::string& i_strMessage)
{
    std::string strError;
    return SendUevent(i_strMessage, &strError) ? 0 : Fail("usb: " + strError);
}
