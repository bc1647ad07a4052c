// Test helper: the read-and-send objects of a program on the media
// stand-in with a packet tap on eth0, in a sandboxed host whose eth0 has the
// MAC 00:11:22:33:44:55 (the default groups derive from it): the programs'
// builds, the destinations, a fixture that starts the encoders and the
// audio input and reads what each destination gets.
#ifndef TESTS_SUPPORT_READANDSENDERTESTUTIL_H
#define TESTS_SUPPORT_READANDSENDERTESTUTIL_H

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/paramtable.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"
#include "mpp/venc.h"

#include "encoder/createstreamreadandsender.h"
#include "encoder/programbuild.h"

#include "mediavenc.h"
#include "rawstreamreadandsender.h"
#include "readtasktestutil.h"
#include "recordbuild.h"
#include "tsstreamreadandsender.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

// The streaming modules' settings as the programs' start-ups select them.
const T_ProgramBuild IPDECODER_BUILD = T_ProgramBuild();
const T_ProgramBuild LITE_BUILD = T_ProgramBuild().RawStreamsOnly();
const T_ProgramBuild HDCP_BUILD = T_ProgramBuild().MainSendsWhenEnabled().MixPassThrough().LineOutGain();
const T_ProgramBuild* const RECORD_BUILD = &RECORD_STREAMS;

inline const char* BuildName(const T_ProgramBuild* i_pBuild)
{
    return i_pBuild == &IPDECODER_BUILD ? "ip decoder"
           : i_pBuild == &LITE_BUILD    ? "lite"
           : i_pBuild == &HDCP_BUILD    ? "hdcp"
                                        : "record";
}

// The defaults of the MAC 00:11:22:33:44:55.
const UInt32 HD_GROUP = 0xE0134455;   // 224.19.68.85
const UInt32 PRE_GROUP = 0xE0234455;  // 224.35.68.85
const UInt32 AUD2_GROUP = 0xE0334455; // 224.51.68.85
typedef std::pair<UInt32, UInt16> TDest;
const TDest HD(HD_GROUP, 12345), PRE(PRE_GROUP, 12345), RAWAUDIO(HD_GROUP, 12346), AUD2(AUD2_GROUP, 12346);
// The test's own marks in the tap's list.
const TDest MARK(0xEFFF0009, 9); // 239.255.0.9

inline UInt32 Addr(const char* i_pszDotted)
{
    return ntohl(inet_addr(i_pszDotted));
}

inline void ClearDestinationSettings()
{
    for (char* psz : {g_szHDStreamIP, g_szHDStreamPort, g_szPreStreamIP, g_szPreStreamPort, g_szRAWAudioIP,
                      g_szRAWAudioPort, g_szAudio2IP, g_szAudio2Port})
        psz[0] = '\0';
}

// Only the base's destination resolution: no sender, no task.

class StreamReadAndSenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearDestinationSettings();
        g_eTXDeviceType = TX_DEVICE_NONE;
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
        const size_t nAt = m_objTap.Mark(std::vector<uint8_t>(strMark.begin(), strMark.end()), MARK.first, MARK.second);
        EXPECT_NE(nAt, 0u) << strMark;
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

#endif
