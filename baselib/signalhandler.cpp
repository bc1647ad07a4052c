/*
 * Turns asynchronous process signals into plain calls on one dedicated thread. AddSignal collects
 * the wanted signals in a shared set, Create blocks that set and starts the thread, and Entry
 * takes pending signals with sigtimedwait and passes their numbers to the callback, if there is
 * one. Fill the set before Create, and call Create before starting other threads, since a thread
 * inherits the signal mask of its creator.
 */
#include "baselib/signalhandler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <pthread.h>

#include "baselib/logger.h"

sigset_t CSignalHandler::s_stSigSet;
Bool CSignalHandler::s_bSigSetInited = FALSE;
CSignalHandler* CSignalHandler::s_pSignalHandler = nullptr;

namespace {

// The wait is bounded so that a stop request is seen even when no signal
// ever comes.
const long kWaitStepNs = 100L * 1000 * 1000;

void SetMask(int i_s32How)
{
    // This changes the mask of the calling thread only; a thread that leaves one of these signals
    // unblocked can still receive it in the usual way.
    if (pthread_sigmask(i_s32How, &CSignalHandler::s_stSigSet, nullptr) != 0)
        fprintf(stderr, "!! set pthread mask failed\n");
}

} // namespace

void CSignalHandler::AddSignal(int i_s32Signal)
{
    if (!s_bSigSetInited) {
        sigemptyset(&s_stSigSet);
        s_bSigSetInited = TRUE;
    }
    sigaddset(&s_stSigSet, i_s32Signal);
}

void CSignalHandler::BlockSignals()
{
    SetMask(SIG_BLOCK);
}

void CSignalHandler::UnblockSignals()
{
    SetMask(SIG_UNBLOCK);
}

void CSignalHandler::Create(PFN_SIGNAL_HANDLER i_pfnHandler)
{
    if (!s_bSigSetInited) {
        sigemptyset(&s_stSigSet);
        s_bSigSetInited = TRUE;
    }
    // Must come before Start: the new thread inherits the blocked mask, which sigtimedwait relies
    // on.
    BlockSignals();
    if (s_pSignalHandler != nullptr) {
        LOG_ERROR("signal thread already created");
        return;
    }
    s_pSignalHandler = new CSignalHandler(i_pfnHandler);
    s_pSignalHandler->Start();
}

void CSignalHandler::RequestStop()
{
    if (s_pSignalHandler != nullptr)
        s_pSignalHandler->CThread::RequestStop();
}

void CSignalHandler::Destroy()
{
    if (s_pSignalHandler == nullptr)
        return;
    // Entry runs on this object, so the thread has to be joined before the delete.
    s_pSignalHandler->StopAndJoin();
    delete s_pSignalHandler;
    s_pSignalHandler = nullptr;
}

void CSignalHandler::Entry()
{
    const struct timespec stStep = {0, kWaitStepNs};
    while (!IsStopRequested()) {
        siginfo_t stInfo;
        int s32Signal = sigtimedwait(&s_stSigSet, &stInfo, &stStep);
        if (s32Signal < 0) {
            // A time-out or an interruption only means: look at the stop
            // request and wait again.
            if (errno != EAGAIN && errno != EINTR) {
                fprintf(stderr, "!! sigwaitinfo() returned err: %d; %s\n", errno, strerror(errno));
                SleepMs(100); // a lasting failure must not spin
            }
            continue;
        }
        if (m_pfnHandler != nullptr)
            m_pfnHandler(s32Signal);
    }
}
