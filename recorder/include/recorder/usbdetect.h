// The USB disk detector: finds the encoder-recorder's USB disk, mounts one
// of its partitions on "/mnt/" and keeps the flag that tells the rest of the
// program whether a disk is there. A thread: it probes once at start, then
// follows the kernel's device events (uevents) on a netlink socket.
#ifndef RECORDER_USBDETECT_H
#define RECORDER_USBDETECT_H

#include <atomic>
#include <string>

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"

#include "recorder/ueventkind.h"

class CMediaRecord;

// File-system kinds of the disk (one value for the whole disk).
enum {
    USB_FS_FAT = 0,   // mount(2) as "vfat"
    USB_FS_NTFS = 1,  // "ntfs-3g"
    USB_FS_OTHER = 3, // "mount -t exfat"; also the value with no disk
};

class CUsbDetect : public CThread
{
public:
    enum {
        RECV_BUF_SIZE = 1024,
        MAX_PARTITIONS = 10,
        PATH_SIZE = 128,
    };

    CUsbDetect();
    virtual ~CUsbDetect();

    void Entry() override;
    // Free MB on "/mnt/"; 0 with no disk mounted.
    UInt32 GetUDiskSpace();
    // Free MB on "/mnt/", whatever is mounted there.
    UInt32 ReadUDiskSpace();
    // Unmounts what the last probe mounted, finds the partitions of the
    // "/dev/sd" devices and mounts the one with the most free space. 0 only
    // when the final exFAT mount of a chosen partition could not be run. A
    // probe that leaves nothing mounted has its lines logged only when they
    // differ from the last such failure's (a new plug forgets it).
    Bool ProbeAndMount();
    // The netlink socket, then the first probe: false when either failed
    // (the probe still runs when the socket did not open).
    Bool StartWork();
    // Also stops and deletes the media recorder.
    void Close();
    // Creates the media recorder when there is none and starts it.
    void StartMediaRecord();
    // Stops the media recorder when there is one.
    void StopMediaRecord();
    CMediaRecord* GetMediaRecord();

    SInt32 GetFsKind() const { return m_s32FsKind.load(); }
    UInt32 GetPartitionCount() const { return m_u32PartCount.load(); }

    // A disk is mounted and not on its way out: what recording and playback
    // may use. A removed disk stays mounted until the recording or playback
    // on it has closed its files; they stop as soon as this turns false.
    // The leaving flag is read first: a removal sets it before it unmounts
    // and clears it only after the mounted flag.
    Bool IsUDiskReady() const { return !m_bLeaving.load() && m_b16UDiskMounted.load() != 0 ? TRUE : FALSE; }

    // 1 while a disk is mounted on "/mnt/"; read by other threads without a
    // lock. It clears only once nothing is mounted there.
    std::atomic<UInt16> m_b16UDiskMounted;

private:
    // ProbeAndMount's work; its lines go to the probe's log buffer.
    Bool ProbeOnce();
    // After a busy answer: sleeps a moment and says to try again, unless the
    // time is up (i_s64End, monotonic ms) or a stop was requested.
    Bool RetryBusyUntil(SInt64 i_s64End);
    // mount(2) as "vfat"; a device still held (the driver of its last mount
    // has not let go yet) is tried again for a bounded time.
    int MountVfatWhenFree(const char* i_pszPath);
    // Mounts with mount(2) as "vfat"; on failure once more on the whole disk.
    Bool MountVfat(SInt32 i_s32Index, const char* i_pszPath);
    // Mounts one partition on "/mnt/" by the disk's kind. True when "/mnt/"
    // then is a new mount; o_pbNotRun when the exFAT helper could not run.
    Bool MountPartition(SInt32 i_s32Index, const char* i_pszPath, Bool* o_pbNotRun);
    // Opens and binds the netlink socket, non-blocking; false, logged, when
    // it could not (the socket closed again).
    Bool OpenSocket();
    // One unmount of "/mnt/", its result checked: EBUSY is tried again for a
    // bounded time, then the mount is detached (lazy unmount, one WARN).
    // TRUE when a mount came off or nothing was mounted (o_pbEmpty); FALSE,
    // logged, when it failed otherwise.
    Bool UnmountOnce(Bool* o_pbEmpty);
    // Unmounts "/mnt/" until nothing is mounted there, at most i_u32Most
    // times; FALSE when an unmount failed or more were stacked.
    Bool ClearMountPoint(UInt32 i_u32Most);
    // The flag after a probe; a disk found but not mounted is probed again.
    void SetMounted(Bool i_bMounted);
    // A removed disk not yet unmounted is unmounted again every few
    // seconds; a disk found but not mounted is probed again, each time
    // after twice the wait (a plug event starts again from the shortest).
    void RetryWhenDue();
    // What a USB "add@" does with no disk mounted: the 2-second wait, the
    // probe; false when a stop was requested during the wait. With
    // i_bReadQueued, what came meanwhile is read first, its events spent.
    Bool ProbeOnAdd(Bool i_bReadQueued);
    // What a USB "remove@" does with a disk mounted; once nothing is
    // mounted, one probe finds a disk still there.
    void UnmountOnRemove();
    // After the socket overflowed (ENOBUFS): reads what is queued at once;
    // a USB removal among it makes the next probe a new plug's and unmounts.
    // It probes with no disk mounted; a disk still mounted is probed after
    // its unmount (the one probe).
    void CatchUpAfterOverflow();
    // Reads what is queued on the socket at once (at most OVERFLOW_READ_MAX
    // messages): TRUE when a USB removal was among it.
    Bool ReadQueued();
    // Sleeps in short steps; false when a stop was requested meanwhile.
    Bool SleepUnlessStopped(UInt32 i_u32Ms);

    // Set from a USB removal until the disk is unmounted.
    std::atomic<bool> m_bLeaving;
    SInt32 m_s32Socket;
    char m_szRecvBuf[RECV_BUF_SIZE];
    // Written by the detector thread; atomic, as tests and status code read them.
    std::atomic<SInt32> m_s32FsKind;
    std::atomic<UInt32> m_u32PartCount;
    // Detector thread only: the last probe found a disk it did not mount,
    // the next USB "add@" starts a new plug (so at start and after a USB
    // removal: the events of one plug count as one), when the last probe or
    // unmount ended, the wait before the next probe of a disk left
    // unmounted, and the lines of the last failure logged.
    Bool m_bProbeAgain;
    Bool m_bNewPlug;
    SInt64 m_s64LastProbeMs;
    SInt64 m_s64ReprobeMs;
    std::string m_strLastFailure;
    // Owned; null when none. Started and stopped from control code, ended
    // by the detector thread's Close: guarded by the lock.
    CMediaRecord* m_pMediaRecord;
    CMutex m_objMediaLock;
};

// The encoder-recorder's detector, whose thread main starts.
extern CUsbDetect g_objUsbDetecter;

#endif
