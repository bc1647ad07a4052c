/*
 * Handles three simctl commands that show or change what the board is: its kind, its vercheck word
 * and its LEDs. Each function checks the argument count before it reads an argument, prints
 * results to stdout and messages to stderr, and returns the exit status. The state itself is kept
 * behind CBoardFile and CRegisterSpace.
 */
#include "boardcmd.h"

#include <cstdio>
#include <string>

#include "boardfile.h"
#include "boardpins.h"
#include "registerspace.h"
#include "vercheckmodel.h"

const char* const g_pszBoardUsage = "       simctl board kind [KIND|none]\n"
                                    "       simctl vercheck [WORD|auto]\n"
                                    "       simctl led show | get NAME\n";

namespace {
int BoardUsage()
{
    fprintf(stderr, "usage:\n%s", g_pszBoardUsage);
    return 2;
}
} // namespace

int BoardCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc < 1 || i_argc > 2 || std::string(i_argv[0]) != "kind")
        return BoardUsage();
    if (i_argc == 1) {
        // An empty kind stands for the generic board; it is shown as "none", and "none" is turned
        // back into the empty string when set.
        std::string strKind = io_objBoard.Kind();
        printf("%s\n", strKind.empty() ? "none" : strKind.c_str());
        return 0;
    }
    std::string strKind = i_argv[1];
    if (io_objBoard.SetKind(strKind == "none" ? "" : strKind))
        return 0;
    fprintf(stderr, "simctl: unknown board kind <%s>; kinds: none", strKind.c_str());
    for (const CBoardFile::T_Kind& k : CBoardFile::KnownKinds())
        fprintf(stderr, " %s", k.pszName);
    fprintf(stderr, "\n");
    return 1;
}

// Unlike the other two commands, i_argv[0] here is the value itself, not a sub-command. A word
// that SetWord refuses gives status 2, like wrong usage, while an unknown board kind gives 1.
int VercheckCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc == 0) {
        printf("0x%08X (%s)\n", CVercheckModel::Word(io_objBoard), CVercheckModel::Setting(io_objBoard).c_str());
        return 0;
    }
    if (i_argc != 1)
        return BoardUsage();
    if (CVercheckModel::SetWord(io_objBoard, i_argv[0]))
        return 0;
    fprintf(stderr, "simctl: bad vercheck word <%s> (a number up to 0xFFFFFFFF, or auto)\n", i_argv[0]);
    return 2;
}

int LedCommand(CRegisterSpace& io_objSpace, int i_argc, char** i_argv)
{
    // With no argument the command is empty, matches neither word and ends in the usage text.
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    if (strCmd == "show" && i_argc == 1) {
        for (const CBoardPins::T_Led& led : CBoardPins::Leds())
            printf("%-6s %-10s (%s)\n", led.pszName, CBoardPins::LedText(io_objSpace, led).c_str(), led.pszWhat);
        return 0;
    }
    if (strCmd != "get" || i_argc != 2)
        return BoardUsage();
    const CBoardPins::T_Led* pLed = CBoardPins::FindLed(i_argv[1]);
    if (!pLed) {
        fprintf(stderr, "simctl: no LED <%s>; LEDs:", i_argv[1]);
        for (const CBoardPins::T_Led& led : CBoardPins::Leds())
            fprintf(stderr, " %s", led.pszName);
        fprintf(stderr, "\n");
        return 1;
    }
    printf("%s\n", CBoardPins::LedText(io_objSpace, *pLed).c_str());
    return 0;
}
