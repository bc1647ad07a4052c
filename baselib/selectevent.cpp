#include "baselib/selectevent.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "baselib/mutex.h"
#include "baselib/mutexguard.h"
#include "baselib/thread.h"

namespace {

const SInt32 kMaxFDs = FD_SETSIZE;
const char kWakeByte = 'p';
const SInt32 kSelectTimeoutSec = 15;

// Never destroyed: the event thread may still use it while the process
// exits.
CMutex& EngineMutex()
{
    static CMutex* s_pMutex = new CMutex;
    return *s_pMutex;
}

bool g_bStarted = false;
fd_set g_stReadSet;
fd_set g_stWriteSet;
fd_set g_stReturnedReadSet;
fd_set g_stReturnedWriteSet;
UInt32* g_pCookieArray = nullptr;
SInt32* g_pFDsToCloseArray = nullptr;
int g_aPipes[2] = {-1, -1};
SInt32 g_s32HighestWatchedFD = 0;
SInt32 g_s32NumFDsBackFromSelect = 0;
SInt32 g_s32NumFDsHandedOut = 0;
SInt32 g_s32ScanPos = 0;
bool g_bScanReadSet = true;

// A full pipe means a wake-up is already pending, which is all a wake needs.
void WriteWakeByte()
{
    ssize_t n;
    do {
        n = write(g_aPipes[1], &kWakeByte, 1);
    } while (n < 0 && errno == EINTR);
    KIV_ASSERT(n == 1 || errno == EAGAIN || errno == EWOULDBLOCK);
}

// Descriptors at or above FD_SETSIZE do not fit the select sets.
bool FitsSelect(SInt32 i_s32FD, const char* i_pszCall)
{
    if (i_s32FD >= 0 && i_s32FD < kMaxFDs)
        return true;
    LOG_ERROR("%s: descriptor %d is outside 0..%d, refused", i_pszCall, i_s32FD, kMaxFDs - 1);
    return false;
}

// Engine lock held.
void constructeventreq(eventreq* o_pReq, SInt32 i_s32FD, SInt32 i_s32Event)
{
    KIV_ASSERT(i_s32FD >= 0 && i_s32FD < kMaxFDs);
    o_pReq->er_handle = i_s32FD;
    o_pReq->er_data = g_pCookieArray[i_s32FD];
    o_pReq->er_events = static_cast<UInt32>(i_s32Event);
    // One-shot: whichever readiness is reported, the descriptor is not
    // watched again until it is re-armed.
    FD_CLR(i_s32FD, &g_stReadSet);
    FD_CLR(i_s32FD, &g_stWriteSet);
    g_s32ScanPos++;
    g_s32NumFDsHandedOut++;
}

// Engine lock held. Drops watched descriptors that are no longer open (a
// descriptor closed behind the engine's back makes every select fail with
// EBADF, which would otherwise spin for ever).
void DropInvalidDescriptors()
{
    std::string strDropped;
    for (SInt32 fd = 0; fd <= g_s32HighestWatchedFD && fd < kMaxFDs; ++fd) {
        if (!FD_ISSET(fd, &g_stReadSet) && !FD_ISSET(fd, &g_stWriteSet))
            continue;
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        FD_CLR(fd, &g_stReadSet);
        FD_CLR(fd, &g_stWriteSet);
        g_pCookieArray[fd] = 0;
        strDropped += " " + std::to_string(fd);
    }
    LOG_ERROR("select failed with EBADF, dropped invalid descriptors:%s",
              strDropped.empty() ? " none" : strDropped.c_str());
}

bool selecthasdata()
{
    if (g_s32NumFDsBackFromSelect < 0) {
        int s32Err = errno;
        if (s32Err == EBADF) {
            CMutexGuard guard(&EngineMutex());
            DropInvalidDescriptors();
            return false;
        }
        return s32Err != EINTR;
    }
    if (g_s32NumFDsBackFromSelect == 0)
        return false;
    {
        CMutexGuard guard(&EngineMutex());
        if (FD_ISSET(g_aPipes[0], &g_stReturnedReadSet)) {
            char aBuf[4096];
            (void)read(g_aPipes[0], aBuf, sizeof(aBuf));
            g_s32NumFDsBackFromSelect--;
            FD_CLR(g_aPipes[0], &g_stReturnedReadSet);
            for (SInt32 i = 0; i < kMaxFDs && g_pFDsToCloseArray[i] != -1; ++i) {
                close(g_pFDsToCloseArray[i]);
                g_pFDsToCloseArray[i] = -1;
            }
        }
        // The returned sets are shared with select_removeevent: read them
        // under the lock, the checks too.
        KIV_ASSERT(!FD_ISSET(g_aPipes[0], &g_stReturnedReadSet));
        KIV_ASSERT(!FD_ISSET(g_aPipes[0], &g_stReturnedWriteSet));
    }
    return g_s32NumFDsBackFromSelect > 0;
}

// Engine lock held. Descriptors removed while select ran are waiting to be
// closed: their readiness is stale. Returns how many results were dropped.
SInt32 ForgetRemoved(fd_set* io_pRead, fd_set* io_pWrite)
{
    SInt32 s32Dropped = 0;
    for (SInt32 i = 0; i < kMaxFDs && g_pFDsToCloseArray[i] != -1; ++i) {
        SInt32 fd = g_pFDsToCloseArray[i];
        if (FD_ISSET(fd, io_pRead)) {
            FD_CLR(fd, io_pRead);
            s32Dropped++;
        }
        if (FD_ISSET(fd, io_pWrite)) {
            FD_CLR(fd, io_pWrite);
            s32Dropped++;
        }
    }
    return s32Dropped;
}

// Engine lock held. Next descriptor at or after the scan position in the
// returned set, or -1.
SInt32 ScanReturned(fd_set* io_pSet)
{
    for (SInt32 fd = g_s32ScanPos; fd <= g_s32HighestWatchedFD && fd < kMaxFDs; ++fd) {
        if (FD_ISSET(fd, io_pSet))
            return fd;
    }
    return -1;
}

// A wake-up of a thread asked to stop ends the wait (shutdown of the event
// thread).
bool StopRequested()
{
    CThread* pSelf = CThread::GetCurrent();
    return pSelf != nullptr && pSelf->IsStopRequested();
}

} // namespace

void select_startevents()
{
    CMutexGuard guard(&EngineMutex());
    if (g_bStarted)
        return;
    FD_ZERO(&g_stReadSet);
    FD_ZERO(&g_stWriteSet);
    FD_ZERO(&g_stReturnedReadSet);
    FD_ZERO(&g_stReturnedWriteSet);
    g_pCookieArray = new UInt32[kMaxFDs]();
    g_pFDsToCloseArray = new SInt32[kMaxFDs];
    for (SInt32 i = 0; i < kMaxFDs; ++i)
        g_pFDsToCloseArray[i] = -1;
    // Close-on-exec: commands the programs start must not inherit it.
    KIV_ASSERT(pipe2(g_aPipes, O_CLOEXEC | O_NONBLOCK) == 0);
    KIV_ASSERT(g_aPipes[0] < kMaxFDs && g_aPipes[1] < kMaxFDs);
    g_s32HighestWatchedFD = g_aPipes[0];
    FD_SET(g_aPipes[0], &g_stReadSet);
    g_bStarted = true;
}

SInt32 select_modwatch(eventreq* i_pReq, SInt32 i_s32Which)
{
    {
        SInt32 fd = i_pReq->er_handle;
        if (!FitsSelect(fd, "select_modwatch"))
            return EBADF;
        CMutexGuard guard(&EngineMutex());
        KIV_ASSERT(i_pReq->er_data != 0);
        if (i_s32Which & EV_RE)
            FD_SET(fd, &g_stReadSet);
        else
            FD_CLR(fd, &g_stReadSet);
        if (i_s32Which & EV_WR)
            FD_SET(fd, &g_stWriteSet);
        else
            FD_CLR(fd, &g_stWriteSet);
        if (fd > g_s32HighestWatchedFD)
            g_s32HighestWatchedFD = fd;
        g_pCookieArray[fd] = i_pReq->er_data;
    }
    WriteWakeByte();
    return 0;
}

SInt32 select_removeevent(SInt32 i_s32Which)
{
    {
        if (!FitsSelect(i_s32Which, "select_removeevent"))
            return EBADF;
        CMutexGuard guard(&EngineMutex());
        FD_CLR(i_s32Which, &g_stWriteSet);
        FD_CLR(i_s32Which, &g_stReadSet);
        FD_CLR(i_s32Which, &g_stReturnedWriteSet);
        FD_CLR(i_s32Which, &g_stReturnedReadSet);
        g_pCookieArray[i_s32Which] = 0;
        if (i_s32Which == g_s32HighestWatchedFD) {
            SInt32 s32Highest = 0;
            for (SInt32 fd = i_s32Which - 1; fd > 0; --fd) {
                if (FD_ISSET(fd, &g_stReadSet) || FD_ISSET(fd, &g_stWriteSet)) {
                    s32Highest = fd;
                    break;
                }
            }
            g_s32HighestWatchedFD = s32Highest;
        }
        SInt32 i = 0;
        while (i < kMaxFDs && g_pFDsToCloseArray[i] != -1)
            ++i;
        KIV_ASSERT(i < kMaxFDs);
        g_pFDsToCloseArray[i] = i_s32Which;
    }
    WriteWakeByte();
    return 0;
}

void select_wakeup()
{
    WriteWakeByte();
}

SInt32 select_waitevent(eventreq* o_pReq, void* /*i_pUnused*/)
{
    if (g_s32NumFDsHandedOut < g_s32NumFDsBackFromSelect) {
        CMutexGuard guard(&EngineMutex());
        if (g_bScanReadSet) {
            SInt32 fd = ScanReturned(&g_stReturnedReadSet);
            if (fd >= 0) {
                FD_CLR(fd, &g_stReturnedReadSet);
                g_s32ScanPos = fd;
                constructeventreq(o_pReq, fd, EV_RE);
                return 0;
            }
            g_bScanReadSet = false;
            g_s32ScanPos = 0;
        }
        SInt32 fd = ScanReturned(&g_stReturnedWriteSet);
        if (fd >= 0) {
            FD_CLR(fd, &g_stReturnedWriteSet);
            g_s32ScanPos = fd;
            constructeventreq(o_pReq, fd, EV_WR);
            return 0;
        }
        // Descriptors removed since the select: the rest of the result is
        // gone.
        KIV_ASSERT(g_s32NumFDsBackFromSelect > 0);
        g_s32NumFDsHandedOut = g_s32NumFDsBackFromSelect;
    }
    if (g_s32NumFDsHandedOut != 0) {
        CMutexGuard guard(&EngineMutex());
        g_s32ScanPos = 0;
        g_s32NumFDsHandedOut = 0;
        g_bScanReadSet = true;
        g_s32NumFDsBackFromSelect = 0;
    }
    do {
        fd_set stRead;
        fd_set stWrite;
        SInt32 s32Nfds;
        {
            CMutexGuard guard(&EngineMutex());
            stRead = g_stReadSet;
            stWrite = g_stWriteSet;
            s32Nfds = g_s32HighestWatchedFD + 1;
        }
        CThread::YieldCpu();
        // select runs on private sets without the engine lock; the result
        // is published under the lock.
        struct timeval stTimeout = {kSelectTimeoutSec, 0};
        SInt32 s32Result = select(s32Nfds, &stRead, &stWrite, nullptr, &stTimeout);
        int s32Errno = errno;
        {
            CMutexGuard guard(&EngineMutex());
            if (s32Result > 0)
                s32Result -= ForgetRemoved(&stRead, &stWrite);
            g_stReturnedReadSet = stRead;
            g_stReturnedWriteSet = stWrite;
            g_s32NumFDsBackFromSelect = s32Result;
        }
        errno = s32Errno;
    } while (!selecthasdata() && !StopRequested());
    if (g_s32NumFDsBackFromSelect < 0)
        return g_s32NumFDsBackFromSelect;
    return EINTR;
}
