// mount(2), umount(2), umount2(2) and statfs(2) of the programs
// (-Wl,--wrap=..., interface options of kiv_board), for the
// file systems the host's kernel lacks and for the sandbox's "/mnt":
// - mount of "vfat" while "/proc/filesystems" has no vfat runs the FUSE FAT
//   driver (fusefat, read-write) on the same device and target, and answers
//   0 once the target is a new mount, -1 with EINVAL when the device holds no
//   FAT boot sector (the driver itself mounts anything) or the driver failed
//   (its own words kept in the journal and on the error output), -1 with
//   EBUSY while a live FUSE driver still holds the device (the driver of an
//   earlier mount, unmounted or detached, that has not ended yet);
// - umount of "/mnt" or "/mnt/" while its top mount is the host's floor (the
//   tmpfs named "kivfloor" that scripts/kivhost puts there), or while no
//   floor is there at all (outside a sandboxed host), fails with EINVAL, as
//   the board answers when nothing is mounted; so an extra unmount never
//   uncovers the machine's own "/mnt";
// - statfs(2) and statfs64 of a path on a fusefat mount, which the driver
//   answers with zeros, report the size and free space counted from the
//   device's FAT, as the kernel's driver would;
// - every other call goes to the C library.
#ifndef PLATFORM_BOARD_MOUNTWRAP_H
#define PLATFORM_BOARD_MOUNTWRAP_H

class CCallJournal;

// Every wrapped call of the process, e.g.
// "mount /dev/sda1 /mnt/ vfat 0x400 -> 0", "umount2 /mnt/ 0 -> -1 EINVAL" or
// "mount /dev/sda1 /mnt/ vfat 0x400 -> -1 EBUSY (held by the FUSE driver 812)".
CCallJournal& MountJournal();

// True inside a sandboxed host: its "/mnt" stands on the floor. Stand-in
// tools that make device nodes or mounts check it first.
bool MntHasFloor();

#endif
