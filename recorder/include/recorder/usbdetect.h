// The USB disk detector: finds the encoder-recorder's USB disk, mounts one
// of its partitions on "/mnt/" and keeps the flag that tells the rest of the
// program whether a disk is there. A thread: it probes once at start, then
// follows the kernel's device events (uevents) on a netlink socket.
#ifndef RECORDER_USBDETECT_H
#define RECORDER_USBDETECT_H

#include "baselib/mutex.h"
#include "baselib/ostypes.h"
#include "baselib/thread.h"
#include "recorder/ueventkind.h"

#include <atomic>

class CMediaRecord;

// File-system kinds of the disk (one value for the whole disk).
enum {
    USB_FS_FAT = 0,   // mount(2) as "vfat"
    USB_FS_NTFS = 1,  // "ntfs-3g"
    USB_FS_OTHER = 3, // "mount -t exfat"; also the value with no disk
};

class CUsbDetect : public CThread {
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
    // when the final exFAT mount of a chosen partition could not be run.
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

    // 1 while a disk is mounted on "/mnt/"; read by other threads without a lock.
    std::atomic<UInt16> m_b16UDiskMounted;

private:
    // Mounts one partition on "/mnt/" by the disk's kind. True when "/mnt/"
    // then is a new mount; o_pbNotRun when the exFAT helper could not run.
    Bool MountPartition(SInt32 i_s32Index, const char* i_pszPath, Bool* o_pbNotRun);
    // Opens and binds the netlink socket, non-blocking; false, logged, when
    // it could not (the socket closed again).
    Bool OpenSocket();
    // What a USB "add@" does with no disk mounted: the 2-second wait, the
    // probe; false when a stop was requested during the wait.
    Bool ProbeOnAdd();
    // What a USB "remove@" does with a disk mounted.
    void UnmountOnRemove();
    // After the socket overflowed (ENOBUFS): reads what is queued at once,
    // unmounts when a USB removal was among it, probes with no disk mounted.
    void CatchUpAfterOverflow();
    // Sleeps in short steps; false when a stop was requested meanwhile.
    Bool SleepUnlessStopped(UInt32 i_u32Ms);

    SInt32 m_s32Socket;
    char m_szRecvBuf[RECV_BUF_SIZE];
    // Written by the detector thread; atomic, as tests and status code read them.
    std::atomic<SInt32> m_s32FsKind;
    std::atomic<UInt32> m_u32PartCount;
    // Owned; null when none. Started and stopped from control code, ended
    // by the detector thread's Close: guarded by the lock.
    CMediaRecord* m_pMediaRecord;
    CMutex m_objMediaLock;
};

// The encoder-recorder's detector, whose thread main starts.
extern CUsbDetect g_objUsbDetecter;

#endif
