// Removable disks of the board stand-in: a disk image becomes a USB stick
// the system's code finds as the kernel would show it. The whole image and
// each partition get a loop device, exposed as "/dev/sdX" and "/dev/sdXN"
// block nodes (in the host's private "/dev"; libparted probes "/dev/sda" ..
// by name), and the stick's uevent burst goes out on the kobject netlink
// group. A small holder process keeps the loop devices open; when it ends
// (removal, or the host's end) they detach by themselves.
#ifndef PLATFORM_USBDISK_USBDISK_H
#define PLATFORM_USBDISK_USBDISK_H

#include <cstdio>
#include <string>

class CBoardFile;

class CUsbDisks
{
public:
    explicit CUsbDisks(CBoardFile& io_objBoard) : m_objBoard(io_objBoard) {}

    // Each returns 0, or 1 with a message on stderr.
    // Plugs the image in as the first free of "sda".."sdf"; o_pstrName
    // gets the name.
    int Insert(const std::string& i_strImage, std::string* o_pstrName = nullptr);
    // Unplugs a disk (empty name: the newest): the "remove@" burst, then a
    // bounded wait until nothing mounted comes from its nodes and no other
    // process (FUSE drivers) has them open (i_s32WaitMs, a minute when
    // negative), then its loops go and the nodes are removed; returns once
    // the holder is gone. A driver still on the nodes after the wait is
    // ended, as pulling a mounted stick leaves its driver without a disk.
    int Remove(const std::string& i_strName, int i_s32WaitMs = -1);
    // The disks, their nodes and loops.
    int Show(FILE* o_pFile);
    // One uevent message of raw bytes.
    static int SendEvent(const std::string& i_strMessage);

private:
    CBoardFile& m_objBoard;
};

#endif
