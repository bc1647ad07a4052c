#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/signalhandler.h"

#include "waitfor.h"

namespace {

std::atomic<int> s_s32Calls(0);
std::atomic<int> s_s32LastSignal(0);
std::atomic<bool> s_bOnMainThread(false);
pthread_t s_tMain;

// The encoder-recorder's handler: SIGINT and SIGTERM end the program.
void HandleSig(int i_s32Signal)
{
    s_bOnMainThread = pthread_equal(pthread_self(), s_tMain) != 0;
    s_s32LastSignal = i_s32Signal;
    ++s_s32Calls;
    if (i_s32Signal == SIGINT || i_s32Signal == SIGTERM) {
        // Keeps the handler busy so that a second signal arrives meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CSignalHandler::RequestStop();
        g_bRunFlag = FALSE;
    }
}

// Each case runs in its own process: signal masks and pending signals are
// process state. Returns the child's exit code, or 128 + signal.
template <typename F> int InChild(F i_fn)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        s_tMain = pthread_self();
        _exit(i_fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void SetUpIntTerm()
{
    CSignalHandler::AddSignal(SIGINT);
    CSignalHandler::AddSignal(SIGTERM);
    CSignalHandler::AddSignal(SIGTERM);
    CSignalHandler::Create(HandleSig);
}

} // namespace

TEST(SignalHandler, StopSignalsReachTheCallbackOnTheSignalThread)
{
    for (int s32Sig : {SIGINT, SIGTERM}) {
        int rc = InChild([&] {
            SetUpIntTerm();
            for (int i = 1; i < NSIG; ++i) {
                if (sigismember(&CSignalHandler::s_stSigSet, i) != (i == SIGINT || i == SIGTERM))
                    return 2; // adding a signal twice changed the set
            }
            kill(getpid(), s32Sig);
            if (!WaitFor([] { return !g_bRunFlag; }))
                return 3;
            CSignalHandler::Destroy();
            if (CSignalHandler::s_pSignalHandler != nullptr)
                return 4;
            if (s_s32Calls != 1 || s_s32LastSignal != s32Sig)
                return 5;
            return s_bOnMainThread ? 6 : 0;
        });
        EXPECT_EQ(rc, 0) << s32Sig;
    }
}

// The stop request ends the thread after the callback: a second SIGTERM that
// came meanwhile stays pending and never reaches the callback.
TEST(SignalHandler, SecondSignalStaysPending)
{
    int rc = InChild([] {
        SetUpIntTerm();
        kill(getpid(), SIGTERM);
        if (!WaitFor([] { return s_s32Calls == 1; }))
            return 2;
        kill(getpid(), SIGTERM);
        CSignalHandler::Destroy();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sigset_t pending;
        sigpending(&pending);
        if (s_s32Calls != 1)
            return 3;
        return sigismember(&pending, SIGTERM) ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
}

TEST(SignalHandler, DestroyReturnsWithoutAnySignal)
{
    int rc = InChild([] {
        SetUpIntTerm();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto t0 = std::chrono::steady_clock::now();
        CSignalHandler::Destroy();
        double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s_s32Calls != 0)
            return 2;
        return d < 5.0 ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
}

// A signal outside the set keeps its default action: SIGUSR1 ends the process.
TEST(SignalHandler, OtherSignalsKeepTheirDefaultAction)
{
    int rc = InChild([] {
        SetUpIntTerm();
        kill(getpid(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return 0;
    });
    EXPECT_EQ(rc, 128 + SIGUSR1);
}
