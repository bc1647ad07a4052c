/*
 * Keeps the board's manufacture data in two fixed-layout records of an I2C EEPROM and converts
 * between their bytes and the callers' texts. The public record functions build or check a byte
 * array and hand it to read_record or write_record, which repeat the raw byte transfers on
 * failure. Reading checks the magic before a field is copied out, and writing parses the MAC texts
 * before the first byte goes to the chip. Failures end in one of two ways, a return of -1 or the
 * end of the process with the descriptor closed, so a caller must know which one it gets. No state
 * is kept between calls.
 */
#include "extdrv_eeprom/eeprom_manu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"

namespace {
// Total number of tries, the first one included, for reads and writes alike.
const int ATTEMPTS = 3;
const unsigned WRITE_PAUSE_US = 100; // the chip's write cycle between bytes

// Gives 17 characters, two lower-case digits per byte, which with the terminator fills
// EEPROM_MACTEXT_SIZE exactly.
const char* MAC_FORMAT = "%02x:%02x:%02x:%02x:%02x:%02x";

// A whole record: the read as one transfer, tried ATTEMPTS times.
int read_record(int i_s32Fd, UInt8* o_pBuf, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset)
{
    for (int i = 0; i < ATTEMPTS; ++i) {
        int s32Ret = eeprom_read_nbytes(i_s32Fd, o_pBuf, i_s32Len, i_u8Slave, i_u8Offset);
        if (s32Ret == i_s32Len)
            return i_s32Len;
        // A result of 0 or more sets no errno of its own, and the callers print strerror(errno)
        // after the last try.
        if (s32Ret >= 0)
            errno = EIO; // short read
        printf("retry read times %d!\n", i);
    }
    return -1;
}

// A try that fails part way has already changed the bytes before the failure. The next one starts
// again at the first byte, which does no harm because the same values go to the same offsets.
int write_record(int i_s32Fd, const UInt8* i_pData, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset)
{
    for (int i = 0; i < ATTEMPTS; ++i) {
        int s32Ret = eeprom_write_nbytes(i_s32Fd, i_pData, i_s32Len, i_u8Slave, i_u8Offset);
        if (s32Ret == i_s32Len)
            return i_s32Len;
        if (s32Ret >= 0)
            errno = EIO;
        printf("retry write times %d!\n", i);
    }
    return -1;
}

[[noreturn]] void fail_and_exit(int i_s32Fd, const char* i_pszWhat)
{
    // The message comes before close, which could overwrite errno.
    fprintf(stderr, "%s failed %s\n", i_pszWhat, strerror(errno));
    close(i_s32Fd);
    exit(1);
}

void format_mac(const UInt8* i_pMac, char* o_pszText)
{
    snprintf(o_pszText, EEPROM_MACTEXT_SIZE, MAC_FORMAT, i_pMac[0], i_pMac[1], i_pMac[2], i_pMac[3], i_pMac[4],
             i_pMac[5]);
}

// Six hex groups separated by colons, each kept as its low byte.
bool parse_mac(const char* i_pszText, UInt8* o_pMac)
{
    // The %x conversion stores a whole unsigned int, so the groups cannot be scanned straight into
    // the byte array.
    unsigned int au32[6];
    char cExtra;
    // The trailing %c catches leftovers: six clean groups give 6, while a seventh group or even a
    // trailing newline gives 7 and is refused. A group such as 1ff passes and is stored as ff.
    if (sscanf(i_pszText, "%x:%x:%x:%x:%x:%x%c", &au32[0], &au32[1], &au32[2], &au32[3], &au32[4], &au32[5], &cExtra) !=
        6) {
        fprintf(stderr, "mac address invalid!%s\n", i_pszText);
        return false;
    }
    for (int i = 0; i < 6; ++i)
        o_pMac[i] = UInt8(au32[i]);
    return true;
}

// Text copied into a fixed field, zero-padded, cut at the field's size.
void copy_field(UInt8* o_pField, size_t i_u32Size, const char* i_pszText)
{
    // Writes no padding itself; the zeros come from the caller's zero-initialised record. A
    // version "12345" is stored as "1234" without a terminator.
    size_t u32Len = strnlen(i_pszText, i_u32Size);
    memcpy(o_pField, i_pszText, u32Len);
}

// Text written with a terminator into a 16-byte field (at most 15 characters).
void copy_name(UInt8* o_pField, const char* i_pszText)
{
    snprintf(reinterpret_cast<char*>(o_pField), 16, "%s", i_pszText);
}
} // namespace

int eeprom_read_nbytes(int i_s32Fd, UInt8* o_pBuf, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset)
{
    if (i_s32Len <= 0)
        return 0;
    // The length field of an I2C message has 16 bits, so a larger value would be cut silently.
    if (i_s32Len > 0xFFFF) {
        errno = EINVAL;
        fprintf(stderr, "ioctl i2c read error: %s\n", strerror(errno));
        return -1;
    }
    UInt8 u8Offset = i_u8Offset;
    // Both messages go in one I2C_RDWR call, so no other transfer can come between setting the
    // offset and reading from it.
    i2c_msg astMsgs[2];
    astMsgs[0].addr = i_u8Slave;
    astMsgs[0].flags = 0;
    astMsgs[0].len = 1;
    astMsgs[0].buf = &u8Offset;
    astMsgs[1].addr = i_u8Slave;
    astMsgs[1].flags = I2C_M_RD;
    astMsgs[1].len = UInt16(i_s32Len);
    astMsgs[1].buf = o_pBuf;
    i2c_rdwr_ioctl_data stData;
    stData.msgs = astMsgs;
    stData.nmsgs = 2;
    int s32Ret = ioctl(i_s32Fd, I2C_RDWR, &stData);
    if (s32Ret < 0) {
        fprintf(stderr, "ioctl i2c read error: %s\n", strerror(errno));
        return s32Ret;
    }
    return i_s32Len;
}

int eeprom_write_nbytes(int i_s32Fd, const UInt8* i_pData, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset)
{
    for (int i = 0; i < i_s32Len; ++i) {
        // The offset is cut to 8 bits, so offset plus length must stay within 256 or the write
        // wraps round to offset 0.
        UInt8 au8Msg[2] = {UInt8(i_u8Offset + i), i_pData[i]};
        i2c_msg stMsg;
        stMsg.addr = i_u8Slave;
        stMsg.flags = 0;
        stMsg.len = 2;
        stMsg.buf = au8Msg;
        i2c_rdwr_ioctl_data stData;
        stData.msgs = &stMsg;
        stData.nmsgs = 1;
        int s32Ret = ioctl(i_s32Fd, I2C_RDWR, &stData);
        if (s32Ret < 0) {
            fprintf(stderr, "ioctl i2c write failed:%s\n", strerror(errno));
            return s32Ret;
        }
        usleep(WRITE_PAUSE_US);
    }
    return i_s32Len;
}

int eeprom_read_manu_info(int i_s32Fd, UInt8 i_u8Slave, char* o_pszBoardName, char* o_pszVersion, char* o_pszDate,
                          UInt16* o_pu16SerialNo, char* o_pszMac0, char* o_pszMac1)
{
    KIV_ASSERT(nullptr != o_pszBoardName);
    KIV_ASSERT(nullptr != o_pszVersion);
    KIV_ASSERT(nullptr != o_pszDate);
    KIV_ASSERT(nullptr != o_pu16SerialNo);
    KIV_ASSERT(nullptr != o_pszMac0);

    // All 46 bytes are read even when the caller does not want MAC 1.
    UInt8 au8Rec[EEPROM_MANU_LEN];
    if (read_record(i_s32Fd, au8Rec, EEPROM_MANU_LEN, i_u8Slave, 0) < 0)
        fail_and_exit(i_s32Fd, "eeprom_read");
    // Assembled byte by byte, so the result does not depend on the byte order of the processor.
    UInt32 u32Magic = (UInt32(au8Rec[0]) << 24) | (UInt32(au8Rec[1]) << 16) | (UInt32(au8Rec[2]) << 8) | au8Rec[3];
    if (u32Magic != EEPROM_MANU_MAGIC) {
        fprintf(stderr, "magic number invalid!0x%x\n", u32Magic);
        close(i_s32Fd);
        exit(1);
    }
    memcpy(o_pszBoardName, au8Rec + 4, 16);
    // The stored fields may fill their whole width, so the terminator goes into the extra byte
    // that the caller's buffer must have.
    o_pszBoardName[16] = '\0';
    memcpy(o_pszVersion, au8Rec + 20, 4);
    o_pszVersion[4] = '\0';
    memcpy(o_pszDate, au8Rec + 24, 8);
    o_pszDate[8] = '\0';
    *o_pu16SerialNo = UInt16((au8Rec[32] << 8) | au8Rec[33]);
    format_mac(au8Rec + 34, o_pszMac0);
    if (o_pszMac1)
        format_mac(au8Rec + 40, o_pszMac1);
    return 0;
}

int eeprom_write_manu_info(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszBoardName, const char* i_pszVersion,
                           const char* i_pszDate, const char* i_pszSerialNo, const char* i_pszMac0,
                           const char* i_pszMac1)
{
    KIV_ASSERT(nullptr != i_pszBoardName);
    KIV_ASSERT(nullptr != i_pszVersion);
    KIV_ASSERT(nullptr != i_pszDate);
    KIV_ASSERT(nullptr != i_pszSerialNo);
    KIV_ASSERT(nullptr != i_pszMac0);

    // The bytes after the magic start as zero, which pads the shorter texts.
    UInt8 au8Rec[EEPROM_MANU_LEN] = {0x55, 0xAA, 0x33, 0xCC};
    copy_name(au8Rec + 4, i_pszBoardName);
    copy_field(au8Rec + 20, 4, i_pszVersion);
    copy_field(au8Rec + 24, 8, i_pszDate);
    // Text that does not start with a number gives 0. A text of 70000 becomes 4464 (0x1170),
    // stored as 0x11, 0x70.
    UInt16 u16Serial = UInt16(strtoul(i_pszSerialNo, nullptr, 10));
    au8Rec[32] = UInt8(u16Serial >> 8);
    au8Rec[33] = UInt8(u16Serial);
    // A MAC text that does not parse would otherwise program a made-up address.
    if (!parse_mac(i_pszMac0, au8Rec + 34) || (i_pszMac1 && !parse_mac(i_pszMac1, au8Rec + 40)))
        return -1;
    // Without a second MAC the write stops after byte 39, so the chip's bytes 40 to 45 keep their
    // old content.
    int s32Len = i_pszMac1 ? EEPROM_MANU_LEN : EEPROM_MANU_LEN_ONE_MAC;
    if (write_record(i_s32Fd, au8Rec, s32Len, i_u8Slave, 0) < 0)
        fail_and_exit(i_s32Fd, "eeprom_write");
    fprintf(stderr, "Write board manufacture success!\n");
    return 0;
}

// Unlike the reader of record 1, a failure here neither exits nor closes the descriptor, so the
// caller can go on without a prefix.
int eeprom_read_manu_info_v2(int i_s32Fd, UInt8 i_u8Slave, char* o_pszPrefix)
{
    KIV_ASSERT(nullptr != o_pszPrefix);

    UInt8 au8Rec[EEPROM_MANU2_LEN];
    if (read_record(i_s32Fd, au8Rec, EEPROM_MANU2_LEN, i_u8Slave, EEPROM_MANU2_OFFSET) < 0) {
        fprintf(stderr, "eeprom_read failed %s\n", strerror(errno));
        return -1;
    }
    UInt32 u32Magic = (UInt32(au8Rec[0]) << 8) | au8Rec[1];
    if (u32Magic != EEPROM_MANU2_MAGIC) {
        fprintf(stderr, "magic number2 invalid!0x%x\n", u32Magic);
        return -1;
    }
    UInt32 u32Version = (UInt32(au8Rec[2]) << 8) | au8Rec[3];
    if (u32Version != 0) {
        fprintf(stderr, "version number2 invalid!0x%x\n", u32Version);
        return -1;
    }
    memcpy(o_pszPrefix, au8Rec + 4, 16);
    o_pszPrefix[16] = '\0';
    return 0;
}

int eeprom_write_manu_info_v2(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszPrefix)
{
    KIV_ASSERT(nullptr != i_pszPrefix);

    // Record 2 covers offsets 62 to 81, clear of record 1, which ends at 45.
    UInt8 au8Rec[EEPROM_MANU2_LEN] = {0x55, 0xAA, 0x00, 0x00};
    copy_name(au8Rec + 4, i_pszPrefix);
    if (write_record(i_s32Fd, au8Rec, EEPROM_MANU2_LEN, i_u8Slave, EEPROM_MANU2_OFFSET) < 0)
        fail_and_exit(i_s32Fd, "eeprom_write");
    fprintf(stderr, "Write board manufacture 2 success!\n");
    return 0;
}

int eeprom_read_manu_info_all(int i_s32Fd, UInt8 i_u8Slave, char* o_pszBoardName, char* o_pszVersion, char* o_pszDate,
                              UInt16* o_pu16SerialNo, char* o_pszMac0, char* o_pszMac1, char* o_pszPrefix)
{
    // Record 1's reader returns only when it succeeded: the result is
    // record 2's.
    eeprom_read_manu_info(i_s32Fd, i_u8Slave, o_pszBoardName, o_pszVersion, o_pszDate, o_pu16SerialNo, o_pszMac0,
                          o_pszMac1);
    return eeprom_read_manu_info_v2(i_s32Fd, i_u8Slave, o_pszPrefix);
}

int eeprom_write_manu_info_all(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszBoardName, const char* i_pszVersion,
                               const char* i_pszDate, const char* i_pszSerialNo, const char* i_pszMac0,
                               const char* i_pszMac1, const char* i_pszPrefix)
{
    // Record 1's writer returns only when it wrote or refused a MAC text;
    // after a refusal record 2 is left alone.
    if (eeprom_write_manu_info(i_s32Fd, i_u8Slave, i_pszBoardName, i_pszVersion, i_pszDate, i_pszSerialNo, i_pszMac0,
                               i_pszMac1) != 0)
        return -1;
    return eeprom_write_manu_info_v2(i_s32Fd, i_u8Slave, i_pszPrefix);
}

// For example 01:00:00:00:00:00 and the broadcast address fail on the first bit, 00:00:00:00:00:00
// fails after the loop, and 00:00:00:00:00:01 passes.
Bool eeprom_macaddress_check(const UInt8* i_pMac)
{
    if (i_pMac[0] & 0x01)
        return FALSE;
    for (int i = 0; i < 6; ++i) {
        if (i_pMac[i] != 0)
            return TRUE;
    }
    return FALSE;
}
