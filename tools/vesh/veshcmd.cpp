/*
 * Sends a job to the server or prints the stored settings. send_cmd checks its input, starts the
 * runtime, gives one message to a CVeshCmdTask and waits for the global end flag, after which the
 * global error code holds the outcome. set_cfg takes the same path with empty content, so its
 * settings travel in the same kind of message. get_cfg needs neither the task nor the server: it
 * loads the XML file and prints its values, with defaults for missing keys.
 */
#include "veshcmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "baselib/runtimestart.h"
#include "baselib/xmlparamfile.h"

#include "linesetting.h"
#include "veshcmdtask.h"
#include "veshcommon/settingsfile.h"
#include "veshcommon/veshmsg.h"

namespace {
// 10 ms between two looks at g_bEnd, which bounds the delay after the task has finished.
const UInt32 kWaitStepUs = 10000;
const UInt32 kValueSize = 1024;

const char kUsage[] = " Usage:\n"
                      "  Serial Tx: \n"
                      "    vesh -f <device-file> -b <sss-dps> -H -r -n -s \"<content>\"\n"
                      "\n"
                      "    -f <device>       local serial device.  (ex:/dev/ttyS0) \n"
                      "    -b <sss-dps>      baud rate setting.    (ex: 115200-8n1) \n"
                      "       sss is baud-rate (50,..,230400)\n"
                      "       d is data bits (5,6,7,8)\n"
                      "       p is parity type (N,E,O)\n"
                      "       s is stop bits (1,2)\n"
                      "    -H                the content string describe as a HEX string mode\n"
                      "    -r                add a <CR> to the end of the content string\n"
                      "    -n                add a <LF> to the end of the content string\n"
                      "    -s \"<content>\"  the serial sending content\n"
                      "\n"
                      "  Set Serial Configuration: \n"
                      "    -S -b <sss-dps> -H\n"
                      "\n"
                      "    -S                set the serial configuration\n"
                      "\n"
                      "  Get Serial Configuration: \n"
                      "    -G\n"
                      "\n"
                      "    -G                get the serial configuration\n"
                      "        baud-rate: <baud-rate>\n"
                      "        data-bits: <data-bits>\n"
                      "        parity-type: <parity-type>\n"
                      "        stop-bits: <stop-bits>\n"
                      "        HEX mode: <true/false>\n"
                      "\n";

// One SERIAL key as text, or the default when it is missing.
std::string GetSerialKey(CXmlParamFile* io_pFile, const char* i_pszKey, const char* i_pszDefault, Bool* o_pbFound)
{
    char szValue[kValueSize];
    Bool bFound = io_pFile->GetParam("SERIAL", i_pszKey, szValue, sizeof(szValue));
    if (o_pbFound != nullptr)
        *o_pbFound = bFound;
    // The result is a std::string, so the text is copied before the local buffer goes away.
    return bFound ? szValue : i_pszDefault;
}
} // namespace

SInt32 send_cmd(const char* i_pszDevice, const char* i_pszSetting, const char* i_pszContent, UInt32 i_u32ContentLen,
                UInt32 i_u32Hex, UInt32 i_u32CR, UInt32 i_u32LF)
{
    // Null content becomes an empty string whatever length is given; otherwise exactly
    // i_u32ContentLen bytes are taken, so the pointer must have that many.
    std::string strContent(i_pszContent != nullptr ? i_pszContent : "", i_pszContent != nullptr ? i_u32ContentLen : 0);
    T_LineSetting stSetting;
    // Tested before the runtime starts, so a missing or malformed setting costs no threads and
    // sends nothing.
    if (!parse_line_setting(i_pszSetting, &stSetting))
        return VESH_SEND_BAD_SETTING;
    std::string strDevice(i_pszDevice != nullptr ? i_pszDevice : "");
    // The limit applies to both texts together: a longer device path leaves less room for content.
    if (strContent.size() + strDevice.size() > VESH_MAX_CONTENT_AND_PATH) {
        std::fprintf(stderr, "ERROR: content and device path too long (%zu bytes, at most %u)\n",
                     strContent.size() + strDevice.size(), static_cast<unsigned>(VESH_MAX_CONTENT_AND_PATH));
        return VESH_SEND_TOO_LONG;
    }

    // The base runtime the sending task needs: one task thread and the
    // event thread its socket is bound to.
    T_RuntimeStart stRuntime;
    stRuntime.bAddressTable = true;
    stRuntime.bLookupDnsNames = TRUE;
    StartRuntime(stRuntime);
    CVeshMsg objMsg(static_cast<UInt32>(stSetting.s32Baudrate), static_cast<UInt32>(stSetting.s32DataBit),
                    static_cast<UInt32>(stSetting.s32StopBit), i_u32Hex, i_u32CR, i_u32LF, stSetting.cParity,
                    strContent, strDevice);
    CVeshCmdTask* pTask = new CVeshCmdTask(objMsg);
    pTask->PostEvents(TASK_EVENT_START);
    // This thread only waits; the task does the sending. The error code is read after the loop,
    // once the end has been signalled.
    while (!g_bEnd)
        usleep(kWaitStepUs);
    if (g_s32SendError != 0) {
        std::fprintf(stderr, "ERROR: cannot send to 127.0.0.1:%u: %s\n", static_cast<unsigned>(VESH_SERVER_PORT),
                     std::strerror(g_s32SendError));
        return VESH_SEND_FAILED;
    }
    return VESH_SEND_OK;
}

SInt32 set_cfg(const char* i_pszDevice, const char* i_pszSetting, UInt32 i_u32Hex)
{
    // Only a missing setting is caught here and answered with the usage text. Malformed text goes
    // on to send_cmd, which returns VESH_SEND_BAD_SETTING.
    if (i_pszSetting == nullptr) {
        std::fprintf(stderr, "ERROR: please provide the serial parameter with -b\n");
        PrintUsage();
        return -1;
    }
    std::printf(" -- hex %u\n", i_u32Hex);
    // Pushes the line out before the sending starts, so it comes ahead of an error message on
    // stderr even when stdout is buffered.
    std::fflush(stdout);
    return send_cmd(i_pszDevice, i_pszSetting, "", 0, i_u32Hex, 0, 0);
}

SInt32 get_cfg()
{
    CXmlParamFile objFile(g_pszVeshXmlPath);
    if (objFile.Load() != 0) {
        std::printf("ERROR: read configuration file filed\n");
        return -1;
    }
    // The default covers a missing key only. A key that is present but does not start with a
    // number converts to 0 and is printed as 0.
    UInt32 u32Baudrate = std::strtoul(GetSerialKey(&objFile, "baudrate", "115200", nullptr).c_str(), nullptr, 10);
    UInt32 u32DataBit = std::strtoul(GetSerialKey(&objFile, "databit", "8", nullptr).c_str(), nullptr, 10);
    std::string strParity = GetSerialKey(&objFile, "parity", "n", nullptr);
    UInt32 u32StopBit = std::strtoul(GetSerialKey(&objFile, "stopbit", "1", nullptr).c_str(), nullptr, 10);
    Bool bHexFound = FALSE;
    std::string strHex = GetSerialKey(&objFile, "hex", "", &bHexFound);
    // "false" needs a key that is present and converts to 0, such as "0"; "1" gives "true", and so
    // does a missing key.
    const char* pszHex = bHexFound && std::strtol(strHex.c_str(), nullptr, 10) == 0 ? "false" : "true";
    std::printf("baud rate: %u\ndata bits: %u\nparity type: %c\nstop bits: %u\nHEX mode: %s\n", u32Baudrate, u32DataBit,
                strParity.empty() ? '\0' : strParity[0], u32StopBit, pszHex);
    return 0;
}

void PrintUsage()
{
    std::fputs(kUsage, stderr);
}
