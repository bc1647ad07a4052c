// The auto-detecting receive-and-write pipeline in a sandboxed host: what
// Start builds for each way a source is given (receivers on which address
// and port, the TS receiver's audio, the groups the kernel shows joined),
// what Stop leaves (nothing, groups left), the flags the controller sets,
// and Stop waiting for a handler run in progress.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "baselib/mutexguard.h"

#include "decoder/autodetectstreamreceiveandwriter.h"
#include "decoder/avstreamwriter.h"
#include "decoder/streamreceiver.h"

#include "baseruntime.h"
#include "rawaudiostreamreceiver.h"
#include "receivertestutil.h"
#include "tsstreamreceiver.h"

namespace {

// Fixture for tests that drive a pipeline through its public interface, then read the concrete
// class's members to see what Start and Stop did to them.
class PipelineTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartBaseRuntime(); }
    // Gives null when the factory built some other type, so callers assert on the result before
    // they touch any member.
    static CAutoDetectStreamReceiveAndWriter* Auto(CStreamReceiveAndWriter* i_pPipe)
    {
        return dynamic_cast<CAutoDetectStreamReceiveAndWriter*>(i_pPipe);
    }
    // Both entries are null, but the array's own address is not: passing m_apAO gives the pipeline
    // an output list, while passing nullptr gives it none.
    CAO* m_apAO[2] = {nullptr, nullptr}; // a window that plays audio, outputs not needed here
};

// Blocks inside its first call until released; counts calls that come once
// the test says the pipeline's Stop returned.
class CBlockingHandler : public CStreamDataHandler
{
public:
    // Parks the calling thread on the condition variable, so a test can hold a handler run open
    // for as long as it likes. Once Release has set the flag, later calls find the predicate
    // already true and go straight through.
    void InputData(UInt8*, UInt32) override
    {
        // Checked before the lock is taken, so a call that starts after Stop returned is counted
        // whatever state the mutex is in.
        if (m_bStopReturned.load())
            ++m_u32Late;
        std::unique_lock<std::mutex> objLock(m_objMutex);
        m_bEntered = true;
        m_objCond.notify_all();
        // The wait gives up the mutex while it sleeps; without that, Entered and Release could
        // never lock it.
        m_objCond.wait(objLock, [this] { return m_bReleased; });
        m_bStopReturnedAtRelease = m_bStopReturned.load();
    }
    bool Entered()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_bEntered;
    }
    void Release()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_bReleased = true;
        m_objCond.notify_all();
    }
    // Set by the thread that calls Stop and read here on the thread delivering data, without a
    // common lock, hence atomic.
    std::atomic<bool> m_bStopReturned{false};
    std::atomic<UInt32> m_u32Late{0};
    bool m_bStopReturnedAtRelease = false; // under m_objMutex until the run ends

private:
    std::mutex m_objMutex;
    std::condition_variable m_objCond;
    bool m_bEntered = false;
    bool m_bReleased = false;
};

} // namespace

TEST_F(PipelineTest, StartBuildsReceiversForTheSourceAndStopTakesAllDown)
{
    struct T_Case {
        const char* pszName;
        const char* pszVideo;
        const char* pszAudio;
        bool bAudioOutputs;
        // An empty initializer leaves all four pointers null, and a null first entry means the
        // pipeline gets no address list at all.
        const char* apszList[4];
        const char* pszWantVideo;
        UInt16 u16WantVideoPort;
        const char* pszWantAudio; // null: no audio receiver
        UInt16 u16WantAudioPort;
        // Expected true where audio has no address of its own, even with no audio outputs, and
        // false where a separate audio address is given.
        bool bTsAudio;
    } const CASES[] = {
        {"video address alone", "239.1.1.1", nullptr, true, {}, "239.1.1.1", 12345, "239.1.1.1", 12346, true},
        {"own audio address", "239.1.1.1", "239.1.1.2", true, {}, "239.1.1.1", 12345, "239.1.1.2", 12346, false},
        {"no audio outputs", "239.1.1.1", nullptr, false, {}, "239.1.1.1", 12345, nullptr, 0, true},
        {"address list",
         "239.1.1.1",
         nullptr,
         true,
         {"239.0.0.1;239.0.0.2", "5000;5002", "239.5.0.1", "6000"},
         "239.0.0.2",
         5002,
         "239.5.0.1",
         6000,
         false},
    };
    for (const T_Case& t : CASES) {
        T_SrcAddrInfo stInfo(t.apszList[0], t.apszList[1], t.apszList[2], t.apszList[3]);
        stInfo.stVideo.u8CurIdx = 1;
        // stInfo is declared before the pipeline and outlives its delete at the end of the pass,
        // so the pointer handed over here stays valid throughout.
        CStreamReceiveAndWriter* pPipe =
            CreateStreamReceiveAndWriter("ts", t.bAudioOutputs ? m_apAO : nullptr, nullptr, t.pszVideo, t.pszAudio, 0,
                                         nullptr, nullptr, t.apszList[0] != nullptr ? &stInfo : nullptr);
        CAutoDetectStreamReceiveAndWriter* pAuto = Auto(pPipe);
        ASSERT_NE(pAuto, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pVideoReceiver, nullptr) << "created stopped: " << t.pszName;
        EXPECT_FALSE(pPipe->IsStreamOn()) << t.pszName;
        pPipe->Start();
        ASSERT_NE(pAuto->m_pVideoReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pVideoReceiver->m_u32MasterAddr, Addr(t.pszWantVideo)) << t.pszName;
        EXPECT_EQ(pAuto->m_pVideoReceiver->m_u16Port, t.u16WantVideoPort) << t.pszName;
        ASSERT_NE(pAuto->m_pTSReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pTSReceiver->m_bAudioEnabled.load() != 0, t.bTsAudio) << t.pszName;
        EXPECT_NE(pAuto->m_pRawVedioReceiver, nullptr) << t.pszName;
        EXPECT_NE(pAuto->m_pAutoDetectHandler, nullptr) << t.pszName;
        ASSERT_NE(pAuto->m_pStreamWriter, nullptr) << t.pszName;
        if (t.pszWantAudio != nullptr) {
            ASSERT_NE(pAuto->m_pAudioReceiver, nullptr) << t.pszName;
            EXPECT_NE(pAuto->m_pRawAudioReceiver, nullptr) << t.pszName;
            EXPECT_EQ(pAuto->m_pAudioReceiver->m_u32MasterAddr, Addr(t.pszWantAudio)) << t.pszName;
            EXPECT_EQ(pAuto->m_pAudioReceiver->m_u16Port, t.u16WantAudioPort) << t.pszName;
            EXPECT_TRUE(WaitFor([&] { return IgmpListsGroup("eth0", Addr(t.pszWantAudio)); })) << t.pszName;
        } else {
            EXPECT_EQ(pAuto->m_pAudioReceiver, nullptr) << t.pszName;
            EXPECT_EQ(pAuto->m_pRawAudioReceiver, nullptr) << t.pszName;
        }
        EXPECT_TRUE(WaitFor([&] { return IgmpListsGroup("eth0", Addr(t.pszWantVideo)); })) << t.pszName;

        // The controller's flags reach the receiver and the writer.
        pPipe->EnableForward(0);
        EXPECT_EQ(pAuto->m_pVideoReceiver->m_bForwarding.load(), 0) << t.pszName;
        pPipe->EnableForward(1);
        EXPECT_EQ(pAuto->m_pVideoReceiver->m_bForwarding.load(), 1) << t.pszName;
        pPipe->SetAudioMute(1);
        EXPECT_EQ(pAuto->m_pStreamWriter->m_u8AudioDisabled.load(), 1) << t.pszName;

        pPipe->Stop();
        EXPECT_EQ(pAuto->m_pVideoReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pAudioReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pTSReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pRawVedioReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pRawAudioReceiver, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pAutoDetectHandler, nullptr) << t.pszName;
        EXPECT_EQ(pAuto->m_pStreamWriter, nullptr) << t.pszName;
        EXPECT_FALSE(pPipe->IsStreamOn()) << t.pszName;
        // Three rows share 239.1.1.1. The group has to be gone before the next pass, or a leftover
        // membership could satisfy that row's join check.
        EXPECT_TRUE(WaitFor([&] { return !IgmpListsGroup("eth0", Addr(t.pszWantVideo)); })) << t.pszName;
        // Stopped: the controller's calls find nothing to act on.
        pPipe->EnableForward(0);
        pPipe->SetAudioMute(0);
        pPipe->ResetAudioDelay();
        pPipe->InitFrameCtrl(0);
        // A second Stop on a pipeline that is already down must be harmless too.
        pPipe->Stop();
        delete pPipe;
    }
}

TEST_F(PipelineTest, StopWaitsForAHandlerRunAndNoHandlerRunsAfterIt)
{
    CStreamReceiveAndWriter* pPipe =
        CreateStreamReceiveAndWriter("raw", nullptr, nullptr, "239.1.2.3", nullptr, 0, nullptr, nullptr, nullptr);
    CAutoDetectStreamReceiveAndWriter* pAuto = Auto(pPipe);
    ASSERT_NE(pAuto, nullptr);
    pPipe->Start();
    // Datagrams sent before the kernel has joined the group could be lost, so sending waits for
    // the membership.
    ASSERT_TRUE(WaitFor([] { return IgmpListsGroup("eth0", Addr("239.1.2.3")); }));
    // The blocking handler in front of the detection handler.
    CBlockingHandler objBlocking;
    {
        // The pipeline is already running, so the handler pointer is swapped under the receiver's
        // mutex.
        CMutexGuard objGuard(&pAuto->m_pVideoReceiver->m_objRecvMutex);
        pAuto->m_pVideoReceiver->m_pDataHandler = &objBlocking;
    }
    std::atomic<bool> bSending{true};
    std::atomic<UInt32> u32Sent{0};
    std::thread objSender([&bSending, &u32Sent] {
        CTestSender objPeer;
        while (bSending.load()) {
            objPeer.Send(Addr("239.1.2.3"), 12345, Tagged(u32Sent.load(), 200));
            ++u32Sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a stream's pace
        }
    });
    // Stop must begin while a run is in progress; otherwise it could return at once and the test
    // would prove nothing.
    ASSERT_TRUE(WaitFor([&objBlocking] { return objBlocking.Entered(); }));

    std::atomic<bool> bStopReturned{false};
    // Stop is expected to block, so it gets its own thread and leaves this one free to release the
    // handler.
    std::thread objStopper([&] {
        pPipe->Stop();
        // Set directly after Stop returns, so each handler call that sees it true began too late.
        objBlocking.m_bStopReturned = true;
        bStopReturned = true;
    });
    // Stop cannot return while the handler's run holds the receiver.
    EXPECT_FALSE(WaitFor([&bStopReturned] { return bStopReturned.load(); }, 300));
    // Has to come before the join: the stopper thread cannot finish while the handler is still
    // parked.
    objBlocking.Release();
    objStopper.join();
    // The handler copied the flag as it woke, so false shows that Stop was still waiting at that
    // moment.
    EXPECT_FALSE(objBlocking.m_bStopReturnedAtRelease);
    EXPECT_FALSE(pPipe->IsStreamOn());
    // Datagrams keep coming: none reaches the handler any more.
    UInt32 u32AtStop = u32Sent.load();
    // Twenty more sends at 5 ms apart keep traffic flowing for roughly 100 ms after Stop; if 60
    // had gone out, this waits for 80.
    EXPECT_TRUE(WaitFor([&] { return u32Sent.load() >= u32AtStop + 20; }));
    bSending = false;
    objSender.join();
    EXPECT_EQ(objBlocking.m_u32Late.load(), 0u);
    delete pPipe;
}
