/*
 * Reads and writes 8-bit device registers through the Linux i2c-dev node. Each byte call opens the
 * node, issues one I2C_RDWR ioctl and closes it again, so no descriptor is kept between calls. The
 * block functions loop over the byte functions, so a block is a series of separate transactions
 * that other bus traffic can interleave.
 */
#include "i2c_master_sw2.h"

#include "fatalcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
const char* const I2C_NODE = "/dev/i2c-0";

int OpenBus()
{
    int s32Fd = open(I2C_NODE, O_RDWR);
    if (s32Fd < 0)
        fprintf(stderr, "open %s failed!\n", I2C_NODE);
    return s32Fd;
}
} // namespace

UInt8 I2C_ReadByte(UInt8 i_u8Device, UInt8 i_u8Reg)
{
    int s32Fd = OpenBus();
    if (s32Fd < 0)
        return 0xFF;
    UInt8 u8Reg = i_u8Reg;
    UInt8 u8Value = 0;
    // Register number and read go out as one transaction joined by a repeated start, so nothing
    // else can move the device's register pointer in between. The kernel takes 7-bit addresses:
    // 0xA0 shifts to 0x50.
    i2c_msg astMsgs[2] = {
        {UInt16(i_u8Device >> 1), 0, 1, &u8Reg},
        {UInt16(i_u8Device >> 1), I2C_M_RD, 1, &u8Value},
    };
    i2c_rdwr_ioctl_data stData = {astMsgs, 2};
    // A failed read leaves the byte at 0; callers take that as the register's value.
    ioctl(s32Fd, I2C_RDWR, &stData);
    close(s32Fd);
    return u8Value;
}

int I2C_WriteByte(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8 i_u8Value)
{
    int s32Fd = OpenBus();
    if (s32Fd < 0)
        return s32Fd;
    UInt8 au8Buf[2] = {i_u8Reg, i_u8Value};
    i2c_msg stMsg = {UInt16(i_u8Device >> 1), 0, 2, au8Buf};
    i2c_rdwr_ioctl_data stData = {&stMsg, 1};
    int s32Ret = ioctl(s32Fd, I2C_RDWR, &stData);
    // close may overwrite errno, so it is saved for the message.
    int s32Errno = errno;
    close(s32Fd);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(s32Errno));
    return s32Ret;
}

UInt8 I2C_ReadBlock(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8* o_pBuffer, UInt8 i_u8Len)
{
    KIV_ASSERT_MSG(o_pBuffer != nullptr, "((void *)0) != buffer");
    for (UInt32 i = 0; i < i_u8Len; ++i)
        o_pBuffer[i] = I2C_ReadByte(i_u8Device, UInt8(i_u8Reg + i));
    return 0;
}

UInt8 I2C_WriteBlock(UInt8 i_u8Device, UInt8 i_u8Reg, const UInt8* i_pData, UInt8 i_u8Len)
{
    int s32Sum = 0;
    // A write that goes through adds 1, the number of messages sent, and a failed one adds -1;
    // four good writes return 4.
    for (UInt32 i = 0; i < i_u8Len; ++i)
        s32Sum += I2C_WriteByte(i_u8Device, UInt8(i_u8Reg + i), i_pData[i]);
    return UInt8(s32Sum);
}
