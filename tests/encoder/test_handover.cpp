// The audio hand-over sender on real task threads, the device descriptor
// watch on the real event thread, and the audio frame record's deep copy.
#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "baselib/task.h"
#include "baselib/taskthreadpool.h"

#include "aud2tsstreamproxysender.h"
#include "avfiledesc.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

// Holds plain values copied out of the frame during the call, so the checks never touch a frame
// after the sender has returned.
struct Forwarded {
    SInt32 s32Chn;
    UInt64 u64PTS;
    UInt32 u32Len;
    UInt8 u8FirstLeft;
    UInt16 u16Flag;
};

// Guards the list below: the proxy's task thread appends to it while the test thread polls its
// size.
std::mutex s_objMutex;
std::vector<Forwarded> s_vecForwarded;

size_t ForwardedCount()
{
    std::lock_guard<std::mutex> objLock(s_objMutex);
    return s_vecForwarded.size();
}

// The HD sender as the hand-over sees it, noting what reaches it.
class CNotingTarget : public CTSStreamSender
{
public:
    CNotingTarget() : CTSStreamSender(nullptr, 0, 60) {}
    SInt32 SendAudioFrame(SInt32 i_s32Chn, T_AudioFrm* i_pFrame) override
    {
        std::lock_guard<std::mutex> objLock(s_objMutex);
        s_vecForwarded.push_back(Forwarded{i_s32Chn, i_pFrame->u64PTS, i_pFrame->pstFrame->u32Len,
                                           static_cast<UInt8*>(i_pFrame->pstFrame->pVirAddr[0])[0], i_pFrame->u16Flag});
        return 0;
    }
};

// Both live outside the proxy because the test reads them when the proxy may already be destroyed;
// they are atomic because task threads change them.
std::atomic<int> s_s32Runs{0};
std::atomic<bool> s_bDeleted{false};

class CCountingProxy : public CAud2TSStreamProxySender
{
public:
    explicit CCountingProxy(CTSStreamSender* i_pTarget) : CAud2TSStreamProxySender(i_pTarget) {}
    ~CCountingProxy() override { s_bDeleted = true; }
    SInt64 Run() override
    {
        ++s_s32Runs;
        return CAud2TSStreamProxySender::Run();
    }
};

// While it lives no task runs (tasks run under the scheduler lock as readers).
struct TasksHeld {
    // The write lock shuts out the readers, so frames can be queued or the proxy stopped with no
    // run in between; leaving the scope lets tasks run again.
    TasksHeld() { CTaskThreadPool::s_objMutexRW.WriteLock(); }
    ~TasksHeld() { CTaskThreadPool::s_objMutexRW.Unlock(); }
};

class CReadTask : public CTask
{
public:
    SInt64 Run() override
    {
        // Kill is tested before read, so a run that takes both events returns -1 without counting
        // the read.
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        if (u32Events & TASK_EVENT_READ)
            ++m_s32Reads;
        return 0;
    }
    std::atomic<int> m_s32Reads{0};
};

} // namespace

TEST(Aud2TSStreamProxySender, ForwardsQueuedFramesInOrderOnePerRun)
{
    s_vecForwarded.clear();
    s_s32Runs = 0;
    s_bDeleted = false;
    CNotingTarget* pTarget = new CNotingTarget;
    CCountingProxy* pProxy = new CCountingProxy(pTarget);
    EXPECT_EQ(pProxy->InitSender(0xE0000001, 1, 0, 0, TRUE, FALSE), 0);
    {
        // Holding the tasks until all three frames are queued also means each source buffer is
        // destroyed before the first forward, so a queue that kept pointers would not pass
        // reliably.
        TasksHeld objHold;
        for (UInt32 i = 0; i < 3; ++i) {
            // Each frame differs in every checked value: for i = 2 the length is 322, the PTS 102
            // and the first left byte 0xA2, so a swapped or repeated frame shows up.
            CTestAudio objAudio(320 + i, 100 + i, 48000, 1);
            objAudio.m_vecLeft[0] = static_cast<UInt8>(0xA0 + i);
            EXPECT_EQ(pProxy->SendAudioFrame(1, objAudio.Frm()), 0);
        } // the producer's buffers are gone: the queue holds copies
    }
    // Fatal on timeout, because the loop below indexes three entries.
    ASSERT_TRUE(WaitFor([] { return ForwardedCount() == 3; }));
    {
        std::lock_guard<std::mutex> objLock(s_objMutex);
        for (UInt32 i = 0; i < 3; ++i) {
            EXPECT_EQ(s_vecForwarded[i].s32Chn, 1);
            EXPECT_EQ(s_vecForwarded[i].u64PTS, 100u + i);
            EXPECT_EQ(s_vecForwarded[i].u32Len, 320u + i);
            EXPECT_EQ(s_vecForwarded[i].u8FirstLeft, 0xA0 + i);
            EXPECT_EQ(s_vecForwarded[i].u16Flag, 0) << "copies carry the planar layout";
        }
    }
    // The counter goes up before the base Run forwards anything, so it is current once the third
    // frame is noted. Draining the queue in a single run would leave it at 1.
    EXPECT_EQ(s_s32Runs.load(), 3) << "one frame per run";
    EXPECT_EQ(pProxy->SendAudioFrame(1, nullptr), 10001);

    // Stop comes before the delete because the proxy was built on this target. The test never
    // deletes the proxy itself, it only waits for the destructor's flag.
    pProxy->Stop();
    delete pTarget;
    EXPECT_TRUE(WaitFor([] { return s_bDeleted.load(); }));
}

TEST(Aud2TSStreamProxySender, AfterStopNothingIsForwardedAndTheTargetMayGo)
{
    s_vecForwarded.clear();
    s_bDeleted = false;
    CNotingTarget* pTarget = new CNotingTarget;
    CCountingProxy* pProxy = new CCountingProxy(pTarget);
    {
        // The hold spans queueing, Stop and the delete, so the frame is still waiting when Stop is
        // called.
        TasksHeld objHold;
        CTestAudio objAudio(320, 1);
        EXPECT_EQ(pProxy->SendAudioFrame(1, objAudio.Frm()), 0);
        pProxy->Stop();
        delete pTarget; // at once: no forward runs or will start
    }
    // Once the destructor has run no late forward can arrive, which makes the zero count below
    // final.
    ASSERT_TRUE(WaitFor([] { return s_bDeleted.load(); }));
    EXPECT_EQ(ForwardedCount(), 0u) << "the queued frame was freed, not forwarded";
}

TEST(AVFileDesc, WakesItsOwnerWithTheReadEventOncePerArming)
{
    CAVFileDesc objBad(nullptr);
    EXPECT_FALSE(objBad.Attach(-1));

    CReadTask* pTask = new CReadTask;
    // An eventfd stays readable while its counter is non-zero. Nothing reads it before the end of
    // the test, so the single write serves both armings.
    int s32Device = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(s32Device, 0);
    {
        CAVFileDesc objWatch(pTask);
        ASSERT_TRUE(objWatch.Attach(s32Device));
        EXPECT_NE(objWatch.GetFileDesc(), s32Device) << "a copy of the device's descriptor";
        EXPECT_EQ(objWatch.RequestEvent(1), 0);
        UInt64 u64One = 1;
        ASSERT_EQ(write(s32Device, &u64One, sizeof(u64One)), 8);
        ASSERT_TRUE(WaitFor([&] { return pTask->m_s32Reads.load() == 1; }));
        // One event per arming: armed again while still readable, one more.
        objWatch.RequestEvent(1);
        ASSERT_TRUE(WaitFor([&] { return pTask->m_s32Reads.load() == 2; }));
    }
    // The watch is gone with its copy; the device keeps its descriptor.
    UInt64 u64Count = 0;
    // The counter still holds a value, so this read returns 8 bytes without blocking, and it would
    // fail had the watch closed the device's own descriptor.
    EXPECT_EQ(read(s32Device, &u64Count, sizeof(u64Count)), 8);
    close(s32Device);
    // Posted after the watch is destroyed and the last count is read, since the task must not be
    // used once it is told to end.
    pTask->PostEvents(TASK_EVENT_KILL);
}

TEST(AudioFrm, CloneIsADeepCopyThatReleaseFrees)
{
    CTestAudio objAudio(100, 77, 44100, 1);
    T_AudioFrm* pCopy = T_AudioFrm::Clone(objAudio.Frm());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->u64PTS, 77u);
    EXPECT_EQ(pCopy->u32SampleRate, 44100u);
    EXPECT_EQ(pCopy->u32OwnKind, 1u);
    EXPECT_EQ(pCopy->u16Flag, 0);
    ASSERT_NE(pCopy->pstFrame, objAudio.Frm()->pstFrame);
    EXPECT_EQ(pCopy->pstFrame->u32Len, 100u);
    EXPECT_EQ(pCopy->pstFrame->enSoundmode, AUDIO_SOUND_MODE_STEREO);
    for (int c = 0; c < 2; ++c) {
        ASSERT_NE(pCopy->pstFrame->pVirAddr[c], objAudio.Frm()->pstFrame->pVirAddr[c]);
        const std::vector<UInt8>& vecSrc = c == 0 ? objAudio.m_vecLeft : objAudio.m_vecRight;
        // The length counts bytes per channel: 100 in each plane, compared by content after the
        // pointers were shown to differ.
        EXPECT_EQ(std::vector<UInt8>(static_cast<UInt8*>(pCopy->pstFrame->pVirAddr[c]),
                                     static_cast<UInt8*>(pCopy->pstFrame->pVirAddr[c]) + 100),
                  vecSrc);
    }
    T_AudioFrm::Release(pCopy);
    EXPECT_EQ(T_AudioFrm::Clone(nullptr), nullptr);
    // Zero-initialised, so pstFrame is null: a record without a frame must yield null, just as a
    // null record does.
    T_AudioFrm stNoFrame{};
    EXPECT_EQ(T_AudioFrm::Clone(&stNoFrame), nullptr);
}
