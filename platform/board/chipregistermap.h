// One register map of a chip model with several maps (ADV7441, ADV7844):
// the master's writes and reads reach the chip, which reacts to a write and
// computes what a read returns from the state of all its maps. The chip
// provides RegWritten(E_Map, reg, value) and RegRead(E_Map, reg, stored),
// both called with the board lock held.
#ifndef PLATFORM_BOARD_CHIPREGISTERMAP_H
#define PLATFORM_BOARD_CHIPREGISTERMAP_H

#include <cstdint>
#include <string>

#include "i2cregisterfile.h"

template <typename T_Chip> class TChipRegisterMap : public CI2cRegisterFile
{
public:
    using E_Map = typename T_Chip::E_Map;

    TChipRegisterMap(T_Chip& io_objChip, CBoardFile& io_objBoard, const std::string& i_strRegion, E_Map i_eMap)
        : CI2cRegisterFile(io_objBoard, i_strRegion, T_Chip::MAP_SIZE), m_objChip(io_objChip), m_eMap(i_eMap)
    {
    }
    uint8_t* Registers() { return Regs(); }

protected:
    void OnRegWrite(UInt32 i_u32Reg, UInt8 i_u8Value) override
    {
        m_objChip.RegWritten(m_eMap, uint8_t(i_u32Reg), i_u8Value);
    }
    UInt8 OnRegRead(UInt32 i_u32Reg, UInt8 i_u8Stored) override
    {
        return m_objChip.RegRead(m_eMap, uint8_t(i_u32Reg), i_u8Stored);
    }

private:
    T_Chip& m_objChip;
    E_Map m_eMap;
};

#endif
