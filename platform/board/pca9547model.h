// The encoder-recorder's I2C switching on bus 0 ("/dev/i2c-0"):
//
// - two PCA9547 eight-channel multiplexers at 7-bit 0x70 and 0x74. Each has
//   one control register: bit 3 enables it, bits 2..0 choose the channel;
//   0 (the power-on state) disconnects every channel. Any written byte
//   becomes the control register (the last one of a longer write), a read
//   returns it. The register lives in the board file ("pca9547-0@0x70"), so
//   every process of the appliance and a test see one switch position;
// - two further branches, 9 and 10, switched by SoC GPIO lines: branch 9 is
//   connected while line 0 of the data register 0x20150004 reads 1,
//   branch 10 while line 1 of 0x20150008 reads 1 (value 2).
//
// A chip behind a channel or branch answers only while that channel or
// branch is connected. The decoder boards have none of this: on a board of
// such a kind (CBoardFile::HasEncoderI2cSwitch) neither the multiplexers nor
// anything behind them answers. Chip models and tests put a chip there with
//
//   CPca9547Model::Instance(0x70).AttachBehind(0, 0x60, &objChip); // channel 0
//   CPca9547Model::AttachOnBranch(9, 0x60, &objChip);
//   ...
//   CI2cBus::Instance(0).Detach(&objChip);  // before objChip goes away
//
// The multiplexers attach themselves to bus 0 the first time Instance() is
// called; the device registry does that when it is set up, so every process
// that opens "/dev/i2c-0" finds them.
#ifndef PLATFORM_BOARD_PCA9547MODEL_H
#define PLATFORM_BOARD_PCA9547MODEL_H

#include <string>

#include "i2cdevice.h"

class CBoardFile;
class CI2cBus;
class CRegisterSpace;

class CPca9547Model : public CI2cDevice
{
public:
    enum : UInt8 {
        FIRST_ADDR = 0x70,  // 8-bit 0xE0
        SECOND_ADDR = 0x74, // 8-bit 0xE8
        ENABLE_BIT = 0x08,
        CHANNEL_MASK = 0x07,
    };
    enum : UInt32 {
        CHANNELS = 8,
        BRANCH_9 = 9,
        BRANCH_10 = 10,
        BRANCH_9_REG = 0x20150004,  // GPIO data address of line 0
        BRANCH_10_REG = 0x20150008, // GPIO data address of line 1
    };

    // The board's multiplexer at 0x70 or 0x74 on bus 0 (a programming error
    // for any other address).
    static CPca9547Model& Instance(UInt8 i_u8Addr);

    // A multiplexer at i_u8Addr on io_objBus, keeping its control register
    // in io_objBoard; it attaches itself to the bus and detaches when destroyed.
    CPca9547Model(CBoardFile& io_objBoard, CI2cBus& io_objBus, UInt8 i_u8Addr);
    ~CPca9547Model() override;
    CPca9547Model(const CPca9547Model&) = delete;
    CPca9547Model& operator=(const CPca9547Model&) = delete;

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;
    bool Read(UInt8* o_pData, UInt32 i_u32Len) override;

    // i_pDevice answers at i_u8DevAddr (7-bit) on this multiplexer's bus
    // only while channel i_u32Channel (0..7) is selected. Not owned.
    void AttachBehind(UInt32 i_u32Channel, UInt8 i_u8DevAddr, CI2cDevice* i_pDevice);
    // i_pDevice answers at i_u8DevAddr on bus 0 only while GPIO branch
    // i_u32Branch (9 or 10) is connected. Not owned.
    static void AttachOnBranch(UInt32 i_u32Branch, UInt8 i_u8DevAddr, CI2cDevice* i_pDevice);

    // The board's side (tests, simctl): no journal, no fault injection.
    UInt8 Control();
    void SetControl(UInt8 i_u8Control);
    bool IsSelected(UInt32 i_u32Channel);
    static bool IsBranchConnected(CRegisterSpace& io_objSpace, UInt32 i_u32Branch);

    UInt8 Address() const { return m_u8Addr; }
    // How the bus's write log names a channel: "0x70:1".
    std::string ChannelPath(UInt32 i_u32Channel) const;
    // Board-file region of the control register: "pca9547-N@0xAA".
    static std::string RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr);

private:
    UInt8* ControlReg(); // hold the board lock

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    UInt8 m_u8Addr;
    std::string m_strRegion;
};

#endif
