/*
 * Moves register bytes between the caller and a chip, one byte per opened bus node. The block
 * functions only loop over the byte functions, so a failure midway does not stop a block: the
 * remaining registers are still tried.
 */
#include "i2c_master_sw2.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "mpp/kivi2c.h"

namespace {
const char* const I2C_NODE = "/dev/i2c-0";

int OpenBus()
{
    int s32Fd = open(I2C_NODE, O_RDWR | O_CLOEXEC);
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
    kiv_i2cinfo stInfo = {i_u8Device, i_u8Reg, 0, nullptr, 0};
    // A failed read leaves the byte at 0; callers take that as the register's value.
    kiv_i2c_read_byte(s32Fd, &stInfo);
    close(s32Fd);
    return stInfo.data;
}

int I2C_WriteByte(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8 i_u8Value)
{
    int s32Fd = OpenBus();
    if (s32Fd < 0)
        return s32Fd;
    kiv_i2cinfo stInfo = {i_u8Device, i_u8Reg, i_u8Value, nullptr, 0};
    int s32Ret = kiv_i2c_write_byte(s32Fd, &stInfo);
    // Kept before close, which may overwrite errno, so the message names the write's own reason.
    int s32Errno = errno;
    close(s32Fd);
    if (s32Ret < 0)
        fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(s32Errno));
    return s32Ret;
}

UInt8 I2C_ReadBlock(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8* o_pBuffer, UInt8 i_u8Len)
{
    KIV_ASSERT_MSG(o_pBuffer != nullptr, "((void *)0) != buffer");
    // The register number is cut to 8 bits: four bytes from 0xFE come from 0xFE, 0xFF, 0x00 and
    // 0x01.
    for (UInt32 i = 0; i < i_u8Len; ++i)
        o_pBuffer[i] = I2C_ReadByte(i_u8Device, UInt8(i_u8Reg + i));
    return 0;
}

UInt8 I2C_WriteBlock(UInt8 i_u8Device, UInt8 i_u8Reg, const UInt8* i_pData, UInt8 i_u8Len)
{
    // Failures add up: two results of -1 give -2, returned as 0xFE.
    int s32Sum = 0;
    for (UInt32 i = 0; i < i_u8Len; ++i)
        s32Sum += I2C_WriteByte(i_u8Device, UInt8(i_u8Reg + i), i_pData[i]);
    return UInt8(s32Sum);
}
