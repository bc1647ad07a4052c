// Helpers of the removable-disk tests: disk images made with mkusbimage,
// the mounts on a folder, shell commands with their output.
#ifndef TESTS_SUPPORT_USBTESTUTIL_H
#define TESTS_SUPPORT_USBTESTUTIL_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "boardtestutil.h"

// Disk images of one test program, made once and removed at the end.
class CUsbImages
{
public:
    CUsbImages()
    {
        char szTemplate[] = "/tmp/kivusbimg.XXXXXX";
        m_strDir = mkdtemp(szTemplate) ? szTemplate : "";
    }
    ~CUsbImages()
    {
        if (!m_strDir.empty())
            RunShell("rm -rf '" + m_strDir + "'");
    }
    // Makes NAME.img with "mkusbimage OUT SIZE PARTS"; its path, or "" when
    // mkusbimage failed. The layout lines are kept for Offset().
    std::string Make(const std::string& i_strName, const std::string& i_strSizeAndParts)
    {
        std::string strPath = m_strDir + "/" + i_strName + ".img", strOut;
        if (RunShell(MKUSBIMAGE_PATH " " + strPath + " " + i_strSizeAndParts, &strOut) != 0)
            return "";
        m_mapLayout[strPath] = strOut;
        return strPath;
    }
    // Byte offset of partition N in an image made here; 0 when unknown.
    unsigned long long Offset(const std::string& i_strImage, unsigned i_u32Number) const
    {
        auto it = m_mapLayout.find(i_strImage);
        if (it == m_mapLayout.end())
            return 0;
        unsigned u32Number = 0;
        unsigned long long u64Start = 0;
        char szKind[16];
        const char* p = it->second.c_str();
        int s32Used = 0;
        while (sscanf(p, "%u %15s %llu %*u\n%n", &u32Number, szKind, &u64Start, &s32Used) == 3 && s32Used > 0) {
            if (u32Number == i_u32Number)
                return u64Start;
            p += s32Used;
        }
        return 0;
    }
    const std::string& Dir() const { return m_strDir; }

private:
    std::string m_strDir;
    std::map<std::string, std::string> m_mapLayout;
};

struct T_MountEntry {
    std::string strSource;
    std::string strType;
};

// The mounts on i_strPoint, bottom first (as /proc/self/mountinfo lists them).
inline std::vector<T_MountEntry> MountsOn(const std::string& i_strPoint)
{
    std::vector<T_MountEntry> vecMounts;
    FILE* pFile = fopen("/proc/self/mountinfo", "r");
    if (!pFile)
        return vecMounts;
    char szLine[2048];
    while (fgets(szLine, sizeof(szLine), pFile)) {
        char szPoint[256], szType[64], szSource[256];
        const char* pszDash = strstr(szLine, " - ");
        if (sscanf(szLine, "%*u %*u %*s %*s %255s", szPoint) == 1 && i_strPoint == szPoint && pszDash &&
            sscanf(pszDash + 3, "%63s %255s", szType, szSource) == 2)
            vecMounts.push_back({szSource, szType});
    }
    fclose(pFile);
    return vecMounts;
}

// Source of the top mount on "/mnt" ("kivfloor" when nothing is on it).
inline std::string MntTop()
{
    std::vector<T_MountEntry> vecMounts = MountsOn("/mnt");
    return vecMounts.empty() ? "" : vecMounts.back().strSource;
}

// Unmounts "/mnt" down to the host's floor (the wrapped umount refuses to go
// below it); the number of mounts taken off.
inline int ClearMnt()
{
    int s32Count = 0;
    while (s32Count < 32 && umount("/mnt") == 0)
        ++s32Count;
    return s32Count;
}

// The images of this test program, made on first use.
inline CUsbImages& UsbImages()
{
    static CUsbImages s_objImages;
    return s_objImages;
}

// The board file of the sandboxed host the test runs in.
inline std::string HostBoard()
{
    const char* pszBoard = getenv("KIV_BOARD");
    return pszBoard ? pszBoard : "";
}

// Leaves "/mnt" on its floor and unplugs every disk of the host.
inline void UnplugAll()
{
    ClearMnt();
    for (int i = 0; i < 6 && RunSimctl(HostBoard(), "usb remove") == 0; ++i) {
    }
}

#endif
