// A board device node's behaviour ("/dev/i2c-0", "/dev/fb0", "/dev/cec"...):
// the ioctl wrapper hands every ioctl on a descriptor of the device to its
// model, which answers as the board's driver would. A model that answers
// reads too ("/dev/vercheck") says so, and the read wrapper hands it the
// reads of descriptors opened on its device.
#ifndef PLATFORM_BOARD_DEVICEMODEL_H
#define PLATFORM_BOARD_DEVICEMODEL_H

class IDeviceModel
{
public:
    virtual ~IDeviceModel() = default;
    // Returns what ioctl() returns: >= 0, or -1 with errno set.
    // io_pArg is the call's third argument (a pointer or a number).
    virtual int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) = 0;
    // Whether Read answers the device's reads (otherwise the file is read).
    virtual bool AnswersReads() const { return false; }
    // Returns what read() returns: the bytes given, or -1 with errno set.
    virtual long Read(int i_s32Fd, void* o_pBuf, unsigned long i_u32Count)
    {
        (void)i_s32Fd;
        (void)o_pBuf;
        (void)i_u32Count;
        return -1;
    }
};

#endif
