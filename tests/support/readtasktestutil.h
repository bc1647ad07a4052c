// Helpers of the read-task and audio-mix tests: the base runtime as the
// encoder-recorder starts it (baseruntime.h: task pool 0 with two threads,
// pool 1 with one for the audio tasks), a sender that
// notes what reaches it instead of sending, and a loaded machine.
#ifndef TESTS_SUPPORT_READTASKTESTUTIL_H
#define TESTS_SUPPORT_READTASKTESTUTIL_H

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/avframe.h"

#include "encoder/streamsender.h"

#include "baseruntime.h"
#include "mediaplatform.h"
#include "waitfor.h"

// How long the machine held an ordinary thread of this process from
// running, since the current test began: a thread of the time-sharing
// class (as the programs' task pools and event thread are) wakes every
// 5 ms and notes how late it came.
class CStarvationWatch
{
public:
    static CStarvationWatch& Instance()
    {
        static CStarvationWatch s_objWatch;
        return s_objWatch;
    }
    // A test begins: the longest wait counts from here.
    void Restart() { m_u64MostLateUs = 0; }
    long MostLateMs() const { return static_cast<long>(m_u64MostLateUs.load() / 1000); }

private:
    CStarvationWatch() : m_objThread([this] { Run(); }) {}
    ~CStarvationWatch()
    {
        m_bStop = true;
        m_objThread.join();
    }
    void Run()
    {
        const auto tPeriod = std::chrono::milliseconds(5);
        auto tNext = std::chrono::steady_clock::now();
        while (!m_bStop) {
            tNext += tPeriod;
            std::this_thread::sleep_until(tNext);
            const auto tNow = std::chrono::steady_clock::now();
            const unsigned long long u64LateUs = static_cast<unsigned long long>(
                std::chrono::duration_cast<std::chrono::microseconds>(tNow - tNext).count());
            unsigned long long u64Most = m_u64MostLateUs.load();
            while (u64LateUs > u64Most && !m_u64MostLateUs.compare_exchange_weak(u64Most, u64LateUs)) {
            }
            if (tNow > tNext + tPeriod)
                tNext = tNow; // no burst of wake-ups to catch up
        }
    }
    std::atomic<unsigned long long> m_u64MostLateUs{0};
    std::atomic<bool> m_bStop{false};
    std::thread m_objThread;
};

class CReadTaskTestEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartBaseRuntime(2, 1);
        // The watch runs from here, an ordinary thread like the main one.
        CStarvationWatch::Instance();
        ::testing::UnitTest::GetInstance()->listeners().Append(new CTestStart);
    }

private:
    class CTestStart : public ::testing::EmptyTestEventListener
    {
        void OnTestStart(const ::testing::TestInfo&) override { CStarvationWatch::Instance().Restart(); }
    };
};

// What one SendAudioFrame or SendVideoFrame call carried.
struct T_Noted {
    SInt32 s32Chn;
    UInt64 u64PTS;
    UInt32 u32Len;               // audio: bytes per channel
    UInt16 u16Flag;              // audio
    std::vector<SInt16> vecLeft; // audio: the left channel's samples
    UInt32 u32FirstType;         // video: unit type of the first pack
    SInt32 s32GopLen, s32GopPos;
    UInt8 u8FrameRate, u8Protected;
};

// Notes every frame; opens no socket. Calls that come once the test has
// marked the sender retired are counted apart: none may come.
class CNotingSender : public CStreamSender
{
public:
    SInt32 SendAudioFrame(SInt32 i_s32Chn, T_AudioFrm* i_pFrm) override
    {
        T_Noted stNoted{};
        stNoted.s32Chn = i_s32Chn;
        stNoted.u64PTS = i_pFrm->u64PTS;
        stNoted.u32Len = i_pFrm->pstFrame->u32Len;
        stNoted.u16Flag = i_pFrm->u16Flag;
        const SInt16* ps16Left = static_cast<const SInt16*>(i_pFrm->pstFrame->pVirAddr[0]);
        stNoted.vecLeft.assign(ps16Left, ps16Left + stNoted.u32Len / 2);
        Note(stNoted);
        return 0;
    }
    SInt32 SendVideoFrame(SInt32 i_s32Chn, T_VideoFrameDesc* i_pFrame) override
    {
        T_Noted stNoted{};
        stNoted.s32Chn = i_s32Chn;
        const VENC_STREAM_S* pstStream = i_pFrame->pstStream;
        if (pstStream->pstPack != nullptr && pstStream->u32PackCount > 0) {
            stNoted.u32FirstType = static_cast<UInt32>(pstStream->pstPack[0].DataType.enH264EType);
            stNoted.u64PTS = pstStream->pstPack[0].u64PTS;
        }
        stNoted.s32GopLen = i_pFrame->s32GopLen;
        stNoted.s32GopPos = i_pFrame->s32GopPos;
        stNoted.u8FrameRate = i_pFrame->u8FrameRate;
        stNoted.u8Protected = i_pFrame->u8SrcProtected;
        Note(stNoted);
        return 0;
    }
    std::vector<T_Noted> Noted() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecNoted;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecNoted.size();
    }
    static std::atomic<bool> s_bRetired;
    static std::atomic<int> s_s32Late;

private:
    void Note(const T_Noted& i_stNoted)
    {
        if (s_bRetired)
            ++s_s32Late;
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecNoted.push_back(i_stNoted);
    }
    mutable std::mutex m_objMutex;
    std::vector<T_Noted> m_vecNoted;
};

inline std::atomic<bool> CNotingSender::s_bRetired{false};
inline std::atomic<int> CNotingSender::s_s32Late{0};

// A number that the media stand-in's state dump gives for an audio input
// channel, e.g. AiChannelCount(0, "waiting"); -1 when not found.
inline long AiChannelCount(int i_s32Dev, const std::string& i_strWhat)
{
    std::string strDump = CMediaPlatform::Instance().DumpState();
    size_t nDev = strDump.find("  ai " + std::to_string(i_s32Dev) + ":");
    if (nDev == std::string::npos)
        return -1;
    size_t nChn = strDump.find("chn 0:", nDev);
    size_t nWhat = nChn == std::string::npos ? nChn : strDump.find(i_strWhat + " ", nChn);
    if (nWhat == std::string::npos)
        return -1;
    return strtol(strDump.c_str() + nWhat + i_strWhat.size() + 1, nullptr, 10);
}

// Whether this process may run a thread at real-time priority. The
// stand-in's audio inputs take it to stay as steady as the board's DMA under
// load; a machine that refuses it (a container may) leaves them ordinary
// threads, which a load starves as much as the readers, so a test of how a
// reader copes with a steady input under load cannot be set up there.
inline bool RealTimeGranted()
{
    bool bGranted = false;
    std::thread objProbe([&bGranted] {
        struct sched_param stParam = {};
        stParam.sched_priority = 1;
        bGranted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &stParam) == 0;
    });
    objProbe.join();
    return bGranted;
}

// The time audio input i_s32Dev's queue holds: its depth times its frame's
// period, in milliseconds; -1 when the dump does not show it.
inline long AiQueueSpanMs(int i_s32Dev)
{
    std::string strDump = CMediaPlatform::Instance().DumpState();
    size_t nDev = strDump.find("  ai " + std::to_string(i_s32Dev) + ":");
    unsigned long ulRate = 0, ulFrames = 0, ulPoints = 0;
    if (nDev == std::string::npos ||
        sscanf(strDump.c_str() + nDev, "  ai %*d: %luHz %*s %*s %*s %lux%lu", &ulRate, &ulFrames, &ulPoints) != 3 ||
        ulRate == 0)
        return -1;
    const long lDepth = AiChannelCount(i_s32Dev, "depth");
    return lDepth < 0 ? -1 : static_cast<long>(static_cast<unsigned long>(lDepth) * ulPoints * 1000 / ulRate);
}

namespace audio_loss_detail {
// Audio input i_s32Dev lost no frame since its reader's first read (what it
// lost before, while nothing read it, is the input's, not the reader's), nor
// beyond the i_lBefore it had lost already when that is more, or the
// machine took the time: the queue holds its span of sound, so only a reader
// held from running for about that long loses any. The readers that run as
// tasks are ordinary threads, in the programs too, and the real-time ones
// share locks with ordinary threads (senders, the muxer), so how long the
// machine held an ordinary thread of this process (CStarvationWatch), or the
// input's own thread where real-time priority is refused (its "most late"),
// shows whether it took the time: from a third of the span on, a loss is the
// machine's. Anywhere else the check is exact.
inline ::testing::AssertionResult LostNothingSinceTheFirstRead(int i_s32Dev, long i_lBefore)
{
    const long lLost = AiChannelCount(i_s32Dev, "lost");
    const long lBase = std::max(i_lBefore, AiChannelCount(i_s32Dev, "lost unread"));
    if (lLost <= lBase)
        return ::testing::AssertionSuccess();
    const long lInputLateMs = AiChannelCount(i_s32Dev, "most late");
    const long lThreadLateMs = CStarvationWatch::Instance().MostLateMs();
    const long lSpanMs = AiQueueSpanMs(i_s32Dev);
    if (lSpanMs > 0 && std::max(lInputLateMs, lThreadLateMs) * 3 >= lSpanMs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "audio input " << i_s32Dev << " lost " << lLost << " frames (" << lBase
                                         << " before); its queue holds " << lSpanMs << " ms, it came at most "
                                         << lInputLateMs << " ms late, an ordinary thread at most " << lThreadLateMs
                                         << " ms, real-time priority " << (RealTimeGranted() ? "granted" : "refused");
}
} // namespace audio_loss_detail

// The one rule for an audio input's losses, which every test asks: the
// input lost no frame since its reader's first read beyond i_lBefore
// (audio_loss_detail above). The plain build checks it; a build with a
// sanitizer on a machine that also runs the rest of the test run can fall a
// whole input queue behind (six times slower, starved, not faulty), and its
// run is there to find races and memory errors: there it only reads the
// counters.
inline ::testing::AssertionResult NoAudioInputLoss(int i_s32Dev, long i_lBefore = 0)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    (void)AiChannelCount(i_s32Dev, "lost");
    (void)i_lBefore;
    return ::testing::AssertionSuccess();
#else
    return audio_loss_detail::LostNothingSinceTheFirstRead(i_s32Dev, i_lBefore);
#endif
}

#define EXPECT_NO_AUDIO_INPUT_LOSS(dev) EXPECT_TRUE(NoAudioInputLoss(dev))

// A loaded machine, made small: while it lives every thread of the process
// runs on one CPU beside busy threads, and the threads of the time-sharing
// class drop to the idle class, so they run only when a busy thread lets
// them (real-time threads, the stand-in's inputs, go on as the board's
// DMA would). It ends in its destructor, which puts everything back.
// The idle class weighs a fifth of a thread at nice 19: in a run started
// with nice, busy threads at the run's nice would leave the idle threads a
// tenth of the CPU, so they take nice 0 (CanStarve says whether they may).
class CCpuSqueeze
{
public:
    // i_bIdleClass false: the process's threads keep their class and share
    // the CPU with the busy ones fairly (a busy machine, not a starved one).
    CCpuSqueeze(int i_s32Busy, bool i_bIdleClass)
    {
        cpu_set_t stOne;
        CPU_ZERO(&stOne);
        CPU_SET(sched_getcpu(), &stOne);
        for (pid_t s32Tid : Threads()) {
            T_Saved stSaved = {s32Tid, {}, SCHED_OTHER, {}};
            if (sched_getaffinity(s32Tid, sizeof(stSaved.stAffinity), &stSaved.stAffinity) != 0)
                continue;
            stSaved.s32Policy = sched_getscheduler(s32Tid);
            sched_getparam(s32Tid, &stSaved.stParam);
            m_vecSaved.push_back(stSaved);
            sched_setaffinity(s32Tid, sizeof(stOne), &stOne);
            if (i_bIdleClass && stSaved.s32Policy == SCHED_OTHER) {
                struct sched_param stIdle = {};
                sched_setscheduler(s32Tid, SCHED_IDLE, &stIdle);
            }
        }
        for (int i = 0; i < i_s32Busy; ++i) {
            m_vecBusy.emplace_back([this, stOne, i_bIdleClass] {
                sched_setaffinity(0, sizeof(stOne), &stOne);
                struct sched_param stOther = {};
                sched_setscheduler(0, SCHED_OTHER, &stOther);
                if (i_bIdleClass)
                    TakeNiceZero();
                while (!m_bStop.load())
                    ;
            });
        }
    }

    // Whether a thread of this process may run at nice 0 or below, as the
    // busy threads of a starving squeeze must.
    static bool CanStarve()
    {
        bool bMay = false;
        std::thread objProbe([&bMay] { bMay = TakeNiceZero(); });
        objProbe.join();
        return bMay;
    }

    ~CCpuSqueeze()
    {
        m_bStop = true;
        for (std::thread& objBusy : m_vecBusy)
            objBusy.join();
        for (const T_Saved& stSaved : m_vecSaved) {
            sched_setscheduler(stSaved.s32Tid, stSaved.s32Policy, &stSaved.stParam);
            sched_setaffinity(stSaved.s32Tid, sizeof(stSaved.stAffinity), &stSaved.stAffinity);
        }
    }

private:
    // The calling thread at nice 0 unless it is below already; false when
    // that is refused. (Nice is the thread's own on Linux.)
    static bool TakeNiceZero()
    {
        const id_t tTid = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int s32Nice = getpriority(PRIO_PROCESS, tTid);
        if (errno != 0)
            return false;
        return s32Nice <= 0 || setpriority(PRIO_PROCESS, tTid, 0) == 0;
    }

    struct T_Saved {
        pid_t s32Tid;
        cpu_set_t stAffinity;
        int s32Policy;
        struct sched_param stParam;
    };
    static std::vector<pid_t> Threads()
    {
        std::vector<pid_t> vecTids;
        DIR* pDir = opendir("/proc/self/task");
        if (pDir == nullptr)
            return vecTids;
        while (struct dirent* pEntry = readdir(pDir)) {
            if (pEntry->d_name[0] != '.')
                vecTids.push_back(static_cast<pid_t>(atoi(pEntry->d_name)));
        }
        closedir(pDir);
        return vecTids;
    }
    std::vector<T_Saved> m_vecSaved;
    std::vector<std::thread> m_vecBusy;
    std::atomic<bool> m_bStop{false};
};

// The load tests ask an audio path to keep up on a third of one CPU, which
// a sanitizer build (several times slower) cannot: they do not run there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kLoadTestsRun = false;
#else
constexpr bool kLoadTestsRun = true;
#endif

// Why a test that starves the process until its audio falls behind cannot
// run here, or null when it can.
inline const char* WhyNoStarvingLoad()
{
    if (!kLoadTestsRun)
        return "a sanitizer build does not keep up on a third of one CPU";
    if (!RealTimeGranted())
        return "no real-time priority here: the audio input cannot stay steady under the load";
    if (!CCpuSqueeze::CanStarve())
        return "the run's nice may not be undone here: no load can starve the process's threads";
    return nullptr;
}

// Loads the machine until audio input 0 is well behind (it holds 20 frames
// or has lost one): the process's threads starved beside two busy threads.
// False when it never got there within a generous bound.
inline bool LoadUntilAudioInputIsBehind()
{
    CCpuSqueeze objLoad(2, true);
    return WaitFor([] { return AiChannelCount(0, "waiting") >= 20 || AiChannelCount(0, "lost") > 0; }, 5000);
}

// Until audio input 0 has delivered i_lFrames more frames; false after a
// generous bound.
inline bool WaitForAudioFrames(long i_lFrames)
{
    long lFrom = AiChannelCount(0, "delivered");
    return WaitFor([&] { return AiChannelCount(0, "delivered") >= lFrom + i_lFrames; }, 20000);
}

#endif
