// The common I2C chip: a map of 8-bit registers behind a register pointer.
// A write message's first byte (first two, big-endian, for a 16-bit-address
// chip such as a larger EEPROM) sets the pointer, the following bytes are
// stored from there on; a read returns bytes from the pointer on. Both
// advance the pointer, which wraps at the end of the map.
//
// The registers live in a named region of the board file, so every process
// of the appliance and simctl ("simctl i2c set/dump") see one chip. Chip
// models derive from this and override OnRegWrite/OnRegRead to react (a
// status bit that clears on read, a reset bit, a value computed from the
// board's inputs).
#ifndef PLATFORM_BOARD_I2CREGISTERFILE_H
#define PLATFORM_BOARD_I2CREGISTERFILE_H

#include <string>

#include "i2cdevice.h"

class CBoardFile;

class CI2cRegisterFile : public CI2cDevice
{
public:
    // i_strRegion: the region's name in the board file (CI2cBus::RegionName
    // for a chip directly on a bus); i_u32Size: number of registers;
    // i_u32AddrBytes: 1 or 2 pointer bytes.
    CI2cRegisterFile(CBoardFile& io_objBoard, const std::string& i_strRegion, UInt32 i_u32Size = 256,
                     UInt32 i_u32AddrBytes = 1);

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;
    bool Read(UInt8* o_pData, UInt32 i_u32Len) override;

    UInt32 Pointer() const { return m_u32Pointer; }
    const std::string& RegionName() const { return m_strRegion; }
    UInt32 Size() const { return m_u32Size; }

    // The board's side (tests, models): no hooks, no pointer change.
    UInt8 Get(UInt32 i_u32Reg);
    void Set(UInt32 i_u32Reg, UInt8 i_u8Value);

protected:
    // After the master stored i_u8Value in i_u32Reg (board lock held).
    virtual void OnRegWrite(UInt32 i_u32Reg, UInt8 i_u8Value)
    {
        (void)i_u32Reg;
        (void)i_u8Value;
    }
    // What the master reads from i_u32Reg, given the stored byte (board lock held).
    virtual UInt8 OnRegRead(UInt32 i_u32Reg, UInt8 i_u8Stored)
    {
        (void)i_u32Reg;
        return i_u8Stored;
    }
    // The registers (hold the board lock); nullptr when the region cannot be made.
    UInt8* Regs();
    CBoardFile& Board() { return m_objBoard; }

private:
    CBoardFile& m_objBoard;
    std::string m_strRegion;
    UInt32 m_u32Size;
    UInt32 m_u32AddrBytes;
    UInt32 m_u32Pointer = 0;
};

#endif
