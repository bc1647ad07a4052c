// A board device node's behaviour ("/dev/i2c-0", "/dev/fb0", "/dev/cec"...):
// the ioctl wrapper hands every ioctl on a descriptor of the device to its
// model, which answers as the board's driver would.
#ifndef PLATFORM_BOARD_DEVICEMODEL_H
#define PLATFORM_BOARD_DEVICEMODEL_H

class IDeviceModel
{
public:
    virtual ~IDeviceModel() = default;
    // Returns what ioctl() returns: >= 0, or -1 with errno set.
    // io_pArg is the call's third argument (a pointer or a number).
    virtual int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) = 0;
};

#endif
