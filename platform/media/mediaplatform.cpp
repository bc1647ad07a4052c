#include "mediaplatform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediastateregion.h"
#include "mediasys.h"
#include "mediavb.h"

namespace {
HI_U64 MonotonicUs()
{
    struct timespec stNow;
    clock_gettime(CLOCK_MONOTONIC, &stNow);
    return static_cast<HI_U64>(stNow.tv_sec) * 1000000u + static_cast<HI_U64>(stNow.tv_nsec) / 1000u;
}

const char* ModuleText(MOD_ID_E i_eMod)
{
    switch (i_eMod) {
    case HI_ID_VB: return "vb";
    case HI_ID_SYS: return "sys";
    case HI_ID_VDEC: return "vdec";
    case HI_ID_GROUP: return "grp";
    case HI_ID_VENC: return "venc";
    case HI_ID_VPSS: return "vpss";
    case HI_ID_VOU: return "vo";
    case HI_ID_VIU: return "vi";
    case HI_ID_HDMI: return "hdmi";
    case HI_ID_AI: return "ai";
    case HI_ID_AO: return "ao";
    case HI_ID_AENC: return "aenc";
    case HI_ID_ADEC: return "adec";
    default: return nullptr;
    }
}
} // namespace

// The publishing thread reads every unit, and units are statics made on
// first use: at exit it must stop before the first of them is destroyed.
// An exit handler registered after a unit was made runs before that unit's
// destructor, so the thread registers the handler again whenever units were
// added; the first one that runs stops it. The thread is detached, so a
// forked child (which has no such thread) never waits for it.
struct CMediaPlatform::T_Publisher {
    std::mutex objLock;
    std::condition_variable objCv;
    bool bStop = false;
    bool bDone = false;
    bool bFinal = false;      // the state at exit was written (or given up)
    size_t uUnitsCovered = 0; // units made before the newest exit handler
    pid_t s32Pid = getpid();
};

namespace {
const int STOP_WAIT_MS = 2000;
const int QUIET_CYCLES = 10;   // publish cycles without a call between publications
const int FINAL_LOCK_MS = 200; // a stream thread may be inside a call at exit
const long long WITHIN_SLICE_MS = 100;

// One blocking try of the recursive lock until i_s32Ms from now. The
// timed lock is pthread's (std::recursive_mutex has none): its deadline is
// on the real-time clock, so the wait is measured again against the
// monotonic one by the caller. 0 when locked, else the error.
int TimedLock(std::recursive_mutex& io_objMutex, int i_s32Ms)
{
    struct timespec stEnd;
    if (clock_gettime(CLOCK_REALTIME, &stEnd) != 0)
        return errno;
    long long s64Ns = stEnd.tv_nsec + static_cast<long long>(i_s32Ms) * 1000000;
    stEnd.tv_sec += static_cast<time_t>(s64Ns / 1000000000);
    stEnd.tv_nsec = static_cast<long>(s64Ns % 1000000000);
    return pthread_mutex_timedlock(io_objMutex.native_handle(), &stEnd);
}
} // namespace

CMediaPlatform& CMediaPlatform::Instance()
{
    static CMediaPlatform s_objPlatform;
    return s_objPlatform;
}

// Until a program sets the base, the clock counts from process start.
CMediaPlatform::CMediaPlatform()
    : m_uUnitCount(0), m_u64Publications(0), m_u64PtsBase(0), m_u64PtsSetAt(MonotonicUs()), m_bPtsBaseSet(false),
      m_bLockStuckAtExit(false)
{
}

void CMediaPlatform::StopPublisherAtExit()
{
    std::shared_ptr<T_Publisher> pPublisher = Instance().m_pPublisher;
    if (!pPublisher || pPublisher->s32Pid != getpid())
        return;
    std::unique_lock<std::mutex> objLock(pPublisher->objLock);
    pPublisher->bStop = true;
    pPublisher->objCv.notify_all();
    pPublisher->objCv.wait_for(objLock, std::chrono::milliseconds(STOP_WAIT_MS), [&] { return pPublisher->bDone; });
    if (pPublisher->bFinal || !pPublisher->bDone)
        return;
    pPublisher->bFinal = true;
    // What the program tore down just before it exited would otherwise stay
    // published as running. A unit made after the newest handler was
    // registered (a program's tear-down may be its first user) is already
    // destroyed: the state leaves it out.
    CMediaPlatform& objPlatform = Instance();
    const size_t uAlive = pPublisher->uUnitsCovered;
    objLock.unlock();
    if (!objPlatform.LockWithin(FINAL_LOCK_MS))
        return;
    std::unique_lock<std::recursive_mutex> objGuard(objPlatform.m_objMutex, std::adopt_lock);
    WriteMediaState(CBoardFile::Instance(), objPlatform.DumpState(uAlive), getpid());
    ++objPlatform.m_u64Publications;
}

bool CMediaPlatform::LockUnless(const std::function<bool()>& i_fnStop)
{
    while (!i_fnStop()) {
        int s32Ret = TimedLock(m_objMutex, STOP_CHECK_MS);
        if (s32Ret == 0)
            return true;
        // Anything but a time-out (none is expected of a recursive lock
        // that this thread does not hold) waits the slice out instead, so
        // a lasting error cannot spin.
        if (s32Ret != ETIMEDOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(STOP_CHECK_MS));
    }
    return false;
}

bool CMediaPlatform::LockWithin(int i_s32Ms)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(i_s32Ms);
    for (;;) {
        const auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tEnd)
            return m_objMutex.try_lock();
        const long long s64LeftMs = std::chrono::ceil<std::chrono::milliseconds>(tEnd - tNow).count();
        // In slices, so that a step of the real-time clock (the timed
        // lock's) stretches one slice at most.
        const int s32Ret = TimedLock(m_objMutex, static_cast<int>(std::min<long long>(s64LeftMs, WITHIN_SLICE_MS)));
        if (s32Ret == 0)
            return true;
        if (s32Ret != ETIMEDOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(STOP_CHECK_MS));
    }
}

std::unique_lock<std::recursive_mutex> CMediaPlatform::LockAtExit()
{
    if (m_bLockStuckAtExit)
        return std::unique_lock<std::recursive_mutex>(m_objMutex, std::try_to_lock);
    if (LockWithin(EXIT_LOCK_MS))
        return std::unique_lock<std::recursive_mutex>(m_objMutex, std::adopt_lock);
    m_bLockStuckAtExit = true;
    return std::unique_lock<std::recursive_mutex>();
}

void CMediaPlatform::StartPublisher()
{
    if (m_pPublisher || !CBoardFile::Instance().IsShared())
        return;
    m_pPublisher = std::make_shared<T_Publisher>();
    // The handler that stops the thread is registered before the thread
    // starts: a program may exit before the thread's first round, and the
    // thread must not outlive what it reads. The platform's own parts are
    // made first so that they are destroyed after the handler has run.
    CMediaSys::Instance();
    CMediaVb::Instance();
    atexit(StopPublisherAtExit);
    std::thread(&CMediaPlatform::PublishLoop, this, m_pPublisher).detach();
}

void CMediaPlatform::PublishLoop(std::shared_ptr<T_Publisher> i_pPublisher)
{
    size_t uUnitsSeen = 0;
    uint64_t u64CallsSeen = ~0ull;
    int s32Quiet = 0;
    std::string strLast;
    for (;;) {
        {
            std::unique_lock<std::mutex> objLock(i_pPublisher->objLock);
            i_pPublisher->objCv.wait_for(objLock, std::chrono::milliseconds(PUBLISH_MS),
                                         [&] { return i_pPublisher->bStop; });
            if (i_pPublisher->bStop)
                break;
        }
        if (m_uUnitCount > uUnitsSeen) {
            uUnitsSeen = m_uUnitCount;
            atexit(StopPublisherAtExit);
            std::lock_guard<std::mutex> objLock(i_pPublisher->objLock);
            i_pPublisher->uUnitsCovered = uUnitsSeen;
        }
        // Set-up changes come with calls; the units' counters (frames,
        // refusals) alone are published once a second.
        uint64_t u64Calls = m_objJournal.Total();
        if (u64Calls == u64CallsSeen && ++s32Quiet < QUIET_CYCLES)
            continue;
        u64CallsSeen = u64Calls;
        s32Quiet = 0;
        std::string strState;
        {
            std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
            {
                std::lock_guard<std::mutex> objLock(i_pPublisher->objLock);
                if (i_pPublisher->bStop)
                    break;
            }
            strState = DumpState(uUnitsSeen);
        }
        if (strState != strLast) {
            WriteMediaState(CBoardFile::Instance(), strState, getpid());
            strLast.swap(strState);
            ++m_u64Publications;
        }
    }
    std::lock_guard<std::mutex> objLock(i_pPublisher->objLock);
    i_pPublisher->bDone = true;
    i_pPublisher->objCv.notify_all();
}

std::string CMediaPlatform::JournalText() const
{
    std::string strText;
    for (const std::string& strEntry : m_objJournal.Entries()) {
        if (!strText.empty())
            strText += ", ";
        strText += strEntry;
    }
    return strText;
}

HI_S32 CMediaPlatform::Injected(const char* i_pszCall, const std::string& i_strKey)
{
    return m_objFaults.Check(i_pszCall, i_strKey);
}

HI_S32 CMediaPlatform::Record(const std::string& i_strEntry, HI_S32 i_s32Result)
{
    if (i_s32Result == HI_SUCCESS) {
        m_objJournal.Add(i_strEntry);
    } else {
        char szResult[24];
        snprintf(szResult, sizeof(szResult), " -> 0x%x", static_cast<HI_U32>(i_s32Result));
        m_objJournal.Add(i_strEntry + szResult);
    }
    return i_s32Result;
}

void CMediaPlatform::RecordOutcome(const std::string& i_strEntry, bool i_bOk)
{
    m_objJournal.Add(i_bOk ? i_strEntry : i_strEntry + " -> failed");
}

HI_S32 CMediaPlatform::Call(const char* i_pszCall, const std::string& i_strEntry,
                            const std::function<HI_S32()>& i_fnWork, const std::string& i_strKey)
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    HI_S32 s32Ret = Injected(i_pszCall, i_strKey);
    if (s32Ret == HI_SUCCESS)
        s32Ret = i_fnWork();
    return Record(i_strEntry, s32Ret);
}

void CMediaPlatform::RegisterUnit(const std::string& i_strName, std::function<void(std::string&)> i_fnDump,
                                  std::function<void()> i_fnReset)
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    m_vecUnits.push_back(T_Unit{i_strName, std::move(i_fnDump), std::move(i_fnReset)});
    m_uUnitCount = m_vecUnits.size();
    StartPublisher();
}

void CMediaPlatform::ResetUnits()
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    for (T_Unit& stUnit : m_vecUnits) {
        if (stUnit.fnReset)
            stUnit.fnReset();
    }
}

std::string CMediaPlatform::DumpState(size_t i_uUnits)
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    std::string strOut;
    CMediaSys::Instance().Dump(strOut);
    char szLine[128];
    if (m_bPtsBaseSet)
        snprintf(szLine, sizeof(szLine), "time stamps: base set, now %llu us\n",
                 static_cast<unsigned long long>(CurrentPts()));
    else
        snprintf(szLine, sizeof(szLine), "time stamps: base not set, now %llu us\n",
                 static_cast<unsigned long long>(CurrentPts()));
    strOut += szLine;
    CMediaVb::Instance().Dump(strOut);
    snprintf(szLine, sizeof(szLine), "physical memory: %zu ranges, %zu bytes allocated\n", m_objPhysMemory.RangeCount(),
             m_objPhysMemory.BackedBytes());
    strOut += szLine;
    for (size_t i = 0; i < m_vecUnits.size() && i < i_uUnits; ++i) {
        T_Unit& stUnit = m_vecUnits[i];
        if (stUnit.fnDump) {
            strOut += stUnit.strName + ":\n";
            stUnit.fnDump(strOut);
        }
    }
    return strOut;
}

void CMediaPlatform::Reset()
{
    std::lock_guard<std::recursive_mutex> objGuard(m_objMutex);
    ResetUnits();
    CMediaSys::Instance().Reset();
    CMediaVb::Instance().Reset();
    m_objPhysMemory.Clear();
    m_objJournal.Clear();
    m_objFaults.Clear();
    m_u64PtsBase = 0;
    m_u64PtsSetAt = MonotonicUs();
    m_bPtsBaseSet = false;
}

HI_U64 CMediaPlatform::CurrentPts() const
{
    return m_u64PtsBase + (MonotonicUs() - m_u64PtsSetAt);
}

void CMediaPlatform::SetPtsBase(HI_U64 i_u64Base)
{
    m_u64PtsBase = i_u64Base;
    m_u64PtsSetAt = MonotonicUs();
    m_bPtsBaseSet = true;
}

std::string CMediaPlatform::UnitText(const MPP_CHN_S& i_stChn)
{
    char szText[48];
    const char* pszMod = ModuleText(i_stChn.enModId);
    if (pszMod != nullptr)
        snprintf(szText, sizeof(szText), "%s %d:%d", pszMod, i_stChn.s32DevId, i_stChn.s32ChnId);
    else
        snprintf(szText, sizeof(szText), "mod%d %d:%d", static_cast<int>(i_stChn.enModId), i_stChn.s32DevId,
                 i_stChn.s32ChnId);
    return szText;
}

std::string CMediaPlatform::WordsText(const void* i_pRecord, size_t i_uCount)
{
    std::string strOut;
    char szWord[16];
    for (size_t i = 0; i < i_uCount; ++i) {
        HI_U32 u32Word = 0;
        memcpy(&u32Word, static_cast<const HI_U8*>(i_pRecord) + i * sizeof(u32Word), sizeof(u32Word));
        snprintf(szWord, sizeof(szWord), "%s0x%x", i ? " " : "", u32Word);
        strOut += szWord;
    }
    return strOut;
}
