// simctl: looks at and drives the simulated board of one appliance from
// outside, through the board file named by KIV_BOARD.
//
//   simctl show
//   simctl reg read ADDR | write ADDR VALUE | preset ADDR VALUE [MASK] | unpreset ADDR [MASK] | log
//   simctl pins set NAME VALUE | get NAME
//   simctl i2c set BUS ADDR REG VALUE... | dump BUS ADDR | log [BUS]
//   simctl input set NAME VALUE | get NAME
//   simctl key CODE... | button press|release|get | wdt show   (frontpanel.h)
//   simctl eeprom set-valid [NAME VERSION DATE SERIAL MAC0 [MAC1]] | blank | absent | show
//   simctl vo save DEV FILE.png
//   simctl vo code DEV X Y W H
//   simctl hdmi plug DEV EDIDFILE [--bounce N] | unplug DEV | show   (hdmicmd.h)
//   simctl signal INPUT SCENARIO...|none|show; simctl chip list|dump|edid   (chipcmd.h)
//   simctl usb insert IMAGE | remove [NAME] [--wait SECONDS] | event TEXT [FIELD...] | show   (usbcmd.h)
//   simctl media show [UNIT]; simctl vi show   (mediacmd.h)
//   simctl board kind [KIND|none]; simctl vercheck [WORD|auto]; simctl led show | get NAME   (boardcmd.h)
//   simctl vga plug EDIDFILE | unplug | show; simctl ep91a1k show | present | absent | fail-writes N
//       (decoderboardcmd.h)
//   simctl si9334 show | rxsense | ddc | hdcp cap|ksv|id | link | security   (si9334cmd.h)
//   simctl adv7441 edid-wp on|off   (adv7441cmd.h)
//
// Numbers are decimal, 0x hexadecimal or 0 octal. Exit status 0 on success,
// 1 when the board refuses, 2 on a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adv7441cmd.h"
#include "boardcmd.h"
#include "boardfile.h"
#include "boardpins.h"
#include "chipcmd.h"
#include "decoderboardcmd.h"
#include "eepromcmd.h"
#include "frontpanel.h"
#include "hdmicmd.h"
#include "i2cbus.h"
#include "i2cwritelog.h"
#include "mediacmd.h"
#include "registerspace.h"
#include "si9334cmd.h"
#include "usbcmd.h"
#include "vosave.h"

namespace {
// An existing region keeps its own size; this one applies when a new region is made, and it also
// bounds the REG argument.
const UInt32 I2C_MAP_SIZE = 256; // registers of a chip made by "i2c set"

int Usage()
{
    // The nine %s take the nine usage strings of the command modules in order, so a new module
    // needs both a placeholder and an argument.
    fprintf(stderr,
            "usage: simctl show\n"
            "       simctl reg read ADDR | write ADDR VALUE | preset ADDR VALUE [MASK] | unpreset ADDR [MASK] | log\n"
            "       simctl pins set NAME VALUE | get NAME\n"
            "       simctl i2c set BUS ADDR REG VALUE... | dump BUS ADDR | log [BUS]\n"
            "       simctl input set NAME VALUE | get NAME\n"
            "       simctl eeprom set-valid [NAME VERSION DATE SERIAL MAC0 [MAC1]] | blank | absent | show\n"
            "       simctl vo save DEV FILE.png\n"
            "       simctl vo code DEV X Y W H\n"
            "%s%s%s%s%s%s%s%s%s",
            g_pszFrontPanelUsage, g_pszHdmiUsage, g_pszChipUsage, g_pszUsbUsage, g_pszMediaUsage, g_pszBoardUsage,
            g_pszDecoderBoardUsage, g_pszSi9334Usage, g_pszAdv7441Usage);
    return 2;
}

// A whole-word number no larger than i_u64Max.
bool ParseNumber(const char* i_psz, UInt64 i_u64Max, UInt64* o_pu64Value)
{
    // strtoull reads an empty word as 0 and wraps a minus sign, turning "-1" into the largest
    // 64-bit value, so both are refused before it runs.
    if (!i_psz || !*i_psz || *i_psz == '-')
        return false;
    errno = 0;
    char* pEnd = nullptr;
    unsigned long long u64 = strtoull(i_psz, &pEnd, 0);
    // Overflow shows up in errno alone, since strtoull then returns its largest value. Text left
    // over fails too: "12k" stops at the k.
    if (errno != 0 || *pEnd != '\0' || u64 > i_u64Max)
        return false;
    *o_pu64Value = u64;
    return true;
}

// Adds the error message to ParseNumber. Callers usually go on to Usage(), so a bad number prints
// its own line and then the command list. The output is left untouched on failure, which lets
// defaults survive.
bool ParseU32(const char* i_psz, UInt32* o_pu32Value, UInt32 i_u32Max = 0xFFFFFFFF)
{
    UInt64 u64 = 0;
    if (!ParseNumber(i_psz, i_u32Max, &u64)) {
        fprintf(stderr, "simctl: bad number <%s> (at most 0x%X)\n", i_psz ? i_psz : "", i_u32Max);
        return false;
    }
    *o_pu32Value = UInt32(u64);
    return true;
}

// Turns a board result into an exit status: 0 stays 0, and any other code is printed and becomes
// 1. The cast shows negative codes in full, -1 as 0xffffffff.
int Failed(const char* i_pszWhat, SInt32 i_s32Code)
{
    if (i_s32Code == 0)
        return 0;
    fprintf(stderr, "simctl: %s failed <0x%x>\n", i_pszWhat, UInt32(i_s32Code));
    return 1;
}

int Show(CBoardFile& io_objBoard, CRegisterSpace& io_objSpace)
{
    printf("board %s\n", io_objBoard.Path().c_str());
    std::string strKind = io_objBoard.Kind();
    printf("kind %s\n", strKind.empty() ? "none" : strKind.c_str());
    printf("registers:\n");
    for (const CRegisterSpace::T_State& r : io_objSpace.Registers()) {
        // Preset bits override written ones where the mask is set. With 0x12345678 written, preset
        // 0x000000FF and mask 0x000000FF, the value shown is 0x123456FF.
        UInt32 u32Read = (r.u32Value & ~r.u32PresetMask) | (r.u32Preset & r.u32PresetMask);
        UInt32 u32Key, u32Bits;
        bool bGpio = CRegisterSpace::IsGpioData(r.u32Addr, &u32Key, &u32Bits);
        printf("  0x%08X = 0x%08X", r.u32Addr, u32Read);
        // The parts behind the merged value are shown only if some bit is preset; otherwise the
        // value is simply what was written.
        if (r.u32PresetMask)
            printf("  written 0x%08X preset 0x%08X mask 0x%08X", r.u32Value, r.u32Preset, r.u32PresetMask);
        // The blocks lie 0x10000 apart from 0x20150000, so the shift gives the block number:
        // 0x201703FC less the base is 0x203FC, which yields GPIO2.
        if (bGpio)
            printf("  (GPIO%u data)", (r.u32Addr - 0x20150000) >> 16);
        printf("\n");
    }
    printf("pins:\n");
    // Pins the board does not have stay in the list with a dash, and their level is not read.
    for (const CBoardPins::T_Pin& pin : CBoardPins::All())
        if (CBoardPins::Present(io_objSpace, pin))
            printf("  %-14s %u  (%s)\n", pin.pszName, CBoardPins::Get(io_objSpace, pin), pin.pszWhat);
        else
            printf("  %-14s -  (%s; not on this board)\n", pin.pszName, pin.pszWhat);
    printf("inputs:\n");
    for (const auto& in : io_objBoard.Inputs())
        printf("  %s = %s\n", in.first.c_str(), in.second.c_str());
    printf("regions:\n");
    for (const auto& reg : io_objBoard.Regions())
        printf("  %s  %u bytes\n", reg.first.c_str(), reg.second);
    auto vecWrites = io_objSpace.Writes();
    printf("register writes: %zu kept\n", vecWrites.size());
    return 0;
}

// Besides "log", the sub-commands start with an address, so it is parsed once for them all. Each
// branch then tests its word count before touching later arguments.
int Reg(CRegisterSpace& io_objSpace, int i_argc, char** i_argv)
{
    if (i_argc < 1)
        return Usage();
    std::string strCmd = i_argv[0];
    if (strCmd == "log" && i_argc == 1) {
        // The time is kept in microseconds and split into seconds and a six-digit fraction:
        // 12000345 prints as 12.000345.
        for (const CRegisterSpace::T_Write& w : io_objSpace.Writes())
            printf("%llu pid %d 0x%08X 0x%08X -> 0x%x at %llu.%06llu\n", (unsigned long long)w.u64Seq, w.s32Pid,
                   w.u32Addr, w.u32Value, UInt32(w.s32Result), (unsigned long long)(w.u64TimeUs / 1000000),
                   (unsigned long long)(w.u64TimeUs % 1000000));
        return 0;
    }
    // The full mask is the default for preset and unpreset, so leaving MASK out covers all 32
    // bits.
    UInt32 u32Addr = 0, u32Value = 0, u32Mask = 0xFFFFFFFF;
    if (i_argc < 2 || !ParseU32(i_argv[1], &u32Addr))
        return Usage();
    if (strCmd == "read" && i_argc == 2) {
        printf("0x%08X\n", io_objSpace.Peek(u32Addr));
        return 0;
    }
    // The value is parsed inside the condition. If that fails, the later branches do not match
    // either and control reaches Usage(), so nothing is written.
    if (strCmd == "write" && i_argc == 3 && ParseU32(i_argv[2], &u32Value))
        return Failed("reg write", io_objSpace.Poke(u32Addr, u32Value));
    if (strCmd == "preset" && (i_argc == 3 || i_argc == 4) && ParseU32(i_argv[2], &u32Value) &&
        (i_argc == 3 || ParseU32(i_argv[3], &u32Mask)))
        return Failed("reg preset", io_objSpace.Preset(u32Addr, u32Value, u32Mask));
    // The short-circuit on the word count keeps i_argv[2] from being read when no mask was given.
    if (strCmd == "unpreset" && (i_argc == 2 || i_argc == 3) && (i_argc == 2 || ParseU32(i_argv[2], &u32Mask)))
        return Failed("reg unpreset", io_objSpace.Unpreset(u32Addr, u32Mask));
    return Usage();
}

// The pin name is looked up before the sub-command is examined, so an unknown name is answered
// with the list of pins and status 1 whatever the command was.
int Pins(CRegisterSpace& io_objSpace, int i_argc, char** i_argv)
{
    if (i_argc < 2)
        return Usage();
    const CBoardPins::T_Pin* pPin = CBoardPins::Find(i_argv[1]);
    if (!pPin) {
        fprintf(stderr, "simctl: no pin <%s>; pins:", i_argv[1]);
        for (const CBoardPins::T_Pin& pin : CBoardPins::All())
            fprintf(stderr, " %s", pin.pszName);
        fprintf(stderr, "\n");
        return 1;
    }
    std::string strCmd = i_argv[0];
    if (strCmd == "get" && i_argc == 2) {
        printf("%u\n", CBoardPins::Get(io_objSpace, *pPin));
        return 0;
    }
    UInt32 u32Value = 0;
    // Tested ahead of the value, so setting an output gets this explanation even with a bad or
    // missing number. Reading an output is allowed.
    if (strCmd == "set" && pPin->bOutput) {
        fprintf(stderr, "simctl: pin <%s> is an output: only the program drives it\n", pPin->pszName);
        return 1;
    }
    // The largest value follows from the pin's number of lines: one line allows 0 to 1, three
    // lines allow 0 to (1 << 3) - 1 = 7.
    if (strCmd == "set" && i_argc == 3 && ParseU32(i_argv[2], &u32Value, (1u << pPin->u32Lines) - 1))
        return Failed("pins set", CBoardPins::Set(io_objSpace, *pPin, u32Value));
    return Usage();
}

// Handles "log" first because its bus is optional, while "dump" and "set" both need a bus of 0 or
// 1 and a seven-bit address. Those two work directly on the chip's region in the board file,
// bypassing any bus transfer.
int I2c(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    UInt32 u32Bus = 0, u32Addr = 0;
    if (i_argc >= 1 && i_argc <= 2 && strcmp(i_argv[0], "log") == 0) {
        if (i_argc == 2 && !ParseU32(i_argv[1], &u32Bus, 1))
            return Usage();
        // A bus of -1 stands for no bus given; the signed cast is what makes room for it beside 0
        // and 1.
        for (const CI2cWriteLog::T_Entry& e : CI2cWriteLog::Entries(io_objBoard, i_argc == 2 ? SInt32(u32Bus) : -1))
            printf("%s\n", CI2cWriteLog::Format(e).c_str());
        return 0;
    }
    if (i_argc < 3 || !ParseU32(i_argv[1], &u32Bus, 1) || !ParseU32(i_argv[2], &u32Addr, 0x7F))
        return Usage();
    std::string strCmd = i_argv[0];
    std::string strRegion = CI2cBus::RegionName(u32Bus, UInt8(u32Addr));
    if (strCmd == "dump" && i_argc == 3) {
        UInt32 u32Size = 0;
        // pRegs points into the board's own memory, so the lock is held from the lookup until the
        // dump has been printed.
        CBoardLockGuard objGuard(io_objBoard);
        const UInt8* pRegs = io_objBoard.FindRegion(strRegion, &u32Size);
        if (!pRegs) {
            fprintf(stderr, "simctl: no device 0x%02x on bus %u\n", u32Addr, u32Bus);
            return 1;
        }
        PrintRegisterDump(pRegs, u32Size);
        return 0;
    }
    if (strCmd != "set" || i_argc < 5)
        return Usage();
    UInt32 u32Reg = 0;
    if (!ParseU32(i_argv[3], &u32Reg, I2C_MAP_SIZE - 1))
        return Usage();
    // All values are collected before the lock is taken, so a bad one at the end of the list
    // leaves the registers before it unwritten.
    std::vector<UInt8> vecValues;
    for (int i = 4; i < i_argc; ++i) {
        UInt32 u32Value = 0;
        if (!ParseU32(i_argv[i], &u32Value, 0xFF))
            return Usage();
        vecValues.push_back(UInt8(u32Value));
    }
    CBoardLockGuard objGuard(io_objBoard);
    UInt32 u32Size = 0;
    // Looks for an existing device first so that its real size is used; a region is created only
    // when the address has none, which is how "set" brings a new chip into being.
    UInt8* pRegs = io_objBoard.FindRegion(strRegion, &u32Size);
    if (!pRegs) {
        u32Size = I2C_MAP_SIZE;
        pRegs = io_objBoard.Region(strRegion, u32Size);
    }
    // Checks the whole run before the first byte is stored. In a 256-byte map, three values from
    // 0xFE need 254 + 3 = 257 bytes and are refused, while two values fit exactly.
    if (!pRegs || u32Reg + vecValues.size() > u32Size) {
        fprintf(stderr, "simctl: registers 0x%x..+%zu do not fit device 0x%02x on bus %u\n", u32Reg, vecValues.size(),
                u32Addr, u32Bus);
        return 1;
    }
    for (size_t i = 0; i < vecValues.size(); ++i)
        pRegs[u32Reg + i] = vecValues[i];
    return 0;
}

// Inputs are free-form name and value strings, so no number is parsed here. An input that was
// never set is an error with status 1, not an empty line.
int Input(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "get" && i_argc == 2) {
        std::string strValue;
        if (!io_objBoard.GetInput(i_argv[1], strValue)) {
            fprintf(stderr, "simctl: no input <%s>\n", i_argv[1]);
            return 1;
        }
        printf("%s\n", strValue.c_str());
        return 0;
    }
    if (strCmd == "set" && i_argc == 3) {
        // The message names the length limits, but the check itself is made by SetInput.
        if (io_objBoard.SetInput(i_argv[1], i_argv[2]))
            return 0;
        fprintf(stderr, "simctl: cannot set input <%s> (name up to 63, value up to 191 bytes)\n", i_argv[1]);
        return 1;
    }
    return Usage();
}
} // namespace

// Checks the command line, then the environment, then the board, and hands over to one handler
// whose result becomes the exit status.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const char* pszPath = getenv("KIV_BOARD");
    // Has to come before the board is opened by Instance(). An unset and an empty variable are
    // treated alike, as a usage error with status 2.
    if (!pszPath || !*pszPath) {
        fprintf(stderr, "simctl: KIV_BOARD does not name a board file\n");
        return 2;
    }
    CBoardFile& objBoard = CBoardFile::Instance();
    // A board that is not shared would give changes no other process could see, so no command is
    // run on it.
    if (!objBoard.IsShared())
        return 1; // the board said why
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    std::string strCmd = argv[1];
    // The full listing takes no arguments; "show" with more words matches nothing below and ends
    // in the usage text.
    if (strCmd == "show" && argc == 2)
        return Show(objBoard, objSpace);
    // Most handlers get the arguments after the command word, so their i_argv[0] is the
    // sub-command and i_argc may be 0; each has to check that before reading it.
    if (strCmd == "reg")
        return Reg(objSpace, argc - 2, argv + 2);
    if (strCmd == "pins")
        return Pins(objSpace, argc - 2, argv + 2);
    if (strCmd == "i2c")
        return I2c(objBoard, argc - 2, argv + 2);
    if (strCmd == "input")
        return Input(objBoard, argc - 2, argv + 2);
    // These commands share one handler, which needs the command word to tell them apart, so just
    // the program name is dropped here.
    if (IsFrontPanelCommand(argv[1]))
        return RunFrontPanelCommand(objBoard, objSpace, argc - 1, argv + 1);
    if (strCmd == "eeprom")
        return EepromCommand(argc - 2, argv + 2);
    if (strCmd == "vo")
        return VoCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "hdmi")
        return HdmiCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "signal")
        return SignalCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "chip")
        return ChipCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "usb")
        return UsbCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "media")
        return MediaCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "vi")
        return ViCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "board")
        return BoardCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "vercheck")
        return VercheckCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "led")
        return LedCommand(objSpace, argc - 2, argv + 2);
    if (strCmd == "vga")
        return VgaCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "ep91a1k")
        return Ep91a1kCommand(objBoard, argc - 2, argv + 2);
    if (strCmd == "si9334")
        return Si9334Command(objBoard, argc - 2, argv + 2);
    if (strCmd == "adv7441")
        return Adv7441Command(objBoard, argc - 2, argv + 2);
    return Usage();
}
