// Plain register chips that sit directly on a bus of some boards only: each
// stores what the program writes and answers with it while the board is of
// its kind, and nobody answers at its address on other boards. The
// registers live in the board-file region of the address
// (CI2cBus::RegionName, "i2c-0@0x69"), so "simctl i2c dump 0 0x69" shows
// what a program wrote. The table in kindchips.cpp lists them:
//
//   ipdecoder  bus 0, 7-bit 0x69 (8-bit 0xD2): the 22393 audio clock chip
//   ipdecoder  bus 0, 7-bit 0x11 (8-bit 0x22): the CS4272 codec
//   encoderlite bus 0, 7-bit 0x42 (8-bit 0x84): the board FPGA
#ifndef PLATFORM_BOARD_KINDCHIPS_H
#define PLATFORM_BOARD_KINDCHIPS_H

#include "platformtypes.h"

class CKindChips
{
public:
    struct T_Chip {
        const char* pszKind;
        UInt32 u32Bus;
        UInt8 u8Addr; // 7-bit
        const char* pszWhat;
    };
    static const T_Chip* Table(UInt32* o_pu32Count);
    // Makes and attaches every chip of the table, once (the device registry
    // does that when it is set up).
    static void AttachAll();
};

#endif
