/*
 * Turns the driver's register calls into I2C transfers to the TPI address, with internal registers
 * reached by selecting page and offset first.
 */
#include "si9334_regs.h"

#include "i2c_master_sw2.h"

namespace {
enum : UInt8 { REG_WINDOW_PAGE = 0xBC, REG_WINDOW_OFFSET = 0xBD, REG_WINDOW_DATA = 0xBE };

void SelectInternal(UInt8 i_u8Page, UInt8 i_u8Offset)
{
    SI9334_RegWrite(REG_WINDOW_PAGE, i_u8Page);
    SI9334_RegWrite(REG_WINDOW_OFFSET, i_u8Offset);
}
} // namespace

UInt8 SI9334_RegRead(UInt8 i_u8Reg)
{
    return I2C_ReadByte(SI9334_TPI_ADDR, i_u8Reg);
}

int SI9334_RegWrite(UInt8 i_u8Reg, UInt8 i_u8Value)
{
    return I2C_WriteByte(SI9334_TPI_ADDR, i_u8Reg, i_u8Value);
}

// Value bits outside the mask are ignored: old 0x41, mask 0xBC and value 0x18 write 0x59. Read and
// write are two transfers, so a change to the register in between is lost.
void SI9334_RegModify(UInt8 i_u8Reg, UInt8 i_u8Mask, UInt8 i_u8Value)
{
    UInt8 u8Old = SI9334_RegRead(i_u8Reg);
    SI9334_RegWrite(i_u8Reg, UInt8((i_u8Value & i_u8Mask) | (u8Old & ~i_u8Mask)));
}

void SI9334_RegReadBlock(UInt8 i_u8Reg, UInt8* o_pData, UInt8 i_u8Len)
{
    I2C_ReadBlock(SI9334_TPI_ADDR, i_u8Reg, o_pData, i_u8Len);
}

void SI9334_RegWriteBlock(UInt8 i_u8Reg, const UInt8* i_pData, UInt8 i_u8Len)
{
    I2C_WriteBlock(SI9334_TPI_ADDR, i_u8Reg, i_pData, i_u8Len);
}

UInt8 SI9334_InternalRead(UInt8 i_u8Page, UInt8 i_u8Offset)
{
    SelectInternal(i_u8Page, i_u8Offset);
    return SI9334_RegRead(REG_WINDOW_DATA);
}

void SI9334_InternalModify(UInt8 i_u8Page, UInt8 i_u8Offset, UInt8 i_u8Mask, UInt8 i_u8Value)
{
    SelectInternal(i_u8Page, i_u8Offset);
    // Relies on the page and offset staying selected between the read and the write of the data
    // register.
    SI9334_RegModify(REG_WINDOW_DATA, i_u8Mask, i_u8Value);
}
