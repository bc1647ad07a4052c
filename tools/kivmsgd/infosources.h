// Where the device-information replies take their values from, read again
// for every request: the manufacture record in the board EEPROM, the host
// name and version files, the status file written by the appliance programs
// and the monitor (sink EDID) files of the outputs.
#ifndef TOOLS_KIVMSGD_INFOSOURCES_H
#define TOOLS_KIVMSGD_INFOSOURCES_H

#include <string>

#include "baselib/ostypes.h"

// The files read. The daemon uses the system's paths; a test harness that
// runs outside an appliance host points them elsewhere before any request.
struct T_InfoPaths {
    const char* pszHostname;
    const char* pszVersion;
    const char* pszI2cBus; // the bus of the manufacture EEPROM
    const char* pszStatusFile;
    const char* pszMonitorHdmi;
    const char* pszMonitorVga;
    const char* pszMonitorDvi;
};
extern T_InfoPaths g_stInfoPaths;

// A status value of this many characters or more counts as absent.
enum { STATUS_VALUE_SIZE = 128 };

// Filled by the readers below; they keep the last successful read.
extern char g_szDeviceName[256]; // first line of the host name file, at most 30 characters
extern char g_szVerInfo[2049];   // version file, line breaks turned into spaces
extern char g_szDate[9];         // EEPROM: production date
extern char g_szSN[17];          // EEPROM: serial number in decimal
extern char g_szBoardName[17];
extern char g_szVersion[5];
extern char g_szMACAddr0[24];
extern char g_szMACAddr1[24];

void ReadHostnameFile();
void ReadVersionFile();
// Ends the process (exit status 1) when the record cannot be read or its
// magic is wrong; a bus that cannot be opened only leaves the buffers as
// they were.
void ReadManuInfo();
// The monitor file's text, "not attached" when it cannot be opened, or
// "unkonwn" when it is 1024 bytes or larger or cannot be read.
void ReadMonitorInfo(std::string& o_strText, const char* i_pszPath);

#endif
