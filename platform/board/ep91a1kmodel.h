// The generic decoder's EP91A1K HDMI chip (its microcontroller's register
// interface) at 7-bit 0x59 (8-bit 0xB2) directly on bus 0, on boards of
// kind "decoder". Two registers, stored as written:
//
//   0x00  HDCP: 0x00 enabled, 0x11 disabled (the decoder also reads it to probe)
//   0x01  line-out mute: 0x33 muted, 0x00 not muted
//
// A write message whose register byte is beyond them is refused (NAK).
// Kept in the board file, so simctl and every process see one chip: the
// registers (region "ep91a1k.regs", "simctl chip dump ep91a1k"), a presence
// flag (absent, nobody acknowledges the address: ENXIO) and a number of
// register writes still to refuse (EREMOTEIO; a message carrying only the
// register byte, as in front of a read, does not count):
//   simctl ep91a1k show | present | absent | fail-writes N
#ifndef PLATFORM_BOARD_EP91A1KMODEL_H
#define PLATFORM_BOARD_EP91A1KMODEL_H

#include <string>

#include "chipmodel.h"
#include "i2cregisterfile.h"

class CI2cBus;

class CEp91a1kModel : public CI2cRegisterFile, public IChipModel
{
public:
    enum : UInt8 {
        ADDR = 0x59,
        REG_HDCP = 0x00,
        REG_MUTE = 0x01,
        HDCP_ENABLED = 0x00,
        HDCP_DISABLED = 0x11,
        MUTED = 0x33,
        NOT_MUTED = 0x00,
    };
    enum : UInt32 { REGISTERS = 2 };

    // The board's chip on bus 0, attached the first time it is asked for
    // (the device registry does that when it is set up).
    static CEp91a1kModel& Instance();

    CEp91a1kModel(CBoardFile& io_objBoard, CI2cBus& io_objBus);
    ~CEp91a1kModel() override;
    CEp91a1kModel(const CEp91a1kModel&) = delete;
    CEp91a1kModel& operator=(const CEp91a1kModel&) = delete;

    bool Write(const UInt8* i_pData, UInt32 i_u32Len) override;

    // The board's side (simctl, tests).
    static void SetPresent(CBoardFile& io_objBoard, bool i_bPresent);
    static bool IsPresent(CBoardFile& io_objBoard);
    static void SetFailWrites(CBoardFile& io_objBoard, UInt32 i_u32Count);
    static UInt32 FailWrites(CBoardFile& io_objBoard);
    // Both registers as stored (0 before anything was written).
    static void Registers(CBoardFile& io_objBoard, UInt8* o_pu8Hdcp, UInt8* o_pu8Mute);

    // IChipModel.
    std::string Name() override { return NAME; }
    std::string Describe() override;
    std::vector<T_Map> Maps() override;

    static constexpr const char* NAME = "ep91a1k";

private:
    bool Answers();

    CI2cBus& m_objBus;
};

#endif
