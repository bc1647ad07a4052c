// Register access to I2C chips attached directly to a bus, through the
// Linux i2c-dev combined transfer (ioctl I2C_RDWR). The caller opens the bus
// ("/dev/i2c-0", "/dev/i2c-1") and passes the descriptor. Each function
// returns the ioctl's result unchanged: the number of messages done, or -1
// with errno set, so callers test for a negative result.
#ifndef MPP_KIVI2C_H
#define MPP_KIVI2C_H

#include "baselib/ostypes.h"

// One transfer. The first three bytes are laid out as the three-byte
// register records {device, register, data} that the chip tables hold, so
// such a record may be passed to kiv_i2c_read_byte/kiv_i2c_write_byte.
struct kiv_i2cinfo {
    UInt8 dev_addr; // 8-bit write form: the 7-bit bus address shifted left by one
    UInt8 reg;      // register
    UInt8 data;     // byte written, or filled by kiv_i2c_read_byte
    UInt8* buf;     // kiv_i2c_read_buf/kiv_i2c_write_buf only
    UInt16 len;     // bytes in buf
};

// Opens a bus device for reading and writing; a failure is printed on
// standard error ("open <path> failed:<reason>.") and gives -1.
int kiv_i2c_open(const char* path);
// Writes the register byte, then reads one byte into info->data.
int kiv_i2c_read_byte(int fd, kiv_i2cinfo* info);
// One message of two bytes: register and data.
int kiv_i2c_write_byte(int fd, const kiv_i2cinfo* info);
// Writes the register byte, then reads info->len bytes into info->buf.
int kiv_i2c_read_buf(int fd, kiv_i2cinfo* info);
// One message of info->len bytes from info->buf (a register, if the chip
// takes one, is the buffer's first byte).
int kiv_i2c_write_buf(int fd, const kiv_i2cinfo* info);

#endif
