// The video and audio read-and-send tasks on real task threads, the real
// event thread and the media stand-in: frames as they become readable, the
// GOP tracking, frame-rate control switched off, the first read that
// discards the backlog, line-out bypass, and the stop-and-kill paths (the
// sender deleted right after Stop; this file also runs built with
// AddressSanitizer).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "baselib/paramtable.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/venc.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "encoder/rawstreamsender.h"

#include "logcapture.h"
#include "mediaai.h"
#include "mediaplatform.h"
#include "mediavenc.h"
#include "readtasktestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "vediostreamreadandsendtask.h"
#include "waitfor.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);

const VENC_CHN VENC_CHANNEL = 2;

std::atomic<int> s_s32Deleted{0};

// The tasks delete themselves; these note that they did.
class CVideoTask : public CVedioStreamReadAndSendTask
{
protected:
    ~CVideoTask() override { ++s_s32Deleted; }
};
class CAudioTask : public CAudioStreamReadAndSendTask
{
protected:
    ~CAudioTask() override { ++s_s32Deleted; }
};

class ReadTaskTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        strcpy(g_szEnableFrmCtrl, "y");
        strcpy(g_szEncRefFrmRate, "61");
        strcpy(g_szFrameCtrlPeriod, "10");
        strcpy(g_szLineoutAudioDelayMs, "100");
        strcpy(g_szAudioDelayMs, "0");
        strcpy(g_szLipSyncAudioDelayMs, "0");
        s_s32Deleted = 0;
        CNotingSender::s_bRetired = false;
        CNotingSender::s_s32Late = 0;
    }
    void TearDown() override { Media().Reset(); }
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static size_t Calls(const std::string& i_strPrefix)
    {
        return Media().Journal().EntriesStartingWith(i_strPrefix).size();
    }
    // The encoder's synthetic source: i_u32Fps frames a second, a key frame
    // (SPS, PPS, IDR slice) every i_u32Gop frames, else one P slice.
    static void StartVenc(CVENC& io_objVenc, UInt32 i_u32Fps, UInt32 i_u32Gop)
    {
        T_VencSynthetic stSynth;
        stSynth.u32Fps = i_u32Fps;
        stSynth.u32Gop = i_u32Gop;
        CMediaVenc::Instance().SetSynthetic(VENC_CHANNEL, &stSynth);
        io_objVenc.SetEncAttr(VIDEO_ENCODING_MODE_NTSC, MPP_PIC_QVGA, 1, i_u32Gop, 60, 30, 1);
        io_objVenc.SetCBR(VENC_RC_MODE_H264CBR, 8000);
        ASSERT_TRUE(io_objVenc.Start());
    }
    static void StartAi(CAI& io_objAi)
    {
        io_objAi.m_SampleRate = 48000;
        io_objAi.m_BitWidth = 1;
        ASSERT_TRUE(io_objAi.Start());
    }
    static void StartAo(CAO& io_objAo)
    {
        io_objAo.m_SampleRate = 48000;
        io_objAo.m_BitWidth = 1;
        ASSERT_TRUE(io_objAo.Start());
    }
    // An audio task on input 0, started, and the sender once it has had
    // i_nFrames frames.
    static void StartAudioTask(CAI& io_objAi, CNotingSender& io_objSender, size_t i_nFrames, CAudioTask** o_ppTask)
    {
        ASSERT_NO_FATAL_FAILURE(StartAi(io_objAi));
        *o_ppTask = new CAudioTask;
        ASSERT_EQ((*o_ppTask)->Init(&io_objAi, nullptr, &io_objSender, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return io_objSender.Count() >= i_nFrames; }));
    }
};
} // namespace

TEST_F(ReadTaskTest, VideoInitWithoutEncoderOrSenderArmsNothing)
{
    CVENC objVenc(VENC_CHANNEL, VENC_CHANNEL);
    CNotingSender objSender;
    CVideoTask* pNoSender = new CVideoTask;
    CVideoTask* pNoVenc = new CVideoTask;
    EXPECT_EQ(pNoSender->Init(&objVenc, 29, 1, nullptr, 0), 10001);
    EXPECT_EQ(pNoVenc->Init(nullptr, 29, 1, &objSender, 0), 10001);
    EXPECT_EQ(Calls("VENC get fd"), 0u);
    // Idle tasks end the same way as running ones.
    pNoSender->Stop();
    pNoVenc->Stop();
    EXPECT_TRUE(WaitFor([] { return s_s32Deleted == 2; }));
}

TEST_F(ReadTaskTest, VideoFramesReachTheSenderWithTheirPlaceInTheGop)
{
    CVENC objVenc(VENC_CHANNEL, VENC_CHANNEL);
    ASSERT_NO_FATAL_FAILURE(StartVenc(objVenc, 30, 5));
    CNotingSender objSender;
    CVideoTask* pTask = new CVideoTask;
    pTask->SetHDCPFlag(1);
    ASSERT_EQ(pTask->Init(&objVenc, 29, 1, &objSender, 3), 0);
    // The tracker knows the length after five equal GOPs.
    ASSERT_TRUE(WaitFor(
        [&] {
            size_t nKnown = 0;
            for (const T_Noted& stFrame : objSender.Noted())
                nKnown += stFrame.s32GopLen != -1 ? 1 : 0;
            return nKnown >= 10;
        },
        30000));
    pTask->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
    std::vector<T_Noted> vecFrames = objSender.Noted();
    // A frame led by an SPS starts a GOP; a P slice does not.
    SInt32 s32Expected = -1;
    size_t nKnown = 0;
    for (size_t i = 0; i < vecFrames.size(); ++i) {
        const T_Noted& stFrame = vecFrames[i];
        EXPECT_EQ(stFrame.s32Chn, 3);
        EXPECT_EQ(stFrame.u8FrameRate, 30);
        EXPECT_EQ(stFrame.u8Protected, 1);
        ASSERT_TRUE(stFrame.u32FirstType == H264E_NALU_SPS || stFrame.u32FirstType == H264E_NALU_PSLICE);
        if (stFrame.u32FirstType == H264E_NALU_SPS)
            s32Expected = 0;
        else if (s32Expected >= 0)
            ++s32Expected;
        if (stFrame.s32GopLen == -1)
            continue;
        ++nKnown;
        EXPECT_EQ(stFrame.s32GopLen, 5) << i;
        EXPECT_EQ(stFrame.s32GopPos, s32Expected) << i;
    }
    EXPECT_GE(nKnown, 10u);
    // Every frame taken was sent: nothing dropped below the control's count.
    EXPECT_EQ(Calls("VENC get stream 2 seq"), vecFrames.size());
    EXPECT_TRUE(objVenc.Stop());
}

TEST_F(ReadTaskTest, FrameRateControlOffNeverDrops)
{
    // 250 frames a second against a reference of 60: switched on, the
    // control would drop frames once it has counted 600.
    strcpy(g_szEnableFrmCtrl, "n");
    strcpy(g_szEncRefFrmRate, "60");
    strcpy(g_szFrameCtrlPeriod, "0");
    CVENC objVenc(VENC_CHANNEL, VENC_CHANNEL);
    ASSERT_NO_FATAL_FAILURE(StartVenc(objVenc, 250, 10));
    CNotingSender objSender;
    CVideoTask* pTask = new CVideoTask;
    ASSERT_EQ(pTask->Init(&objVenc, 29, 1, &objSender, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Calls("VENC get stream 2 seq") >= 700; }, 30000));
    pTask->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
    EXPECT_EQ(objSender.Count(), Calls("VENC get stream 2 seq"));
    EXPECT_TRUE(objVenc.Stop());
}

TEST_F(ReadTaskTest, NoVideoFrameReachesTheSenderOnceStopReturned)
{
    CVENC objVenc(VENC_CHANNEL, VENC_CHANNEL);
    ASSERT_NO_FATAL_FAILURE(StartVenc(objVenc, 200, 10));
    CNotingSender* pSender = new CNotingSender;
    CVideoTask* pTask = new CVideoTask;
    ASSERT_EQ(pTask->Init(&objVenc, 29, 1, pSender, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return pSender->Count() >= 10; }));
    pTask->Stop();
    CNotingSender::s_bRetired = true;
    delete pSender;
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
    EXPECT_EQ(CNotingSender::s_s32Late, 0);
    EXPECT_TRUE(objVenc.Stop());
}

TEST_F(ReadTaskTest, ReJoinTimerOffSendsNoReportOfItsOwn)
{
    // KIV_IGMP_INTERVAL 0 leaves the timer disarmed; the re-join event
    // itself still sends one IGMPv2 report (the kernel's join reports are
    // IGMPv3).
    setenv("KIV_IGMP_INTERVAL", "0", 1);
    const UInt32 u32Group = 0xEF010101; // 239.1.1.1
    CUdpTap objTap(u32Group, 5000);
    CRawStreamSender* pSender = new CRawStreamSender;
    ASSERT_EQ(pSender->InitSender(u32Group, 5000, MPP_PIC_QVGA, 1, TRUE, FALSE), 0);
    CVENC objVenc(VENC_CHANNEL, VENC_CHANNEL);
    ASSERT_NO_FATAL_FAILURE(StartVenc(objVenc, 100, 10));
    CVideoTask* pTask = new CVideoTask;
    ASSERT_EQ(pTask->Init(&objVenc, 29, 1, pSender, 0), 0);
    ASSERT_TRUE(objTap.WaitForCount(30));
    EXPECT_TRUE(objTap.Igmp(u32Group, 0x16).empty());
    pTask->PostEvents(TASK_EVENT_USER);
    EXPECT_TRUE(WaitFor([&] { return objTap.Igmp(u32Group, 0x16).size() == 1; }));
    pTask->Stop();
    delete pSender;
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
    EXPECT_TRUE(objVenc.Stop());
    unsetenv("KIV_IGMP_INTERVAL");
}

TEST_F(ReadTaskTest, AudioInitWithoutInputOrSenderArmsNothing)
{
    CAI objAi(0);
    CNotingSender objSender;
    CAudioTask* pNoSender = new CAudioTask;
    CAudioTask* pNoInput = new CAudioTask;
    EXPECT_EQ(pNoSender->Init(&objAi, nullptr, nullptr, 0), 10001);
    EXPECT_EQ(pNoInput->Init(nullptr, nullptr, &objSender, 0, &objSender), 10001);
    EXPECT_EQ(Calls("AI get fd"), 0u);
    pNoSender->Stop();
    pNoInput->Stop();
    EXPECT_TRUE(WaitFor([] { return s_s32Deleted == 2; }));
}

TEST_F(ReadTaskTest, FirstReadDiscardsTheBacklogLaterFramesReachCacheAndLineOuts)
{
    struct {
        UInt8 u8Bypass;
        bool bRefuseOutput;
    } astCases[] = {{0, false}, {1, false}, {0, true}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::to_string(stCase.u8Bypass) + (stCase.bRefuseOutput ? " refused" : ""));
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        if (stCase.bRefuseOutput)
            Media().Faults().FailAlways("HI_MPI_AO_SendFrame", HI_ERR_AO_BUF_FULL);
        CAI objAi(0);
        ASSERT_NO_FATAL_FAILURE(StartAi(objAi));
        CAO aobjAo[2] = {CAO(0), CAO(1)};
        ASSERT_NO_FATAL_FAILURE(StartAo(aobjAo[0]));
        ASSERT_NO_FATAL_FAILURE(StartAo(aobjAo[1]));
        CAO* apLineOuts[2] = {&aobjAo[0], &aobjAo[1]};
        // A backlog in the input's queue before the task starts.
        ASSERT_TRUE(WaitFor([] { return AiChannelCount(0, "waiting") >= 10; }));
        CLogCapture objLog;
        CNotingSender objFirst, objSecond;
        CAudioTask* pTask = new CAudioTask;
        pTask->SetLineOutBypass(stCase.u8Bypass);
        ASSERT_EQ(pTask->Init(&objAi, apLineOuts, &objFirst, 1, &objSecond), 0);
        // The backlog was left unread on purpose (a slow machine may let it
        // overflow the input): once the task reads, nothing more is lost.
        ASSERT_TRUE(WaitFor([&] { return objSecond.Count() >= 1; }));
        long lLost = AiChannelCount(0, "lost");
        ASSERT_TRUE(WaitFor([&] { return objSecond.Count() >= 10; }));
        EXPECT_TRUE(NoAudioInputLoss(0, lLost));
        pTask->Stop();
        CNotingSender::s_bRetired = true;
        ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
        s_s32Deleted = 0;
        CNotingSender::s_bRetired = false;

        std::vector<CLogCapture::Line> vecLines = objLog.Lines();
        long lDiscarded = -1;
        for (const CLogCapture::Line& stLine : vecLines)
            if (stLine.s32Priority == 600 && stLine.strText.rfind("First Read audio frame count [", 0) == 0)
                lDiscarded = strtol(stLine.strText.c_str() + 30, nullptr, 10);
        EXPECT_GE(lDiscarded, 10);
        // Every frame taken after the discarded ones went on to the cache;
        // the cache sent them but those still queued when it stopped.
        size_t nTaken = 0;
        for (const std::string& strEntry : Media().Journal().EntriesStartingWith("AI get frame 0:0"))
            nTaken += strEntry.find(" -> ") == std::string::npos ? 1 : 0;
        ASSERT_GE(nTaken, static_cast<size_t>(lDiscarded) + objFirst.Count());
        size_t nWentOn = nTaken - static_cast<size_t>(lDiscarded);
        EXPECT_EQ(objSecond.Count(), objFirst.Count());
        EXPECT_EQ(CNotingSender::s_s32Late, 0);
        for (const T_Noted& stNoted : objFirst.Noted()) {
            EXPECT_EQ(stNoted.s32Chn, 1);
            EXPECT_EQ(stNoted.u32Len, 960u);
        }
        size_t nPlayed = Calls("AO send 0:0") + Calls("AO send 1:0");
        if (stCase.u8Bypass == 1) {
            EXPECT_EQ(nPlayed, 0u);
        } else {
            // Both line outputs play every frame that went on (a refused
            // frame is logged and skipped).
            EXPECT_EQ(nPlayed, 2 * nWentOn);
            EXPECT_EQ(objLog.Count(300, "send audio frame to ao <0:0> failed") > 0, stCase.bRefuseOutput);
        }
        objAi.Stop();
    }
}

// The audio task falls behind while the machine is loaded (the input holds
// a backlog, or loses frames once it is deeper than the input) and catches
// up once the load ends, the machine still busy: the backlog goes and the
// input loses nothing more.
TEST_F(ReadTaskTest, AudioTaskCatchesUpOnceALoadEnds)
{
    if (const char* pszWhy = WhyNoStarvingLoad())
        GTEST_SKIP() << pszWhy;
    CAI objAi(0);
    CNotingSender objSender;
    CAudioTask* pTask = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAudioTask(objAi, objSender, 5, &pTask));
    bool bBehind = LoadUntilAudioInputIsBehind();
    CCpuSqueeze objBusy(2, false);
    bool bCaughtUp = WaitFor([] { return AiChannelCount(0, "waiting") <= 2; }, 10000);
    long lLost = AiChannelCount(0, "lost");
    // From here the machine's own load is all that may hold the task.
    CStarvationWatch::Instance().Restart();
    bool bLater = WaitForAudioFrames(50);
    ::testing::AssertionResult objNoLoss = NoAudioInputLoss(0, lLost);
    pTask->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
    EXPECT_TRUE(bBehind);
    EXPECT_TRUE(bCaughtUp) << "waiting " << AiChannelCount(0, "waiting");
    ASSERT_TRUE(bLater);
    EXPECT_TRUE(objNoLoss);
    objAi.Stop();
}

TEST_F(ReadTaskTest, AFailedReadIsLoggedAndTheNextFramesFollow)
{
    CAI objAi(0);
    CNotingSender objSender;
    CAudioTask* pTask = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartAudioTask(objAi, objSender, 3, &pTask));
    CLogCapture objLog;
    Media().Faults().FailNth("HI_MPI_AI_GetFrame", HI_ERR_AI_NOT_PERM, 1);
    size_t nBefore = objSender.Count();
    ASSERT_TRUE(WaitFor([&] { return objSender.Count() >= nBefore + 5; }));
    EXPECT_EQ(objLog.Count(300, "get audio frame from ai <0:0> failed <0xa0158009>."), 1u);
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    pTask->Stop();
    ASSERT_TRUE(WaitFor([] { return s_s32Deleted == 1; }));
}
