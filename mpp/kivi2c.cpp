#include "mpp/kivi2c.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>

#include "baselib/fatalcheck.h"

namespace {
int Transfer(int fd, i2c_msg* io_pMsgs, UInt32 i_u32Count)
{
    i2c_rdwr_ioctl_data stData{io_pMsgs, i_u32Count};
    return ioctl(fd, I2C_RDWR, &stData);
}
} // namespace

// The checks report the expression as the drivers' authors know it (with the
// C library's NULL as it expands in C++).

int kiv_i2c_open(const char* path)
{
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fprintf(stderr, "open %s failed:<%s>.\n", path, strerror(errno));
    return fd;
}

int kiv_i2c_read_byte(int fd, kiv_i2cinfo* info)
{
    KIV_ASSERT_MSG(info != nullptr, "__null != info");
    UInt16 u16Addr = info->dev_addr >> 1;
    i2c_msg astMsgs[2] = {
        {u16Addr, 0, 1, &info->reg},
        {u16Addr, I2C_M_RD, 1, &info->data},
    };
    return Transfer(fd, astMsgs, 2);
}

int kiv_i2c_write_byte(int fd, const kiv_i2cinfo* info)
{
    // A null record is as much a caller's bug here as in the other calls:
    // stop with the same report rather than crash on it.
    KIV_ASSERT_MSG(info != nullptr, "__null != info");
    UInt8 au8Bytes[2] = {info->reg, info->data};
    i2c_msg stMsg = {UInt16(info->dev_addr >> 1), 0, 2, au8Bytes};
    return Transfer(fd, &stMsg, 1);
}

int kiv_i2c_read_buf(int fd, kiv_i2cinfo* info)
{
    KIV_ASSERT_MSG(info != nullptr, "__null != info");
    UInt16 u16Addr = info->dev_addr >> 1;
    i2c_msg astMsgs[2] = {
        {u16Addr, 0, 1, &info->reg},
        {u16Addr, I2C_M_RD, info->len, info->buf},
    };
    return Transfer(fd, astMsgs, 2);
}

int kiv_i2c_write_buf(int fd, const kiv_i2cinfo* info)
{
    KIV_ASSERT_MSG(info != nullptr, "__null != info");
    i2c_msg stMsg = {UInt16(info->dev_addr >> 1), 0, info->len, info->buf};
    return Transfer(fd, &stMsg, 1);
}
