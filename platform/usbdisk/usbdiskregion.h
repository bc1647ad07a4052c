// The removable disks of one board, kept in the board file's region "usb"
// so that every "simctl usb" run of the host sees the same disks.
#ifndef PLATFORM_USBDISK_USBDISKREGION_H
#define PLATFORM_USBDISK_USBDISKREGION_H

#include <cstdint>

enum : uint32_t {
    USB_DISK_SLOTS = 6,  // "sda" .. "sdf", the names libparted probes
    USB_DISK_NODES = 32, // the whole disk and its partitions
    USB_IMAGE_LEN = 256,
};

// One block node of a disk and the loop device behind it.
struct T_UsbDiskNode {
    char szNode[16];    // "/dev/sda1"
    uint32_t u32Number; // partition number, 0 for the whole disk
    uint32_t u32Rdev;   // loop device number (makedev form of the host)
    uint32_t u32Loop;   // N of "/dev/loopN"
    uint32_t u32Reserved;
    uint64_t u64Offset; // bytes into the image
    uint64_t u64Size;   // bytes; 0 for the whole image
};

struct T_UsbDiskSlot {
    int32_t s32HolderPid;    // 0: free slot
    uint32_t u32Port;        // USB port 1-N of the disk's uevent paths
    uint64_t u64HolderStart; // the holder's start time (/proc/PID/stat), against reused pids
    uint64_t u64Inserted;    // insertion order, for "remove" without a name
    char szName[8];          // "sda"
    char szImage[USB_IMAGE_LEN];
    uint32_t u32Nodes;
    uint32_t u32Reserved;
    T_UsbDiskNode aNodes[USB_DISK_NODES];
};

struct T_UsbRegion {
    uint64_t u64Seqnum;  // last SEQNUM sent
    uint64_t u64Inserts; // insertions so far
    T_UsbDiskSlot aDisks[USB_DISK_SLOTS];
};

#define USB_REGION_NAME "usb"

#endif
