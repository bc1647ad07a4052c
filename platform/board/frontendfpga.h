// The encoder-recorder's small front-end FPGA at 7-bit 0x49 (8-bit 0x92),
// directly on bus 0: a plain register file in the board-file region
// "i2c-0@0x49" (so "simctl i2c dump 0 0x49" shows it). Register 0x04 powers
// up with bits 2-5 set (the hot-plug lines the receiver reset clears).
#ifndef PLATFORM_BOARD_FRONTENDFPGA_H
#define PLATFORM_BOARD_FRONTENDFPGA_H

#include <cstdint>

#include "i2cregisterfile.h"

class CI2cBus;

class CFrontEndFpga : public CI2cRegisterFile
{
public:
    enum : uint8_t { ADDR = 0x49, HPD_REG = 0x04, HPD_POWER_ON = 0x3C };

    // The board's FPGA on bus 0, attached the first time it is asked for.
    static CFrontEndFpga& Instance();

    CFrontEndFpga(CBoardFile& io_objBoard, CI2cBus& io_objBus);
    ~CFrontEndFpga() override;
    CFrontEndFpga(const CFrontEndFpga&) = delete;
    CFrontEndFpga& operator=(const CFrontEndFpga&) = delete;

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;
    bool Read(UInt8* o_pData, UInt32 i_u32Len) override;

private:
    // Makes the registers in their power-on state when the board has none yet.
    void PowerOnIfNew();

    CI2cBus& m_objBus;
};

#endif
