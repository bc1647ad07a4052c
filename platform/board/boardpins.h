// Named input pins of the boards: DIP switches, device-type pins, switches
// and buttons that the programs read as GPIO data bits. A pin is one or
// more GPIO lines; each line is the masked data address of its one bit,
// and bit i of the pin's value drives line i. Setting a pin presets those
// bits in the register space, so programs read the level whatever they
// write there. Add a board's pins to the table in boardpins.cpp.
#ifndef PLATFORM_BOARD_BOARDPINS_H
#define PLATFORM_BOARD_BOARDPINS_H

#include "platformtypes.h"

#include <vector>

class CRegisterSpace;

class CBoardPins
{
public:
    enum { MAX_LINES = 8 };
    struct T_Pin {
        const char* pszName;
        const char* pszWhat;
        UInt32 u32Lines;
        UInt32 au32Lines[MAX_LINES]; // least significant bit first
    };

    static const std::vector<T_Pin>& All();
    static const T_Pin* Find(const char* i_pszName);
    // 0 or the register space's error code.
    static SInt32 Set(CRegisterSpace& io_objSpace, const T_Pin& i_pin, UInt32 i_u32Value);
    // The level the programs read now.
    static UInt32 Get(CRegisterSpace& io_objSpace, const T_Pin& i_pin);
    // Puts the pins whose idle level is not 0 at that level (the reset
    // button reads released); a fresh board gets these.
    static void SetDefaults(CRegisterSpace& io_objSpace);
};

#endif
