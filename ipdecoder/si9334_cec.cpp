/*
 * Drives the CEC transmitter at its own I2C address through register writes that end with a start
 * bit. Initialisation sets the logical address and fills the child port table. The command
 * functions narrow a request to two opcodes, wrap the opcode in a message without operands and
 * pass it to SI9334_CecSend, which loads the unit's registers before starting it.
 */
#include "si9334_cec.h"

#include "i2c_master_sw2.h"
#include "si9334_regs.h"

// The unit's registers (page 8 of the chip; the low byte goes on the bus).
namespace {
enum : UInt8 {
    CEC_REG_TX_CONTROL = 0x87,
    CEC_REG_LOGICAL_ADDR = 0x88,
    CEC_REG_DESTINATION = 0x89,
    CEC_REG_CONTROL = 0x8E,
    CEC_REG_OPCODE = 0x8F,
    CEC_REG_OPERANDS = 0x90,
    CEC_REG_SEND = 0x9F,
    CEC_REG_CAPTURE_ID = 0xA2, // 0xA2, 0xA3: one bit per logical address
    CEC_REG_TX_TIMING = 0xA6,  // 0xA6, 0xA7
    CEC_REG_SETUP = 0xDF,
    CEC_SEND_START = 0x10,
    CEC_MAX_OPERANDS = 15,
};

UInt8 CecRead(UInt8 i_u8Reg)
{
    return I2C_ReadByte(SI9334_CEC_ADDR, i_u8Reg);
}

void CecWrite(UInt8 i_u8Reg, UInt8 i_u8Value)
{
    I2C_WriteByte(SI9334_CEC_ADDR, i_u8Reg, i_u8Value);
}

void CecModify(UInt8 i_u8Reg, UInt8 i_u8Mask, UInt8 i_u8Value)
{
    UInt8 u8Old = CecRead(i_u8Reg);
    CecWrite(i_u8Reg, UInt8((i_u8Value & i_u8Mask) | (u8Old & ~i_u8Mask)));
}
} // namespace

UInt8 g_cecAddress = 0;
UInt16 g_cecPhysical = 0xFFFF;
SI9334_CecChildPort g_childPortList[SI9334_CEC_CHILD_PORTS];
UInt16 g_timerCounters[5];
UInt8 g_cecEnabled = 0;

void SI9334_CecInit(void)
{
    CecWrite(CEC_REG_SETUP, 0x80);
    CecModify(CEC_REG_CONTROL, 0x10, 0x00);
    SI9334_CecSetLogicalAddress(SI9334_CEC_PLAYBACK_1);
    for (UInt32 i = 0; i < SI9334_CEC_CHILD_PORTS; ++i) {
        g_childPortList[i].u8LogicalAddress = 0xFF;
        g_childPortList[i].u8DeviceType = 0;
        g_childPortList[i].u16PhysicalAddress = UInt16(0x1000 * (i + 1));
        // The register was set to 4 just above, so as long as it reads back nonzero the entry ends
        // as 0xFFFF. The values 0x1000 to 0x5000 stay only when it reads 0.
        if (CecRead(CEC_REG_LOGICAL_ADDR) != 0)
            g_childPortList[i].u16PhysicalAddress = 0xFFFF;
    }
    g_cecEnabled = 1;
}

void SI9334_CecSetLogicalAddress(UInt8 i_u8Address)
{
    // One bit over two bytes: address 4 gives 0x10, 0x00 and address 15 gives 0x00, 0x80. From 16
    // up both bytes stay zero.
    UInt8 au8Capture[2] = {0, 0};
    if (i_u8Address < 8)
        au8Capture[0] = UInt8(1u << i_u8Address);
    else if (i_u8Address < 16)
        au8Capture[1] = UInt8(1u << (i_u8Address - 8));
    I2C_WriteBlock(SI9334_CEC_ADDR, CEC_REG_CAPTURE_ID, au8Capture, 2);
    CecWrite(CEC_REG_LOGICAL_ADDR, i_u8Address);
}

UInt8 SI9334_CecSend(const SI9334_CecMessage* i_pMessage)
{
    // The limit keeps the count in bits 3..0, clear of the start bit in the same register: 2
    // operands give 0x12, and 20 are cut to 15 and give 0x1F.
    UInt8 u8Count =
        i_pMessage->u8OperandCount > CEC_MAX_OPERANDS ? UInt8(CEC_MAX_OPERANDS) : i_pMessage->u8OperandCount;
    CecModify(CEC_REG_TX_CONTROL, 0x80, 0x80);
    const UInt8 au8Timing[2] = {0x64, 0x02};
    I2C_WriteBlock(SI9334_CEC_ADDR, CEC_REG_TX_TIMING, au8Timing, 2);
    CecWrite(CEC_REG_DESTINATION, i_pMessage->u8Header & 0x0F);
    CecWrite(CEC_REG_OPCODE, i_pMessage->u8Opcode);
    I2C_WriteBlock(SI9334_CEC_ADDR, CEC_REG_OPERANDS, i_pMessage->au8Operands, u8Count);
    // The unit sends from its own logical address (0x88), whatever the header says.
    CecWrite(CEC_REG_SEND, UInt8(u8Count | CEC_SEND_START));
    return 1;
}

void SI9334_CecSendOpcode(UInt8 i_u8Opcode, UInt8 i_u8Destination)
{
    // Zeroing the message leaves the operand count at 0, so the send register gets 0x10.
    SI9334_CecMessage stMessage = {};
    stMessage.u8Header = UInt8(g_cecAddress << 4 | (i_u8Destination & 0x0F));
    stMessage.u8Opcode = i_u8Opcode;
    SI9334_CecSend(&stMessage);
}

void SI9334_CecCommand(UInt8 i_u8Request, UInt8 i_u8Opcode)
{
    if (i_u8Request == 1 && (i_u8Opcode == SI9334_CEC_TEXT_VIEW_ON || i_u8Opcode == SI9334_CEC_STANDBY))
        SI9334_CecSendOpcode(i_u8Opcode, SI9334_CEC_TV);
}

void SI9334_CecOneTouchPlay(void)
{
    SI9334_CecCommand(1, SI9334_CEC_TEXT_VIEW_ON);
}

void SI9334_CecStandby(void)
{
    SI9334_CecCommand(1, SI9334_CEC_STANDBY);
}
