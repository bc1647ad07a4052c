// simctl eeprom set-valid [NAME VERSION DATE SERIAL MAC0 [MAC1]]
//                                     a manufacture record (the default one
//                                     when no fields are given)
// simctl eeprom blank                 every byte 0xFF, as a new chip
// simctl eeprom absent                the chip no longer answers its address
// simctl eeprom show                  presence, the decoded record, the bytes
#include "eepromcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "eeprommodel.h"

namespace {
int Usage()
{
    fprintf(stderr, "usage: simctl eeprom set-valid [NAME VERSION DATE SERIAL MAC0 [MAC1]] | blank | absent | show\n");
    return 2;
}

// Fills the six bytes one by one, so a failure may leave the first ones written; SetValid then
// drops the whole record.
bool ParseMac(const char* i_pszText, UInt8* o_pMac)
{
    unsigned int au32[6];
    char cExtra;
    // The seventh conversion catches trailing text: a clean address gives 6, while "1:2:3:4:5:6x"
    // gives 7 and is refused, as is a short one.
    if (sscanf(i_pszText, "%x:%x:%x:%x:%x:%x%c", &au32[0], &au32[1], &au32[2], &au32[3], &au32[4], &au32[5], &cExtra) !=
        6) {
        fprintf(stderr, "simctl: bad MAC <%s> (xx:xx:xx:xx:xx:xx)\n", i_pszText);
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        // %x does not limit a field to two digits, so "100" arrives as 256 and has to be refused
        // before the cast cuts it to 0.
        if (au32[i] > 0xFF) {
            fprintf(stderr, "simctl: bad MAC <%s> (xx:xx:xx:xx:xx:xx)\n", i_pszText);
            return false;
        }
        o_pMac[i] = UInt8(au32[i]);
    }
    return true;
}

// Starts from the default record and, when fields are given, overwrites them all. Programming
// comes last, so a bad field leaves the chip as it was.
int SetValid(CEepromModel& io_objChip, int i_argc, char** i_argv)
{
    CEepromModel::T_ManuRecord stRecord = CEepromModel::DefaultRecord();
    if (i_argc != 0 && i_argc != 5 && i_argc != 6)
        return Usage();
    if (i_argc > 0) {
        stRecord.strBoardName = i_argv[0];
        stRecord.strVersion = i_argv[1];
        stRecord.strDate = i_argv[2];
        char* pEnd = nullptr;
        unsigned long u32Serial = strtoul(i_argv[3], &pEnd, 10);
        // Base 10 is fixed here: "010" is 10, and "0x10" stops at the x and is refused. The empty
        // word needs its own test, because strtoul would leave *pEnd at the terminator and yield
        // 0.
        if (!*i_argv[3] || *pEnd || u32Serial > 0xFFFF) {
            fprintf(stderr, "simctl: bad serial number <%s> (0..65535)\n", i_argv[3]);
            return 2;
        }
        stRecord.u16Serial = UInt16(u32Serial);
        // Without this, a command that gives MAC0 alone would program the default record's second
        // address; it gets 00:00:00:00:00:00 instead.
        memset(stRecord.au8Mac1, 0, sizeof(stRecord.au8Mac1));
        if (!ParseMac(i_argv[4], stRecord.au8Mac0) || (i_argc == 6 && !ParseMac(i_argv[5], stRecord.au8Mac1)))
            return 2;
    }
    io_objChip.Program(stRecord);
    return 0;
}

void PrintMac(const char* i_pszName, const UInt8* i_pMac)
{
    printf("%s %02x:%02x:%02x:%02x:%02x:%02x\n", i_pszName, i_pMac[0], i_pMac[1], i_pMac[2], i_pMac[3], i_pMac[4],
           i_pMac[5]);
}

// The byte dump follows in either case, so the contents can be inspected even when no record
// decodes.
int Show(CEepromModel& io_objChip)
{
    printf("state %s\n", io_objChip.IsPresent() ? "present" : "absent");
    CEepromModel::T_ManuRecord stRecord;
    UInt32 u32Magic = 0;
    if (io_objChip.Decode(stRecord, &u32Magic)) {
        printf("board %s\nversion %s\ndate %s\nserial %u\n", stRecord.strBoardName.c_str(), stRecord.strVersion.c_str(),
               stRecord.strDate.c_str(), stRecord.u16Serial);
        PrintMac("mac0", stRecord.au8Mac0);
        PrintMac("mac1", stRecord.au8Mac1);
    } else {
        printf("no record (magic 0x%08x)\n", u32Magic);
    }
    // The two records' span, sixteen bytes a line.
    for (UInt32 i = 0; i < 96; ++i) {
        // The offset opens each row: i = 16 prints "10:", and i = 31 ends that row.
        if (i % 16 == 0)
            printf("%02x:", i);
        printf(" %02x", io_objChip.Get(i));
        if (i % 16 == 15)
            printf("\n");
    }
    return 0;
}
} // namespace

int EepromCommand(int i_argc, char** i_argv)
{
    if (i_argc < 1)
        return Usage();
    CEepromModel& objChip = CEepromModel::Instance();
    std::string strCmd = i_argv[0];
    // The sub-command is stripped, so the fields start at index 0 in SetValid, which checks their
    // number itself.
    if (strCmd == "set-valid")
        return SetValid(objChip, i_argc - 1, i_argv + 1);
    if (strCmd == "blank" && i_argc == 1) {
        objChip.Blank();
        return 0;
    }
    if (strCmd == "absent" && i_argc == 1) {
        objChip.SetPresent(false);
        return 0;
    }
    if (strCmd == "show" && i_argc == 1)
        return Show(objChip);
    return Usage();
}
