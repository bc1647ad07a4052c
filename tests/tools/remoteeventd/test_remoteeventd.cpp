// The remote-event daemon's model table and event command.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devicetype.h"
#include "eventcommand.h"

namespace {
// Follows an event from the model name to the running program. SetDeviceType leaves the model's
// number in the global g_eDEVType, BuildEventCommand puts the name for such a number in front of
// the message, SplitCommandWords cuts the text into words, and RunCommandWords starts the first
// word with the others as its arguments. The message is never parsed by a shell on this path,
// which the last test proves with shell characters.
TEST(RemoteEventd, ModelNamesInAnyCase)
{
    struct {
        const char* pszArg;
        SInt32 s32Known;
        SInt32 s32Type;
        const char* pszName;
    } aCases[] = {
        {"oskerin", 1, 103, "Oskerin"},   {"OSKERIN", 1, 103, "Oskerin"}, {"Tornex", 1, 10001, "Tornex"},
        {"ulvarnel", 1, 101, "Ulvarnel"}, {"Merion", 1, 8, "Merion"},     {"Oskerin2", 0, 10002, nullptr},
        {"Osker", 0, 10002, nullptr},     {"", 0, 10002, nullptr},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszArg);
        // An unknown name overwrites the global with 10002, so the previous row's type does not
        // linger. "Osker" and "Oskerin2" show that the whole name must match.
        EXPECT_EQ(SetDeviceType(c.pszArg), c.s32Known);
        EXPECT_EQ(g_eDEVType, c.s32Type);
        const char* pszName = GetDeviceTypeName(g_eDEVType);
        EXPECT_EQ(pszName ? std::string(pszName) : "(none)", c.pszName ? c.pszName : "(none)");
    }
}

TEST(RemoteEventd, CommandTextAndWords)
{
    EXPECT_EQ(BuildEventCommand(103, "power  on"), "remote_event_mgr.sh Oskerin power  on");
    // A type without a name drops the word and its blank, leaving no double blank.
    EXPECT_EQ(BuildEventCommand(10002, "power"), "remote_event_mgr.sh power");
    EXPECT_EQ(BuildEventCommand(4711, "x"), "remote_event_mgr.sh x");
    // A message of 4096 bytes: the command keeps 4095 characters.
    std::string strCommand = BuildEventCommand(103, std::string(4096, 'x').c_str());
    // The script name, the model and their blanks take 28 characters, so 4067 of the 4096 x
    // remain.
    EXPECT_EQ(strCommand.size(), 4095u);
    EXPECT_EQ(strCommand.substr(0, 29), "remote_event_mgr.sh Oskerin x");

    // Runs of blanks, tabs and line feeds separate words without making empty ones; a semicolon
    // stays attached to its word.
    EXPECT_EQ(
        SplitCommandWords("remote_event_mgr.sh Oskerin a;  touch\t/tmp/x\n`id` $(id) |"),
        (std::vector<std::string>{"remote_event_mgr.sh", "Oskerin", "a;", "touch", "/tmp/x", "`id`", "$(id)", "|"}));
    EXPECT_TRUE(SplitCommandWords("  \t ").empty());
}

TEST(RemoteEventd, RunsTheWordsWithoutAShell)
{
    char szDir[] = "/tmp/kivremoteevent.XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    std::string strOut = std::string(szDir) + "/out";
    // This file would appear only if something evaluated the touch commands in the arguments.
    std::string strMark = std::string(szDir) + "/mark";
    // Every word arrives as one argument, shell characters and all.
    SInt32 s32Status = RunCommandWords(
        {"sh", "-c", "printf '%s|' \"$@\" >" + strOut, "sh", "a;", "touch", strMark, "$(touch " + strMark + ")", "*"});
    ASSERT_TRUE(WIFEXITED(s32Status));
    EXPECT_EQ(WEXITSTATUS(s32Status), 0);
    std::ifstream objIn(strOut);
    std::stringstream objText;
    objText << objIn.rdbuf();
    // The second "sh" becomes $0, so "$@" starts at "a;". printf repeats its format for each
    // argument, which shows where one ends.
    EXPECT_EQ(objText.str(), "a;|touch|" + strMark + "|$(touch " + strMark + ")|*|");
    EXPECT_NE(access(strMark.c_str(), F_OK), 0);

    s32Status = RunCommandWords({"false"});
    EXPECT_TRUE(WIFEXITED(s32Status) && WEXITSTATUS(s32Status) == 1);
    s32Status = RunCommandWords({"no-such-program-for-remoteeventd"});
    // A program that cannot be started still gives a normal exit, with the shell's usual code 127.
    EXPECT_TRUE(WIFEXITED(s32Status) && WEXITSTATUS(s32Status) == 127);
    // An empty list returns the plain number 1, not an encoded wait status.
    EXPECT_EQ(RunCommandWords({}), 1);
    unlink(strOut.c_str());
    rmdir(szDir);
}
} // namespace
