/*
 * Brings the process-wide threads up in dependency order and takes them down again, and handles
 * the options that send a program to the background. Daemonizing forks, and threads do not survive
 * a fork, so TakeDaemonOptions belongs before StartRuntime.
 */
#include "baselib/runtimestart.h"

#include <cstdio>

#include <getopt.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/fatalcheck.h"
#include "baselib/globals.h"
#include "baselib/idletask.h"
#include "baselib/selectevent.h"
#include "baselib/socket.h"
#include "baselib/socketutils.h"
#include "baselib/taskthreadpool.h"
#include "baselib/thread.h"
#include "baselib/timeouttask.h"
#include "baselib/watchdog.h"

namespace {
const UInt32 THREAD_STACK_SIZE = 0x100000;
const SInt64 TIMEOUT_SCAN_MS = 100;
} // namespace

void StartRuntime(const T_RuntimeStart& i_stStart)
{
    KIV_ASSERT_MSG(!i_stStart.vecPools.empty(), "no task pool");
    CThread::InitThreadAttr(THREAD_STACK_SIZE);
    if (!i_stStart.vecSignals.empty() && i_stStart.pfnSignalHandler != nullptr) {
        // Signals are registered before the handler is created; without a handler or any signals,
        // both steps are skipped.
        for (int s32Signal : i_stStart.vecSignals)
            CSignalHandler::AddSignal(s32Signal);
        CSignalHandler::Create(i_stStart.pfnSignalHandler);
    }
    CTaskThreadPool::AddThreadPools(static_cast<UInt32>(i_stStart.vecPools.size()));
    // A pool's number is its position in vecPools, so reordering the vector renumbers the pools.
    UInt32 u32Pool = 0;
    for (const T_TaskPool& stPool : i_stStart.vecPools)
        CTaskThreadPool::AddThreads(u32Pool++, stPool.u32Threads, stPool.s32Policy, stPool.s32Priority);
    CTimeoutTask::StartTimeoutThread(TIMEOUT_SCAN_MS);
    // Must precede the event thread: this allocates the arrays and wake-up pipe that waiting for
    // events uses.
    select_startevents();
    CSocket::s_pEventThread = new CEventThread;
    CSocket::s_pEventThread->Start();
    if (i_stStart.bIdleTimers)
        CIdleTask::StartIdleThread();
    if (i_stStart.bAddressTable)
        CSocketUtils::Initialize(i_stStart.bLookupDnsNames);
    if (i_stStart.bEthSelect)
        InitEthSelect();
}

// i_fnAfterPools runs once the pool threads are removed but while the event and idle threads have
// not yet been stopped.
void StopRuntime(const std::function<void()>& i_fnAfterPools)
{
    CTaskThreadPool::RemoveThreads();
    if (i_fnAfterPools)
        i_fnAfterPools();
    // After the pools: until then their tasks may still wait for a socket's
    // event or a timer.
    if (CSocket::s_pEventThread != nullptr)
        CSocket::s_pEventThread->Stop();
    CIdleTask::StopIdleThread();
    CSignalHandler::Destroy();
}

// daemon(0, 0) changes to the root directory and points the standard streams at /dev/null, so
// relative paths resolve differently afterwards. The watchdog is created in the surviving child.
bool Daemonize(const char* i_pszProgram)
{
    if (daemon(0, 0) != 0)
        return false;
    CreateWatchdog(i_pszProgram);
    return true;
}

// Returns false when the program should not go on: an unknown option or a failed daemonize.
bool TakeDaemonOptions(int argc, char** argv, void (*i_pfnUsage)(const char*))
{
    static const struct option OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'}, {"daemonize", no_argument, nullptr, 'D'}, {nullptr, 0, nullptr, 0}};
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "hD", OPTIONS, nullptr)) != -1) {
        switch (s32Opt) {
        // The help goes on starting the program.
        case 'h': i_pfnUsage(argv[0]); break;
        case 'D':
            // Buffered output must leave now, as stdout leads to /dev/null after daemonizing.
            fflush(stdout);
            if (!Daemonize(argv[0])) {
                perror("daemon");
                return false;
            }
            break;
        default: i_pfnUsage(argv[0]); return false;
        }
    }
    fflush(stdout);
    return true;
}
