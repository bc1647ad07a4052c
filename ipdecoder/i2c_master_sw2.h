// Register access of the SI9334 driver: byte and block reads and writes of
// 8-bit registers of chips on the SoC's I2C bus 0, through i2c-dev. Every
// access opens "/dev/i2c-0", makes one combined transfer and closes the node
// again, so the layer keeps no state and any thread may call it; a sequence
// that must not be interleaved (a register window, a block) is the caller's
// to serialise. Devices are given in 8-bit form (the 7-bit address shifted
// left by one).
#ifndef IPDECODER_I2C_MASTER_SW2_H
#define IPDECODER_I2C_MASTER_SW2_H

#include "baselib/ostypes.h"

// The byte read; 0 when the transfer failed, 0xFF when the node could not be opened.
UInt8 I2C_ReadByte(UInt8 i_u8Device, UInt8 i_u8Reg);
// The ioctl's result (negative on failure), or the negative descriptor when
// the node could not be opened.
int I2C_WriteByte(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8 i_u8Value);
// One byte per transfer from i_u8Reg on, wrapping from 0xFF to 0x00; bytes
// that could not be read are 0. Always 0.
UInt8 I2C_ReadBlock(UInt8 i_u8Device, UInt8 i_u8Reg, UInt8* o_pBuffer, UInt8 i_u8Len);
// One write per byte, wrapping as the read; the low byte of the sum of the
// single writes' results (0 for no bytes).
UInt8 I2C_WriteBlock(UInt8 i_u8Device, UInt8 i_u8Reg, const UInt8* i_pData, UInt8 i_u8Len);

#endif
