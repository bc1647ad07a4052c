// The board's manufacture EEPROM: a 256-byte 24C02-type chip at 7-bit 0x57
// directly on bus 0 ("/dev/i2c-0"), one offset byte, sequential reads and
// byte writes (CI2cRegisterFile). Its bytes live in the board-file region
// "eeprom-0@0x57", so the programs, tests and "simctl eeprom" share them.
//
// A fresh board's EEPROM holds a valid manufacture record (DefaultRecord),
// as the factory programs it. The board's side can replace it with another
// record, blank the chip (all 0xFF, as a new part) or remove it: an absent
// chip does not acknowledge its address, so transfers fail with ENXIO.
//
// Record 1 as the factory writes it (big-endian): 0 magic 55 AA 33 CC,
// 4 board name (16, NUL-padded), 20 version (4), 24 date (8), 32 serial (2),
// 34 MAC 0 (6), 40 MAC 1 (6).
#ifndef PLATFORM_BOARD_EEPROMMODEL_H
#define PLATFORM_BOARD_EEPROMMODEL_H

#include <string>

#include "i2cregisterfile.h"

class CI2cBus;

class CEepromModel : public CI2cRegisterFile
{
public:
    enum : UInt8 { ADDR = 0x57 };
    enum : UInt32 { SIZE = 256 };

    struct T_ManuRecord {
        std::string strBoardName; // at most 15 characters are stored
        std::string strVersion;   // 4 characters (cut or zero-padded)
        std::string strDate;      // 8 characters
        UInt16 u16Serial = 0;
        UInt8 au8Mac0[6] = {};
        UInt8 au8Mac1[6] = {};
    };

    // The board's EEPROM on bus 0, attached the first time it is asked for
    // (the device registry does that when it is set up).
    static CEepromModel& Instance();

    CEepromModel(CBoardFile& io_objBoard, CI2cBus& io_objBus, UInt8 i_u8Addr);
    ~CEepromModel() override;
    CEepromModel(const CEepromModel&) = delete;
    CEepromModel& operator=(const CEepromModel&) = delete;

    static T_ManuRecord DefaultRecord();
    // The board's side (tests, simctl): the chip becomes present.
    void Program(const T_ManuRecord& i_stRecord);
    void Blank();
    void SetPresent(bool i_bPresent);
    bool IsPresent();
    // Decodes record 1; false when its magic is wrong (o_pu32Magic gets it).
    bool Decode(T_ManuRecord& o_stRecord, UInt32* o_pu32Magic = nullptr);

    // "eeprom-N@0xAA"; the presence flag is the board input of that name.
    static std::string RegionName(UInt32 i_u32Bus, UInt8 i_u8Addr);

private:
    CI2cBus& m_objBus;
    std::string m_strRegion;
};

#endif
