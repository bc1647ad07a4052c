// The board EEPROM's manufacture records, read and written over an open
// i2c-dev descriptor ("/dev/i2c-0") as plain functions. The chip takes one
// offset byte; every multi-byte number is big-endian.
//
// Record 1, at offset 0 (46 bytes, 40 when written without a second MAC):
//    0  4  magic 55 AA 33 CC
//    4 16  board name, NUL-padded (at most 15 characters written)
//   20  4  version, 4 characters, not terminated
//   24  8  production date, 8 characters, not terminated
//   32  2  serial number
//   34  6  MAC address 0
//   40  6  MAC address 1 (optional)
// Record 2, at offset 62 (20 bytes):
//    0  2  magic 55 AA
//    2  2  version, must be 0
//    4 16  product-prefix name, NUL-padded (at most 15 characters written)
//
// Every record read or write is tried three times. The record-1 reader and
// both writers end the process (exit status 1, descriptor closed) when the
// EEPROM cannot be read or written or record 1's magic is wrong: call them
// only where ending the process is acceptable.
#ifndef EXTDRV_EEPROM_EEPROM_MANU_H
#define EXTDRV_EEPROM_EEPROM_MANU_H

#include "baselib/ostypes.h"

enum {
    EEPROM_MANU_SLAVE = 0x57, // 7-bit address of the board's EEPROM
    EEPROM_MANU_MAGIC = 0x55AA33CC,
    EEPROM_MANU_LEN = 46,
    EEPROM_MANU_LEN_ONE_MAC = 40,
    EEPROM_MANU2_OFFSET = 62,
    EEPROM_MANU2_LEN = 20,
    EEPROM_MANU2_MAGIC = 0x55AA,
    EEPROM_BOARDNAME_SIZE = 17, // caller buffers, terminator included
    EEPROM_VERSION_SIZE = 5,
    EEPROM_DATE_SIZE = 9,
    EEPROM_MACTEXT_SIZE = 18, // "xx:xx:xx:xx:xx:xx"
    EEPROM_PREFIX_SIZE = 17,
};

// One transfer: the offset byte written, then i_s32Len bytes read. Returns
// i_s32Len, or the negative ioctl result after "ioctl i2c read error: %s".
int eeprom_read_nbytes(int i_s32Fd, UInt8* o_pBuf, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset);
// One two-byte transfer {offset + i, byte} per byte, 100 us apart. Returns
// i_s32Len (at once for 0 or less), or the negative ioctl result after
// "ioctl i2c write failed:%s".
int eeprom_write_nbytes(int i_s32Fd, const UInt8* i_pData, int i_s32Len, UInt8 i_u8Slave, UInt8 i_u8Offset);

// Reads record 1 into the caller's buffers (sizes above); MAC 1 only when
// o_pszMac1 is not null. Returns 0; ends the process on any failure.
int eeprom_read_manu_info(int i_s32Fd, UInt8 i_u8Slave, char* o_pszBoardName, char* o_pszVersion, char* o_pszDate,
                          UInt16* o_pu16SerialNo, char* o_pszMac0, char* o_pszMac1);
// Writes record 1 (46 bytes, or 40 when i_pszMac1 is null); the serial
// number is a decimal text kept modulo 65536, MACs are "x:x:x:x:x:x" hex
// texts. Returns 0, -1 for a MAC text that is not six hex groups (nothing
// written); ends the process when the EEPROM cannot be written.
int eeprom_write_manu_info(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszBoardName, const char* i_pszVersion,
                           const char* i_pszDate, const char* i_pszSerialNo, const char* i_pszMac0,
                           const char* i_pszMac1);

// Reads record 2's prefix name (17 bytes with terminator). Returns 0, or -1
// when it cannot be read or its magic or version is wrong; the descriptor
// stays the caller's.
int eeprom_read_manu_info_v2(int i_s32Fd, UInt8 i_u8Slave, char* o_pszPrefix);
// Writes record 2. Returns 0; ends the process when it cannot be written.
int eeprom_write_manu_info_v2(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszPrefix);

// Record 1, then record 2. Return 0, or -1 when record 2 (read) or a MAC
// text (write) is refused.
int eeprom_read_manu_info_all(int i_s32Fd, UInt8 i_u8Slave, char* o_pszBoardName, char* o_pszVersion, char* o_pszDate,
                              UInt16* o_pu16SerialNo, char* o_pszMac0, char* o_pszMac1, char* o_pszPrefix);
int eeprom_write_manu_info_all(int i_s32Fd, UInt8 i_u8Slave, const char* i_pszBoardName, const char* i_pszVersion,
                               const char* i_pszDate, const char* i_pszSerialNo, const char* i_pszMac0,
                               const char* i_pszMac1, const char* i_pszPrefix);

// True for a usable station address: not a group address (bit 0 of the
// first byte clear) and not all zero.
Bool eeprom_macaddress_check(const UInt8* i_pMac);

#endif
