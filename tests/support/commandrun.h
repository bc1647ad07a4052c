// Helpers of the tests that judge streams with outside tools (ffmpeg,
// ffprobe, tsreport...): a shell command's output, a whole file's bytes.
#ifndef TESTS_SUPPORT_COMMANDRUN_H
#define TESTS_SUPPORT_COMMANDRUN_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

// Runs i_strCmd through the shell and returns what it printed, its standard
// error too unless i_bStderr is false; its exit status in *o_pStatus (-1
// when it did not exit by itself).
inline std::string RunCapture(const std::string& i_strCmd, int* o_pStatus = nullptr, bool i_bStderr = true)
{
    std::string strOut;
    FILE* pPipe = popen((i_bStderr ? i_strCmd + " 2>&1" : i_strCmd).c_str(), "r");
    if (pPipe == nullptr)
        return "popen failed";
    char acBuf[4096];
    size_t n;
    while ((n = fread(acBuf, 1, sizeof(acBuf), pPipe)) > 0)
        strOut.append(acBuf, n);
    int s32Status = pclose(pPipe);
    if (o_pStatus != nullptr)
        *o_pStatus = WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : -1;
    return strOut;
}

// The file's bytes, empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& i_strPath)
{
    std::ifstream objIn(i_strPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(objIn), std::istreambuf_iterator<char>());
}

#endif
