// The parameter file damaged in the ways a load-edit-save routine must
// survive, for the tables of such routines: text cut short, text that is no
// XML, a folder in the file's place, a sound file while the process has no
// descriptor left. The file is "/usr/local/etc/param.xml": only inside a
// sandboxed host.
#ifndef TESTS_SUPPORT_DAMAGEDPARAMFILE_H
#define TESTS_SUPPORT_DAMAGEDPARAMFILE_H

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "baselib/paramtable.h"

#include "logcapture.h"

enum E_DamageKind { DAMAGE_TEXT, DAMAGE_FOLDER, DAMAGE_NO_DESCRIPTOR };

struct T_Damage {
    const char* pszName;
    E_DamageKind eKind;
    const char* pszText; // the file's text (none for a folder)
};

inline const T_Damage DAMAGES[] = {
    {"cut short", DAMAGE_TEXT, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"source_select\" TYPE=\"string\">hdm"},
    {"no XML", DAMAGE_TEXT, "source_select=hdmi1\n<<<"},
    {"a folder in its place", DAMAGE_FOLDER, nullptr},
    // A sound file that cannot be opened while the process has no
    // descriptor left.
    {"no descriptor left", DAMAGE_NO_DESCRIPTOR,
     "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"source_select\" TYPE=\"string\">hdmi2</PARAM></CHANNEL_1>"
     "</CONFIGURATION>\n"},
};

// What the file's place holds: its text, or "<folder>".
inline std::string Held()
{
    struct stat stPlace;
    if (stat(KIV_PARAM_FILE, &stPlace) == 0 && S_ISDIR(stPlace.st_mode))
        return "<folder>";
    std::ifstream objIn(KIV_PARAM_FILE);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

inline void Damage(const T_Damage& i_stDamage)
{
    unlink(KIV_PARAM_FILE);
    rmdir(KIV_PARAM_FILE);
    if (i_stDamage.eKind == DAMAGE_FOLDER) {
        ASSERT_EQ(mkdir(KIV_PARAM_FILE, 0755), 0);
        return;
    }
    std::ofstream objOut(KIV_PARAM_FILE);
    objOut << i_stDamage.pszText;
}

// Runs i_fnRun with every descriptor the process may open in use: the
// soft limit brought down to just above the highest one open, the rest
// taken, all put back afterwards.
inline void WithoutDescriptors(const std::function<void()>& i_fnRun)
{
    struct rlimit stSaved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stSaved), 0);
    int s32Highest = 0;
    for (int s32Fd = 0; s32Fd < 4096; ++s32Fd) {
        if (fcntl(s32Fd, F_GETFD) >= 0)
            s32Highest = s32Fd;
    }
    struct rlimit stLow = {static_cast<rlim_t>(s32Highest + 16), stSaved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stLow), 0);
    std::vector<int> vecTaken;
    for (int s32Fd = dup(0); s32Fd >= 0; s32Fd = dup(0))
        vecTaken.push_back(s32Fd);
    const int s32Errno = errno;
    i_fnRun();
    for (int s32Fd : vecTaken)
        close(s32Fd);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &stSaved), 0);
    EXPECT_EQ(s32Errno, EMFILE);
}

// Runs a load-edit-save routine over each damage (checking its own result
// as it likes): the file's place holds afterwards what it held before, and
// the routine logged its error line (priority 300).
inline void ExpectEachDamageLeftAlone(const std::function<void(const T_Damage&)>& i_fnRun, const char* i_pszLog)
{
    for (const T_Damage& stDamage : DAMAGES) {
        SCOPED_TRACE(stDamage.pszName);
        ASSERT_NO_FATAL_FAILURE(Damage(stDamage));
        const std::string strBefore = Held();
        CLogCapture objLog;
        if (stDamage.eKind == DAMAGE_NO_DESCRIPTOR)
            WithoutDescriptors([&] { i_fnRun(stDamage); });
        else
            i_fnRun(stDamage);
        EXPECT_EQ(Held(), strBefore);
        EXPECT_GE(objLog.Count(300, i_pszLog), 1u);
    }
    unlink(KIV_PARAM_FILE);
    rmdir(KIV_PARAM_FILE);
}

#endif
