// The flags with which a program holds a file open, read from /proc: how
// the black-box tests show that a program opens what it reads close-on-exec.
// The file is a FIFO (or one bound over the program's fixed path) that the
// test holds open at both ends: the program's open does not wait, its read
// does, with the descriptor open.
#ifndef TESTS_PROGRAMS_OPENFLAGS_H
#define TESTS_PROGRAMS_OPENFLAGS_H

#include <climits>
#include <fstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "waitfor.h"

// The open flags (as /proc's fdinfo gives them, O_CLOEXEC included) of the
// read-only descriptor of i_pid whose link reads i_strPath, once one is
// open; -1 when none is within the wait. The test's own read-write one,
// which a child shows until its exec, is not the program's.
inline long OpenFlagsOf(pid_t i_pid, const std::string& i_strPath)
{
    const std::string strProc = "/proc/" + std::to_string(i_pid);
    long s32Flags = -1;
    WaitFor([&] {
        DIR* pDir = opendir((strProc + "/fd").c_str());
        if (pDir == nullptr)
            return false;
        while (dirent* pEntry = readdir(pDir)) {
            char acLink[PATH_MAX];
            ssize_t n = readlink((strProc + "/fd/" + pEntry->d_name).c_str(), acLink, sizeof acLink);
            if (n <= 0 || std::string(acLink, static_cast<size_t>(n)) != i_strPath)
                continue;
            std::ifstream objInfo(strProc + "/fdinfo/" + pEntry->d_name);
            std::string strKey;
            long s32Found = -1;
            while (objInfo >> strKey) {
                if (strKey == "flags:") {
                    objInfo >> std::oct >> s32Found;
                    break;
                }
            }
            if (s32Found >= 0 && (s32Found & O_ACCMODE) == O_RDONLY)
                s32Flags = s32Found;
        }
        closedir(pDir);
        return s32Flags >= 0;
    });
    return s32Flags;
}

#endif
