// Register access of the SI9334 driver: the transmitter's TPI registers at
// bus address 0x72 through the I2C master, one transfer per register, and
// its internal registers through the window 0xBC (page), 0xBD (offset),
// 0xBE (data). A window access is three or four transfers that another
// thread's window access must not interleave: only the driver thread uses it.
#ifndef IPDECODER_SI9334_REGS_H
#define IPDECODER_SI9334_REGS_H

#include "baselib/ostypes.h"

// Bus addresses in 8-bit form.
enum : UInt8 {
    SI9334_TPI_ADDR = 0x72, // TPI registers
    SI9334_CEC_ADDR = 0xC0, // CEC unit
    SI9334_DDC_ADDR = 0xA0, // the sink's EDID while the DDC bus is granted
};

UInt8 SI9334_RegRead(UInt8 i_u8Reg);
int SI9334_RegWrite(UInt8 i_u8Reg, UInt8 i_u8Value);
// Writes (value AND mask) OR (old AND NOT mask).
void SI9334_RegModify(UInt8 i_u8Reg, UInt8 i_u8Mask, UInt8 i_u8Value);
void SI9334_RegReadBlock(UInt8 i_u8Reg, UInt8* o_pData, UInt8 i_u8Len);
void SI9334_RegWriteBlock(UInt8 i_u8Reg, const UInt8* i_pData, UInt8 i_u8Len);

UInt8 SI9334_InternalRead(UInt8 i_u8Page, UInt8 i_u8Offset);
void SI9334_InternalModify(UInt8 i_u8Page, UInt8 i_u8Offset, UInt8 i_u8Mask, UInt8 i_u8Value);

#endif
