// The read-and-send objects in a sandboxed host whose eth0 has the MAC
// 00:11:22:33:44:55: the factory, the destinations from the settings and
// the MAC, and, on real task threads with the encoder's synthetic source
// and a real audio input, what each switch reaches as a packet tap on eth0
// sees it, and Stop (this file also runs built with AddressSanitizer).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mpp/ai.h"
#include "mpp/ao.h"
#include "aud2tsstreamproxysender.h"
#include "audiocardmixer.h"
#include "audiohdmimixer.h"
#include "encoder/createstreamreadandsender.h"
#include "baselib/globals.h"
#include "hdmimicmixer.h"
#include "logcapture.h"
#include "mediavenc.h"
#include "mpp/mpp.h"
#include "baselib/paramtable.h"
#include "encoder/programbuild.h"
#include "rawstreamreadandsender.h"
#include "readtasktestutil.h"
#include "recordbuild.h"
#include "tsstreamreadandsender.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "udptap.h"
#include "mpp/venc.h"
#include "waitfor.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The streaming modules' settings as the programs' start-ups select them.
const T_ProgramBuild IPDECODER_BUILD = T_ProgramBuild();
const T_ProgramBuild LITE_BUILD = T_ProgramBuild().RawStreamsOnly();
const T_ProgramBuild HDCP_BUILD = T_ProgramBuild().MainSendsWhenEnabled().MixPassThrough().LineOutGain();
const T_ProgramBuild* const RECORD_BUILD = &RECORD_STREAMS;

const char* BuildName(const T_ProgramBuild* i_pBuild)
{
    return i_pBuild == &IPDECODER_BUILD ? "ip decoder"
           : i_pBuild == &LITE_BUILD    ? "lite"
           : i_pBuild == &HDCP_BUILD    ? "hdcp"
                                        : "record";
}
::testing::Environment* const g_pEnv = ::testing::AddGlobalTestEnvironment(new CReadTaskTestEnv);
::testing::Environment* const g_pBuildEnv = ::testing::AddGlobalTestEnvironment(new CRecordBuildEnv);

// The defaults of the MAC 00:11:22:33:44:55.
const UInt32 HD_GROUP = 0xE0134455;  // 224.19.68.85
const UInt32 PRE_GROUP = 0xE0234455; // 224.35.68.85
const UInt32 AUD2_GROUP = 0xE0334455; // 224.51.68.85
typedef std::pair<UInt32, UInt16> TDest;
const TDest HD(HD_GROUP, 12345), PRE(PRE_GROUP, 12345), RAWAUDIO(HD_GROUP, 12346), AUD2(AUD2_GROUP, 12346);
// The test's own marks in the tap's list.
const TDest MARK(0xEFFF0009, 9); // 239.255.0.9

UInt32 Addr(const char* i_pszDotted)
{
    return ntohl(inet_addr(i_pszDotted));
}

void ClearDestinationSettings()
{
    for (char* psz : {g_szHDStreamIP, g_szHDStreamPort, g_szPreStreamIP, g_szPreStreamPort, g_szRAWAudioIP,
                      g_szRAWAudioPort, g_szAudio2IP, g_szAudio2Port})
        psz[0] = '\0';
}

// Only the base's destination resolution: no sender, no task.
class CDestinationsOnly : public CStreamReadAndSender {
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

CAudioStreamReadAndSendTask* MakeHdmiMicMixer()
{
    return new CHdmiMicMixer;
}

// The HDMI-only mixer, noting what its owner gives it: a microphone input
// and where its Init points the mix sender's TS audio.
class CNotedHdmiMixer : public CAudioHdmiMixer {
public:
    using CAudioHdmiMixer::Init;
    void SetMixAI(CAI* i_pMixAI) override
    {
        s_bMicGiven = i_pMixAI != nullptr;
        CAudioHdmiMixer::SetMixAI(i_pMixAI);
    }
    SInt32 Init(CAI* i_pAI, CAO** i_ppLineOuts, CStreamSender* i_pSender, SInt32 i_s32ChnIdx) override
    {
        s_strTarget = i_pSender == nullptr                                        ? "none"
                      : dynamic_cast<CAud2TSStreamProxySender*>(i_pSender) != nullptr ? "hand-over"
                      : dynamic_cast<CTSStreamSender*>(i_pSender) != nullptr          ? "main sender"
                                                                                      : "other";
        return CAudioHdmiMixer::Init(i_pAI, i_ppLineOuts, i_pSender, i_s32ChnIdx);
    }
    static CAudioStreamReadAndSendTask* Make() { return new CNotedHdmiMixer; }
    static bool s_bMicGiven;
    static std::string s_strTarget;
};
bool CNotedHdmiMixer::s_bMicGiven = false;
std::string CNotedHdmiMixer::s_strTarget;

// The TS object with its audio task in view.
class CTSObjectInView : public CTSStreamReadAndSender {
public:
    using CTSStreamReadAndSender::CTSStreamReadAndSender;
    CAudioStreamReadAndSendTask* AudioTask() const { return m_pAudioTask; }
};

// Runs once on the audio tasks' thread (pool 1) and holds it until
// released, so tasks posted meanwhile stay queued behind it; deleted by its
// thread when it returns.
class CHoldTask : public CTask {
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
class CPassTask : public CTask {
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

class StreamReadAndSenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearDestinationSettings();
        g_eTXDeviceType = 13;
        CStreamReadAndSender::InstallMixTaskMaker(nullptr);
        strcpy(g_szEnableFrmCtrl, "n");
        strcpy(g_szAudioDelayMs, "0");
        strcpy(g_szLipSyncAudioDelayMs, "0");
        strcpy(g_szLineoutAudioDelayMs, "100");
        strcpy(g_szPureAudioInterMode, "n");
        strcpy(g_szTransportType[0], "raw");
    }
    void TearDown() override
    {
        SelectProgramBuild(RECORD_BUILD);
        CMediaPlatform::Instance().Reset();
    }

    // Main encoder 0 and sub encoder 1 on the synthetic source (30 small
    // pictures a second), audio input 0 running.
    void StartMedia()
    {
        CMediaPlatform::Instance().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        for (CVENC* pVenc : {&m_objMain, &m_objSub}) {
            T_VencSynthetic stSynth;
            stSynth.u32Fps = 30;
            stSynth.u32Gop = 10;
            stSynth.u32IdrBytes = 2000;
            stSynth.u32PBytes = 300;
            CMediaVenc::Instance().SetSynthetic(pVenc->m_VencChn, &stSynth);
            pVenc->SetEncAttr(VIDEO_ENCODING_MODE_PAL, MPP_PIC_QVGA, 2, 10, 30, 30, 1);
            pVenc->SetCBR(VENC_RC_MODE_H264CBR, 2000);
            ASSERT_TRUE(pVenc->Start());
        }
        m_objAi.m_SampleRate = 48000;
        m_objAi.m_BitWidth = 1;
        ASSERT_TRUE(m_objAi.Start());
    }
    void StopMedia()
    {
        m_objAi.Stop();
        m_objMain.Stop();
        m_objSub.Stop();
    }

    // The tap reads eth0 in send order but may lag behind it. A datagram
    // of the test's own marks a point: whatever was sent before Mark lies
    // before the returned index in the tap's list.
    size_t Mark()
    {
        static int s_s32Seq = 0;
        const std::string strMark = "mark " + std::to_string(++s_s32Seq);
        const std::vector<UInt8> vecMark(strMark.begin(), strMark.end());
        const size_t nBefore = m_objTap.Count();
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in stTo{};
        stTo.sin_family = AF_INET;
        stTo.sin_port = htons(MARK.second);
        stTo.sin_addr.s_addr = htonl(MARK.first);
        EXPECT_EQ(sendto(fd, strMark.data(), strMark.size(), 0, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo)),
                  static_cast<ssize_t>(strMark.size()));
        close(fd);
        size_t nAt = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::vector<CUdpTap::T_Datagram> vecNew = m_objTap.Datagrams(nBefore);
                for (size_t i = 0; i < vecNew.size(); ++i) {
                    if (vecNew[i].vecPayload == vecMark) {
                        nAt = nBefore + i + 1;
                        return true;
                    }
                }
                return false;
            },
            30000));
        return nAt;
    }
    // Datagrams of a destination from an index of the tap's list on.
    std::vector<CUdpTap::T_Datagram> From(size_t i_nFrom, const TDest& i_stDest) const
    {
        std::vector<CUdpTap::T_Datagram> vecOut;
        for (CUdpTap::T_Datagram& stDatagram : m_objTap.Datagrams(i_nFrom))
            if (TDest(stDatagram.u32Dst, stDatagram.u16DstPort) == i_stDest)
                vecOut.push_back(std::move(stDatagram));
        return vecOut;
    }
    // Waits until i_stDest has i_n datagrams from i_nFrom on; the index
    // just past the n-th into o_pnEnd.
    bool WaitCount(size_t i_nFrom, const TDest& i_stDest, size_t i_n, size_t* o_pnEnd = nullptr) const
    {
        return WaitFor(
            [&] {
                std::vector<CUdpTap::T_Datagram> vecNew = m_objTap.Datagrams(i_nFrom);
                size_t nSeen = 0;
                for (size_t i = 0; i < vecNew.size(); ++i) {
                    if (TDest(vecNew[i].u32Dst, vecNew[i].u16DstPort) == i_stDest && ++nSeen == i_n) {
                        if (o_pnEnd != nullptr)
                            *o_pnEnd = i_nFrom + i + 1;
                        return true;
                    }
                }
                return false;
            },
            30000);
    }
    // i_n datagrams to i_stDest are sent from now on.
    bool Flows(const TDest& i_stDest, size_t i_n = 5) { return WaitCount(Mark(), i_stDest, i_n); }
    // Where the datagrams built before now are through: past a few of
    // i_stBusy sent after a mark.
    size_t Settled(const TDest& i_stBusy, size_t i_nSettle = 3)
    {
        size_t nEnd = 0;
        EXPECT_TRUE(WaitCount(Mark(), i_stBusy, i_nSettle, &nEnd));
        return nEnd;
    }
    // Once settled, i_stQuiet gets nothing while i_stBusy carries i_n.
    bool Quiet(const TDest& i_stQuiet, const TDest& i_stBusy, size_t i_n = 10)
    {
        size_t nFrom = Settled(i_stBusy);
        return WaitCount(nFrom, i_stBusy, i_n) && From(nFrom, i_stQuiet).empty();
    }
    // i_n datagrams of a destination once settled.
    std::vector<CUdpTap::T_Datagram> After(const TDest& i_stDest, size_t i_n, size_t i_nSettle = 3)
    {
        size_t nFrom = Settled(i_stDest, i_nSettle);
        EXPECT_TRUE(WaitCount(nFrom, i_stDest, i_n));
        return From(nFrom, i_stDest);
    }
    // Datagrams other than marks between two indexes.
    size_t SentBetween(size_t i_nFrom, size_t i_nTo) const
    {
        std::vector<CUdpTap::T_Datagram> vecNew = m_objTap.Datagrams(i_nFrom);
        size_t nSent = 0;
        for (size_t i = 0; i_nFrom + i < i_nTo && i < vecNew.size(); ++i)
            nSent += TDest(vecNew[i].u32Dst, vecNew[i].u16DstPort) == MARK ? 0 : 1;
        return nSent;
    }

    struct T_Switch {
        const char* pszWhat;
        void (CStreamReadAndSender::*pfnSwitch)(Bool);
        TDest stTarget; // what the switch reaches
        TDest stOther;  // flows meanwhile
    };
    // Each switch off: its target falls quiet; on again: it flows.
    void CheckSwitches(CStreamReadAndSender* i_pObj, const std::vector<T_Switch>& i_vecSwitches)
    {
        for (const T_Switch& stSwitch : i_vecSwitches) {
            SCOPED_TRACE(stSwitch.pszWhat);
            (i_pObj->*stSwitch.pfnSwitch)(FALSE);
            EXPECT_TRUE(Quiet(stSwitch.stTarget, stSwitch.stOther));
            (i_pObj->*stSwitch.pfnSwitch)(TRUE);
            EXPECT_TRUE(Flows(stSwitch.stTarget));
        }
    }
    // Datagrams with the IDR mark (byte 33 0xFF) per destination after one
    // RequestIDR, until HD carried ten more after the first mark.
    std::map<TDest, size_t> IdrMarks(CStreamReadAndSender* i_pObj)
    {
        size_t nFrom = Mark();
        i_pObj->RequestIDR();
        // The mark may wait for the key picture behind the frames already
        // coded; then ten more.
        size_t nMarked = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::vector<CUdpTap::T_Datagram> vecNew = m_objTap.Datagrams(nFrom);
                for (size_t i = 0; i < vecNew.size(); ++i)
                    if (vecNew[i].vecPayload.size() > 33 && vecNew[i].vecPayload[33] == 0xFF) {
                        nMarked = nFrom + i + 1;
                        return true;
                    }
                return false;
            },
            30000));
        EXPECT_TRUE(WaitCount(nMarked, HD, 10));
        std::map<TDest, size_t> mapMarks;
        for (const CUdpTap::T_Datagram& stDatagram : m_objTap.Datagrams(nFrom))
            if (stDatagram.vecPayload.size() > 33 && stDatagram.vecPayload[33] == 0xFF)
                ++mapMarks[TDest(stDatagram.u32Dst, stDatagram.u16DstPort)];
        return mapMarks;
    }
    // Once Stop returned nothing leaves while the main encoder makes ten
    // more frames; a second Stop does nothing. (Made, not queued: with no
    // reader left the channel's queue fills and drops the rest.)
    void StopLeavesNothing(CStreamReadAndSender* i_pObj)
    {
        i_pObj->Stop();
        size_t nFrom = Mark();
        auto fnMade = [] { return CMediaVenc::Instance().Coded(0) + CMediaVenc::Instance().Dropped(0); };
        HI_U32 u32Made = fnMade();
        EXPECT_TRUE(WaitFor([&] { return fnMade() >= u32Made + 10; }, 30000));
        i_pObj->Stop();
        delete i_pObj;
        EXPECT_EQ(SentBetween(nFrom, Mark()), 0u);
    }

    CVENC m_objMain{0, 0};
    CVENC m_objSub{1, 1};
    CAI m_objAi{0};
    CUdpTap m_objTap;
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
    } astCases[] = {{RECORD_BUILD, "raw", true, 0},        {RECORD_BUILD, "RAW", true, 0},
                    {RECORD_BUILD, "RawTS", true, 0},      {RECORD_BUILD, "ts", false, 2},
                    {RECORD_BUILD, "", false, 2},          {RECORD_BUILD, "ra", false, 2},
                    {&LITE_BUILD, "TS", true, 0},    {&LITE_BUILD, "RAW", true, 0},
                    {&LITE_BUILD, "", true, 0},      {&LITE_BUILD, "mpeg", true, 0}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(BuildName(stCase.pBuild)) + " '" + stCase.pszText + "'");
        SelectProgramBuild(stCase.pBuild);
        CLogCapture objLog;
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender(stCase.pszText, nullptr, nullptr, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        ASSERT_NE(pObj, nullptr);
        EXPECT_EQ(dynamic_cast<CRawStreamReadAndSender*>(pObj) != nullptr, stCase.bRaw);
        EXPECT_EQ(dynamic_cast<CTSStreamReadAndSender*>(pObj) != nullptr, !stCase.bRaw);
        EXPECT_EQ(objLog.Count(600, std::string("CreateStreamReadAndSender Transport Type <") + stCase.pszText +
                                        ">/<" + std::to_string(stCase.s32Type) + ">"),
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

// Device type 6: the audio task comes from the installed maker; the mix
// sender sends this device's audio. Without a maker: one ERROR, no audio.
TEST_F(StreamReadAndSenderTest, DeviceTypeSixTakesItsAudioTaskFromTheMaker)
{
    g_eTXDeviceType = TX_DEVICE_HDMI_MIC;
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CAI objMic(1);
    objMic.m_SampleRate = 48000;
    objMic.m_BitWidth = 1;
    ASSERT_TRUE(objMic.Start());
    {
        CLogCapture objLog;
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender("raw", &m_objAi, &m_objMain, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->SetMixAI(&objMic);
        pObj->Start();
        EXPECT_TRUE(Quiet(RAWAUDIO, HD, 20));
        EXPECT_EQ(objLog.Count(300, "no hdmi/mic audio task for device type 6"), 1u);
        pObj->Stop();
        delete pObj;
    }

    CStreamReadAndSender::InstallMixTaskMaker(MakeHdmiMicMixer);
    // The mix sender keeps the outputs it is given for the life of the
    // process (Uninit does not forget them), as the program's are: later
    // tests that play through it must find them, stopped, not a dead frame.
    static CAO s_aobjAo[2] = {CAO(0), CAO(1)};
    static CAO* s_apOutputs[2] = {&s_aobjAo[0], &s_aobjAo[1]};
    CAO(&aobjAo)[2] = s_aobjAo;
    CAO** apOutputs = s_apOutputs;
    for (CAO& objAo : aobjAo) {
        objAo.m_SampleRate = 48000;
        objAo.m_BitWidth = 1;
        ASSERT_TRUE(objAo.Start());
    }
    g_objAudioMixSender.Init(apOutputs);
    g_objAudioMixSender.SetMixEnable(TRUE);
    size_t nFrom = Mark();
    CStreamReadAndSender* pObj =
        CreateStreamReadAndSender("raw", &m_objAi, &m_objMain, nullptr, apOutputs, 1, 2, MPP_PIC_QVGA, 1);
    pObj->SetMixAI(&objMic);
    pObj->Start();
    ASSERT_TRUE(Flows(RAWAUDIO, 10));
    for (const CUdpTap::T_Datagram& d : After(RAWAUDIO, 3))
        EXPECT_EQ(d.vecPayload.size(), 1956u);
    EXPECT_TRUE(From(nFrom, AUD2).empty());
    // Stop ends the mixer's thread: no mix leaves while the HDMI input's
    // frames wait unread.
    pObj->Stop();
    nFrom = Mark();
    EXPECT_TRUE(WaitFor([] { return AiChannelCount(0, "waiting") >= 5; }, 30000));
    EXPECT_EQ(SentBetween(nFrom, Mark()), 0u);
    delete pObj;
    g_objAudioMixSender.Uninit();
    for (CAO& objAo : aobjAo)
        objAo.Stop();
    objMic.Stop();
    StopMedia();
    CStreamReadAndSender::InstallMixTaskMaker(nullptr);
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

// Device type 6 per build and transport: the encoder-recorder's audio task
// gets the microphone, and on TS the hand-over; the IP decoder's and the
// encoder-recorder's HDCP build's get no microphone, and on TS the main
// sender itself.
TEST_F(StreamReadAndSenderTest, DeviceTypeSixAudioTaskFollowsTheProgramBuild)
{
    struct {
        const T_ProgramBuild* pBuild;
        const char* pszTransport;
        bool bMic;
        const char* pszTarget;
    } astCases[] = {
        {RECORD_BUILD, "raw", true, "none"},
        {RECORD_BUILD, "ts", true, "hand-over"},
        {&IPDECODER_BUILD, "raw", false, "none"},
        {&IPDECODER_BUILD, "ts", false, "main sender"},
        {&HDCP_BUILD, "raw", false, "none"},
        {&HDCP_BUILD, "ts", false, "main sender"},
    };
    g_eTXDeviceType = TX_DEVICE_HDMI_MIC;
    CStreamReadAndSender::InstallMixTaskMaker(CNotedHdmiMixer::Make);
    ASSERT_NO_FATAL_FAILURE(StartMedia());
    CAI objMic(1);
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(BuildName(stCase.pBuild)) + " " + stCase.pszTransport);
        SelectProgramBuild(stCase.pBuild);
        CNotedHdmiMixer::s_bMicGiven = false;
        CNotedHdmiMixer::s_strTarget = "not made";
        CStreamReadAndSender* pObj =
            CreateStreamReadAndSender(stCase.pszTransport, &m_objAi, &m_objMain, nullptr, nullptr, 1, 2, MPP_PIC_QVGA, 1);
        pObj->SetMixAI(&objMic);
        pObj->Start();
        EXPECT_EQ(CNotedHdmiMixer::s_bMicGiven, stCase.bMic);
        EXPECT_EQ(CNotedHdmiMixer::s_strTarget, stCase.pszTarget);
        pObj->Stop();
        delete pObj;
        g_objAudioMixSender.Uninit();
    }
    StopMedia();
    CStreamReadAndSender::InstallMixTaskMaker(nullptr);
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
