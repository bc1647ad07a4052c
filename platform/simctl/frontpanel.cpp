/*
 * Handles key presses, the reset button and the watchdog display. IsFrontPanelCommand must accept
 * the word before RunFrontPanelCommand is called, since the dispatcher treats whatever is neither
 * "key" nor "button" as the watchdog command. Unlike the handlers that receive just their own
 * arguments, these get the command word at index 0 and its arguments from index 1. Keys go to the
 * key device, the button is a named pin in the register space, and the watchdog status comes from
 * the board file.
 */
#include "frontpanel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boardfile.h"
#include "boardpins.h"
#include "keydevice.h"
#include "registerspace.h"
#include "socwatchdog.h"

const char* const g_pszFrontPanelUsage = "       simctl key CODE... | button press|release|get | wdt show\n";

namespace {
int FrontPanelUsage()
{
    fprintf(stderr, "usage: simctl key CODE...\n       simctl button press|release|get\n       simctl wdt show\n");
    return 2;
}

// Parses the whole list before queuing, so one bad code means that no key is pressed.
int Key(int i_argc, char** i_argv)
{
    if (i_argc < 2)
        return FrontPanelUsage();
    std::vector<UInt32> vecCodes;
    for (int i = 1; i < i_argc; ++i) {
        char* pEnd = nullptr;
        errno = 0;
        unsigned long long u64 = strtoull(i_argv[i], &pEnd, 0);
        // Refuses an empty word, a minus sign (which strtoull would wrap), overflow, trailing text
        // and values above 32 bits. With base 0, "0x1F" and "31" are the same code.
        if (!*i_argv[i] || *i_argv[i] == '-' || errno || *pEnd || u64 > 0xFFFFFFFFull) {
            fprintf(stderr, "simctl: bad key code <%s>\n", i_argv[i]);
            return 2;
        }
        vecCodes.push_back(UInt32(u64));
    }
    int s32Err = CKeyDevice::PressKeys(vecCodes);
    if (s32Err == 0)
        return 0;
    // The result is an errno value. ENXIO gets its own message, as it means here that nobody has
    // the device open for reading; the others go through strerror.
    if (s32Err == ENXIO)
        fprintf(stderr, "simctl: no program reads %s\n", CKeyDevice::PATH);
    else
        fprintf(stderr, "simctl: cannot queue keys on %s: %s\n", CKeyDevice::PATH, strerror(s32Err));
    return 1;
}

// Drives the button through its pin, whose level is inverted with respect to pressing: "press"
// sets 0, "release" sets 1, and "get" reports a nonzero level as released.
int Button(CRegisterSpace& io_objSpace, int i_argc, char** i_argv)
{
    const CBoardPins::T_Pin* pPin = CBoardPins::Find("reset_button");
    if (i_argc != 2 || !pPin)
        return FrontPanelUsage();
    std::string strCmd = i_argv[1];
    if (strCmd == "get") {
        printf("%s\n", CBoardPins::Get(io_objSpace, *pPin) ? "released" : "pressed");
        return 0;
    }
    // Checked before the level is chosen, because that choice takes every word other than
    // "release" as a press.
    if (strCmd != "press" && strCmd != "release")
        return FrontPanelUsage();
    // The line is high while the button is released.
    SInt32 s32Ret = CBoardPins::Set(io_objSpace, *pPin, strCmd == "release" ? 1 : 0);
    if (s32Ret != 0) {
        fprintf(stderr, "simctl: button %s failed <0x%x>\n", strCmd.c_str(), UInt32(s32Ret));
        return 1;
    }
    return 0;
}

int Wdt(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc != 2 || strcmp(i_argv[1], "show") != 0)
        return FrontPanelUsage();
    CSocWatchdog::T_Status st = CSocWatchdog::Status(io_objBoard);
    // Running is judged from the interrupt-enable bit of the control register alone.
    bool bRunning = st.u32Control & CSocWatchdog::CTRL_INTEN;
    printf("watchdog %s\n", bRunning ? "running" : "stopped");
    printf("load 0x%08X\n", st.u32Load);
    printf("value 0x%08X\n", st.u32Value);
    printf("control 0x%X\n", st.u32Control);
    printf("locked %s\n", st.bLocked ? "yes" : "no");
    printf("interrupt %s\n", st.bInterrupt ? "raised" : "clear");
    printf("clock %u Hz\n", st.u32ClockHz);
    // A negative time means that no reset is coming; 0 still counts as a time and prints "reset in
    // 0 ms".
    if (st.s64MsToReset >= 0)
        printf("reset in %lld ms\n", (long long)st.s64MsToReset);
    else
        printf("reset never\n");
    printf("feeds %llu\n", (unsigned long long)st.u64Feeds);
    printf("resets %llu\n", (unsigned long long)st.u64Resets);
    // The time of the last reset has a meaning only once one has happened, so the line is left out
    // while the count is 0.
    if (st.u64Resets)
        printf("last reset at %lld ms\n", (long long)st.s64LastResetMs);
    return 0;
}
} // namespace

bool IsFrontPanelCommand(const char* i_pszCmd)
{
    // A command added here also needs its own branch in RunFrontPanelCommand, or it will run as
    // "wdt".
    return strcmp(i_pszCmd, "key") == 0 || strcmp(i_pszCmd, "button") == 0 || strcmp(i_pszCmd, "wdt") == 0;
}

int RunFrontPanelCommand(CBoardFile& io_objBoard, CRegisterSpace& io_objSpace, int i_argc, char** i_argv)
{
    std::string strCmd = i_argv[0];
    if (strCmd == "key")
        return Key(i_argc, i_argv);
    if (strCmd == "button")
        return Button(io_objSpace, i_argc, i_argv);
    return Wdt(io_objBoard, i_argc, i_argv);
}
