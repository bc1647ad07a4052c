/*
 * Parses the usb sub-commands and passes them to CUsbDisks, whose status becomes the exit status.
 * Well-formed commands return from their own branch. Everything else, a remove with bad options
 * included, falls through to the shared usage message and status 2.
 */
#include "usbcmd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ueventsender.h"
#include "usbdisk.h"

const char* const g_pszUsbUsage = "       simctl usb insert IMAGE | remove [NAME] [--wait SECONDS] | event TEXT "
                                  "[FIELD...] | event --raw TEXT | show\n";

int UsbCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    std::string strCmd = i_argc > 0 ? i_argv[0] : "";
    CUsbDisks objDisks(io_objBoard);
    if (strCmd == "insert" && i_argc == 2) {
        std::string strName;
        int s32Status = objDisks.Insert(i_argv[1], &strName);
        if (s32Status == 0)
            printf("%s\n", strName.c_str());
        return s32Status;
    }
    if (strCmd == "remove") {
        // remove [NAME] [--wait SECONDS]: how long a mount may hold the disk.
        std::string strName;
        // Stays -1 when no --wait is given, which Remove can tell from an explicit 0.
        int s32WaitMs = -1;
        bool bOk = true;
        for (int i = 1; i < i_argc && bOk; ++i) {
            std::string strArg = i_argv[i];
            if (strArg == "--wait" && i + 1 < i_argc) {
                char* pszEnd = nullptr;
                long s32Seconds = strtol(i_argv[++i], &pszEnd, 10);
                // The whole word must be a number from 0 to 3600, so the wait is at most 3600000
                // ms and fits an int. A refused value is never used, because bOk then keeps Remove
                // from being called.
                bOk = *i_argv[i] != '\0' && *pszEnd == '\0' && s32Seconds >= 0 && s32Seconds <= 3600;
                s32WaitMs = int(s32Seconds * 1000);
            } else {
                // Accepts one name only. A --wait with no value after it also lands here and is
                // refused for its leading dashes.
                bOk = strName.empty() && strArg.compare(0, 2, "--") != 0;
                strName = strArg;
            }
        }
        if (bOk)
            return objDisks.Remove(strName, s32WaitMs);
    }
    if (strCmd == "show" && i_argc == 1)
        return objDisks.Show(stdout);
    if (strCmd == "event" && i_argc == 3 && std::string(i_argv[1]) == "--raw")
        return CUsbDisks::SendEvent(i_argv[2]);
    // With no fields the vector is empty and TEXT goes out alone with its NUL. The test for --raw
    // keeps a malformed raw command from being sent as a header.
    if (strCmd == "event" && i_argc >= 2 && std::string(i_argv[1]) != "--raw")
        return CUsbDisks::SendEvent(BuildUevent(i_argv[1], std::vector<std::string>(i_argv + 2, i_argv + i_argc)));
    fprintf(stderr, "usage:\n%s", g_pszUsbUsage);
    return 2;
}
