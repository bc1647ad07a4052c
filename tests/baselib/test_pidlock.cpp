// The single-instance lock: the pid goes in only once the lock is taken, so a
// refused start leaves the holder's pid in place.
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "baselib/pidlock.h"

#include "tempdir.h"

namespace {

enum E_Before { FILE_MISSING, FILE_STALE, FILE_HELD, FOLDER_MISSING };

struct T_Case {
    const char* pszName;
    E_Before eBefore;
    bool bTaken;
    bool bOwnPid;          // the file then holds our pid, else its old text
    const char* pszStdout; // what the call prints
};

const T_Case kCases[] = {
    {"new file", FILE_MISSING, true, true, ""},
    {"stale longer pid", FILE_STALE, true, true, ""},
    {"held by another", FILE_HELD, false, false, "process allready started\n"},
    {"no folder", FOLDER_MISSING, false, false, ""},
};

TEST(PidLock, TakesTheLockBeforeTheFileIsEmptied)
{
    for (const T_Case& stCase : kCases) {
        SCOPED_TRACE(stCase.pszName);
        CTempDir objDir;
        std::string strPath = objDir.File("kiv.pid");
        int s32Holder = -1;
        const std::string strOld = "4242424242\n";
        if (stCase.eBefore == FILE_STALE || stCase.eBefore == FILE_HELD)
            CTempDir::Write(strPath, strOld);
        if (stCase.eBefore == FILE_HELD) {
            s32Holder = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(s32Holder, 0);
            ASSERT_EQ(flock(s32Holder, LOCK_EX | LOCK_NB), 0);
        }
        if (stCase.eBefore == FOLDER_MISSING)
            strPath = objDir.File("gone/kiv.pid");

        testing::internal::CaptureStdout();
        bool bTaken = TakePidLock(strPath.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), stCase.pszStdout);
        EXPECT_EQ(bTaken, stCase.bTaken);
        if (stCase.bOwnPid) {
            EXPECT_EQ(CTempDir::Read(strPath), std::to_string(getpid()));
        } else if (stCase.eBefore != FOLDER_MISSING) {
            EXPECT_EQ(CTempDir::Read(strPath), strOld);
        }
        if (stCase.bTaken) {
            // Held now: another open file cannot lock it.
            int s32Other = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(s32Other, 0);
            EXPECT_NE(flock(s32Other, LOCK_EX | LOCK_NB), 0);
            close(s32Other);
        }
        if (s32Holder >= 0)
            close(s32Holder);
    }
}

} // namespace
