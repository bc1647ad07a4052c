// Named pins of the boards. Inputs (DIP switches, device-type pins,
// switches and buttons) are GPIO data bits that the programs read; outputs
// (LEDs) are bits that the programs write. A pin is one or more GPIO lines;
// each line is the masked data address of its one bit, and bit i of the
// pin's value is line i. Setting an input presets those bits in the
// register space, so programs read the level whatever they write there; an
// output only shows the level the program wrote. Add a board's pins to the
// table in boardpins.cpp.
#ifndef PLATFORM_BOARD_BOARDPINS_H
#define PLATFORM_BOARD_BOARDPINS_H

#include <string>
#include <vector>

#include "platformtypes.h"

class CRegisterSpace;

class CBoardPins
{
public:
    enum { MAX_LINES = 8 };
    enum : UInt32 { PIN_ERR_OUTPUT = 0xA0028010, PIN_ERR_ABSENT = 0xA0028011 };
    struct T_Pin {
        const char* pszName;
        const char* pszWhat;
        UInt32 u32Lines;
        UInt32 au32Lines[MAX_LINES]; // least significant bit first
        bool bOutput;                // driven by the program, not from outside
        const char* pszAbsentOn;     // board kind whose lines mean something else (nullptr: none)
    };

    static const std::vector<T_Pin>& All();
    static const T_Pin* Find(const char* i_pszName);
    // 0 or the register space's error code; an output pin is refused
    // (PIN_ERR_OUTPUT) and left as the program wrote it, and so is a pin the
    // board's kind does not have (PIN_ERR_ABSENT).
    static SInt32 Set(CRegisterSpace& io_objSpace, const T_Pin& i_pin, UInt32 i_u32Value);
    // The level the programs read now.
    static UInt32 Get(CRegisterSpace& io_objSpace, const T_Pin& i_pin);
    // Whether the board's kind has the pin.
    static bool Present(CRegisterSpace& io_objSpace, const T_Pin& i_pin);
    // Puts the pins whose idle level is not 0 at that level (the reset
    // button reads released); a fresh board gets these. On a board kind
    // without such a pin its lines are plain again: they read what the
    // program wrote.
    static void SetDefaults(CRegisterSpace& io_objSpace);

    // The boards' named LEDs: one GPIO line each (the masked data address
    // of its bit), driven by the programs; simctl only reads them.
    struct T_Led {
        const char* pszName;
        const char* pszWhat;
        UInt32 u32Line;
        SInt32 s32LitLevel; // 0 lit while low, 1 lit while high, -1 not known
    };
    static const std::vector<T_Led>& Leds();
    static const T_Led* FindLed(const char* i_pszName);
    // "high" or "low", then " lit" or " dark" where the lit level is known.
    static std::string LedText(CRegisterSpace& io_objSpace, const T_Led& i_led);
};

#endif
