#include "recorder/usbdetect.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/netlink.h>
#include <parted/parted.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/runprogram.h"

#include "mediarecord.h"

namespace {
const char* const MOUNT_POINT = "/mnt/";
const UInt32 YAFFS_MAGIC = 0x5941FF53; // the board's root file system: nothing on "/mnt/"
const UInt32 SLEEP_STEP_MS = 100;
// A busy mount point or device is tried again for this long: a recording or
// a playback closes its file once the disk is gone, the driver of a disk just
// unmounted lets go of it once it has written what it held.
const SInt64 BUSY_WAIT_MS = 10000;
const UInt32 BUSY_RETRY_MS = 100;
// A disk found but not mounted is probed again after this long, twice as
// long after each probe that did not mount it, up to the most; a removal
// not yet unmounted is tried again at the shortest.
const SInt64 REPROBE_MS = 3000;
const SInt64 REPROBE_MAX_MS = 60000;
// More mounts than this stacked on "/mnt/" are not ours to take off.
const UInt32 MAX_STACKED = 32;
// Messages read at most at once after an overflow (the default socket
// buffer holds a few hundred).
const UInt32 OVERFLOW_READ_MAX = 4096;
// "/dev/sda1" -> "/dev/sda": the whole disk, tried when a partition is no FAT.
const size_t WHOLE_DISK_LEN = 8;

// A probe's lines are kept until its end: a disk that stays unmountable is
// probed at every "add@" of its plug and again after growing waits, and its
// failure is logged only when it differs from the last one logged.
struct T_ProbeLine {
    int s32Priority;
    unsigned u32Line;
    std::string strText;
};
thread_local std::vector<T_ProbeLine>* t_pProbeLines = nullptr;

void ProbeLog(int i_s32Priority, unsigned i_u32Line, const char* i_pszFormat, ...)
    __attribute__((format(printf, 3, 4)));
void ProbeLog(int i_s32Priority, unsigned i_u32Line, const char* i_pszFormat, ...)
{
    va_list args;
    va_start(args, i_pszFormat);
    if (t_pProbeLines == nullptr) {
        LogWriteV(i_s32Priority, LogBaseName(__FILE__), i_u32Line, i_pszFormat, args);
    } else {
        char szText[512];
        vsnprintf(szText, sizeof(szText), i_pszFormat, args);
        t_pProbeLines->push_back({i_s32Priority, i_u32Line, szText});
    }
    va_end(args);
}
#define PROBE_LOG(prio, ...) ProbeLog((prio), __LINE__, __VA_ARGS__)

// libparted must never prompt: it logs and answers Cancel, or Ignore where
// that is the only way on.
PedExceptionOption QuietPartedHandler(PedException* i_pException)
{
    PROBE_LOG(LOG_PRIO_WARN, "libparted: %s", i_pException->message ? i_pException->message : "");
    if (i_pException->options & PED_EXCEPTION_CANCEL)
        return PED_EXCEPTION_CANCEL;
    if (i_pException->options & PED_EXCEPTION_IGNORE)
        return PED_EXCEPTION_IGNORE;
    return PED_EXCEPTION_UNHANDLED;
}

// The device "/mnt/" is on: it changes exactly when a mount lands there.
dev_t MountPointDevice()
{
    struct stat stInfo;
    return stat(MOUNT_POINT, &stInfo) == 0 ? stInfo.st_dev : 0;
}
} // namespace

CUsbDetect::CUsbDetect()
    : m_b16UDiskMounted(0), m_bLeaving(false), m_s32Socket(-1), m_s32FsKind(USB_FS_OTHER), m_u32PartCount(0),
      m_bProbeAgain(FALSE), m_bNewPlug(TRUE), m_s64LastProbeMs(0), m_s64ReprobeMs(REPROBE_MS), m_pMediaRecord(nullptr)
{
    memset(m_szRecvBuf, 0, sizeof(m_szRecvBuf));
}

CUsbDetect::~CUsbDetect()
{
    StopAndJoin();
    Close();
}

Bool CUsbDetect::RetryBusyUntil(SInt64 i_s64End)
{
    if (GetMonotonicMs() >= i_s64End || IsStopRequested())
        return FALSE;
    SleepMs(BUSY_RETRY_MS);
    return TRUE;
}

int CUsbDetect::MountVfatWhenFree(const char* i_pszPath)
{
    const SInt64 s64End = GetMonotonicMs() + BUSY_WAIT_MS;
    for (;;) {
        if (mount(i_pszPath, MOUNT_POINT, "vfat", MS_NOATIME, nullptr) == 0)
            return 0;
        if (errno != EBUSY || !RetryBusyUntil(s64End))
            return -1;
    }
}

Bool CUsbDetect::MountVfat(SInt32 i_s32Index, const char* i_pszPath)
{
    if (MountVfatWhenFree(i_pszPath) == 0) {
        if (i_s32Index >= 0)
            PROBE_LOG(LOG_PRIO_INFO, "mount vfat idx{%d] [%s] to [%s]", i_s32Index, i_pszPath, MOUNT_POINT);
        else
            PROBE_LOG(LOG_PRIO_INFO, "mount vfat [%s] to [%s]", i_pszPath, MOUNT_POINT);
        return TRUE;
    }
    int s32Errno = errno;
    if (i_s32Index >= 0)
        PROBE_LOG(LOG_PRIO_INFO, "mount vfat idx{%d] [%s] to [%s] errno[%d] info[%s]", i_s32Index, i_pszPath,
                  MOUNT_POINT, s32Errno, strerror(s32Errno));
    else
        PROBE_LOG(LOG_PRIO_INFO, "mount vfat [%s] to [%s] errno[%d] info[%s]", i_pszPath, MOUNT_POINT, s32Errno,
                  strerror(s32Errno));
    char szWhole[WHOLE_DISK_LEN + 1];
    snprintf(szWhole, sizeof(szWhole), "%s", i_pszPath);
    return MountVfatWhenFree(szWhole) == 0;
}

UInt32 CUsbDetect::GetUDiskSpace()
{
    if (!m_b16UDiskMounted) {
        LOG_ERROR("GetUDiskSpace err, no u-disk");
        return 0;
    }
    return ReadUDiskSpace();
}

UInt32 CUsbDetect::ReadUDiskSpace()
{
    struct statfs64 stFs;
    if (statfs64(MOUNT_POINT, &stFs) != 0) {
        int s32Errno = errno;
        LOG_ERROR("GetUDiskSpace statfs errno<%d> info<%s>", s32Errno, strerror(s32Errno));
        return 0;
    }
    if (UInt32(stFs.f_type) == YAFFS_MAGIC)
        LOG_ERROR("/mnt magic %x err, u-disk mount may fail", UInt32(stFs.f_type));
    return UInt32((UInt64(stFs.f_bfree) * UInt64(stFs.f_bsize)) >> 20);
}

Bool CUsbDetect::MountPartition(SInt32 i_s32Index, const char* i_pszPath, Bool* o_pbNotRun)
{
    *o_pbNotRun = FALSE;
    dev_t tBefore = MountPointDevice();
    char szCmd[PATH_SIZE];
    Bool bOk = FALSE;
    SInt32 s32Kind = m_s32FsKind.load();
    if (s32Kind == USB_FS_FAT) {
        bOk = MountVfat(i_s32Index, i_pszPath);
    } else if (s32Kind == USB_FS_NTFS) {
        snprintf(szCmd, sizeof(szCmd), "ntfs-3g %s %s", i_pszPath, MOUNT_POINT);
        const char* apszArgv[] = {"ntfs-3g", i_pszPath, MOUNT_POINT, nullptr};
        bOk = RunProgram(apszArgv) == 0;
        if (i_s32Index >= 0)
            PROBE_LOG(LOG_PRIO_INFO, "mount ntfs idx{%d] [%s]", i_s32Index, szCmd);
    } else {
        PROBE_LOG(LOG_PRIO_WARN, "unkonwn file sys, use exfat");
        snprintf(szCmd, sizeof(szCmd), "mount -t exfat %s %s", i_pszPath, MOUNT_POINT);
        const char* apszArgv[] = {"mount", "-t", "exfat", i_pszPath, MOUNT_POINT, nullptr};
        SInt32 s32Status = RunProgram(apszArgv);
        if (s32Status < 0) {
            PROBE_LOG(LOG_PRIO_ERROR, "system (%s) err", szCmd);
            *o_pbNotRun = TRUE;
            return FALSE;
        }
        bOk = s32Status == 0;
        if (i_s32Index >= 0)
            PROBE_LOG(LOG_PRIO_WARN, "mount exfat idx{%d] [%s]", i_s32Index, szCmd);
    }
    // Counted only when "/mnt/" really is a new mount. A helper that failed
    // yet left a mount behind has it taken off again, so the stack on
    // "/mnt/" holds exactly the partitions counted.
    bool bNewMount = MountPointDevice() != tBefore;
    if (!bOk && bNewMount) {
        Bool bEmpty = FALSE;
        if (!UnmountOnce(&bEmpty))
            return FALSE;
    }
    return bOk && bNewMount;
}

Bool CUsbDetect::UnmountOnce(Bool* o_pbEmpty)
{
    *o_pbEmpty = FALSE;
    const SInt64 s64End = GetMonotonicMs() + BUSY_WAIT_MS;
    for (;;) {
        if (umount(MOUNT_POINT) == 0)
            return TRUE;
        int s32Errno = errno;
        // What the board answers when nothing is mounted there.
        if (s32Errno == EINVAL) {
            *o_pbEmpty = TRUE;
            return TRUE;
        }
        if (s32Errno == EBUSY && RetryBusyUntil(s64End))
            continue;
        if (s32Errno == EBUSY) {
            // Detached now, gone once the last file on it closes.
            PROBE_LOG(LOG_PRIO_WARN, "umount %s still busy after %lld ms, unmounting it lazily", MOUNT_POINT,
                      (long long)BUSY_WAIT_MS);
            if (umount2(MOUNT_POINT, MNT_DETACH) == 0)
                return TRUE;
            s32Errno = errno;
        }
        PROBE_LOG(LOG_PRIO_ERROR, "umount %s errno<%d> info<%s>", MOUNT_POINT, s32Errno, strerror(s32Errno));
        return FALSE;
    }
}

Bool CUsbDetect::ClearMountPoint(UInt32 i_u32Most)
{
    for (UInt32 i = 0; i < i_u32Most; ++i) {
        Bool bEmpty = FALSE;
        if (!UnmountOnce(&bEmpty))
            return FALSE;
        if (bEmpty)
            return TRUE;
    }
    // As many as asked for came off (the probe's count of its own mounts);
    // anything above them is not looked at.
    return i_u32Most < MAX_STACKED;
}

Bool CUsbDetect::ProbeAndMount()
{
    std::vector<T_ProbeLine> vecLines;
    t_pProbeLines = &vecLines;
    Bool bRan = ProbeOnce();
    t_pProbeLines = nullptr;
    // The wait before the next probe counts from here: a probe that waited
    // for a busy device is not run again at once.
    m_s64LastProbeMs = GetMonotonicMs();
    // A probe that leaves nothing mounted, whatever it found (a partition
    // that did not mount, only file systems not taken, no partition table,
    // no disk at all), logs its lines when they differ from the last
    // failure's: the "add@" events of one plug and the probes again say it
    // once.
    std::string strFailure;
    if (!m_b16UDiskMounted) {
        for (const T_ProbeLine& stLine : vecLines)
            strFailure += stLine.strText + "\n";
        if (strFailure == m_strLastFailure)
            return bRan;
    }
    m_strLastFailure = strFailure;
    for (const T_ProbeLine& stLine : vecLines)
        LogWrite(stLine.s32Priority, LogBaseName(__FILE__), stLine.u32Line, "%s", stLine.strText.c_str());
    return bRan;
}

Bool CUsbDetect::ProbeOnce()
{
    // 1. What the previous probe mounted. A mount point that cannot be
    // cleared takes no new mount: the probe is tried again later.
    if (!ClearMountPoint(m_u32PartCount.load())) {
        PROBE_LOG(LOG_PRIO_ERROR, "usb disk probe: %s could not be cleared, probing again later", MOUNT_POINT);
        m_bProbeAgain = TRUE;
        return TRUE;
    }
    m_u32PartCount = 0;

    // 2. The partitions of the "/dev/sd" devices, from a fresh device list.
    char aszPaths[MAX_PARTITIONS][PATH_SIZE];
    UInt64 au64Free[MAX_PARTITIONS];
    Bool abMounted[MAX_PARTITIONS];
    UInt32 u32Count = 0;
    ped_exception_set_handler(QuietPartedHandler);
    ped_device_free_all();
    ped_device_probe_all();
    for (PedDevice* pDevice = ped_device_get_next(nullptr); pDevice; pDevice = ped_device_get_next(pDevice)) {
        if (strncmp(pDevice->path, "/dev/sd", 7) != 0)
            continue;
        PedDisk* pDisk = ped_disk_new(pDevice);
        if (!pDisk)
            continue;
        for (PedPartition* p = ped_disk_next_partition(pDisk, nullptr); p; p = ped_disk_next_partition(pDisk, p)) {
            if (p->type & (PED_PARTITION_EXTENDED | PED_PARTITION_FREESPACE | PED_PARTITION_METADATA))
                continue;
            if (p->fs_type && p->fs_type->name) {
                const char* pszName = p->fs_type->name;
                if (strncmp(pszName, "fat", 3) == 0) {
                    m_s32FsKind = USB_FS_FAT;
                } else if (strcmp(pszName, "ntfs") == 0) {
                    m_s32FsKind = USB_FS_NTFS;
                } else {
                    PROBE_LOG(LOG_PRIO_INFO, "have a unsupport usb disk System Type:<%s>.", pszName);
                    continue;
                }
            }
            char* pszPath = ped_partition_get_path(p);
            if (!pszPath)
                continue;
            if (u32Count >= MAX_PARTITIONS || strlen(pszPath) >= PATH_SIZE)
                PROBE_LOG(LOG_PRIO_WARN, "usb disk partition <%s> left out: only %d partitions are used.", pszPath,
                          MAX_PARTITIONS);
            else
                snprintf(aszPaths[u32Count++], PATH_SIZE, "%s", pszPath);
            free(pszPath);
        }
        ped_disk_destroy(pDisk);
    }
    ped_device_free_all();
    m_u32PartCount = u32Count;

    // 3. No partition.
    m_bProbeAgain = FALSE;
    if (u32Count == 0) {
        m_b16UDiskMounted = 0;
        PROBE_LOG(LOG_PRIO_INFO, "At the Beginning there is No Usb.");
        return TRUE;
    }

    // 4. Mount each in turn, stacked on "/mnt/", and measure it. Until one
    // is mounted, the disk is probed again after growing waits.
    m_bProbeAgain = TRUE;
    if (!ClearMountPoint(MAX_STACKED)) {
        PROBE_LOG(LOG_PRIO_ERROR, "usb disk probe: %s could not be cleared, probing again later", MOUNT_POINT);
        return TRUE;
    }
    for (UInt32 i = 0; i < u32Count; ++i) {
        Bool bNotRun = FALSE;
        au64Free[i] = 0;
        abMounted[i] = MountPartition(SInt32(i), aszPaths[i], &bNotRun);
        if (bNotRun)
            continue;
        if (!abMounted[i]) {
            PROBE_LOG(LOG_PRIO_ERROR, "usb disk partition idx{%u] [%s] did not mount, left out.", i, aszPaths[i]);
            continue;
        }
        struct statfs64 stFs;
        memset(&stFs, 0, sizeof(stFs));
        statfs64(MOUNT_POINT, &stFs);
        UInt64 u64Total = UInt64(stFs.f_blocks) * UInt64(stFs.f_bsize);
        au64Free[i] = UInt64(stFs.f_bfree) * UInt64(stFs.f_bsize);
        PROBE_LOG(LOG_PRIO_INFO, "Usb Device:<%s>,Total_size = %llu MB available  = %llu MB\n", aszPaths[i],
                  (unsigned long long)(u64Total >> 20), (unsigned long long)(au64Free[i] >> 20));
    }

    // 5. One partition stays mounted, when it did mount.
    if (u32Count == 1) {
        SetMounted(abMounted[0]);
        return TRUE;
    }

    // 6. Several: keep the one with the most free bytes (ties to the
    // earlier), among those that mounted.
    SInt32 s32Keep = -1;
    for (UInt32 i = 0; i < u32Count; ++i) {
        if (abMounted[i] && (s32Keep < 0 || au64Free[i] > au64Free[s32Keep]))
            s32Keep = SInt32(i);
    }
    if (!ClearMountPoint(u32Count)) {
        PROBE_LOG(LOG_PRIO_ERROR, "usb disk probe: %s could not be cleared, probing again later", MOUNT_POINT);
        return TRUE;
    }
    if (s32Keep < 0) {
        SetMounted(FALSE);
        return TRUE;
    }
    Bool bNotRun = FALSE;
    Bool bMounted = MountPartition(-1, aszPaths[s32Keep], &bNotRun);
    if (bNotRun)
        return FALSE;
    // 7.
    SetMounted(bMounted);
    return TRUE;
}

void CUsbDetect::SetMounted(Bool i_bMounted)
{
    m_b16UDiskMounted = i_bMounted ? 1 : 0;
    m_bProbeAgain = i_bMounted ? FALSE : TRUE;
}

// The socket listens before the first probe lists the devices: a disk
// plugged in meanwhile is heard, its events waiting in the socket until the
// loop reads them. Listening after the probe lost such a disk for good.
//
// A predecessor killed with the disk mounted leaves its mount (and the
// disk's FUSE driver) behind: it comes off before the first probe, which
// then mounts the disk once that driver has let go of it.
Bool CUsbDetect::StartWork()
{
    Bool bListening = OpenSocket();
    if (!ClearMountPoint(MAX_STACKED))
        LOG_ERROR("usb detect: %s could not be cleared at start", MOUNT_POINT);
    if (!ProbeAndMount()) {
        LOG_ERROR("######There are some error in hisi /dev.");
        return FALSE;
    }
    return bListening;
}

Bool CUsbDetect::OpenSocket()
{
    m_s32Socket = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (m_s32Socket < 0) {
        LOG_ERROR("Fail to Create NetLink Socket.");
        return FALSE;
    }
    // Any sender of the namespace is taken, not only the kernel (port 0):
    // only root there can send on the uevent group.
    struct sockaddr_nl stAddr;
    memset(&stAddr, 0, sizeof(stAddr));
    stAddr.nl_family = AF_NETLINK;
    stAddr.nl_pid = UInt32(getpid());
    stAddr.nl_groups = 1;
    if (bind(m_s32Socket, reinterpret_cast<struct sockaddr*>(&stAddr), sizeof(stAddr)) != 0) {
        LOG_ERROR("Fail to Bind NetLink Socket.");
        close(m_s32Socket);
        m_s32Socket = -1;
        return FALSE;
    }
    fcntl(m_s32Socket, F_SETFL, fcntl(m_s32Socket, F_GETFL) | O_NONBLOCK);
    return TRUE;
}

void CUsbDetect::Close()
{
    if (m_s32Socket >= 0) {
        close(m_s32Socket);
        m_s32Socket = -1;
    }
    CMutexGuard objGuard(&m_objMediaLock);
    if (m_pMediaRecord != nullptr) {
        m_pMediaRecord->Stop();
        delete m_pMediaRecord;
        m_pMediaRecord = nullptr;
    }
}

void CUsbDetect::StartMediaRecord()
{
    CMutexGuard objGuard(&m_objMediaLock);
    if (m_pMediaRecord == nullptr) {
        m_pMediaRecord = new (std::nothrow) CMediaRecord;
        if (m_pMediaRecord == nullptr) {
            LOG_ERROR("######Fail to new CMediaRecord.");
            return;
        }
    }
    (void)m_pMediaRecord->Start();
}

void CUsbDetect::StopMediaRecord()
{
    CMutexGuard objGuard(&m_objMediaLock);
    if (m_pMediaRecord != nullptr)
        m_pMediaRecord->Stop();
}

CMediaRecord* CUsbDetect::GetMediaRecord()
{
    CMutexGuard objGuard(&m_objMediaLock);
    return m_pMediaRecord;
}

Bool CUsbDetect::SleepUnlessStopped(UInt32 i_u32Ms)
{
    for (UInt32 u32Slept = 0; u32Slept < i_u32Ms && !IsStopRequested(); u32Slept += SLEEP_STEP_MS)
        SleepMs(i_u32Ms - u32Slept < SLEEP_STEP_MS ? i_u32Ms - u32Slept : SLEEP_STEP_MS);
    return !IsStopRequested();
}

Bool CUsbDetect::ProbeOnAdd(Bool i_bReadQueued)
{
    if (!SleepUnlessStopped(2000))
        return FALSE;
    if (i_bReadQueued)
        (void)ReadQueued();
    // A new plug, perhaps another disk: its failure is logged. The other
    // "add@" events of one plug (device, interface, disk, partitions, and
    // more on a board) probe again, but log a failure only when it changed.
    if (m_bNewPlug) {
        m_bNewPlug = FALSE;
        m_strLastFailure.clear();
    }
    m_s64ReprobeMs = REPROBE_MS;
    if (ProbeAndMount() && m_b16UDiskMounted)
        ReadUDiskSpace();
    return TRUE;
}

// The disk is marked as leaving first, so that the recording or playback
// on it stops and closes its file while the unmount waits for that. The
// first two tries are the usual two unmounts; the flag clears only once
// nothing is mounted, else the unmount is tried again later. Once it is
// off, another disk may still be there (plugged in while this one was
// mounted, its events ignored or lost to an overflow): one probe finds it.
// The rest of the removal's events (partition, disk, interface, device)
// come during the probe's wait and are read with it, so that they do not
// unmount the disk it mounts.
void CUsbDetect::UnmountOnRemove()
{
    m_bLeaving = true;
    if (!ClearMountPoint(MAX_STACKED)) {
        LOG_ERROR("usb disk removed, but %s is still mounted; unmounting again later", MOUNT_POINT);
        m_s64LastProbeMs = GetMonotonicMs();
        return;
    }
    m_b16UDiskMounted = 0;
    m_bProbeAgain = FALSE;
    m_bLeaving = false;
    m_s32FsKind = USB_FS_OTHER;
    m_strLastFailure.clear();
    (void)ProbeOnAdd(TRUE);
}

void CUsbDetect::RetryWhenDue()
{
    bool bLeaving = m_bLeaving.load();
    if (GetMonotonicMs() - m_s64LastProbeMs < (bLeaving ? REPROBE_MS : m_s64ReprobeMs))
        return;
    if (bLeaving) {
        UnmountOnRemove();
    } else if (m_bProbeAgain && !m_b16UDiskMounted) {
        (void)ProbeAndMount();
        m_s64ReprobeMs = m_s64ReprobeMs * 2 < REPROBE_MAX_MS ? m_s64ReprobeMs * 2 : REPROBE_MAX_MS;
    }
    // Counted from the end: a probe that waited for a busy device is not
    // run again at once.
    m_s64LastProbeMs = GetMonotonicMs();
}

// The kernel dropped uevents for want of room in the socket, and goes on
// dropping every one until the queue is empty, which one message a second
// reaches only minutes later: a stick plugged in meanwhile was never heard
// of. What is queued is read at once; a USB removal among it unmounts, and
// with no disk mounted a probe finds what a lost "add@" would have. A disk
// still mounted is probed after once its unmount succeeds, whenever that is.
void CUsbDetect::CatchUpAfterOverflow()
{
    LOG_WARN("usb detect: uevents lost, the socket was full; reading what is queued and probing again");
    Bool bRemoved = ReadQueued();
    // As in the loop: a stick pulled and plugged in again meanwhile is a new
    // plug, its failure logged again.
    if (bRemoved)
        m_bNewPlug = TRUE;
    if (m_b16UDiskMounted) {
        if (bRemoved)
            UnmountOnRemove();
        return;
    }
    (void)ProbeOnAdd(FALSE);
}

Bool CUsbDetect::ReadQueued()
{
    Bool bRemoved = FALSE;
    for (UInt32 i = 0; i < OVERFLOW_READ_MAX && !IsStopRequested(); ++i) {
        ssize_t s32Len = recv(m_s32Socket, m_szRecvBuf, sizeof(m_szRecvBuf), 0);
        if (s32Len < 0 && errno != ENOBUFS)
            break;
        if (s32Len >= 0 && ClassifyUevent(m_szRecvBuf, UInt32(s32Len)) == UEVENT_USB_REMOVE)
            bRemoved = TRUE;
    }
    return bRemoved;
}

void CUsbDetect::Entry()
{
    if (!StartWork()) {
        LOG_ERROR("######Fail to Start Work.");
        Close();
        return;
    }
    LOG_INFO("usb detect succeed to start to work.");
    while (!IsStopRequested()) {
        ssize_t s32Len = recv(m_s32Socket, m_szRecvBuf, sizeof(m_szRecvBuf), 0);
        if (s32Len < 0) {
            if (errno == ENOBUFS) {
                CatchUpAfterOverflow();
            } else {
                SleepUnlessStopped(500);
                RetryWhenDue();
            }
            continue;
        }
        // Other devices' events (loop devices, block devices of other
        // disks) come in bursts and cost no pause.
        E_UeventKind eKind = ClassifyUevent(m_szRecvBuf, UInt32(s32Len));
        if (eKind == UEVENT_USB_ADD) {
            // A stick plugged in while a disk is mounted is probed once a
            // removal has taken that one off.
            if (m_b16UDiskMounted)
                continue;
            if (!ProbeOnAdd(FALSE))
                break;
        } else if (eKind == UEVENT_USB_REMOVE) {
            // The next "add@" is a new plug, perhaps of a stick that did not
            // mount, now plugged in again: its failure is logged again.
            m_bNewPlug = TRUE;
            if (!m_b16UDiskMounted)
                continue;
            UnmountOnRemove();
        } else {
            RetryWhenDue();
            continue;
        }
        SleepUnlessStopped(1000);
    }
    Close();
    LOG_INFO("usb detect run over.");
}
