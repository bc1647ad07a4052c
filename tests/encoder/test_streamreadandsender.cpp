// The read-and-send objects in a sandboxed host whose eth0 has the MAC
// 00:11:22:33:44:55: the factory, the destinations from the settings and
// the MAC, and, on real task threads with the encoder's synthetic source
// and a real audio input, what each switch reaches as a packet tap on eth0
// sees it, and Stop (this file also runs built with AddressSanitizer).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/venc.h"

#include "encoder/audiostreamreadandsendtask.h"
#include "encoder/createstreamreadandsender.h"
#include "encoder/programbuild.h"

#include "logcapture.h"
#include "mediavenc.h"
#include "rawstreamreadandsender.h"
#include "readandsendertestutil.h"
#include "readtasktestutil.h"
#include "testselect.h"
#include "tsstreamreadandsender.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "udptap.h"
#include "waitfor.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The read tasks' runtime, and the record build's streaming modules.
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

class CDestinationsOnly : public CStreamReadAndSender
{
public:
    CDestinationsOnly(UInt32 i_u32HDGroup, UInt32 i_u32PreGroup)
        : CStreamReadAndSender(nullptr, nullptr, nullptr, nullptr, i_u32HDGroup, i_u32PreGroup, 0, 1)
    {
    }
    void SetHDSendEnable(Bool) override {}
    void SetVideoSendEnable(Bool) override {}
    void SetAudioSendEnable(Bool) override {}
    void SetPreSendEnable(Bool) override {}
    void SetAud2SendEnable(Bool) override {}
    void SetHDCPFlag(UInt8) override {}
    void RequestIDR() override {}
};

// The TS object with its audio task in view.
class CTSObjectInView : public CTSStreamReadAndSender
{
public:
    using CTSStreamReadAndSender::CTSStreamReadAndSender;
    CAudioStreamReadAndSendTask* AudioTask() const { return m_pAudioTask; }
};

// Runs once on the audio tasks' thread (pool 1) and holds it until
// released, so tasks posted meanwhile stay queued behind it; deleted by its
// thread when it returns.
class CHoldTask : public CTask
{
public:
    CHoldTask() { SetThreadPoolID(1); }
    SInt64 Run() override
    {
        (void)TakeEvents();
        std::unique_lock<std::mutex> objLock(s_objMutex);
        s_bHolding = true;
        s_objCond.notify_all();
        s_objCond.wait_for(objLock, std::chrono::seconds(60), [] { return s_bRelease; });
        s_bHolding = false;
        return -1;
    }
    static bool Hold()
    {
        {
            std::lock_guard<std::mutex> objLock(s_objMutex);
            s_bRelease = false;
        }
        (new CHoldTask)->PostEvents(TASK_EVENT_START);
        std::unique_lock<std::mutex> objLock(s_objMutex);
        return s_objCond.wait_for(objLock, std::chrono::seconds(30), [] { return s_bHolding; });
    }
    static void Release()
    {
        std::lock_guard<std::mutex> objLock(s_objMutex);
        s_bRelease = true;
        s_objCond.notify_all();
    }

private:
    static std::mutex s_objMutex;
    static std::condition_variable s_objCond;
    static bool s_bHolding, s_bRelease;
};
std::mutex CHoldTask::s_objMutex;
std::condition_variable CHoldTask::s_objCond;
bool CHoldTask::s_bHolding = false;
bool CHoldTask::s_bRelease = false;

// Runs once on pool 1 and notes that it ran: every task queued there
// before it has had its run.
class CPassTask : public CTask
{
public:
    explicit CPassTask(std::atomic<bool>* o_pbRan) : m_pbRan(o_pbRan) { SetThreadPoolID(1); }
    SInt64 Run() override
    {
        (void)TakeEvents();
        m_pbRan->store(true);
        return -1;
    }

private:
    std::atomic<bool>* m_pbRan;
};
} // namespace

// The lite encoder's build makes the raw object of every text, and logs type 0.
TEST_F(StreamReadAndSenderTest, FactoryChoosesTheObjectByTheTransportText)
{
    struct {
        const T_ProgramBuild* pBuild;
        const char* pszText;
        bool bRaw;
        int s32Type;
    } astCases[] = {{RECORD_BUILD, "raw", true, 0}, {RECORD_BUILD, "RAW", true, 0}, {RECORD_BUILD, "RawTS", true, 0},
                    {RECORD_BUILD, "ts", false, 2}, {RECORD_BUILD, "", false, 2},   {RECORD_BUILD, "ra", false, 2},
                    {&LITE_BUILD, "TS", true, 0},   {&LITE_BUILD, "RAW", true, 0},  {&LITE_BUILD, "", true, 0},
                    {&LITE_BUILD, "mpeg", true, 0}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(BuildName(stCase.pBuild)) + " '" + stCase.pszText + "'");
        SelectProgramBuild(stCase.pBuild);
        CLogCapture objLog;
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender(stCase.pszText, nullptr, nullptr, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        ASSERT_NE(pObj, nullptr);
        EXPECT_EQ(dynamic_cast<CRawStreamReadAndSender*>(pObj) != nullptr, stCase.bRaw);
        EXPECT_EQ(dynamic_cast<CTSStreamReadAndSender*>(pObj) != nullptr, !stCase.bRaw);
        EXPECT_EQ(objLog.Count(600, std::string("CreateStreamReadAndSender Transport Type <") + stCase.pszText + ">/<" +
                                        std::to_string(stCase.s32Type) + ">"),
                  1u);
        // Never started: stopping and deleting touch nothing.
        pObj->Stop();
        delete pObj;
    }
    SelectProgramBuild(RECORD_BUILD);
}

TEST_F(StreamReadAndSenderTest, DestinationsFromTheSettingsOrTheMac)
{
    struct T_Case {
        const char* pszWhat;
        const char* pszHDIP;
        const char* pszHDPort;
        UInt32 u32HD;
        UInt16 u16HDPort;
        bool bWarn;
    } astCases[] = {
        {"empty", "", "", HD_GROUP, 12345, false},
        {"zero address", "0.0.0.0", "5000", HD_GROUP, 12345, false},
        {"zero address with a tail", "0.0.0.0.1", "5000", HD_GROUP, 12345, false},
        {"zero port", "239.1.1.1", "0", HD_GROUP, 12345, false},
        {"no port", "239.1.1.1", "", HD_GROUP, 12345, false},
        {"port not a number", "239.1.1.1", "abc", HD_GROUP, 12345, false},
        {"as given", "239.1.1.1", "5000", Addr("239.1.1.1"), 5000, false},
        {"unicast as given", "10.0.0.9", "7000", Addr("10.0.0.9"), 7000, false},
        {"three parts", "239.1.1", "5000", HD_GROUP, 12345, true},
        {"five parts", "1.2.3.4.5", "5000", HD_GROUP, 12345, true},
        {"words", "stream.example", "5000", HD_GROUP, 12345, true},
        {"port past 65535", "239.1.1.1", "70000", HD_GROUP, 12345, true},
        {"cut to 15 characters", "239.100.100.1001", "5000", Addr("239.100.100.100"), 5000, false},
    };
    for (const T_Case& stCase : astCases) {
        SCOPED_TRACE(stCase.pszWhat);
        ClearDestinationSettings();
        strcpy(g_szHDStreamIP, stCase.pszHDIP);
        strcpy(g_szHDStreamPort, stCase.pszHDPort);
        CLogCapture objLog;
        CDestinationsOnly objObj(1, 2);
        objObj.Start();
        EXPECT_EQ(objObj.HDAddr(), stCase.u32HD);
        EXPECT_EQ(objObj.HDPort(), stCase.u16HDPort);
        // The others keep their defaults; RAWAUDIO's is HD's default.
        EXPECT_EQ(TDest(objObj.PreAddr(), objObj.PrePort()), PRE);
        EXPECT_EQ(TDest(objObj.RawAudioAddr(), objObj.RawAudioPort()), RAWAUDIO);
        EXPECT_EQ(TDest(objObj.Aud2Addr(), objObj.Aud2Port()), AUD2);
        EXPECT_EQ(objLog.Count(400, "HD stream destination"), stCase.bWarn ? 1u : 0u);
        in_addr stAddr;
        stAddr.s_addr = htonl(stCase.u32HD);
        EXPECT_EQ(objLog.Count(600, std::string("muticast ip <HD:") + inet_ntoa(stAddr) + ":" +
                                        std::to_string(stCase.u16HDPort) +
                                        ">, <PRE:224.35.68.85:12345>, <RAWAUDIO:224.19.68.85:12346>, "
                                        "<AUD2:224.51.68.85:12346>"),
                  1u);
    }

    // Every group configured; the group numbers enter with their low 4 bits.
    ClearDestinationSettings();
    strcpy(g_szPreStreamIP, "239.2.2.2");
    strcpy(g_szPreStreamPort, "6000");
    strcpy(g_szRAWAudioIP, "239.3.3.3");
    strcpy(g_szRAWAudioPort, "6001");
    strcpy(g_szAudio2IP, "239.4.4.4");
    strcpy(g_szAudio2Port, "6002");
    CDestinationsOnly objAll(0x31, 0x22);
    objAll.Start();
    EXPECT_EQ(TDest(objAll.HDAddr(), objAll.HDPort()), HD);
    EXPECT_EQ(TDest(objAll.PreAddr(), objAll.PrePort()), TDest(Addr("239.2.2.2"), 6000));
    EXPECT_EQ(TDest(objAll.RawAudioAddr(), objAll.RawAudioPort()), TDest(Addr("239.3.3.3"), 6001));
    EXPECT_EQ(TDest(objAll.Aud2Addr(), objAll.Aud2Port()), TDest(Addr("239.4.4.4"), 6002));
}

TEST_F(StreamReadAndSenderTest, DefaultsFollowTheInterfaceMac)
{
    ASSERT_EQ(std::system("ip link set dev eth0 address 02:00:00:ab:cd:ef"), 0);
    CDestinationsOnly objObj(1, 2);
    objObj.Start();
    std::system("ip link set dev eth0 address 00:11:22:33:44:55");
    EXPECT_EQ(objObj.HDAddr(), Addr("224.27.205.239"));
    EXPECT_EQ(objObj.PreAddr(), Addr("224.43.205.239"));
    EXPECT_EQ(objObj.RawAudioAddr(), Addr("224.27.205.239"));
    EXPECT_EQ(objObj.Aud2Addr(), Addr("224.59.205.239"));
}

// Raw transport: everything flows from Start; each switch reaches its own
// sender; protection and IDR marks reach the video datagrams.
TEST_F(StreamReadAndSenderTest, RawSwitchesReachTheirSenders)
{
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CAO* apLineOuts[2] = {nullptr, nullptr};
    CStreamReadAndSender* pObj =
        CreateStreamReadAndSender("raw", &m_objAi, &m_objMain, &m_objSub, apLineOuts, 1, 2, MPP_PIC_QVGA, 1);
    pObj->Start();
    for (const TDest& stDest : {HD, PRE, RAWAUDIO, AUD2})
        ASSERT_TRUE(Flows(stDest)) << std::hex << stDest.first << ":" << std::dec << stDest.second;

    CheckSwitches(pObj, {
                            {"HD", &CStreamReadAndSender::SetHDSendEnable, HD, PRE},
                            {"video", &CStreamReadAndSender::SetVideoSendEnable, HD, PRE},
                            {"audio", &CStreamReadAndSender::SetAudioSendEnable, RAWAUDIO, AUD2},
                            {"PRE", &CStreamReadAndSender::SetPreSendEnable, PRE, HD},
                            {"AUD2", &CStreamReadAndSender::SetAud2SendEnable, AUD2, RAWAUDIO},
                        });

    pObj->SetHDCPFlag(1);
    for (const TDest& stDest : {HD, PRE})
        for (const CUdpTap::T_Datagram& d : After(stDest, 5))
            EXPECT_EQ(d.vecPayload[34], 0x80);
    pObj->SetHDCPFlag(0);
    for (const CUdpTap::T_Datagram& d : After(HD, 5))
        EXPECT_EQ(d.vecPayload[34], 0);

    // The raw sender marks the very next HD datagram.
    std::map<TDest, size_t> mapMarks = IdrMarks(pObj);
    EXPECT_EQ(mapMarks[HD], 1u);
    EXPECT_EQ(mapMarks[PRE] + mapMarks[RAWAUDIO] + mapMarks[AUD2], 0u);

    StopLeavesNothing(pObj);
    StopMedia();
}

// TS transport: HD waits for SetHDSendEnable; its audio comes from the
// audio cache straight into the HD program, so the hand-over's switch
// changes nothing that leaves.
TEST_F(StreamReadAndSenderTest, TsSwitchesReachTheirSenders)
{
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CStreamReadAndSender* pObj =
        CreateStreamReadAndSender("ts", &m_objAi, &m_objMain, &m_objSub, nullptr, 1, 2, MPP_PIC_QVGA, 1);
    pObj->Start();
    ASSERT_TRUE(Flows(PRE));
    ASSERT_TRUE(Flows(AUD2));
    EXPECT_TRUE(Quiet(HD, PRE));
    EXPECT_TRUE(From(0, RAWAUDIO).empty());
    pObj->SetHDSendEnable(TRUE);
    ASSERT_TRUE(Flows(HD));

    CheckSwitches(pObj, {
                            {"HD", &CStreamReadAndSender::SetHDSendEnable, HD, PRE},
                            {"video", &CStreamReadAndSender::SetVideoSendEnable, HD, PRE},
                            {"PRE", &CStreamReadAndSender::SetPreSendEnable, PRE, HD},
                            {"AUD2", &CStreamReadAndSender::SetAud2SendEnable, AUD2, HD},
                        });

    pObj->SetAudioSendEnable(FALSE);
    std::vector<CUdpTap::T_Datagram> vecHD = After(HD, 40);
    EXPECT_FALSE(PesOfPid(StripHeaders(vecHD), 0x1011).empty());
    // AUD2 carries raw audio frames of 480 stereo samples.
    for (const CUdpTap::T_Datagram& d : After(AUD2, 3)) {
        EXPECT_EQ(d.vecPayload.size(), 36u + 1920u);
        EXPECT_EQ(d.vecPayload[16], 4);
    }

    // The TS sender takes the flag after muxing a frame, and HD's audio
    // datagrams count towards settling too: let a few frames through first.
    pObj->SetHDCPFlag(1);
    for (const TDest& stDest : {HD, PRE})
        for (const CUdpTap::T_Datagram& d : After(stDest, 5, 12)) // video chunks (audio is type 5)
            EXPECT_TRUE(d.vecPayload[17] >> 4 == 5 || d.vecPayload[34] == 0x80);

    std::map<TDest, size_t> mapMarks = IdrMarks(pObj);
    EXPECT_EQ(mapMarks[HD], 1u);
    EXPECT_EQ(mapMarks[PRE] + mapMarks[AUD2], 0u);

    StopLeavesNothing(pObj);
    StopMedia();
}

// Without sub encoder and audio input those parts are absent; the switches
// that would reach them do nothing, the others still work.
TEST_F(StreamReadAndSenderTest, MissingSubEncoderAndAudioInputRemoveTheirParts)
{
    for (const char* pszType : {"raw", "ts"}) {
        SCOPED_TRACE(pszType);
        ASSERT_NO_FATAL_FAILURE(StartMedia());
        size_t nFrom = Mark();
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender(pszType, nullptr, &m_objMain, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->Start();
        pObj->SetHDSendEnable(TRUE);
        pObj->SetPreSendEnable(TRUE);
        pObj->SetAudioSendEnable(TRUE);
        pObj->SetAud2SendEnable(TRUE);
        pObj->SetHDCPFlag(1);
        for (const CUdpTap::T_Datagram& d : After(HD, 5))
            EXPECT_TRUE(d.vecPayload[17] >> 4 == 5 || d.vecPayload[34] == 0x80);
        for (const TDest& stDest : {PRE, RAWAUDIO, AUD2})
            EXPECT_TRUE(From(nFrom, stDest).empty());
        pObj->SetLineOutBypass(1);
        pObj->UpdateAudioDelay();
        delete pObj; // the destructor stops
        StopMedia();
    }
}

// The program's build of the TS object: the encoder-recorder's HD (both of
// its builds) waits for SetHDSendEnable, the IP decoder's sends from its
// first chunk on.
TEST_F(StreamReadAndSenderTest, TsHdSendsFromStartOnlyInTheIpDecoderBuild)
{
    for (const T_ProgramBuild* pBuild : {RECORD_BUILD, &IPDECODER_BUILD, &HDCP_BUILD}) {
        SCOPED_TRACE(BuildName(pBuild));
        SelectProgramBuild(pBuild);
        ASSERT_NO_FATAL_FAILURE(StartMedia());
        size_t nFrom = Mark();
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender("ts", nullptr, &m_objMain, &m_objSub, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->Start();
        if (pBuild != &IPDECODER_BUILD) {
            EXPECT_TRUE(Quiet(HD, PRE));
        } else {
            ASSERT_TRUE(WaitCount(nFrom, HD, 5));
            const std::vector<UInt8> vecFirst = From(nFrom, HD)[0].vecPayload;
            EXPECT_EQ(vecFirst[2] << 8 | vecFirst[3], 0) << "the first chunk";
        }
        StopLeavesNothing(pObj);
        StopMedia();
    }
}

// The IP decoder's and the encoder-recorder's HDCP build's TS object
// stopped while its audio task waits queued on the audio tasks' thread:
// Stop and delete leave the task alone (a direct delete would show here as
// a use after free when it is looked at, or when its thread runs it); it
// goes on its own thread, after the kill event.
TEST_F(StreamReadAndSenderTest, QueuedAudioTaskEndsOnItsOwnThread)
{
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    for (int s32Round = 0; s32Round < 100; ++s32Round) {
        SCOPED_TRACE(s32Round);
        SelectProgramBuild(s32Round % 2 == 0 ? &IPDECODER_BUILD : &HDCP_BUILD);
        ASSERT_TRUE(CHoldTask::Hold());
        CTSObjectInView* pObj = new CTSObjectInView(&m_objAi, &m_objMain, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->Start();
        CAudioStreamReadAndSendTask* pTask = pObj->AudioTask();
        ASSERT_NE(pTask, nullptr);
        // The input's next frame queues the task behind the held thread.
        EXPECT_TRUE(WaitFor([&] { return pTask->IsLive() == TRUE; }, 30000));
        pObj->Stop();
        delete pObj;
        EXPECT_TRUE(pTask->IsLive()) << "still queued, not deleted";
        std::atomic<bool> bPassed{false};
        CHoldTask::Release();
        (new CPassTask(&bPassed))->PostEvents(TASK_EVENT_START);
        ASSERT_TRUE(WaitFor([&] { return bPassed.load(); }, 30000));
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_TRUE(__asan_address_is_poisoned(pTask)) << "deleted by its thread";
#endif
    }
    StopMedia();
}
