// Audio stand-in: sources, the program's frame queue and its limits, real-
// time playback, and what a system restart does to running devices.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "boardfile.h"
#include "mediaai.h"
#include "mediaao.h"
#include "mediaplatform.h"
#include "mediastandintestutil.h"
#include "mpi_ai.h"
#include "mpi_ao.h"
#include "mpi_sys.h"
#include "mpi_vb.h"

namespace {
class MediaAudio : public testing::Test
{
protected:
    void SetUp() override
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_NO_FATAL_FAILURE(StartMediaSystem(16));
    }
    void TearDown() override
    {
        CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_TONE, 1000.0, 8192, ""});
        CMediaPlatform::Instance().Reset();
    }
    static AIO_ATTR_S Attr(HI_U32 i_u32Frames, AUDIO_SOUND_MODE_E i_eMode = AUDIO_SOUND_MODE_STEREO)
    {
        AIO_ATTR_S stAttr{};
        stAttr.enSamplerate = AUDIO_SAMPLE_RATE_48000;
        stAttr.enBitwidth = AUDIO_BIT_WIDTH_16;
        stAttr.enSoundmode = i_eMode;
        stAttr.u32FrmNum = i_u32Frames;
        stAttr.u32PtNumPerFrm = 480;
        stAttr.u32ChnCnt = 2;
        return stAttr;
    }
    static void StartAi(AUDIO_DEV i_s32Dev, HI_U32 i_u32Depth)
    {
        AIO_ATTR_S stAttr = Attr(30);
        ASSERT_EQ(HI_MPI_AI_SetPubAttr(i_s32Dev, &stAttr), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AI_Enable(i_s32Dev), HI_SUCCESS);
        ASSERT_EQ(HI_MPI_AI_EnableChn(i_s32Dev, 0), HI_SUCCESS);
        AI_CHN_PARAM_S stParam = {i_u32Depth};
        ASSERT_EQ(HI_MPI_AI_SetChnParam(i_s32Dev, 0, &stParam), HI_SUCCESS);
    }
    static bool WaitFrame(AUDIO_DEV i_s32Dev, AUDIO_FRAME_S* o_pstFrame)
    {
        struct pollfd stPoll = {HI_MPI_AI_GetFd(i_s32Dev, 0), POLLIN, 0};
        return poll(&stPoll, 1, 5000) == 1 &&
               HI_MPI_AI_GetFrame(i_s32Dev, 0, o_pstFrame, nullptr, HI_FALSE) == HI_SUCCESS;
    }
};
} // namespace

TEST_F(MediaAudio, FileSourceIsDeliveredInALoop)
{
    // 700 stereo samples: left counts up, right counts down.
    char szPath[] = "/tmp/kiv_ai_XXXXXX";
    int s32Fd = mkstemp(szPath);
    ASSERT_GE(s32Fd, 0);
    std::vector<HI_S16> vecPcm;
    for (int i = 0; i < 700; ++i) {
        vecPcm.push_back(static_cast<HI_S16>(i));
        vecPcm.push_back(static_cast<HI_S16>(-i));
    }
    ASSERT_EQ(write(s32Fd, vecPcm.data(), vecPcm.size() * 2), static_cast<ssize_t>(vecPcm.size() * 2));
    close(s32Fd);
    CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, szPath});
    StartAi(0, 30);
    AUDIO_FRAME_S astFrames[2];
    ASSERT_TRUE(WaitFrame(0, &astFrames[0]));
    ASSERT_TRUE(WaitFrame(0, &astFrames[1]));
    unlink(szPath);
    ASSERT_EQ(astFrames[0].u32Seq + 1, astFrames[1].u32Seq);
    for (const AUDIO_FRAME_S& stFrame : astFrames) {
        const HI_S16* ps16Left = static_cast<const HI_S16*>(stFrame.pVirAddr[0]);
        const HI_S16* ps16Right = static_cast<const HI_S16*>(stFrame.pVirAddr[1]);
        for (HI_U32 i = 0; i < 480; ++i) {
            int s32Expected = static_cast<int>((stFrame.u32Seq * 480 + i) % 700);
            ASSERT_EQ(ps16Left[i], s32Expected) << i;
            ASSERT_EQ(ps16Right[i], -s32Expected) << i;
        }
        // The frame is platform memory: its physical address maps to it.
        void* pMapped = HI_MPI_SYS_Mmap(stFrame.u32PhyAddr[1], stFrame.u32Len);
        ASSERT_EQ(pMapped, stFrame.pVirAddr[1]);
        HI_MPI_SYS_Munmap(pMapped, stFrame.u32Len);
    }
    EXPECT_EQ(CMediaAi::Instance().HeldFrames(), 2u);
    for (AUDIO_FRAME_S& stFrame : astFrames)
        EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &stFrame, nullptr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &astFrames[0], nullptr), HI_ERR_AI_ILLEGAL_PARAM);
    EXPECT_EQ(CMediaAi::Instance().HeldFrames(), 0u);
}

TEST_F(MediaAudio, BoardInputSourceParsing)
{
    struct {
        const char* pszText;
        CMediaAi::E_SourceKind eKind;
        double f64Freq;
        HI_S16 s16Peak;
    } astCases[] = {
        {"tone:440", CMediaAi::SOURCE_TONE, 440.0, 8192},  {"tone:997.5:16000", CMediaAi::SOURCE_TONE, 997.5, 16000},
        {"tone:1000:0", CMediaAi::SOURCE_TONE, 1000.0, 0}, {"silence", CMediaAi::SOURCE_SILENCE, 0, 0},
        {"file:/tmp/x.pcm", CMediaAi::SOURCE_FILE, 0, 0},
    };
    const char* const apszBad[] = {"tone:",     "tone:abc", "tone:0", "tone:-5", "tone:440:40000", "tone:440:",
                                   "tone:440x", "file:",    "noise",  "",        "Silence"};
    for (const char* pszBad : apszBad) {
        CMediaAi::T_Source stSource{CMediaAi::SOURCE_TONE, 1.0, 1, "keep"};
        EXPECT_FALSE(CMediaAi::ParseSource(pszBad, &stSource)) << pszBad;
        EXPECT_EQ(stSource.strPath, "keep") << pszBad;
    }
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszText);
        CMediaAi::T_Source stSource{CMediaAi::SOURCE_TONE, 1.0, 1, "keep"};
        ASSERT_TRUE(CMediaAi::ParseSource(stCase.pszText, &stSource));
        EXPECT_EQ(stSource.eKind, stCase.eKind);
        EXPECT_DOUBLE_EQ(stSource.f64FreqHz, stCase.f64Freq);
        EXPECT_EQ(stSource.s16Amplitude, stCase.s16Peak);
    }
    CMediaAi::T_Source stFile;
    ASSERT_TRUE(CMediaAi::ParseSource("file:/tmp/x.pcm", &stFile));
    EXPECT_EQ(stFile.strPath, "/tmp/x.pcm");
}

TEST_F(MediaAudio, BoardInputSourceIsWhatAChannelHearsWhenEnabled)
{
    // Device 1 hears the board's tone, device 0 keeps the set source; a
    // board text of no known form leaves the set source too.
    ASSERT_TRUE(CBoardFile::Instance().SetInput("ai.1.source", "tone:2400:12000"));
    ASSERT_TRUE(CBoardFile::Instance().SetInput("ai.2.source", "tone:abc"));
    CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_SILENCE, 0, 0, ""});
    CMediaAi::Instance().SetSource(2, CMediaAi::T_Source{CMediaAi::SOURCE_SILENCE, 0, 0, ""});
    for (AUDIO_DEV s32Dev : {0, 1, 2}) {
        SCOPED_TRACE(s32Dev);
        StartAi(s32Dev, 30);
        AUDIO_FRAME_S stFrame;
        ASSERT_TRUE(WaitFrame(s32Dev, &stFrame));
        const HI_S16* ps16Left = static_cast<const HI_S16*>(stFrame.pVirAddr[0]);
        int s32Peak = 0;
        for (HI_U32 i = 0; i < 480; ++i)
            s32Peak = std::max(s32Peak, std::abs(static_cast<int>(ps16Left[i])));
        if (s32Dev == 1) {
            // 2400 Hz at 48 kHz: 20 samples a period, the peak reached.
            EXPECT_EQ(s32Peak, 12000);
            for (HI_U32 i = 0; i < 480; ++i)
                ASSERT_EQ(ps16Left[i], ps16Left[(i + 20) % 480]) << i;
        } else {
            EXPECT_EQ(s32Peak, 0);
        }
        EXPECT_EQ(HI_MPI_AI_ReleaseFrame(s32Dev, 0, &stFrame, nullptr), HI_SUCCESS);
    }
    CBoardFile::Instance().RemoveInput("ai.1.source");
    CBoardFile::Instance().RemoveInput("ai.2.source");
    CMediaAi::Instance().SetSource(2, CMediaAi::T_Source{CMediaAi::SOURCE_TONE, 1000.0, 8192, ""});
}

TEST_F(MediaAudio, QueueKeepsTheNewestFramesUpToItsDepth)
{
    StartAi(1, 2);
    // Wait (generously) until frames were pushed out of the full queue.
    std::string strDump;
    for (int i = 0; i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        strDump = CMediaPlatform::Instance().DumpState();
        if (strDump.find("lost 0,") == std::string::npos && strDump.find("lost ") != std::string::npos)
            break;
    }
    EXPECT_NE(strDump.find("depth 2, waiting 2"), std::string::npos) << strDump;
    AUDIO_FRAME_S stOld, stNew;
    ASSERT_EQ(HI_MPI_AI_GetFrame(1, 0, &stOld, nullptr, HI_FALSE), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AI_GetFrame(1, 0, &stNew, nullptr, HI_TRUE), HI_SUCCESS);
    EXPECT_GT(stNew.u32Seq, stOld.u32Seq);
    EXPECT_GE(stOld.u32Seq, 1u); // the first frame was pushed out
}

TEST_F(MediaAudio, BadCallsAreRefusedWithTheirCodes)
{
    AIO_ATTR_S stAttr = Attr(30);
    stAttr.enBitwidth = AUDIO_BIT_WIDTH_8;
    EXPECT_EQ(HI_MPI_AI_SetPubAttr(0, &stAttr), HI_ERR_AI_NOT_SUPPORT);
    stAttr = Attr(1);
    EXPECT_EQ(HI_MPI_AO_SetPubAttr(0, &stAttr), HI_ERR_AO_ILLEGAL_PARAM);
    EXPECT_EQ(HI_MPI_AI_SetPubAttr(AIO_MAX_DEV_NUM, &stAttr), HI_ERR_AI_INVALID_DEVID);
    EXPECT_EQ(HI_MPI_AI_Enable(2), HI_ERR_AI_NOT_CONFIG);
    stAttr = Attr(30);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(0, &stAttr), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AO_EnableChn(0, 0), HI_ERR_AO_NOT_PERM); // device not enabled
    ASSERT_EQ(HI_MPI_AO_Enable(0), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AO_EnableChn(0, 2), HI_ERR_AO_INVALID_CHNID);
    ASSERT_EQ(HI_MPI_AO_EnableChn(0, 1), HI_SUCCESS);
    AUDIO_FRAME_S stFrame{};
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.u32Len = 960;
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 1, &stFrame, HI_FALSE), HI_ERR_AO_NULL_PTR);
    EXPECT_EQ(HI_MPI_AO_SendFrame(0, 0, &stFrame, HI_FALSE), HI_ERR_AO_NOT_PERM);
    EXPECT_EQ(HI_MPI_AO_ResumeChn(0, 1), HI_ERR_AO_NOT_PERM); // not paused
}

TEST_F(MediaAudio, OutputPlaysInRealTimeAndMonoIsRecordedAsOneChannel)
{
    AIO_ATTR_S stAttr = Attr(20, AUDIO_SOUND_MODE_MONO);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(3, &stAttr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(3), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_EnableChn(3, 0), HI_SUCCESS);
    ASSERT_EQ(CMediaAo::Instance().StartRecord(3, 0), HI_SUCCESS);
    std::vector<HI_S16> vecMono(480);
    AUDIO_FRAME_S stFrame{};
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_MONO;
    stFrame.pVirAddr[0] = vecMono.data();
    stFrame.u32Len = 960;
    std::vector<HI_S16> vecSent;
    auto objStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 15; ++i) {
        for (HI_U32 k = 0; k < 480; ++k)
            vecMono[k] = static_cast<HI_S16>(i * 1000 + k);
        vecSent.insert(vecSent.end(), vecMono.begin(), vecMono.end());
        ASSERT_EQ(HI_MPI_AO_SendFrame(3, 0, &stFrame, HI_TRUE), HI_SUCCESS);
    }
    AO_CHN_STATE_S stState{};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(HI_MPI_AO_QueryChnStat(3, 0, &stState), HI_SUCCESS);
    } while (stState.u32ChnBusyNum > 0 && std::chrono::steady_clock::now() - objStart < std::chrono::seconds(10));
    // 15 frames of 10 ms: the last one starts playing after at least 140 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - objStart, std::chrono::milliseconds(130));
    EXPECT_EQ(CMediaAo::Instance().Recorded(3, 0), vecSent);
}

// An output fed at its rate refuses nothing and plays everything in order,
// however late the threads around it run. Here the channel is enabled from
// a thread of the lowest class (SCHED_IDLE, which threads it starts
// inherit), and every later thread of the test shares one CPU with a busy
// thread: a channel whose playing depended on a thread of its own would
// hardly play, its queue would stay full and it would refuse.
TEST_F(MediaAudio, OutputFedAtItsRateRefusesNothingHoweverLateItsThreadsRun)
{
    cpu_set_t stAll;
    ASSERT_EQ(sched_getaffinity(0, sizeof(stAll), &stAll), 0);
    cpu_set_t stOne;
    CPU_ZERO(&stOne);
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (CPU_ISSET(i, &stAll)) {
            CPU_SET(i, &stOne);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(stOne), &stOne), 0);
    // The feeder keeps its schedule against the busy thread (where allowed).
    int s32Nice = getpriority(PRIO_PROCESS, 0);
    (void)setpriority(PRIO_PROCESS, 0, -20);

    AIO_ATTR_S stAttr = Attr(4);
    stAttr.u32PtNumPerFrm = 240;
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(4, &stAttr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(4), HI_SUCCESS);
    HI_S32 s32Enabled = -1;
    std::thread objIdle([&] {
        struct sched_param stParam = {};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &stParam);
        s32Enabled = HI_MPI_AO_EnableChn(4, 0);
    });
    objIdle.join();
    ASSERT_EQ(s32Enabled, HI_SUCCESS);
    ASSERT_EQ(CMediaAo::Instance().StartRecord(4, 0), HI_SUCCESS);
    std::atomic<bool> bStop{false};
    std::thread objBusy([&] {
        while (!bStop.load())
            ;
    });

    // Three frames ahead, then one per frame period (240 samples, 5 ms) for
    // a second, each sent at its time.
    std::vector<HI_S16> vecLeft(240), vecRight(240);
    AUDIO_FRAME_S stFrame{};
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.pVirAddr[0] = vecLeft.data();
    stFrame.pVirAddr[1] = vecRight.data();
    stFrame.u32Len = 480;
    std::vector<HI_S16> vecSent;
    int s32Refused = 0;
    // How late the feeder itself sent a frame past its time.
    std::chrono::steady_clock::duration objMostLate{};
    auto objStart = std::chrono::steady_clock::now();
    for (int k = 0; k < 203; ++k) {
        if (k >= 3) {
            auto objDue = objStart + std::chrono::microseconds(5000 * (k - 2));
            std::this_thread::sleep_until(objDue);
            objMostLate = std::max(objMostLate, std::chrono::steady_clock::now() - objDue);
        }
        for (int i = 0; i < 240; ++i) {
            vecLeft[i] = static_cast<HI_S16>(k * 240 + i);
            vecRight[i] = static_cast<HI_S16>(-vecLeft[i]);
        }
        if (HI_MPI_AO_SendFrame(4, 0, &stFrame, HI_FALSE) != HI_SUCCESS) {
            ++s32Refused;
            continue;
        }
        for (int i = 0; i < 240; ++i) {
            vecSent.push_back(vecLeft[i]);
            vecSent.push_back(vecRight[i]);
        }
    }
    bStop = true;
    objBusy.join();
    (void)setpriority(PRIO_PROCESS, 0, s32Nice);
    ASSERT_EQ(sched_setaffinity(0, sizeof(stAll), &stAll), 0);
    // The channel's thread back in the time-sharing class: on a machine
    // loaded from outside, a thread of the idle class gets next to no CPU,
    // and the checks and the tear-down below wait for it.
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (struct dirent* pEntry = readdir(pDir)) {
            pid_t s32Tid = static_cast<pid_t>(atoi(pEntry->d_name));
            struct sched_param stOther = {};
            if (s32Tid > 0 && sched_getscheduler(s32Tid) == SCHED_IDLE) {
                EXPECT_EQ(sched_setscheduler(s32Tid, SCHED_OTHER, &stOther), 0) << strerror(errno);
            }
        }
        closedir(pDir);
    }

    // A feeder later than the three frames it sent ahead lets the queue run
    // dry, and what it then sends at once overflows it: a refusal the
    // board's output makes too. That happens only where the feeder may not
    // run above the busy thread (no right to raise its priority) on a
    // loaded machine; then the order and content checks below still hold.
    if (objMostLate < std::chrono::milliseconds(10)) {
        EXPECT_EQ(s32Refused, 0);
    }
    AO_CHN_STATE_S stState{};
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(HI_MPI_AO_QueryChnStat(4, 0, &stState), HI_SUCCESS);
        if (stState.u32ChnBusyNum == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once the last frame has started it is recorded whole.
    EXPECT_EQ(CMediaAo::Instance().Recorded(4, 0), vecSent);
}

TEST_F(MediaAudio, SystemExitStopsTheDevices)
{
    StartAi(0, 30);
    AIO_ATTR_S stAttr = Attr(4);
    ASSERT_EQ(HI_MPI_AO_SetPubAttr(4, &stAttr), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_Enable(4), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AO_EnableChn(4, 0), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_SYS_Exit(), HI_SUCCESS);
    EXPECT_EQ(HI_MPI_AI_GetFd(0, 0), HI_ERR_AI_NOT_PERM);
    AO_CHN_STATE_S stState;
    EXPECT_EQ(HI_MPI_AO_QueryChnStat(4, 0, &stState), HI_ERR_AO_NOT_PERM);
    EXPECT_EQ(HI_MPI_AO_Enable(4), HI_ERR_AO_SYS_NOTREADY);
    EXPECT_EQ(HI_MPI_AI_Enable(0), HI_ERR_AI_SYS_NOTREADY);
}
