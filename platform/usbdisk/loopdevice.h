// Loop devices over a disk image, taken from "/dev/loop-control".
#ifndef PLATFORM_USBDISK_LOOPDEVICE_H
#define PLATFORM_USBDISK_LOOPDEVICE_H

#include <cstdint>
#include <string>

#include <sys/types.h>

struct T_LoopDevice {
    int s32Fd = -1; // open loop device: it detaches when the last one closes
    uint32_t u32Number = 0;
    dev_t tRdev = 0;
};

// Attaches a free loop device to i_s32ImageFd from i_u64Offset on, at most
// i_u64Size bytes (0: to the end), with automatic detach on last close. A
// free number whose "/dev/loopN" node is missing (created after the host
// started) gets its node made in the host's private "/dev". Other processes
// take loops at the same time: a number taken first is tried again.
// False with the reason in o_strError.
bool AttachLoop(int i_s32ImageFd, uint64_t i_u64Offset, uint64_t i_u64Size, T_LoopDevice* o_pstLoop,
                std::string* o_pstrError);

#endif
