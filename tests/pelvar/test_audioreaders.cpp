// The four kinds of audio reader (the read-and-send task, the network
// mixer, the queue readers of the mix sender, the HDMI/microphone mix
// sender) on real audio inputs: a reader held from running while its input
// queues frames takes the whole backlog at its next wake-up, not one frame
// per wake-up. Every select() of this program passes through a gate that
// holds the reader's wait and counts the wake-ups that find its input
// readable. Then what the HDMI/microphone mix sender plays when it starts.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kcmp.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "mpp/ai.h"
#include "mpp/mpp.h"

#include "encoder/audiomixer.h"
#include "encoder/audiostreamreadandsendtask.h"

#include "audiocardmixer.h"
#include "audiomicmixer.h"
#include "hdmimicmixer.h"
#include "mediaai.h"
#include "mediaao.h"
#include "mediaplatform.h"
#include "mixboard.h"
#include "readtasktestutil.h"
#include "recordbuild.h"
#include "testselect.h"
#include "waitfor.h"

// The gate replaces the C library's select() in this program only; a
// sanitizer runtime brings its own, so those builds leave it out.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KIV_WAIT_GATE 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KIV_WAIT_GATE 0
#endif
#endif
#ifndef KIV_WAIT_GATE
#define KIV_WAIT_GATE 1
#endif

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);
// The streaming modules as the encoder-recorder's record build has them.
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

// A wait on a held descriptor waits until the hold ends (the machine keeps
// the reader from running); from then on, each wait that returns with one
// of them readable is a wake-up.
class CWaitGate
{
public:
    static CWaitGate& Instance()
    {
        static CWaitGate s_objGate;
        return s_objGate;
    }
    // The inputs' descriptors and every copy of them (the event thread
    // watches a copy of its own).
    void Hold(const std::vector<int>& i_vecFds)
    {
        std::vector<int> vecAll;
        const pid_t s32Pid = getpid();
        for (int s32Fd = 0; s32Fd < FD_SETSIZE; ++s32Fd) {
            for (int s32Input : i_vecFds) {
                if (fcntl(s32Fd, F_GETFD) >= 0 && syscall(SYS_kcmp, s32Pid, s32Pid, KCMP_FILE, s32Fd, s32Input) == 0)
                    vecAll.push_back(s32Fd);
            }
        }
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecFds = vecAll;
        m_bHeld = true;
        m_bCounting = false;
    }
    // Lets the held waits go and counts the wake-ups from here.
    void Release()
    {
        {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_s32Wakes = 0;
            m_bHeld = false;
            m_bCounting = true;
        }
        m_objCond.notify_all();
    }
    int Wakes()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_s32Wakes;
    }
    void Forget()
    {
        {
            std::lock_guard<std::mutex> objLock(m_objMutex);
            m_vecFds.clear();
            m_bHeld = false;
            m_bCounting = false;
        }
        m_objCond.notify_all();
    }
    void BeforeWait(int i_s32Nfds, const fd_set* i_pRead)
    {
        std::unique_lock<std::mutex> objLock(m_objMutex);
        m_objCond.wait(objLock, [&] { return !m_bHeld || !AnySet(i_s32Nfds, i_pRead); });
    }
    void AfterWait(int i_s32Ready, int i_s32Nfds, const fd_set* i_pRead)
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        if (i_s32Ready > 0 && m_bCounting && AnySet(i_s32Nfds, i_pRead))
            ++m_s32Wakes;
    }

private:
    bool AnySet(int i_s32Nfds, const fd_set* i_pSet) const
    {
        for (int s32Fd : m_vecFds) {
            if (i_pSet != nullptr && s32Fd >= 0 && s32Fd < i_s32Nfds && FD_ISSET(s32Fd, i_pSet))
                return true;
        }
        return false;
    }
    std::mutex m_objMutex;
    std::condition_variable m_objCond;
    std::vector<int> m_vecFds;
    bool m_bHeld = false;
    bool m_bCounting = false;
    int m_s32Wakes = 0;
};

std::atomic<int> s_s32Gone{0};

// The self-deleting readers say when they are gone.
class CTestTask : public CAudioStreamReadAndSendTask
{
protected:
    ~CTestTask() override { ++s_s32Gone; }
};
class CTestMixer : public CAudioMixer
{
protected:
    ~CTestMixer() override { ++s_s32Gone; }
};
class CTestHdmiMicMixer : public CHdmiMicMixer
{
protected:
    ~CTestHdmiMicMixer() override { ++s_s32Gone; }
};

// Starts a reader on the inputs; returns what stops it (the reader gone
// when it returns).
typedef std::function<std::function<void()>(CAI* i_pAis, CNotingSender* i_pSender)> T_StartReader;

std::function<void()> StopTask(CAudioStreamReadAndSendTask* i_pTask)
{
    return [i_pTask] {
        i_pTask->Stop();
        EXPECT_TRUE(WaitFor([] { return s_s32Gone == 1; }));
    };
}

long Sum(const std::vector<AUDIO_DEV>& i_vecDevs, const char* i_pszWhat)
{
    long lSum = 0;
    for (AUDIO_DEV s32Dev : i_vecDevs)
        lSum += AiChannelCount(s32Dev, i_pszWhat);
    return lSum;
}
} // namespace

#if KIV_WAIT_GATE
extern "C" int select(int i_s32Nfds, fd_set* io_pRead, fd_set* io_pWrite, fd_set* io_pExcept, struct timeval* io_pWait)
{
    typedef int (*T_Select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
    static const T_Select s_pfnSelect = reinterpret_cast<T_Select>(dlsym(RTLD_NEXT, "select"));
    CWaitGate::Instance().BeforeWait(i_s32Nfds, io_pRead);
    int s32Ready = s_pfnSelect(i_s32Nfds, io_pRead, io_pWrite, io_pExcept, io_pWait);
    CWaitGate::Instance().AfterWait(s32Ready, i_s32Nfds, io_pRead);
    return s32Ready;
}
#endif

TEST(AudioReaders, AHeldReaderTakesItsWholeBacklogAtItsNextWakeUp)
{
    if (!KIV_WAIT_GATE)
        GTEST_SKIP() << "a sanitizer runtime owns select() here";
    const struct {
        const char* pszName;
        std::vector<AUDIO_DEV> vecInputs;
        T_StartReader fnStart;
    } astKinds[] = {
        {"read-and-send task",
         {0},
         [](CAI* i_pAis, CNotingSender* i_pSender) {
             CTestTask* pTask = new CTestTask;
             EXPECT_EQ(pTask->Init(&i_pAis[0], nullptr, i_pSender, 0), 0);
             return StopTask(pTask);
         }},
        {"network mixer",
         {0},
         [](CAI* i_pAis, CNotingSender* i_pSender) {
             std::shared_ptr<CMixBoard> pBoard(new CMixBoard(T_MixBoardOptions()));
             EXPECT_EQ(pBoard->Start(), "");
             CTestMixer* pMixer = new CTestMixer;
             EXPECT_EQ(pMixer->Init(&i_pAis[0], nullptr, i_pSender, 2), 0);
             std::function<void()> fnStop = StopTask(pMixer);
             return std::function<void()>([fnStop, pBoard] { fnStop(); });
         }},
        {"queue reader of the mix sender",
         {0},
         [](CAI* i_pAis, CNotingSender*) {
             std::shared_ptr<CAudioMicMixer> pReader(new CAudioMicMixer);
             EXPECT_EQ(pReader->Init(&i_pAis[0]), 0);
             return std::function<void()>([pReader] { pReader->Stop(); });
         }},
        {"HDMI/microphone mix sender",
         {0, 1},
         [](CAI* i_pAis, CNotingSender*) {
             CTestHdmiMicMixer* pMixer = new CTestHdmiMicMixer;
             pMixer->SetMixAI(&i_pAis[1]);
             EXPECT_EQ(pMixer->Init(&i_pAis[0], nullptr, nullptr, 0), 0);
             return StopTask(pMixer);
         }},
    };
    for (const auto& stKind : astKinds) {
        SCOPED_TRACE(stKind.pszName);
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        s_s32Gone = 0;
        CAI aobjAi[2] = {CAI(0), CAI(1)};
        std::vector<int> vecFds;
        for (AUDIO_DEV s32Dev : stKind.vecInputs) {
            aobjAi[s32Dev].m_SampleRate = 48000;
            aobjAi[s32Dev].m_BitWidth = 1;
            ASSERT_TRUE(aobjAi[s32Dev].Start());
            vecFds.push_back(aobjAi[s32Dev].GetFd());
        }
        CNotingSender objSender;
        std::function<void()> fnStop = stKind.fnStart(aobjAi, &objSender);
        // Reading in step first: frames keep coming and none waits long.
        long lFrom = Sum(stKind.vecInputs, "delivered");
        EXPECT_TRUE(WaitFor([&] {
            return Sum(stKind.vecInputs, "delivered") >= lFrom + 10 &&
                   Sum(stKind.vecInputs, "waiting") <= static_cast<long>(stKind.vecInputs.size());
        }));
        // What the inputs lost before their reader was in step (its start
        // on a loaded machine) is not the reader's catching up.
        std::vector<long> vecLostBefore;
        for (AUDIO_DEV s32Dev : stKind.vecInputs)
            vecLostBefore.push_back(AiChannelCount(s32Dev, "lost"));
        // Held until each input holds 10 frames (a third of its queue).
        CWaitGate::Instance().Hold(vecFds);
        bool bBacklog = WaitFor([&] {
            for (AUDIO_DEV s32Dev : stKind.vecInputs) {
                if (AiChannelCount(s32Dev, "waiting") < 10)
                    return false;
            }
            return true;
        });
        long lDelivered = Sum(stKind.vecInputs, "delivered");
        long lBacklog = Sum(stKind.vecInputs, "waiting");
        CWaitGate::Instance().Release();
        bool bCaughtUp = WaitFor([&] { return Sum(stKind.vecInputs, "waiting") <= 1; });
        // Each frame that came since asks for at most one wake-up of its
        // own; the backlog asks for one in all (two allowed).
        int s32Wakes = CWaitGate::Instance().Wakes();
        long lNew = Sum(stKind.vecInputs, "delivered") - lDelivered;
        CWaitGate::Instance().Forget();
        EXPECT_TRUE(bBacklog) << "waiting " << Sum(stKind.vecInputs, "waiting");
        EXPECT_TRUE(bCaughtUp) << "waiting " << Sum(stKind.vecInputs, "waiting");
        EXPECT_LE(s32Wakes, lNew + 2) << "backlog of " << lBacklog << " frames, " << lNew << " frames since";
        // Read while the reader still reads: once it stops, its input loses
        // every frame.
        for (size_t i = 0; i < stKind.vecInputs.size(); ++i)
            EXPECT_TRUE(NoAudioInputLoss(stKind.vecInputs[i], vecLostBefore[i]));
        fnStop();
        g_objAudioMixSender.Uninit();
        for (AUDIO_DEV s32Dev : stKind.vecInputs)
            aobjAi[s32Dev].Stop();
    }
}

namespace {
// Raw stereo PCM for a file source: the left sample i / 20 (every frame of
// 240 points starts 12 above the one before, unique for 2000 frames), the
// right and every sample of a silent file 0.
std::string PcmFile(const char* i_pszName, bool i_bRamp)
{
    std::string strPath = std::string("/tmp/") + i_pszName + "_" + std::to_string(getpid()) + ".pcm";
    std::vector<SInt16> vecPcm;
    for (int i = 0; i < 480000; ++i) {
        vecPcm.push_back(i_bRamp ? static_cast<SInt16>(i / 20) : 0);
        vecPcm.push_back(0);
    }
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (pFile != nullptr) {
        fwrite(vecPcm.data(), 2, vecPcm.size(), pFile);
        fclose(pFile);
    }
    return strPath;
}
} // namespace

// The inputs run before the mix sender starts (the encoder-recorder starts
// its video encoder in between): what they queued meanwhile is stale and is
// not played. Played, it would fill the outputs (four frames of 5 ms, the
// record build's) to the brim, where an output that plays each frame right
// after the one before stays: every later round one period late would then
// find no room. HDMI hears a ramp that numbers its frames, the microphone
// silence; the first frame the output plays came after the start.
TEST(AudioReaders, TheMixSenderPlaysNothingTheInputsQueuedBeforeItStarted)
{
    const std::string strRamp = PcmFile("ramp", true), strSilence = PcmFile("silence", false);
    CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, strRamp});
    CMediaAi::Instance().SetSource(1, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, strSilence});
    CMediaPlatform::Instance().Reset();
    ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
    static CAO s_aobjAo[2] = {CAO(0), CAO(1)};
    static CAO* s_apOutputs[2] = {&s_aobjAo[0], &s_aobjAo[1]};
    for (CAO& objAo : s_aobjAo) {
        objAo.m_SampleRate = 48000;
        objAo.m_BitWidth = 1;
        objAo.m_PtNumPerFrm = 240;
        objAo.m_FrmNum = 4;
        ASSERT_TRUE(objAo.Start());
    }
    ASSERT_EQ(CMediaAo::Instance().StartRecord(0, 0), HI_SUCCESS);
    CAI aobjAi[2] = {CAI(0), CAI(1)};
    for (CAI& objAi : aobjAi) {
        objAi.m_SampleRate = 48000;
        objAi.m_BitWidth = 1;
        objAi.m_PtNumPerFrm = 240;
        ASSERT_TRUE(objAi.Start());
    }
    g_objAudioMixSender.Init(s_apOutputs);
    EXPECT_TRUE(WaitFor([] { return AiChannelCount(0, "waiting") >= 10 && AiChannelCount(1, "waiting") >= 10; }));
    const long lStale = AiChannelCount(0, "delivered");
    s_s32Gone = 0;
    CTestHdmiMicMixer* pMixer = new CTestHdmiMicMixer;
    pMixer->SetMixAI(&aobjAi[1]);
    ASSERT_EQ(pMixer->Init(&aobjAi[0], nullptr, nullptr, 0), 0);
    EXPECT_TRUE(WaitFor([] { return CMediaAo::Instance().Recorded(0, 0).size() >= 2 * 240 * 20; }));
    std::vector<SInt16> vecPlayed = CMediaAo::Instance().Recorded(0, 0);
    StopTask(pMixer)();
    g_objAudioMixSender.Uninit();
    for (CAI& objAi : aobjAi)
        objAi.Stop();
    for (CAO& objAo : s_aobjAo)
        objAo.Stop();
    for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev)
        CMediaAi::Instance().SetSource(s32Dev, CMediaAi::T_Source{CMediaAi::SOURCE_TONE, 1000.0, 8192, ""});
    unlink(strRamp.c_str());
    unlink(strSilence.c_str());
    ASSERT_FALSE(vecPlayed.empty());
    // The input's frame number of the first frame played (0 the first).
    EXPECT_GE(vecPlayed[0] / 12, lStale) << "the first frame played is " << vecPlayed[0] / 12 << ", " << lStale
                                         << " came before the start";
}
