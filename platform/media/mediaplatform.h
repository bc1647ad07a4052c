// The media stand-in as one process-wide object: the journal of every
// HI_MPI_* call it received, the failure injector consulted at every call,
// the one lock under which all media units change state, the platform's
// physical memory, and the observation side (state dump, reset) that each
// unit plugs into.
//
// Journal entries are short texts, one per call, e.g. "SYS init",
// "VB config [3502080×32 default, 784×32 ddr1]", "SYS memconf vi 0:4 ddr1";
// a failed call ends in " -> 0x<code>" (or " -> failed" for calls that
// return a pointer or handle). Failure injection uses the HI_MPI_* name of
// the call and, where a call addresses a unit, that unit as key
// ("vi 0:4" = module, device:channel):
//
//   CMediaPlatform& objMedia = CMediaPlatform::Instance();
//   objMedia.Faults().FailNth("HI_MPI_VB_Init", HI_ERR_VB_NOMEM, 1);
//   objMedia.Faults().FailAlways("HI_MPI_SYS_SetMemConf", 0xA0028003, "vi 0:4");
#ifndef PLATFORM_MEDIA_MEDIAPLATFORM_H
#define PLATFORM_MEDIA_MEDIAPLATFORM_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calljournal.h"
#include "faultinjector.h"
#include "hi_common_types.h"
#include "physmemory.h"

class CMediaPlatform
{
public:
    static CMediaPlatform& Instance();

    CCallJournal& Journal() { return m_objJournal; }
    CFaultInjector& Faults() { return m_objFaults; }
    CPhysMemory& PhysMemory() { return m_objPhysMemory; }
    // Held by every HI_MPI_* call and by the units' own threads while they
    // touch media state; recursive so a unit may call another unit's code.
    std::recursive_mutex& Mutex() { return m_objMutex; }
    // For a unit's own thread: takes the lock unless i_fnStop says to give
    // up first (false, not locked). Whoever stops that thread may hold the
    // lock while it waits for the thread to end, so the thread blocks in the
    // lock at most STOP_CHECK_MS at a time and asks i_fnStop in between; a
    // release wakes it at once.
    bool LockUnless(const std::function<bool()>& i_fnStop);
    // Takes the lock within i_s32Ms (blocking); false if it stayed held.
    bool LockWithin(int i_s32Ms);
    enum { STOP_CHECK_MS = 2 };
    // For the units' exit handlers: the lock taken within EXIT_LOCK_MS (an
    // empty guard when it was not). At exit the lock may be held for good:
    // by a program's thread that never returns from a call, or, in a forked
    // child, by a thread of the parent that is not there. A handler that
    // does not get it skips its work (the threads it would stop end with
    // the process); once one waited in vain, the later ones only try it, so
    // an exit waits the bound once.
    std::unique_lock<std::recursive_mutex> LockAtExit();
    enum { EXIT_LOCK_MS = 2000 };

    // The journal's entries joined with ", " (oldest first).
    std::string JournalText() const;

    // Call-site helpers: Injected() is asked first and returns the armed
    // code (0 to go ahead); Record() journals the call with its result and
    // returns that result.
    HI_S32 Injected(const char* i_pszCall, const std::string& i_strKey = CFaultInjector::ANY_KEY);
    HI_S32 Record(const std::string& i_strEntry, HI_S32 i_s32Result);
    // For calls whose failure is a null pointer or an invalid handle.
    void RecordOutcome(const std::string& i_strEntry, bool i_bOk);
    // The whole of a call that returns a code: under the lock, asks the
    // injector, runs i_fnWork when nothing is armed, journals the entry
    // with the result and returns it.
    HI_S32 Call(const char* i_pszCall, const std::string& i_strEntry, const std::function<HI_S32()>& i_fnWork,
                const std::string& i_strKey = CFaultInjector::ANY_KEY);

    // A unit of the stand-in (video input, encoder...) plugs in here: its
    // dump adds a section to DumpState(); its reset returns it to power-on
    // state on Reset() and when the system layer exits.
    void RegisterUnit(const std::string& i_strName, std::function<void(std::string&)> i_fnDump,
                      std::function<void()> i_fnReset);
    void ResetUnits();

    // Readable state of the whole platform: system, buffers, zones,
    // mappings, then each registered unit in registration order (the first
    // i_uUnits of them).
    std::string DumpState(size_t i_uUnits = SIZE_MAX);
    // In a process on a shared board the state is published into the board
    // file (mediastateregion.h) within PUBLISH_MS of a call that may change
    // it (counters alone: once a second), from the first registered unit
    // until the process exits, for "simctl media show".
    enum { PUBLISH_MS = 100 };
    // Publications made by this process (tests wait on it).
    HI_U64 Publications() const { return m_u64Publications; }
    // Back to a fresh process: journal and rules cleared, every unit and
    // layer reset, all buffers dropped. For tests.
    void Reset();

    // The platform's time-stamp clock in microseconds (see
    // HI_MPI_SYS_InitPtsBase): units stamp their frames with it.
    HI_U64 CurrentPts() const;
    void SetPtsBase(HI_U64 i_u64Base);
    bool PtsBaseSet() const { return m_bPtsBaseSet; }

    // Text of a unit for journal entries and fault keys: "vi 0:4".
    static std::string UnitText(const MPP_CHN_S& i_stChn);
    // A record of i_uCount 32-bit words for a state dump: "w1 w2 ...", each
    // in hexadecimal, so tests read a word by its position from the start.
    static std::string WordsText(const void* i_pRecord, size_t i_uCount);

private:
    CMediaPlatform();
    struct T_Publisher;
    void StartPublisher();
    static void StopPublisherAtExit();
    void PublishLoop(std::shared_ptr<T_Publisher> i_pPublisher);
    struct T_Unit {
        std::string strName;
        std::function<void(std::string&)> fnDump;
        std::function<void()> fnReset;
    };
    std::recursive_mutex m_objMutex;
    CCallJournal m_objJournal;
    CFaultInjector m_objFaults;
    CPhysMemory m_objPhysMemory;
    std::vector<T_Unit> m_vecUnits;
    std::atomic<size_t> m_uUnitCount; // of m_vecUnits, read by the publisher without the lock
    std::shared_ptr<T_Publisher> m_pPublisher;
    std::atomic<HI_U64> m_u64Publications;
    // Read by the units' own threads without the lock.
    std::atomic<HI_U64> m_u64PtsBase;  // platform clock at m_u64PtsSetAt
    std::atomic<HI_U64> m_u64PtsSetAt; // monotonic microseconds
    std::atomic<bool> m_bPtsBaseSet;
    std::atomic<bool> m_bLockStuckAtExit;
};

#endif
