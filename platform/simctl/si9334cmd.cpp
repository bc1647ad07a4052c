/*
 * Turns the words of "simctl si9334" into calls on the process's single CSi9334Model. Each branch
 * checks the sub-command, the exact argument count and the value before it calls a setter, so a
 * refused command changes nothing. Accepted commands return 0. Unknown words or a wrong count end
 * in the usage text with status 2, while a number that fails to parse returns 2 without it.
 */
#include "si9334cmd.h"

#include <cstdio>
#include <string>

#include "hdmicmd.h"
#include "si9334model.h"

const char* const g_pszSi9334Usage = "       simctl si9334 show | rxsense on|off | ddc now|after N|never\n"
                                     "       simctl si9334 hdcp cap on|off | ksv valid|invalid | id 0xNN\n"
                                     "       simctl si9334 link 0x00|0x40|0x80|0xC0 | security 0x00|0x10|0x20|0x30\n";

namespace {
int Usage()
{
    fprintf(stderr, "usage:\n%s", g_pszSi9334Usage);
    return 2;
}

// "on"/"off" style words: 1, 0, or -1 for anything else.
int Word(const std::string& i_strWord, const char* i_pszYes, const char* i_pszNo)
{
    // Callers first test for >= 0 to accept the word, then compare with 1 to get the setting.
    if (i_strWord == i_pszYes)
        return 1;
    return i_strWord == i_pszNo ? 0 : -1;
}

// A value of 0x29 whose bits outside i_u8Bits are clear.
bool ParseStatusBits(const char* i_pszText, UInt8 i_u8Bits, UInt8* o_pu8Value)
{
    // The value goes out only on success. With allowed bits 0xC0, 0x80 passes, while 0x90 leaves
    // 0x10 after masking and is refused.
    UInt32 u32Value = 0;
    if (!ParseCount(i_pszText, 0xFF, &u32Value))
        return false;
    if (u32Value & ~UInt32(i_u8Bits)) {
        fprintf(stderr, "simctl: <%s> has bits outside 0x%02X\n", i_pszText, i_u8Bits);
        return false;
    }
    *o_pu8Value = UInt8(u32Value);
    return true;
}
} // namespace

int Si9334Command(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    (void)io_objBoard; // the chip lives on the process's board, which is this one
    CSi9334Model& objChip = CSi9334Model::Instance();
    // A missing argument becomes an empty string, so the comparisons below need no null checks.
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    std::string strArg = i_argc > 1 ? i_argv[1] : "";
    if (strCmd == "show" && i_argc == 1) {
        for (const std::string& strLine : objChip.Report())
            printf("%s\n", strLine.c_str());
        return 0;
    }
    // Word gives -1 for anything but on or off; the >= 0 test keeps such a word from being taken
    // as off and lets it reach the usage text.
    if (strCmd == "rxsense" && i_argc == 2 && Word(strArg, "on", "off") >= 0) {
        objChip.SetRxSense(Word(strArg, "on", "off") == 1);
        return 0;
    }
    if (strCmd == "ddc" && i_argc == 2 && (strArg == "now" || strArg == "never")) {
        objChip.SetDdcPolicy(strArg == "now" ? CSi9334Model::DDC_NOW : CSi9334Model::DDC_NEVER);
        return 0;
    }
    // Only this policy carries a count, hence the third argument; any 32-bit value is accepted, 0
    // included.
    if (strCmd == "ddc" && i_argc == 3 && strArg == "after") {
        UInt32 u32Reads = 0;
        if (!ParseCount(i_argv[2], 0xFFFFFFFF, &u32Reads))
            return 2;
        objChip.SetDdcPolicy(CSi9334Model::DDC_AFTER, u32Reads);
        return 0;
    }
    // Once three words start with hdcp, the command is settled in this block: a bad value for cap
    // or ksv, or an unknown setting, drops to the Usage call at its end.
    if (strCmd == "hdcp" && i_argc == 3) {
        std::string strValue = i_argv[2];
        if (strArg == "cap" && Word(strValue, "on", "off") >= 0) {
            objChip.SetHdcpCapable(Word(strValue, "on", "off") == 1);
            return 0;
        }
        if (strArg == "ksv" && Word(strValue, "valid", "invalid") >= 0) {
            objChip.SetKsvValid(Word(strValue, "valid", "invalid") == 1);
            return 0;
        }
        UInt32 u32Id = 0;
        if (strArg == "id") {
            if (!ParseCount(i_argv[2], 0xFF, &u32Id))
                return 2;
            objChip.SetDeviceId(UInt8(u32Id));
            return 0;
        }
        return Usage();
    }
    UInt8 u8Value = 0;
    if (strCmd == "link" && i_argc == 2) {
        // The two top bits give four link states, 0x00, 0x40, 0x80 and 0xC0; security below uses
        // the next two, 0x10 and 0x20, in the same way.
        if (!ParseStatusBits(i_argv[1], 0xC0, &u8Value))
            return 2;
        objChip.SetLinkProtection(u8Value);
        return 0;
    }
    if (strCmd == "security" && i_argc == 2) {
        if (!ParseStatusBits(i_argv[1], 0x30, &u8Value))
            return 2;
        objChip.SetSecurity(u8Value);
        return 0;
    }
    return Usage();
}
