// "simctl usb ...": removable disks (platform/usbdisk).
//   simctl usb insert IMAGE          plug the disk image in as the first free "sda".."sdf"
//   simctl usb remove [NAME]         unplug it (without NAME the newest); returns when it is gone
//   simctl usb event TEXT [FIELD...] send one uevent: TEXT and each FIELD ended by a NUL
//   simctl usb event --raw TEXT      send the bytes of TEXT alone (no NUL)
//   simctl usb show                  the disks, their nodes and loop devices
#ifndef PLATFORM_SIMCTL_USBCMD_H
#define PLATFORM_SIMCTL_USBCMD_H

class CBoardFile;

extern const char* const g_pszUsbUsage;

// i_argv[0] is the sub-command; returns simctl's exit status.
int UsbCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv);

#endif
