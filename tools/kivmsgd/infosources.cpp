/*
 * Reads the host name, version file, manufacture EEPROM and monitor files for the
 * device-information replies. The first three go into global buffers that keep their earlier
 * contents when the source cannot be opened, whereas ReadMonitorInfo hands its text, or a failure
 * word, to the caller.
 */
#include "infosources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/monitorinfofile.h"
#include "baselib/xmlinfofile.h"

#include "extdrv_eeprom/eeprom_manu.h"

// Filled by position, and all members have the same type, so the order must follow T_InfoPaths;
// the compiler would not notice a swap.
T_InfoPaths g_stInfoPaths = {
    "/etc/hostname",   "/etc/version",        "/dev/i2c-0",          DEVICE_INFO_FILE,
    MONITOR_INFO_FILE, MONITOR_INFO_VGA_FILE, MONITOR_INFO_DVI_FILE,
};

char g_szDeviceName[256];
char g_szVerInfo[2049];
char g_szDate[9];
char g_szSN[17];
char g_szBoardName[17];
char g_szVersion[5];
char g_szMACAddr0[24];
char g_szMACAddr1[24];

namespace {
const int HOSTNAME_MAX = 30;
const size_t VERSION_MAX = 2048;
const off_t MONITOR_MAX = 1024;
} // namespace

void ReadHostnameFile()
{
    // Read-only: a missing file stays missing.
    FILE* pFile = fopen(g_stInfoPaths.pszHostname, "re");
    if (!pFile)
        return;
    char szLine[HOSTNAME_MAX + 1];
    // fgets takes at most 30 characters, so a longer name is cut. An empty file leaves the old
    // name, but a blank first line sets it to "".
    if (fgets(szLine, sizeof(szLine), pFile)) {
        // Only the line end goes; every character of the name stays.
        size_t u32Len = strlen(szLine);
        while (u32Len > 0 && (szLine[u32Len - 1] == '\n' || szLine[u32Len - 1] == '\r'))
            szLine[--u32Len] = '\0';
        memcpy(g_szDeviceName, szLine, u32Len + 1);
    }
    fclose(pFile);
}

void ReadVersionFile()
{
    FILE* pFile = fopen(g_stInfoPaths.pszVersion, "re");
    if (!pFile)
        return;
    size_t u32Len = fread(g_szVerInfo, 1, VERSION_MAX, pFile);
    g_szVerInfo[u32Len] = '\0';
    // Each line-end character becomes its own space, so "\r\n" turns into two.
    for (size_t i = 0; i < u32Len; ++i) {
        if (g_szVerInfo[i] == '\r' || g_szVerInfo[i] == '\n')
            g_szVerInfo[i] = ' ';
    }
    fclose(pFile);
}

void ReadManuInfo()
{
    const char* pszPath = g_stInfoPaths.pszI2cBus;
    int s32Fd = open(pszPath, O_RDWR | O_CLOEXEC);
    if (s32Fd < 0) {
        fprintf(stderr, "open %s faild! %s\n", pszPath, strerror(errno));
        return;
    }
    // Selects 7-bit slave addresses on this descriptor.
    if (ioctl(s32Fd, I2C_TENBIT, 0) < 0) {
        fprintf(stderr, "ioctl I2C_TENBIT failed %s\n", strerror(errno));
        close(s32Fd);
        return;
    }
    // The forced form sets the address even when a kernel driver already claims it.
    if (ioctl(s32Fd, I2C_SLAVE_FORCE, EEPROM_MANU_SLAVE) < 0) {
        fprintf(stderr, "ioctl I2C_SLAVE_FORCE failed %s\n", strerror(errno));
        close(s32Fd);
        return;
    }
    UInt16 u16Serial = 0;
    eeprom_read_manu_info(s32Fd, EEPROM_MANU_SLAVE, g_szBoardName, g_szVersion, g_szDate, &u16Serial, g_szMACAddr0,
                          g_szMACAddr1);
    // A 16-bit serial has at most five digits, so it fits; no zeros are padded, and 42 reads "42".
    snprintf(g_szSN, 16, "%u", u16Serial);
    close(s32Fd);
}

void ReadMonitorInfo(std::string& o_strText, const char* i_pszPath)
{
    int s32Fd = open(i_pszPath, O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0) {
        o_strText = "not attached";
        return;
    }
    struct stat stStat;
    // Checking the open descriptor rather than the path ties the size to the very file read below.
    if (fstat(s32Fd, &stStat) < 0) {
        perror("fstat");
        o_strText = "unkonwn";
    } else if (stStat.st_size >= MONITOR_MAX) {
        o_strText = "unkonwn";
    } else {
        // The extra byte holds the terminator even if the file has grown to 1024 bytes since the
        // size check.
        char szText[MONITOR_MAX + 1];
        ssize_t s32Len = read(s32Fd, szText, MONITOR_MAX);
        if (s32Len < 0) {
            perror("read");
            o_strText = "unkonwn";
        } else {
            szText[s32Len] = '\0';
            o_strText = szText;
        }
    }
    close(s32Fd);
}
