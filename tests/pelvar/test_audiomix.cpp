// The HDMI/microphone mix sender in a sandboxed host whose eth0 has the MAC
// 00:11:22:3A:BC:DE: its groups, the direct and queued mix paths as the
// packet tap and the audio outputs' recordings see them, the accumulators
// under awkward frame lengths, and the reader threads on real audio inputs
// (this file also runs built with AddressSanitizer).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "baselib/xmlparamfile.h"
#include "mpp/ai.h"
#include "mpp/ao.h"
#include "mpp/mpp.h"

#include "encoder/programbuild.h"
#include "encoder/rawstreamsender.h"

#include "aud2tsstreamproxysender.h"
#include "audiocardmixer.h"
#include "audiohdmimixer.h"
#include "audiomicmixer.h"
#include "hdmimicmixer.h"
#include "logcapture.h"
#include "mediaai.h"
#include "mediaao.h"
#include "mediaplatform.h"
#include "mpi_ai.h"
#include "readtasktestutil.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

// The streaming modules' settings as the programs' start-ups select them:
// the two decoders', the lite encoder's, the encoder-recorder's HDCP and
// record builds'.
const T_ProgramBuild IPDECODER_BUILD = T_ProgramBuild();
const T_ProgramBuild LITE_BUILD = T_ProgramBuild().RawStreamsOnly();
const T_ProgramBuild HDCP_BUILD = T_ProgramBuild().MainSendsWhenEnabled().MixPassThrough().LineOutGain();
const T_ProgramBuild& RECORD_BUILD = RECORD_STREAMS;
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CReadTaskTestEnv);
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 MIX_GROUP = 0xE01ABCDE;  // 224.26.188.222
const UInt32 PURE_GROUP = 0xE03ABCDE; // 224.58.188.222
const UInt16 AUDIO_PORT = 12346;

// A stereo frame of i_u32Len bytes per channel with constant samples.
struct T_Frame {
    T_Frame(UInt32 i_u32Len, SInt16 i_s16Left, SInt16 i_s16Right)
        : vecLeft(i_u32Len / 2 + 1, i_s16Left), vecRight(i_u32Len / 2 + 1, i_s16Right)
    {
        memset(&stFrame, 0, sizeof(stFrame));
        stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
        stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
        stFrame.pVirAddr[0] = vecLeft.data();
        stFrame.pVirAddr[1] = vecRight.data();
        stFrame.u32Len = i_u32Len;
    }
    std::vector<SInt16> vecLeft, vecRight;
    AUDIO_FRAME_S stFrame;
};

std::vector<SInt16> Samples(const std::vector<UInt8>& i_vecBytes, size_t i_nFrom, size_t i_nCount)
{
    std::vector<SInt16> vecOut(i_nCount);
    memcpy(vecOut.data(), i_vecBytes.data() + i_nFrom, i_nCount * 2);
    return vecOut;
}

// Writes raw interleaved PCM of constant samples for a file source.
std::string ConstantPcmFile(const char* i_pszName, SInt16 i_s16Left, SInt16 i_s16Right)
{
    std::string strPath = std::string("/tmp/") + i_pszName + "_" + std::to_string(getpid()) + ".pcm";
    std::vector<SInt16> vecPcm;
    for (int i = 0; i < 4800; ++i) {
        vecPcm.push_back(i_s16Left);
        vecPcm.push_back(i_s16Right);
    }
    FILE* pFile = fopen(strPath.c_str(), "wb");
    fwrite(vecPcm.data(), 2, vecPcm.size(), pFile);
    fclose(pFile);
    return strPath;
}

class AudioMixTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Media().Reset();
        ASSERT_TRUE(CMPP::InitMPP(VIDEO_ENCODING_MODE_PAL, MPP_PIC_1920x1200, 1));
        strcpy(g_szTransportType[0], "raw");
        strcpy(g_szPureAudioInterMode, "y");
        for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev) {
            s_aobjAo[s32Dev].m_AoDev = s32Dev;
            s_aobjAo[s32Dev].m_SampleRate = 48000;
            s_aobjAo[s32Dev].m_BitWidth = 1;
            ASSERT_TRUE(s_aobjAo[s32Dev].Start());
            ASSERT_EQ(CMediaAo::Instance().StartRecord(s32Dev, 0), HI_SUCCESS);
            s_apOutputs[s32Dev] = &s_aobjAo[s32Dev];
        }
        Media().Journal().Clear();
    }
    void TearDown() override
    {
        // Stopped, they take no frame a later test's mixer may still play.
        for (CAO& objAo : s_aobjAo)
            objAo.Stop();
        Media().Reset();
        for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev)
            CMediaAi::Instance().SetSource(s32Dev, CMediaAi::T_Source{CMediaAi::SOURCE_TONE, 1000.0, 8192, ""});
        for (const std::string& strFile : m_vecFiles)
            unlink(strFile.c_str());
    }
    // Input 0 (HDMI) hears 30000 left and -30000 right, input 1 (the
    // microphone) 10000 and -10000, from files named after i_pszTag; back to
    // the tone at the end of the test.
    void HearConstants(const char* i_pszTag)
    {
        m_vecFiles.push_back(ConstantPcmFile((std::string(i_pszTag) + "_hdmi").c_str(), 30000, -30000));
        m_vecFiles.push_back(ConstantPcmFile((std::string(i_pszTag) + "_mic").c_str(), 10000, -10000));
        for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev)
            CMediaAi::Instance().SetSource(
                s32Dev, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, m_vecFiles[m_vecFiles.size() - 2 + s32Dev]});
    }
    std::vector<std::string> m_vecFiles;
    static CMediaPlatform& Media() { return CMediaPlatform::Instance(); }
    static size_t Played(AUDIO_DEV i_s32Dev)
    {
        return Media().Journal().EntriesStartingWith("AO send " + std::to_string(i_s32Dev) + ":0").size();
    }
    // Every datagram the tap saw up to a marker sent behind them.
    static std::vector<CUdpTap::T_Datagram> Collect(CUdpTap& io_objTap, CStreamSender* i_pSender)
    {
        static const std::vector<UInt8> s_vecMark{'K', 'I', 'V', 'M', 'A', 'R', 'K'};
        EXPECT_EQ(i_pSender->SendData(s_vecMark.data(), static_cast<UInt32>(s_vecMark.size())), 0);
        std::vector<CUdpTap::T_Datagram> vecOut;
        EXPECT_TRUE(WaitFor([&] {
            std::vector<CUdpTap::T_Datagram> vecAll = io_objTap.Datagrams();
            for (size_t i = 0; i < vecAll.size(); ++i) {
                if (vecAll[i].vecPayload == s_vecMark) {
                    vecOut.assign(vecAll.begin(), vecAll.begin() + i);
                    return true;
                }
            }
            return false;
        }));
        io_objTap.Clear();
        return vecOut;
    }

    // The process-wide mix sender keeps the outputs it is given past its
    // Uninit, as the programs' own live as long as they do: they outlive
    // every test, so a later test playing through it finds them, not a
    // freed fixture.
    static inline CAO s_aobjAo[2];
    static inline CAO* s_apOutputs[2];
};
} // namespace

TEST_F(AudioMixTest, GroupsComeFromTheMacOfTheSelectedInterface)
{
    CLogCapture objLog;
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    EXPECT_EQ(objMix.m_u32DestIP, MIX_GROUP);
    EXPECT_EQ(objMix.m_u32AudioIP, PURE_GROUP);
    EXPECT_EQ(objLog.Count(600, "@@@@@@AudioMix:stream sendto DestIp<0xe01abcde>, AudioIp<0xe03abcde> --["), 1u);
    EXPECT_EQ(objMix.m_s32TransportType.load(), 0);
    strcpy(g_szTransportType[0], "ts");
    EXPECT_EQ(objMix.UpdateTransportType(), 2);
    objMix.ReinitSenders();
    EXPECT_EQ(objLog.Count(600, "ip maybe changed, reinit the stream sender --["), 1u);
    ASSERT_NE(objMix.m_pMixSender, nullptr);
    objMix.Uninit();
    EXPECT_EQ(objMix.m_pMixSender, nullptr);
    EXPECT_EQ(objMix.m_pPureAudioSender, nullptr);
}

// Uninit ends a session: the part of a block its accumulators held is
// dropped, so the next session's first block is its own audio only.
TEST_F(AudioMixTest, UninitDropsTheAudioOfTheEndedSession)
{
    CUdpTap objMixTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    T_Frame stOld(480, 1111, -1111);
    objMix.AccumulateAndSend(stOld.vecLeft.data(), stOld.vecRight.data(), 480);
    EXPECT_EQ(objMix.m_u32AccLen, 480u);
    objMix.Uninit();
    EXPECT_EQ(objMix.m_u32AccLen, 0u);
    objMix.Init(s_apOutputs);
    T_Frame stNew(960, 2222, -2222);
    objMix.AccumulateAndSend(stNew.vecLeft.data(), stNew.vecRight.data(), 960);
    std::vector<CUdpTap::T_Datagram> vecMix = Collect(objMixTap, objMix.m_pMixSender);
    ASSERT_EQ(vecMix.size(), 1u);
    ASSERT_EQ(vecMix[0].vecPayload.size(), 1956u);
    EXPECT_EQ(Samples(vecMix[0].vecPayload, 36, 480), std::vector<SInt16>(480, 2222));
    EXPECT_EQ(Samples(vecMix[0].vecPayload, 36 + 960, 480), std::vector<SInt16>(480, -2222));
    objMix.Uninit();
}

// The pure-audio layout follows "pure_audio_inter_mode" while another
// thread reloads it from the parameter file again and again: the sender
// reads a copy taken under the table's lock (a build with ThreadSanitizer
// reports a sender that reads the buffer itself).
TEST_F(AudioMixTest, PureAudioLayoutIsReadFromACopyWhileTheSettingReloads)
{
    {
        CXmlParamFile objFile(KIV_PARAM_FILE);
        ASSERT_EQ(objFile.Load(), 0);
        objFile.SetParam("CHANNEL_1", "pure_audio_inter_mode", "string", "n");
        ASSERT_EQ(objFile.Save(), 0);
    }
    CUdpTap objPureTap(PURE_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    objMix.m_bPureAudioEnable = TRUE;
    std::atomic<bool> bStop{false};
    std::atomic<int> s32Reloads{0};
    std::thread objReloader([&] {
        static const stParamKey KEY[] = {{"CHANNEL_1", "pure_audio_inter_mode"}};
        while (!bStop.load()) {
            ReloadParams(KEY, 1);
            ++s32Reloads;
        }
    });
    T_Frame stFrame(960, 100, -100);
    int s32Sent = 0;
    bool bReloaded = WaitFor([&] {
        objMix.SendMixedFrame(stFrame.vecLeft.data(), stFrame.vecRight.data(), 960);
        ++s32Sent;
        return s32Reloads.load() >= 50;
    });
    objMix.SendMixedFrame(stFrame.vecLeft.data(), stFrame.vecRight.data(), 960);
    ++s32Sent;
    bStop = true;
    objReloader.join();
    ASSERT_TRUE(bReloaded);
    std::vector<CUdpTap::T_Datagram> vecPure = Collect(objPureTap, objMix.m_pPureAudioSender);
    ASSERT_EQ(vecPure.size(), static_cast<size_t>(s32Sent));
    for (const CUdpTap::T_Datagram& stGot : vecPure) {
        ASSERT_EQ(stGot.vecPayload.size(), 1956u);
        EXPECT_TRUE(stGot.vecPayload[32] == 0 || stGot.vecPayload[32] == 0xE1) << int(stGot.vecPayload[32]);
    }
    EXPECT_EQ(vecPure.back().vecPayload[32], 0); // "n": planar
    objMix.Uninit();
    strcpy(g_szPureAudioInterMode, "y");
}

// The direct path driven frame by frame: what reaches the two groups and
// the two outputs for each input pattern, transport and switch.
TEST_F(AudioMixTest, DirectPathBlocksAndPlays)
{
    struct {
        const char* pszName;
        const char* pszTransport;
        bool bPure;
        const char* pszInterMode;
        UInt32 u32Len;
        int s32Hdmi, s32Mic; // frames of each input, fed alternately
        size_t nMix, nPure, nPlayed;
        SInt16 s16Left, s16Right; // samples of the first block
        UInt8 u8PureLayout;       // byte 32 of the pure-audio datagrams
    } astCases[] = {
        {"960 pairs", "raw", false, "y", 960, 4, 4, 4, 0, 4, 32767, -32768, 0},
        {"480 pairs", "raw", false, "y", 480, 4, 4, 2, 0, 4, 32767, -32768, 0},
        {"320 pairs", "RAW", false, "y", 320, 6, 6, 2, 0, 6, 32767, -32768, 0},
        {"microphone alone", "raw", false, "y", 960, 0, 4, 3, 0, 3, 10000, -10000, 0},
        {"HDMI alone", "raw", false, "y", 960, 4, 0, 3, 0, 3, 30000, -30000, 0},
        {"pure audio interleaved", "raw", true, "y", 960, 2, 2, 2, 2, 2, 32767, -32768, 0xE1},
        {"pure audio planar", "raw", true, "yes", 960, 2, 2, 2, 2, 2, 32767, -32768, 0},
        {"TS without a TS sender", "ts", true, "y", 960, 2, 2, 0, 2, 2, 0, 0, 0xE1},
        {"1500 bytes are not taken", "raw", true, "y", 1500, 2, 2, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszName);
        strcpy(g_szTransportType[0], stCase.pszTransport);
        strcpy(g_szPureAudioInterMode, stCase.pszInterMode);
        CUdpTap objMixTap(MIX_GROUP, AUDIO_PORT);
        CUdpTap objPureTap(PURE_GROUP, AUDIO_PORT);
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        objMix.m_bPureAudioEnable = stCase.bPure;
        Media().Journal().Clear();
        T_Frame stHdmi(stCase.u32Len, 30000, -30000);
        T_Frame stMic(stCase.u32Len, 10000, -10000);
        for (int i = 0; i < std::max(stCase.s32Hdmi, stCase.s32Mic); ++i) {
            if (i < stCase.s32Hdmi)
                objMix.MixDirect(&stHdmi.stFrame, 0);
            if (i < stCase.s32Mic)
                objMix.MixDirect(&stMic.stFrame, 2);
        }
        std::vector<CUdpTap::T_Datagram> vecMix = Collect(objMixTap, objMix.m_pMixSender);
        std::vector<CUdpTap::T_Datagram> vecPure = Collect(objPureTap, objMix.m_pPureAudioSender);
        EXPECT_EQ(vecMix.size(), stCase.nMix);
        EXPECT_EQ(vecPure.size(), stCase.nPure);
        EXPECT_EQ(Played(0), stCase.nPlayed);
        EXPECT_EQ(Played(1), stCase.nPlayed);
        for (const CUdpTap::T_Datagram& stGot : vecMix) {
            ASSERT_EQ(stGot.vecPayload.size(), 1956u);
            EXPECT_EQ(stGot.vecPayload[16], 4);
            EXPECT_EQ(stGot.vecPayload[32], 0);
            EXPECT_EQ(stGot.vecPayload[33], 2); // 48 kHz
            EXPECT_EQ(Samples(stGot.vecPayload, 36, 480), std::vector<SInt16>(480, stCase.s16Left));
            EXPECT_EQ(Samples(stGot.vecPayload, 36 + 960, 480), std::vector<SInt16>(480, stCase.s16Right));
        }
        for (const CUdpTap::T_Datagram& stGot : vecPure) {
            ASSERT_EQ(stGot.vecPayload.size(), 1956u);
            EXPECT_EQ(stGot.vecPayload[32], stCase.u8PureLayout);
        }
    }
}

TEST_F(AudioMixTest, SecondOutputPlaysWithTheLineOutGain)
{
    struct {
        SInt32 s32GainDb;
        double f64Ratio;
    } astCases[] = {{6, 1.995}, {0, 1.0}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.s32GainDb);
        for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev)
            ASSERT_EQ(CMediaAo::Instance().StartRecord(s32Dev, 0), HI_SUCCESS);
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        objMix.m_s32LineOutGainDb = stCase.s32GainDb;
        T_Frame stHdmi(960, 1000, -1000);
        T_Frame stMic(960, 2000, -2000);
        for (int i = 0; i < 3; ++i) {
            objMix.MixDirect(&stHdmi.stFrame, 0);
            objMix.MixDirect(&stMic.stFrame, 1);
        }
        ASSERT_TRUE(WaitFor([] {
            return CMediaAo::Instance().Recorded(0, 0).size() >= 2880 &&
                   CMediaAo::Instance().Recorded(1, 0).size() >= 2880;
        }));
        std::vector<HI_S16> vecFirst = CMediaAo::Instance().Recorded(0, 0);
        std::vector<HI_S16> vecSecond = CMediaAo::Instance().Recorded(1, 0);
        // Interleaved left, right: the mix is 3000 / -3000.
        EXPECT_EQ(vecFirst[0], 3000);
        EXPECT_EQ(vecFirst[1], -3000);
        EXPECT_NEAR(vecSecond[0], 3000 * stCase.f64Ratio, 3000 * 0.01);
        EXPECT_NEAR(vecSecond[1], -3000 * stCase.f64Ratio, 3000 * 0.01);
        EXPECT_NEAR(vecSecond[2879], -3000 * stCase.f64Ratio, 3000 * 0.01);
    }
}

// Any sequence of lengths below 1500: the blocks on the network are the
// byte stream as it came, cut at 960, and nothing is written outside the
// accumulators.
TEST_F(AudioMixTest, AwkwardFrameLengthsAreCutIntoWholeBlocks)
{
    const std::vector<std::vector<UInt32>> vecSequences = {
        {961, 1499, 1, 959},
        {1499, 1499, 1499, 1499},
        {1, 1, 958, 1, 959},
        {959, 961, 480, 480, 1},
    };
    for (const std::vector<UInt32>& vecLens : vecSequences) {
        CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        std::vector<UInt8> vecLeftStream, vecRightStream;
        UInt32 u32Total = 0;
        for (UInt32 u32Len : vecLens) {
            std::vector<UInt8> vecLeft(u32Len + 1), vecRight(u32Len + 1);
            for (UInt32 i = 0; i < u32Len; ++i) {
                vecLeft[i] = static_cast<UInt8>((u32Total + i) % 251);
                vecRight[i] = static_cast<UInt8>(255 - (u32Total + i) % 251);
            }
            u32Total += u32Len;
            vecLeftStream.insert(vecLeftStream.end(), vecLeft.begin(), vecLeft.begin() + u32Len);
            vecRightStream.insert(vecRightStream.end(), vecRight.begin(), vecRight.begin() + u32Len);
            objMix.AccumulateAndSend(reinterpret_cast<SInt16*>(vecLeft.data()),
                                     reinterpret_cast<SInt16*>(vecRight.data()), u32Len);
            EXPECT_LT(objMix.m_u32AccLen, 960u);
        }
        std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
        ASSERT_EQ(vecGot.size(), u32Total / 960);
        for (size_t k = 0; k < vecGot.size(); ++k) {
            const std::vector<UInt8>& vecPay = vecGot[k].vecPayload;
            ASSERT_EQ(vecPay.size(), 1956u);
            EXPECT_TRUE(std::equal(vecPay.begin() + 36, vecPay.begin() + 996, vecLeftStream.begin() + k * 960)) << k;
            EXPECT_TRUE(std::equal(vecPay.begin() + 996, vecPay.end(), vecRightStream.begin() + k * 960)) << k;
        }
        EXPECT_EQ(objMix.m_u32AccLen, u32Total % 960);
    }
}

TEST_F(AudioMixTest, NothingIsPlayedBeforeTheOutputsAreSet)
{
    CAudioCardMixSender objMix(0);
    T_Frame stMic(960, 100, 100);
    objMix.MixDirect(&stMic.stFrame, 2);
    objMix.MixDirect(&stMic.stFrame, 2);
    objMix.PlayMixedFrame(stMic.vecLeft.data(), stMic.vecRight.data(), 960);
    EXPECT_EQ(Played(0) + Played(1), 0u);
}

TEST_F(AudioMixTest, QueuedPathSendsTheMicrophoneAloneUntilMixingIsOn)
{
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    objMix.Start();
    CLogCapture objLog;
    T_Frame stHdmi(960, 30000, 30000);
    T_Frame stMic(960, 10000, 10000);
    // Mixing off: HDMI frames pile up to 9, the tenth is dropped.
    for (int i = 0; i < 10; ++i)
        objMix.PushHdmiFrame(&stHdmi.stFrame);
    EXPECT_EQ(objLog.Count(400, "audio list over flow for HDMI. --["), 1u);
    for (int i = 0; i < 3; ++i)
        objMix.PushMicFrame(&stMic.stFrame);
    ASSERT_TRUE(objTap.WaitForCount(3));
    {
        CMutexGuard objGuard(&objMix.m_objQueueMutex);
        EXPECT_EQ(objMix.m_lstHdmiFrames.size(), 9u);
    }
    std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
    ASSERT_EQ(vecGot.size(), 3u);
    for (const CUdpTap::T_Datagram& stGot : vecGot)
        EXPECT_EQ(Samples(stGot.vecPayload, 36, 480), std::vector<SInt16>(480, 10000));
    objMix.StopAndJoin();
}

TEST_F(AudioMixTest, QueuedPathMixesEachMicrophoneFrameWithTheOldestHdmiFrame)
{
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    // The switch is read once per round: set before the thread runs.
    objMix.SetMixEnable(TRUE);
    objMix.Start();
    T_Frame stHdmi(960, 30000, 30000);
    T_Frame stMic(960, 10000, 10000);
    for (int i = 0; i < 3; ++i)
        objMix.PushHdmiFrame(&stHdmi.stFrame);
    for (int i = 0; i < 2; ++i)
        objMix.PushMicFrame(&stMic.stFrame);
    ASSERT_TRUE(objTap.WaitForCount(2));
    std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
    ASSERT_EQ(vecGot.size(), 2u);
    for (const CUdpTap::T_Datagram& stGot : vecGot)
        EXPECT_EQ(Samples(stGot.vecPayload, 36, 480), std::vector<SInt16>(480, 32767));
    objMix.StopAndJoin();
    CMutexGuard objGuard(&objMix.m_objQueueMutex);
    EXPECT_EQ(objMix.m_lstHdmiFrames.size(), 1u);
    EXPECT_TRUE(objMix.m_lstMicFrames.empty());
}

// The reader threads on real inputs; nobody drains the queues here.
TEST_F(AudioMixTest, ReaderThreadsQueueTheirInputsFrames)
{
    CAI aobjAi[2] = {CAI(0), CAI(1)};
    for (CAI& objAi : aobjAi) {
        objAi.m_SampleRate = 48000;
        objAi.m_BitWidth = 1;
        ASSERT_TRUE(objAi.Start());
    }
    CLogCapture objLog;
    CAudioHdmiMixer* pHdmi = new CAudioHdmiMixer;
    CAudioMicMixer objMic;
    CNotingSender objTarget;
    EXPECT_EQ(pHdmi->Init(nullptr, nullptr, &objTarget, 1), 10001);
    EXPECT_EQ(objMic.Init(nullptr), 10001);
    ASSERT_EQ(pHdmi->Init(&aobjAi[0], nullptr, &objTarget, 1), 0);
    ASSERT_EQ(objMic.Init(&aobjAi[1]), 0);
    {
        CMutexGuard objGuard(&g_objAudioMixSender.m_objTSSenderMutex);
        EXPECT_EQ(g_objAudioMixSender.m_pTSAudioSender, &objTarget);
    }
    ASSERT_TRUE(WaitFor([&] {
        return objLog.Count(400, "audio list over flow for HDMI.") > 0 &&
               objLog.Count(400, "audio list over flow for Mic.") > 0;
    }));
    // The queues drop what overflows them; the inputs lose nothing.
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    EXPECT_NO_AUDIO_INPUT_LOSS(1);
    pHdmi->Stop();
    objMic.Stop();
    {
        CMutexGuard objGuard(&g_objAudioMixSender.m_objTSSenderMutex);
        EXPECT_EQ(g_objAudioMixSender.m_pTSAudioSender, nullptr);
    }
    {
        CMutexGuard objGuard(&g_objAudioMixSender.m_objQueueMutex);
        EXPECT_EQ(g_objAudioMixSender.m_lstHdmiFrames.size(), 9u);
        EXPECT_EQ(g_objAudioMixSender.m_lstMicFrames.size(), 9u);
    }
    g_objAudioMixSender.Uninit();
    CMutexGuard objGuard(&g_objAudioMixSender.m_objQueueMutex);
    EXPECT_TRUE(g_objAudioMixSender.m_lstHdmiFrames.empty());
}

// The encoder-recorder's path: HDMI on input 0 and a microphone on input 1
// mixed on the mixer's own thread and sent raw; then stopped while busy.
TEST_F(AudioMixTest, HdmiMicMixerMixesRealInputsOntoTheMixGroup)
{
    HearConstants("mixes");
    CAI aobjAi[2] = {CAI(0), CAI(1)};
    for (CAI& objAi : aobjAi) {
        objAi.m_SampleRate = 48000;
        objAi.m_BitWidth = 1;
        ASSERT_TRUE(objAi.Start());
    }
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    g_objAudioMixSender.Init(s_apOutputs);
    CHdmiMicMixer* pMixer = new CHdmiMicMixer;
    EXPECT_EQ(pMixer->Init(nullptr, nullptr, nullptr, 0), 10001);
    pMixer->SetMixAI(&aobjAi[1]);
    ASSERT_EQ(pMixer->Init(&aobjAi[0], nullptr, nullptr, 0), 0);
    ASSERT_TRUE(objTap.WaitForCount(10));
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    EXPECT_NO_AUDIO_INPUT_LOSS(1);
    // A machine that held the mixer long enough to lose input leaves it
    // mixing on: the mix goes on after whatever it lost.
    ASSERT_TRUE(objTap.WaitForCount(objTap.Count() + 10));
    pMixer->Stop();
    g_objAudioMixSender.Uninit();
    size_t nSums = 0;
    for (const CUdpTap::T_Datagram& stGot : objTap.Datagrams()) {
        ASSERT_EQ(stGot.vecPayload.size(), 1956u);
        nSums += Samples(stGot.vecPayload, 36, 480) == std::vector<SInt16>(480, 32767) ? 1 : 0;
    }
    EXPECT_GT(nSums, 0u);
    EXPECT_GT(Played(0), 0u);
}

// Once both inputs run, every frame the outputs play is the mix of one frame
// of each: none goes out alone, which would add audio that the outputs
// have no time for. The inputs deliver at one rate but at moments of their
// own: here the microphone's frames come 4 of the 5 ms after the HDMI
// input's, so the next HDMI frame often waits beside the microphone's.
TEST_F(AudioMixTest, HdmiMicMixerPairsTheInputsFramesAndPlaysNoneAlone)
{
    HearConstants("pairs");
    CAI aobjAi[2] = {CAI(0), CAI(1)};
    for (CAI& objAi : aobjAi) {
        objAi.m_SampleRate = 48000;
        objAi.m_BitWidth = 1;
        objAi.m_PtNumPerFrm = 240;
    }
    g_objAudioMixSender.Init(s_apOutputs);
    ASSERT_TRUE(aobjAi[0].Start());
    AUDIO_FRAME_S stFrame = {};
    ASSERT_EQ(HI_MPI_AI_GetFrame(0, 0, &stFrame, nullptr, HI_TRUE), HI_SUCCESS);
    ASSERT_EQ(HI_MPI_AI_ReleaseFrame(0, 0, &stFrame, nullptr), HI_SUCCESS);
    // Sets the phase: an input's first frame comes one period after its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    ASSERT_TRUE(aobjAi[1].Start());
    CHdmiMicMixer* pMixer = new CHdmiMicMixer;
    pMixer->SetMixAI(&aobjAi[1]);
    ASSERT_EQ(pMixer->Init(&aobjAi[0], nullptr, nullptr, 0), 0);
    // 300 frames of 5 ms.
    ASSERT_TRUE(WaitFor([] { return AiChannelCount(1, "delivered") >= 300; }, 30000));
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    EXPECT_NO_AUDIO_INPUT_LOSS(1);
    pMixer->Stop();
    g_objAudioMixSender.Uninit();
    std::vector<HI_S16> vecPlayed = CMediaAo::Instance().Recorded(0, 0);
    ASSERT_GE(vecPlayed.size(), 2u * 240 * 250);
    size_t nFirstMix = 0;
    while (nFirstMix < vecPlayed.size() && vecPlayed[nFirstMix] != 32767)
        ++nFirstMix;
    size_t nAlone = 0;
    for (size_t i = nFirstMix; i < vecPlayed.size(); i += 2)
        nAlone += vecPlayed[i] != 32767 ? 1 : 0;
    // The mixer waits 20 ms for a frame's partner. An input the machine did
    // not run for longer than that (no real-time priority for the
    // stand-in's inputs, and a loaded machine) leaves a frame alone, as the
    // mixer must; inputs as steady as the board's DMA leave none.
    const long s32MostLateMs = std::max(AiChannelCount(0, "most late"), AiChannelCount(1, "most late"));
    ASSERT_GE(s32MostLateMs, 0);
    if (s32MostLateMs < 15) {
        EXPECT_EQ(nAlone, 0u) << "of " << (vecPlayed.size() - nFirstMix) / 2 << " samples after the first mix";
    }
}

// On the TS transport the mix reaches stream 1 of the HD program through
// the hand-over sender; the mixer lets go of it before the hand-over stops.
TEST_F(AudioMixTest, HdmiMicMixerFeedsTheHdStreamThroughTheHandOver)
{
    strcpy(g_szTransportType[0], "ts");
    std::string strHdmi = ConstantPcmFile("hdmi_ts", 30000, -30000);
    CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_FILE, 0, 0, strHdmi});
    CAI objHdmi(0);
    objHdmi.m_SampleRate = 48000;
    objHdmi.m_BitWidth = 1;
    ASSERT_TRUE(objHdmi.Start());
    const UInt32 u32HdGroup = 0xE00ABCDE; // 224.10.188.222
    const T_TSStreamListEntry astHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
    CUdpTap objTap(u32HdGroup, 12345);
    CTSStreamSender* pHd = new CTSStreamSender(astHd, 2, 60);
    ASSERT_EQ(pHd->InitSender(u32HdGroup, 12345, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
    CAud2TSStreamProxySender* pHandOver = new CAud2TSStreamProxySender(pHd);
    g_objAudioMixSender.Init(s_apOutputs);
    CHdmiMicMixer* pMixer = new CHdmiMicMixer;
    ASSERT_EQ(pMixer->Init(&objHdmi, nullptr, pHandOver, 1), 0);
    // Video frames drain the muxer; the audio waits in it until then.
    UInt64 u64Pts = 1000000;
    std::vector<std::vector<UInt8>> vecPes;
    for (int i = 0; i < 400 && vecPes.size() < 3; ++i) {
        CTestFrame objFrame;
        u64Pts += 16667;
        if (i == 0)
            objFrame.Nal(7, 12, u64Pts).Nal(8, 6, u64Pts).Nal(5, 400, u64Pts);
        else
            objFrame.Nal(1, 100, u64Pts);
        EXPECT_EQ(pHd->SendVideoFrame(0, objFrame.Desc()), 0);
        // Paced by the audio: the next frame once the mixer has played one more.
        size_t nPlayed = Played(0);
        ASSERT_TRUE(WaitFor([&] { return Played(0) > nPlayed; }));
        vecPes = PesOfPid(StripHeaders(objTap.Datagrams()), 0x1011);
    }
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    pMixer->Stop();
    {
        CMutexGuard objGuard(&g_objAudioMixSender.m_objTSSenderMutex);
        EXPECT_EQ(g_objAudioMixSender.m_pTSAudioSender, nullptr);
    }
    pHandOver->Stop();
    delete pHd;
    g_objAudioMixSender.Uninit();
    ASSERT_GE(vecPes.size(), 3u);
    std::vector<UInt8> vecUnit = PesPayload(vecPes[1]);
    ASSERT_EQ(vecUnit.size(), 1924u);
    EXPECT_EQ(vecPes[1][3], 0xBD);
    EXPECT_EQ(std::vector<UInt8>(vecUnit.begin(), vecUnit.begin() + 8),
              (std::vector<UInt8>{0x07, 0x80, 0x31, 0x40, 0x75, 0x30, 0x8A, 0xD0})); // 30000, -30000 big-endian
    CMediaAi::Instance().SetSource(0, CMediaAi::T_Source{CMediaAi::SOURCE_TONE, 1000.0, 8192, ""});
    unlink(strHdmi.c_str());
}

// The IP decoder's build of the mix sender (and, for HDMI frames, the lite
// encoder's): HDMI frames leave no trace, the queued path takes nothing
// while the switch is set, sends each microphone frame whole once it is
// cleared, and the outputs play it unscaled.
class IpDecoderMixTest : public AudioMixTest
{
protected:
    void SetUp() override
    {
        AudioMixTest::SetUp();
        SelectProgramBuild(&IPDECODER_BUILD);
    }
    void TearDown() override
    {
        SelectProgramBuild(&RECORD_BUILD);
        AudioMixTest::TearDown();
    }
    // Two changes of the transport text seen by the thread: it has gone
    // through at least one whole round since the call.
    static void TwoRounds(CAudioCardMixSender& io_objMix)
    {
        for (const char* pszType : {"ts", "raw"}) {
            {
                // As a reload writes it: the thread reads it under the lock.
                CParamTableLock objLock;
                strcpy(g_szTransportType[0], pszType);
            }
            SInt32 s32Want = strcmp(pszType, "raw") == 0 ? 0 : 2;
            ASSERT_TRUE(WaitFor([&] { return io_objMix.m_s32TransportType.load() == s32Want; }));
        }
    }
};

TEST_F(IpDecoderMixTest, HdmiFramesLeaveNoTrace)
{
    for (const T_ProgramBuild* pBuild : {&IPDECODER_BUILD, &LITE_BUILD}) {
        SCOPED_TRACE(pBuild == &LITE_BUILD ? "lite" : "decoders");
        SelectProgramBuild(pBuild);
        CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        objMix.SetMixEnable(TRUE);
        objMix.Start();
        CLogCapture objLog;
        T_Frame stHdmi(960, 1000, 1000);
        // More than the queue would hold, so the record build would also warn.
        for (int i = 0; i < 12; ++i)
            objMix.PushHdmiFrame(&stHdmi.stFrame);
        ASSERT_NO_FATAL_FAILURE(TwoRounds(objMix));
        objMix.StopAndJoin();
        EXPECT_TRUE(Collect(objTap, objMix.m_pMixSender).empty());
        EXPECT_TRUE(objLog.Lines().empty());
        EXPECT_EQ(Played(0) + Played(1), 0u);
        CMutexGuard objGuard(&objMix.m_objQueueMutex);
        EXPECT_TRUE(objMix.m_lstHdmiFrames.empty());
    }
}

TEST_F(IpDecoderMixTest, MicrophoneFramesWaitWhileTheSwitchIsSetThenLeaveWhole)
{
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    // The gain the record build would apply to the second output.
    objMix.m_s32LineOutGainDb = 6;
    objMix.SetMixEnable(TRUE);
    objMix.Start();
    T_Frame stMic(1200, 1000, -2000);
    for (int i = 0; i < 3; ++i)
        objMix.PushMicFrame(&stMic.stFrame);
    ASSERT_NO_FATAL_FAILURE(TwoRounds(objMix));
    {
        CMutexGuard objGuard(&objMix.m_objQueueMutex);
        EXPECT_EQ(objMix.m_lstMicFrames.size(), 3u);
    }
    EXPECT_TRUE(Collect(objTap, objMix.m_pMixSender).empty());
    EXPECT_EQ(Played(0) + Played(1), 0u);

    objMix.SetMixEnable(FALSE);
    ASSERT_TRUE(objTap.WaitForCount(3));
    std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
    ASSERT_EQ(vecGot.size(), 3u);
    for (const CUdpTap::T_Datagram& stGot : vecGot) {
        ASSERT_EQ(stGot.vecPayload.size(), 36u + 2 * 1200u) << "one frame of 1200 bytes per channel";
        EXPECT_EQ(Samples(stGot.vecPayload, 36, 600), std::vector<SInt16>(600, 1000));
        EXPECT_EQ(Samples(stGot.vecPayload, 36 + 1200, 600), std::vector<SInt16>(600, -2000));
    }
    ASSERT_TRUE(WaitFor([] {
        return CMediaAo::Instance().Recorded(0, 0).size() >= 3600 && CMediaAo::Instance().Recorded(1, 0).size() >= 3600;
    }));
    objMix.StopAndJoin();
    for (AUDIO_DEV s32Dev = 0; s32Dev < 2; ++s32Dev) {
        SCOPED_TRACE(s32Dev);
        std::vector<HI_S16> vecPlayed = CMediaAo::Instance().Recorded(s32Dev, 0);
        ASSERT_EQ(vecPlayed.size(), 3600u);
        for (size_t i = 0; i < vecPlayed.size(); i += 2) {
            ASSERT_EQ(vecPlayed[i], 1000) << i;
            ASSERT_EQ(vecPlayed[i + 1], -2000) << i;
        }
    }
}

TEST_F(IpDecoderMixTest, LineOutPlaysOnlyLengthsUpTo1500WithBothBuffers)
{
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    T_Frame stFrame(1501, 100, 100);
    struct {
        const char* pszWhat;
        UInt32 u32Len;
        bool bLeft, bRight;
        size_t nPlays; // per output
    } astCases[] = {
        {"empty", 0, true, true, 0},       {"past 1500", 1501, true, true, 0}, {"no left", 960, false, true, 0},
        {"no right", 960, true, false, 0}, {"1500", 1500, true, true, 1},      {"2", 2, true, true, 1},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszWhat);
        Media().Journal().Clear();
        objMix.PlayMixedFrame(stCase.bLeft ? stFrame.vecLeft.data() : nullptr,
                              stCase.bRight ? stFrame.vecRight.data() : nullptr, stCase.u32Len);
        EXPECT_EQ(Played(0), stCase.nPlays);
        EXPECT_EQ(Played(1), stCase.nPlays);
    }
}

// A queue entry without a frame is a programming error.
TEST_F(IpDecoderMixTest, EmptyMicrophoneEntryIsFatal)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            CAudioCardMixSender objMix(0);
            objMix.m_lstMicFrames.push_back(nullptr);
            objMix.Entry();
        },
        "__null != pMicFrame");
}

// The encoder-recorder's HDCP build of the mix sender: the thread lives from
// Init to Uninit, HDMI frames leave at once on the caller's thread with
// their input's rate, the main send follows the main-stream switch, and the
// microphone side goes out whole, played with the line-out gain.
class HdcpMixTest : public IpDecoderMixTest
{
protected:
    void SetUp() override
    {
        IpDecoderMixTest::SetUp();
        SelectProgramBuild(&HDCP_BUILD);
    }
    static size_t Threads()
    {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
            (void)e;
            ++n;
        }
        return n;
    }
};

TEST_F(HdcpMixTest, UninitReturnsOnceTheThreadEndedAndInitStartsItAgain)
{
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    const size_t nBefore = Threads();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        objMix.Init(s_apOutputs);
        objMix.SetMainStreamEnable(TRUE);
        EXPECT_EQ(Threads(), nBefore + 1);
        // The thread runs: it sends what the microphone side queues.
        T_Frame stMic(960, 500 + i, 500 + i);
        objMix.PushMicFrame(&stMic.stFrame);
        ASSERT_TRUE(objTap.WaitForCount(1));
        std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
        ASSERT_EQ(vecGot.size(), 1u);
        EXPECT_EQ(Samples(vecGot[0].vecPayload, 36, 480), std::vector<SInt16>(480, SInt16(500 + i)));
        // Waiting on an empty queue while Uninit runs: joined before it returns.
        // A joined thread may still be listed for a moment while the kernel
        // finishes its exit (the join wakes before the thread's entry goes),
        // which a loaded machine can stretch; a thread left running stays.
        objMix.Uninit();
        EXPECT_TRUE(WaitFor([&] { return Threads() == nBefore; }, 1000)) << Threads() << " threads";
        EXPECT_EQ(objMix.m_pMixSender, nullptr);
    }
}

// Whatever the thread does, an HDMI frame is sent and played before
// SendHdmiFrame returns, carrying its input's rate code in byte 33.
TEST_F(HdcpMixTest, HdmiFramesLeaveAtOnceWithTheirRate)
{
    struct {
        const char* pszThread;
        UInt32 u32Rate;
        UInt8 u8Code;
    } astCases[] = {
        {"waiting with the switch set", 44100, 1}, {"waiting on an empty queue", 32000, 0}, {"stopped", 48000, 2}};
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszThread);
        CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        objMix.SetMainStreamEnable(TRUE);
        if (std::string(stCase.pszThread) == "stopped")
            objMix.StopAndJoin();
        else
            objMix.SetMixEnable(std::string(stCase.pszThread) == "waiting with the switch set");
        Media().Journal().Clear();
        objMix.SendHdmiFrame(nullptr, stCase.u32Rate);
        EXPECT_EQ(Played(0) + Played(1), 0u);
        T_Frame stHdmi(960, 7000, -7000);
        objMix.SendHdmiFrame(&stHdmi.stFrame, stCase.u32Rate);
        EXPECT_EQ(Played(0), 1u);
        EXPECT_EQ(Played(1), 1u);
        std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
        ASSERT_EQ(vecGot.size(), 1u);
        ASSERT_EQ(vecGot[0].vecPayload.size(), 1956u);
        EXPECT_EQ(vecGot[0].vecPayload[16], 4);
        EXPECT_EQ(vecGot[0].vecPayload[33], stCase.u8Code);
        EXPECT_EQ(Samples(vecGot[0].vecPayload, 36, 480), std::vector<SInt16>(480, 7000));
        objMix.Uninit();
        CMutexGuard objGuard(&objMix.m_objQueueMutex);
        EXPECT_TRUE(objMix.m_lstHdmiFrames.empty());
    }
}

// The main send (raw group or TS audio target) only while the main-stream
// switch is set; the pure-audio send either way. The record build sends on
// the main stream whatever the switch says.
TEST_F(HdcpMixTest, MainStreamSendFollowsTheSwitch)
{
    struct {
        const T_ProgramBuild* pBuild;
        const char* pszTransport;
        bool bSwitch;
        size_t nMain, nPure;
    } astCases[] = {
        {&HDCP_BUILD, "raw", true, 1, 1}, {&HDCP_BUILD, "raw", false, 0, 1},   {&HDCP_BUILD, "ts", true, 1, 1},
        {&HDCP_BUILD, "ts", false, 0, 1}, {&RECORD_BUILD, "raw", false, 1, 1}, {&RECORD_BUILD, "ts", false, 1, 1},
    };
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(std::string(stCase.pBuild == &HDCP_BUILD ? "hdcp" : "record") + " " + stCase.pszTransport + " " +
                     std::to_string(stCase.bSwitch));
        SelectProgramBuild(stCase.pBuild);
        strcpy(g_szTransportType[0], stCase.pszTransport);
        CUdpTap objMixTap(MIX_GROUP, AUDIO_PORT);
        CUdpTap objPureTap(PURE_GROUP, AUDIO_PORT);
        CNotingSender objTsTarget;
        CAudioCardMixSender objMix(0);
        objMix.Init(s_apOutputs);
        objMix.SetTSAudioSender(&objTsTarget);
        objMix.m_bPureAudioEnable = TRUE;
        objMix.SetMainStreamEnable(stCase.bSwitch);
        T_Frame stFrame(960, 100, 100);
        objMix.SendMixedFrame(stFrame.vecLeft.data(), stFrame.vecRight.data(), 960, 44100);
        const bool bRaw = strcmp(stCase.pszTransport, "raw") == 0;
        EXPECT_EQ(Collect(objMixTap, objMix.m_pMixSender).size(), bRaw ? stCase.nMain : 0u);
        EXPECT_EQ(objTsTarget.Noted().size(), bRaw ? 0u : stCase.nMain);
        std::vector<CUdpTap::T_Datagram> vecPure = Collect(objPureTap, objMix.m_pPureAudioSender);
        ASSERT_EQ(vecPure.size(), stCase.nPure);
        // The record build's frames are always 48 kHz.
        EXPECT_EQ(vecPure[0].vecPayload[33], stCase.pBuild == &RECORD_BUILD ? 2 : 1);
        objMix.Uninit();
    }
}

// Microphone-side frames (a VGA source) leave whole at their own length and
// rate, and the second output plays them with the line-out gain.
TEST_F(HdcpMixTest, MicrophoneFramesLeaveWholeAndPlayWithTheGain)
{
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    CAudioCardMixSender objMix(0);
    objMix.Init(s_apOutputs);
    objMix.SetMainStreamEnable(TRUE);
    objMix.m_s32LineOutGainDb = 6;
    T_Frame stMic(1200, 1000, -2000);
    for (int i = 0; i < 2; ++i)
        objMix.PushMicFrame(&stMic.stFrame, 48000);
    ASSERT_TRUE(objTap.WaitForCount(2));
    std::vector<CUdpTap::T_Datagram> vecGot = Collect(objTap, objMix.m_pMixSender);
    ASSERT_EQ(vecGot.size(), 2u);
    for (const CUdpTap::T_Datagram& stGot : vecGot) {
        ASSERT_EQ(stGot.vecPayload.size(), 36u + 2 * 1200u);
        EXPECT_EQ(stGot.vecPayload[33], 2);
        EXPECT_EQ(Samples(stGot.vecPayload, 36, 600), std::vector<SInt16>(600, 1000));
    }
    ASSERT_TRUE(WaitFor([] {
        return CMediaAo::Instance().Recorded(0, 0).size() >= 2400 && CMediaAo::Instance().Recorded(1, 0).size() >= 2400;
    }));
    objMix.Uninit();
    std::vector<HI_S16> vecFirst = CMediaAo::Instance().Recorded(0, 0);
    std::vector<HI_S16> vecSecond = CMediaAo::Instance().Recorded(1, 0);
    EXPECT_EQ(vecFirst[0], 1000);
    EXPECT_NEAR(vecSecond[0], 1995, 20);
    EXPECT_NEAR(vecSecond[1], -3990, 40);
}

// The HDMI reader on a real 44.1 kHz input: every frame is sent on the
// reader's own thread at the input's rate, none is queued.
TEST_F(HdcpMixTest, HdmiReaderSendsItsInputsFramesAtTheirRate)
{
    CAI objHdmi(0);
    objHdmi.m_SampleRate = 44100;
    objHdmi.m_BitWidth = 1;
    objHdmi.m_PtNumPerFrm = 480;
    ASSERT_TRUE(objHdmi.Start());
    CUdpTap objTap(MIX_GROUP, AUDIO_PORT);
    g_objAudioMixSender.Init(s_apOutputs);
    g_objAudioMixSender.SetMainStreamEnable(TRUE);
    // The thread waits on the HDMI queue, which nothing fills.
    g_objAudioMixSender.SetMixEnable(TRUE);
    CAudioHdmiMixer* pReader = new CAudioHdmiMixer;
    ASSERT_EQ(pReader->Init(&objHdmi, s_apOutputs, nullptr, 0), 0);
    ASSERT_TRUE(objTap.WaitForCount(10));
    EXPECT_NO_AUDIO_INPUT_LOSS(0);
    pReader->Stop();
    {
        CMutexGuard objGuard(&g_objAudioMixSender.m_objQueueMutex);
        EXPECT_TRUE(g_objAudioMixSender.m_lstHdmiFrames.empty());
    }
    g_objAudioMixSender.SetMixEnable(FALSE);
    g_objAudioMixSender.Uninit();
    for (const CUdpTap::T_Datagram& stGot : objTap.Datagrams()) {
        ASSERT_EQ(stGot.vecPayload.size(), 36u + 2 * 960u);
        EXPECT_EQ(stGot.vecPayload[33], 1);
    }
    EXPECT_GT(Played(0), 0u);
}
