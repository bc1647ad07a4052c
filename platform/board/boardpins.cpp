#include "boardpins.h"

#include <cstring>

#include "boardfile.h"
#include "registerspace.h"

namespace {
// GPIO11 bit 5: the decoders' link LED (a pin and an LED).
const UInt32 LINK_LED_LINE = 0x20200080;
// GPIO6 bit 3: the lite encoder's work LED.
const UInt32 WORK_LED_LINE = 0x201B0020;
} // namespace

const std::vector<CBoardPins::T_Pin>& CBoardPins::All()
{
    static const std::vector<T_Pin> s_vecPins = {
        // Read as a number 0..15; the first line read is the most significant bit.
        {"devtype", "device-type pins", 4, {0x201F0008, 0x201F0004, 0x201E0200, 0x201E0100}, false, nullptr},
        // The IP decoder's output DIP switch: GPIO5 data bits 1..4.
        {"dip", "IP decoder output DIP switch", 4, {0x201A0008, 0x201A0010, 0x201A0020, 0x201A0040}, false, nullptr},
        // The lite encoder's input switch: GPIO6 data bits 0..2.
        {"inswitch", "lite encoder input switch", 3, {0x201B0004, 0x201B0008, 0x201B0010}, false, nullptr},
        // GPIO7 bit 7: high (1) while the button is released. The
        // encoder-recorder's board has no button there: the line is its HDMI6
        // HDCP output, which reads back what the program writes.
        {"reset_button", "reset button level (1 released)", 1, {0x201C0200}, false, "encrec"},
        // GPIO11 bit 5, written by the decoders' link LED thread (1 lit).
        {"link_led", "link LED (output, 1 lit)", 1, {LINK_LED_LINE}, true, nullptr},
    };
    return s_vecPins;
}

const CBoardPins::T_Pin* CBoardPins::Find(const char* i_pszName)
{
    for (const T_Pin& pin : All()) {
        if (strcmp(pin.pszName, i_pszName) == 0)
            return &pin;
    }
    return nullptr;
}

bool CBoardPins::Present(CRegisterSpace& io_objSpace, const T_Pin& i_pin)
{
    return !i_pin.pszAbsentOn || io_objSpace.Board().Kind() != i_pin.pszAbsentOn;
}

SInt32 CBoardPins::Set(CRegisterSpace& io_objSpace, const T_Pin& i_pin, UInt32 i_u32Value)
{
    if (i_pin.bOutput)
        return SInt32(PIN_ERR_OUTPUT);
    if (!Present(io_objSpace, i_pin))
        return SInt32(PIN_ERR_ABSENT);
    for (UInt32 i = 0; i < i_pin.u32Lines; ++i) {
        // The line's address selects its one bit, so all ones sets it high.
        SInt32 s32Ret = io_objSpace.Preset(i_pin.au32Lines[i], (i_u32Value >> i) & 1 ? 0xFFFFFFFF : 0);
        if (s32Ret != 0)
            return s32Ret;
    }
    return 0;
}

UInt32 CBoardPins::Get(CRegisterSpace& io_objSpace, const T_Pin& i_pin)
{
    UInt32 u32Value = 0;
    for (UInt32 i = 0; i < i_pin.u32Lines; ++i) {
        if (io_objSpace.Peek(i_pin.au32Lines[i]) != 0)
            u32Value |= 1u << i;
    }
    return u32Value;
}

void CBoardPins::SetDefaults(CRegisterSpace& io_objSpace)
{
    // A released reset button pulls its line high; without this a fresh
    // board would read as the button held down.
    static const struct {
        const char* pszName;
        UInt32 u32Value;
    } s_aDefaults[] = {{"reset_button", 1}};
    for (const auto& d : s_aDefaults) {
        const T_Pin* pPin = Find(d.pszName);
        if (!pPin)
            continue;
        if (Present(io_objSpace, *pPin)) {
            Set(io_objSpace, *pPin, d.u32Value);
            continue;
        }
        for (UInt32 i = 0; i < pPin->u32Lines; ++i)
            io_objSpace.Unpreset(pPin->au32Lines[i]);
    }
}

const std::vector<CBoardPins::T_Led>& CBoardPins::Leds()
{
    static const std::vector<T_Led> s_vecLeds = {
        {"work", "lite encoder work LED, GPIO6 bit 3", WORK_LED_LINE, 0},
        {"link", "link LED, GPIO11 bit 5", LINK_LED_LINE, -1},
    };
    return s_vecLeds;
}

const CBoardPins::T_Led* CBoardPins::FindLed(const char* i_pszName)
{
    for (const T_Led& led : Leds()) {
        if (strcmp(led.pszName, i_pszName) == 0)
            return &led;
    }
    return nullptr;
}

std::string CBoardPins::LedText(CRegisterSpace& io_objSpace, const T_Led& i_led)
{
    // The line's address selects its one bit: any bit read back is high.
    SInt32 s32Level = io_objSpace.Peek(i_led.u32Line) != 0 ? 1 : 0;
    std::string strText = s32Level ? "high" : "low";
    if (i_led.s32LitLevel >= 0)
        strText += s32Level == i_led.s32LitLevel ? " lit" : " dark";
    return strText;
}
