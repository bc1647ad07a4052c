/*
 * Runs a watchdog helper program as a separate process, with a scripted list of child actions, and
 * checks its exit code, exact output and timing. RunHelper sends the helper's stdout and stderr to
 * files in a temporary folder, hands its pid to a callback, reaps it and returns the results as an
 * stRun. The state file named in the helper's first argument holds one child pid per line;
 * ChildPids reads it, and WaitLine builds the expected output from those pids. The callback lets
 * the last test signal parent and child while both still run.
 */
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tempdir.h"

namespace {

struct stRun {
    // Exit code of the helper, or 128 plus the signal number if a signal ended it: 143 for
    // SIGTERM.
    int s32Exit;
    std::string strOut, strErr;
    double dSeconds;
};

// Starts the helper under the watchdog; i_fnWhile runs while it is alive and
// gets the supervising parent's pid.
template <typename F> stRun RunHelper(const CTempDir& i_objDir, std::vector<std::string> i_vecActions, F i_fnWhile)
{
    std::string strState = i_objDir.File("state");
    std::string strOut = i_objDir.File("out"), strErr = i_objDir.File("err");
    std::vector<std::string> vecArgs = {KIV_WATCHDOG_HELPER, strState};
    vecArgs.insert(vecArgs.end(), i_vecActions.begin(), i_vecActions.end());
    std::vector<char*> vecArgv;
    // Iterates by reference because argv points into the strings of vecArgs, which must stay
    // unchanged until the spawn.
    for (auto& s : vecArgs)
        vecArgv.push_back(&s[0]);
    vecArgv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, KIV_WATCHDOG_HELPER, &fa, nullptr, vecArgv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // Runs before waitpid: even a helper that has already ended stays a zombie, so its pid cannot
    // be reused while the callback signals it.
    i_fnWhile(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    stRun r;
    r.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.s32Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.strOut = CTempDir::Read(strOut);
    r.strErr = CTempDir::Read(strErr);
    return r;
}

stRun RunHelper(const CTempDir& i_objDir, std::vector<std::string> i_vecActions)
{
    return RunHelper(i_objDir, i_vecActions, [](pid_t) {});
}

// Only text closed by a newline counts: "12\n34" gives just "12". A pid still being written is
// therefore not taken for a complete one when the state file is polled.
std::vector<std::string> Lines(const std::string& i_str)
{
    std::vector<std::string> vec;
    size_t pos = 0, nl;
    while ((nl = i_str.find('\n', pos)) != std::string::npos) {
        vec.push_back(i_str.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return vec;
}

std::vector<std::string> ChildPids(const CTempDir& i_objDir)
{
    return Lines(CTempDir::Read(i_objDir.File("state")));
}

// i_s32Status is the raw wait status: the exit code sits in bits 8 to 15, a signal number in the
// low bits. 255 << 8 prints as 65280, then as -1 through the signed char; a plain 6 (SIGABRT,
// without the core dump flag) gives exit status 0.
std::string WaitLine(const std::string& i_strChild, int i_s32Status)
{
    return "Child Process " + i_strChild + " wait exited with s32PID=" + i_strChild +
           " s32Status=" + std::to_string(i_s32Status) +
           " exit s32Status=" + std::to_string(static_cast<signed char>((i_s32Status >> 8) & 0xFF));
}

} // namespace

// Failure codes and the four crash signals restart the child about one second
// later; a clean exit then ends the parent with 0.
TEST(Watchdog, RestartsAfterFailuresAndCrashesThenEndsCleanly)
{
    CTempDir dir;
    stRun r = RunHelper(dir, {"e3", "s6", "s7", "s8", "s11", "e0"});
    EXPECT_EQ(r.s32Exit, 0);
    std::vector<std::string> vecPid = ChildPids(dir);
    // Stops here on a wrong count, since the pids are indexed below.
    ASSERT_EQ(vecPid.size(), 6u);
    EXPECT_EQ(Lines(r.strOut), (std::vector<std::string>{
                                   WaitLine(vecPid[0], 3 << 8),
                                   "child exited with s32Status=3",
                                   WaitLine(vecPid[1], 6),
                                   "child was signalled, 6.",
                                   WaitLine(vecPid[2], 7),
                                   "child was signalled, 7.",
                                   WaitLine(vecPid[3], 8),
                                   "child was signalled, 8.",
                                   WaitLine(vecPid[4], 11),
                                   "child was signalled, 11.",
                                   WaitLine(vecPid[5], 0),
                                   "child exited cleanly so parent is exiting",
                               }));
    EXPECT_EQ(r.strErr, "");
    EXPECT_GE(r.dSeconds, 4.5); // five restarts, one second apart
    EXPECT_LT(r.dSeconds, 60.0);
}

TEST(Watchdog, MinusOneAndOtherSignalsEndTheParent)
{
    {
        CTempDir dir;
        // The trailing e0 would be used up by a second child, so a single pid in the state file
        // proves there was no restart.
        stRun r = RunHelper(dir, {"e255", "e0"});
        EXPECT_EQ(r.s32Exit, 1);
        ASSERT_EQ(ChildPids(dir).size(), 1u);
        EXPECT_EQ(Lines(r.strOut),
                  (std::vector<std::string>{WaitLine(ChildPids(dir)[0], 255 << 8), "child exited with s32Status=-1"}));
        EXPECT_EQ(r.strErr, "child exited with -1 fatal error so parent is exiting too.\n");
    }
    for (int s32Sig : {9, 15}) {
        CTempDir dir;
        stRun r = RunHelper(dir, {"s" + std::to_string(s32Sig), "e0"});
        EXPECT_EQ(r.s32Exit, 1) << s32Sig;
        ASSERT_EQ(ChildPids(dir).size(), 1u);
        EXPECT_EQ(Lines(r.strOut), (std::vector<std::string>{WaitLine(ChildPids(dir)[0], s32Sig)}));
    }
}

// True while the process sleeps in the wait4 system call.
bool InWait(pid_t i_s32Pid)
{
    // The first field is the number of the system call the process is blocked in, or "running". 61
    // is wait4 on x86-64; other architectures number it differently.
    std::ifstream objFile("/proc/" + std::to_string(i_s32Pid) + "/syscall");
    std::string strNr;
    return (objFile >> strNr) && strNr == "61";
}

// A signal caught by the parent cuts its wait short: it says so and keeps
// waiting for the same child.
TEST(Watchdog, InterruptedWaitContinues)
{
    CTempDir dir;
    stRun r = RunHelper(dir, {"p"}, [&](pid_t i_s32Parent) {
        // Polls for up to about ten seconds, until the child's pid is in the state file.
        for (int i = 0; i < 1000 && ChildPids(dir).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ChildPids(dir).size(), 1u);
        // The child may report itself before the parent reaches wait():
        // signal only once the parent sleeps in wait4 (61), else the signal
        // would not cut a wait short.
        for (int i = 0; i < 1000 && !InWait(i_s32Parent); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(i_s32Parent, SIGUSR1);
        // Gives the parent time to report the interruption and wait again before the child dies.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // SIGTERM ends the child, and the parent then exits with 1 instead of restarting it, which
        // lets the waitpid in RunHelper return.
        kill(std::stoi(ChildPids(dir)[0]), SIGTERM);
    });
    EXPECT_EQ(r.s32Exit, 1);
    std::vector<std::string> vecOut = Lines(r.strOut);
    ASSERT_EQ(vecOut.size(), 3u);
    EXPECT_EQ(vecOut[0].substr(0, 14), "Child Process ");
    // An interrupted wait returns -1 and yields no child status, so this line cannot be built with
    // WaitLine.
    EXPECT_NE(vecOut[0].find("s32PID=-1 s32Status=0"), std::string::npos) << vecOut[0];
    EXPECT_EQ(vecOut[1], "handled signal continue waiting");
    EXPECT_EQ(vecOut[2], WaitLine(ChildPids(dir)[0], SIGTERM));
}
