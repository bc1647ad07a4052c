// Helpers of the board stand-in's tests: a temporary board file and simctl runs.
#ifndef TESTS_SUPPORT_BOARDTESTUTIL_H
#define TESTS_SUPPORT_BOARDTESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// A fresh directory for one test's board file, removed at the end.
class CTempBoardDir
{
public:
    CTempBoardDir()
    {
        char szTemplate[] = "/tmp/kivboardtest.XXXXXX";
        m_strDir = mkdtemp(szTemplate);
        m_strBoard = m_strDir + "/board";
    }
    // Only the process that made it removes it: a forked child that exits
    // leaves the board to its parent.
    ~CTempBoardDir()
    {
        if (getpid() != m_s32Owner)
            return;
        unlink(m_strBoard.c_str());
        rmdir(m_strDir.c_str());
    }
    const std::string& Board() const { return m_strBoard; }

private:
    std::string m_strDir;
    std::string m_strBoard;
    pid_t m_s32Owner = getpid();
};

// Runs a shell command; its exit status, its standard output in o_pstrOut.
inline int RunShell(const std::string& i_strCmd, std::string* o_pstrOut = nullptr)
{
    FILE* pPipe = popen(i_strCmd.c_str(), "r");
    if (!pPipe)
        return -1;
    std::string strOut;
    char szBuf[512];
    size_t n;
    while ((n = fread(szBuf, 1, sizeof(szBuf), pPipe)) > 0)
        strOut.append(szBuf, n);
    int s32Status = pclose(pPipe);
    if (o_pstrOut)
        *o_pstrOut = strOut;
    return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : -1;
}

// Runs simctl with KIV_BOARD=i_strBoard; returns its exit status, its
// standard output in o_strOut.
inline int RunSimctl(const std::string& i_strBoard, const std::string& i_strArgs, std::string* o_strOut = nullptr)
{
    return RunShell("KIV_BOARD='" + i_strBoard + "' " SIMCTL_PATH " " + i_strArgs + " 2>/dev/null", o_strOut);
}

// Writes the bytes to a file (an EDID a test plugs with simctl); false when
// it cannot be written.
inline bool WriteBytesFile(const std::string& i_strPath, const std::vector<uint8_t>& i_vecBytes)
{
    FILE* pFile = fopen(i_strPath.c_str(), "wb");
    if (!pFile)
        return false;
    // An empty vector's data() may be null, which fwrite must not get.
    bool bOk = i_vecBytes.empty() || fwrite(i_vecBytes.data(), 1, i_vecBytes.size(), pFile) == i_vecBytes.size();
    return fclose(pFile) == 0 && bOk;
}

#endif
