// The board's plain register chips behind a PCA9547 channel of bus 0: each
// stores what the program writes and answers with it, and nothing more is
// needed of it than that (its effect on the world is not modelled). The
// table in registerchipmodel.cpp lists them; add a board's chips there:
//
//   epf021a    7-bit 0x64 (8-bit 0xC8), 0x70 channel 1 (control 9),
//              registers 0x00 HDCP, 0x01 / 0x02 the CEC opcode it sends on
//              its HDMI / HDBT side at once (an event: see the write log)
//   cs4272-da  7-bit 0x11 (8-bit 0x22), 0x70 channel 0: the codec's DA half
//   cs4272-ad  7-bit 0x10 (8-bit 0x20), 0x70 channel 0: its AD half
//   codec-d2   7-bit 0x69 (8-bit 0xD2), 0x70 channel 0: the second codec
//
// Registers live in the board-file region "NAME.regs" ("simctl chip dump
// NAME"). A write message whose register byte is beyond the chip's registers
// is refused (NAK).
//
// A NAK on one register: a write message starting with that register
// (also the register byte in front of a read) is refused. Armed from
// outside as the board input "nak.NAME" ("simctl chip nak NAME 0x00",
// "simctl chip nak NAME off"), or in-process through the bus's failure
// injection, call "NAK" with the key "NAME:0xRR":
//   CI2cBus::Instance(0).Faults().FailAlways("NAK", EREMOTEIO, "epf021a:0x00");
#ifndef PLATFORM_BOARD_REGISTERCHIPMODEL_H
#define PLATFORM_BOARD_REGISTERCHIPMODEL_H

#include <string>
#include <vector>

#include "chipmodel.h"
#include "i2cregisterfile.h"

class CI2cBus;
class CPca9547Model;

class CRegisterChipModel : public CI2cRegisterFile, public IChipModel
{
public:
    struct T_Chip {
        const char* pszName; // "epf021a"
        UInt8 u8Addr;        // 7-bit
        UInt32 u32Channel;   // of the multiplexer at 0x70
        UInt32 u32Registers; // registers 0 .. u32Registers - 1
        const char* pszWhat;
    };
    static const std::vector<T_Chip>& Table();

    // Makes and attaches every chip of the table, once (the device registry
    // does that when it is set up).
    static void AttachAll();
    // A chip of the table; nullptr for another name.
    static CRegisterChipModel* Find(const std::string& i_strName);

    CRegisterChipModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, CPca9547Model& io_objMux, const T_Chip& i_stChip);
    ~CRegisterChipModel() override;
    CRegisterChipModel(const CRegisterChipModel&) = delete;
    CRegisterChipModel& operator=(const CRegisterChipModel&) = delete;

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;

    // IChipModel.
    std::string Name() override { return m_stChip.pszName; }
    std::string Describe() override;
    std::vector<T_Map> Maps() override;
    UInt32 NakRegisters() override { return m_stChip.u32Registers; }

private:
    bool NakArmed(UInt8 i_u8Reg);

    CBoardFile& m_objBoard;
    CI2cBus& m_objBus;
    CPca9547Model& m_objMux;
    T_Chip m_stChip;
};

#endif
