// Runs inside a sandboxed host ("eth0" 10.0.0.5/24 with a multicast route):
// the TS stream sender's chunks, PSI cadence, access units, LPCM units and
// the record tee, as a tap on eth0 sees them.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/globals.h"
#include "mpp/mpp_glofun.h"

#include "encoder/programbuild.h"
#include "encoder/tsrecordsink.h"

#include "logcapture.h"
#include "recordbuild.h"
#include "sendertestutil.h"
#include "testselect.h"
#include "tsstreamsender.h"
#include "tstestutil.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSenderTestEnv);
::testing::Environment* const g_pBuildEnv = KIV_ADD_TEST_ENVIRONMENT(new CRecordBuildEnv);

const UInt32 kGroup = 0xE0134455;
const UInt16 kPort = 12345;
const T_TSStreamListEntry kHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
const T_TSStreamListEntry kPre[] = {{0, TS_ENCODE_VIDEO}};
const std::vector<UInt8> kAud{0, 0, 0, 1, 0x09, 0xF0};

// A sender on the group with a tap in front of it.
struct SenderRig {
    explicit SenderRig(bool i_bHd, UInt16 i_u16Port = kPort)
        : objTap(kGroup, i_u16Port), objSender(i_bHd ? kHd : kPre, i_bHd ? 2 : 1, 60)
    {
        EXPECT_EQ(objSender.InitSender(kGroup, i_u16Port, MPP_PIC_HD720, 1, TRUE, FALSE), 0);
    }
    // Sends the frame and returns the datagrams of its output: a marker
    // datagram sent behind it shows when the tap has seen them all.
    TDatagrams Send(CTestFrame& io_objFrame, UInt8 i_u8Protected = 0)
    {
        EXPECT_EQ(objSender.SendVideoFrame(0, io_objFrame.Desc(60, i_u8Protected)), 0);
        return Collect();
    }
    TDatagrams Collect()
    {
        static const std::vector<UInt8> s_vecMark{'K', 'I', 'V', 'M', 'A', 'R', 'K'};
        EXPECT_EQ(objSender.SendData(s_vecMark.data(), static_cast<UInt32>(s_vecMark.size())), 0);
        TDatagrams vecOut;
        EXPECT_TRUE(WaitFor([&] {
            TDatagrams v = objTap.Datagrams();
            for (size_t i = nSeen; i < v.size(); ++i) {
                if (v[i].vecPayload == s_vecMark) {
                    vecOut.assign(v.begin() + nSeen, v.begin() + i);
                    nSeen = i + 1;
                    return true;
                }
            }
            return false;
        }));
        return vecOut;
    }
    size_t nSeen = 0;
    CUdpTap objTap;
    CTSStreamSender objSender;
};

UInt64 s_u64Pts = 1000000;

// A P picture of one NAL of i_u32Len bytes.
CTestFrame PFrame(UInt32 i_u32Len)
{
    CTestFrame objFrame;
    objFrame.Nal(1, i_u32Len, s_u64Pts += 16667);
    return objFrame;
}

CTestFrame KeyFrame(UInt32 i_u32IdrLen = 400)
{
    CTestFrame objFrame;
    s_u64Pts += 16667;
    objFrame.Nal(7, 12, s_u64Pts).Nal(8, 6, s_u64Pts).Nal(6, 9, s_u64Pts).Nal(5, i_u32IdrLen, s_u64Pts);
    return objFrame;
}

class CCollectSink : public CTSRecordSink
{
public:
    SInt32 TsBufPush(const char* i_pData, UInt32 i_u32Len, const T_FrameInfo* i_pInfo) override
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        m_vecChunks.emplace_back(reinterpret_cast<const UInt8*>(i_pData),
                                 reinterpret_cast<const UInt8*>(i_pData) + i_u32Len);
        m_vecInfo.push_back(*i_pInfo);
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> objLock(m_objMutex);
        return m_vecChunks.size();
    }
    std::mutex m_objMutex;
    std::vector<std::vector<UInt8>> m_vecChunks;
    std::vector<T_FrameInfo> m_vecInfo;
};

} // namespace

TEST(TSStreamSender, DeliveriesAreCutIntoChunksOfSevenPackets)
{
    SenderRig objRig(false);
    CTestFrame objKey = KeyFrame();
    objRig.Send(objKey);
    // P pictures (no PSI before the sixth) of 1, 14 and 15 packets: the
    // first packet of a PES carries 176 bytes behind its PCR, the others 184;
    // the PES adds 14 header and 6 delimiter bytes.
    struct Case {
        UInt32 u32Nal;
        std::vector<size_t> vecSizes;
        std::vector<UInt8> vecCodes;
    } aCases[] = {
        {150, {224}, {0x37}},
        {2500, {1352, 1352}, {0x31, 0x34}},
        {2700, {1352, 1352, 224}, {0x31, 0x32, 0x34}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.u32Nal);
        CTestFrame objFrame = PFrame(c.u32Nal);
        TDatagrams vecGot = objRig.Send(objFrame);
        ASSERT_EQ(vecGot.size(), c.vecSizes.size());
        for (size_t i = 0; i < vecGot.size(); ++i) {
            EXPECT_EQ(vecGot[i].vecPayload.size(), c.vecSizes[i]);
            EXPECT_EQ(vecGot[i].vecPayload[17], c.vecCodes[i]);
        }
    }
}

TEST(TSStreamSender, HeadersAndPsiCadence)
{
    SenderRig objRig(false);
    std::vector<TDatagrams> vecOutputs;
    std::vector<UInt64> vecPts;
    CTestFrame objKey = KeyFrame();
    vecPts.push_back(s_u64Pts);
    vecOutputs.push_back(objRig.Send(objKey));
    for (int i = 0; i < 13; ++i) {
        CTestFrame objP = PFrame(100);
        vecPts.push_back(s_u64Pts);
        vecOutputs.push_back(objRig.Send(objP));
    }
    UInt32 u32Seq = BE16(vecOutputs[0][0].vecPayload, 2);
    for (size_t k = 0; k < vecOutputs.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(vecOutputs[k].empty());
        // PAT and PMT before the key picture and every sixth video output.
        EXPECT_EQ(StartsWithPid(vecOutputs[k], 0), k == 0 || k == 6 || k == 12);
        for (const CUdpTap::T_Datagram& d : vecOutputs[k]) {
            const std::vector<UInt8>& p = d.vecPayload;
            EXPECT_EQ(std::vector<UInt8>(p.begin(), p.begin() + 2), (std::vector<UInt8>{0x90, 0x21}));
            EXPECT_EQ(BE16(p, 2), (u32Seq++) & 0xFFFF);
            EXPECT_EQ(BE32(p, 4), static_cast<UInt32>(vecPts[k] * 9 / 100));
            EXPECT_EQ(BE32(p, 8), 0u);
            EXPECT_EQ(std::vector<UInt8>(p.begin() + 12, p.begin() + 17), (std::vector<UInt8>{0x42, 0x46, 0, 5, 5}));
            EXPECT_EQ(p[17] >> 4, k == 0 ? 1 : 3);
            EXPECT_EQ(BE16(p, 18), 1280u);
            EXPECT_EQ(BE16(p, 20), 720u);
            EXPECT_EQ(BE64(p, 24), vecPts[k]);
            EXPECT_EQ(p[32], 60);
            EXPECT_EQ(p[33], 0);
            EXPECT_EQ(p[34], 0);
            EXPECT_EQ(p[35], 1);
            EXPECT_EQ(d.u8TTL, 1);
        }
    }
}

TEST(TSStreamSender, KeyPictureIsOneAccessUnitWithOneDelimiter)
{
    CLogCapture objLog;
    SenderRig objRig(false);
    // SPS alone waits, a P picture passes it by, the IDR slice takes it.
    CTestFrame objSps;
    objSps.Nal(7, 12, s_u64Pts += 16667);
    EXPECT_TRUE(objRig.Send(objSps).empty());
    CTestFrame objP = PFrame(100);
    TDatagrams vecP = objRig.Send(objP);
    std::vector<std::vector<UInt8>> vecPes = PesOfPid(StripHeaders(vecP), 0x1010);
    ASSERT_EQ(vecPes.size(), 1u);
    std::vector<UInt8> vecWant = kAud;
    std::vector<UInt8> vecNal = CTestFrame::NalBytes(1, 100);
    vecWant.insert(vecWant.end(), vecNal.begin(), vecNal.end());
    EXPECT_EQ(PesPayload(vecPes[0]), vecWant) << "the held SPS stays out of a P picture";

    objRig.objSender.RequestIDR();
    CTestFrame objKey;
    s_u64Pts += 16667;
    objKey.Nal(8, 6, s_u64Pts).Nal(6, 9, s_u64Pts).Nal(5, 3000, s_u64Pts).Nal(5, 500, s_u64Pts);
    TDatagrams vecKey = objRig.Send(objKey, 1);
    ASSERT_FALSE(vecKey.empty());
    vecPes = PesOfPid(StripHeaders(vecKey), 0x1010);
    ASSERT_EQ(vecPes.size(), 2u) << "two slices, two PES";
    vecWant = kAud;
    for (auto t :
         {std::make_pair(7u, 12u), std::make_pair(8u, 6u), std::make_pair(6u, 9u), std::make_pair(5u, 3000u)}) {
        vecNal = CTestFrame::NalBytes(t.first, t.second);
        vecWant.insert(vecWant.end(), vecNal.begin(), vecNal.end());
    }
    EXPECT_EQ(PesPayload(vecPes[0]), vecWant);
    EXPECT_EQ(PesPayload(vecPes[1]), CTestFrame::NalBytes(5, 500)) << "one delimiter per picture";
    // The PES length grew with the delimiter.
    UInt32 u32Len = BE16(vecPes[0], 4);
    EXPECT_TRUE(u32Len == 0 || u32Len == vecPes[0].size() - 6);
    for (size_t i = 0; i < vecKey.size(); ++i) {
        EXPECT_EQ(vecKey[i].vecPayload[17] >> 4, 1);
        EXPECT_EQ(vecKey[i].vecPayload[33], i == 0 ? 0xFF : 0) << i;
        EXPECT_EQ(vecKey[i].vecPayload[34], 0x80);
    }
    EXPECT_EQ(objLog.Count(600, "SpeIFps 0xff"), 1u);
}

TEST(TSStreamSender, AudioGoesOutAsLpcmUnitsOf480Samples)
{
    SenderRig objRig(true);
    CTestFrame objKey = KeyFrame();
    objRig.Send(objKey);
    std::vector<CTestAudio*> vecAudio;
    for (int i = 0; i < 3; ++i)
        vecAudio.push_back(new CTestAudio(320, 5000000 + i * 3333));
    vecAudio[2]->Fill(0x0102, 0x0304);
    // As the mix sender builds it: the time stamp only in the platform frame.
    vecAudio[2]->Frm()->u64PTS = 0;
    // Units wait in the muxer until a video frame drains it.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(objRig.objSender.SendAudioFrame(1, vecAudio[i]->Frm()), 0);
    CTestFrame objP = PFrame(100);
    TDatagrams vecGot = objRig.Send(objP);
    EXPECT_TRUE(PesOfPid(StripHeaders(vecGot), 0x1011).empty()) << "640 of 960 bytes: no unit yet";
    EXPECT_EQ(objRig.objSender.SendAudioFrame(1, vecAudio[2]->Frm()), 0);
    CTestFrame objP2 = PFrame(100);
    vecGot = objRig.Send(objP2);
    std::vector<std::vector<UInt8>> vecPes = PesOfPid(StripHeaders(vecGot), 0x1011);
    ASSERT_EQ(vecPes.size(), 1u);
    EXPECT_EQ(vecPes[0][3], 0xBD);
    EXPECT_EQ(ReadPesTs(&vecPes[0][9]), (5000000u + 2 * 3333) * 9 / 100) << "time of the newest frame";
    std::vector<UInt8> vecUnit = PesPayload(vecPes[0]);
    ASSERT_EQ(vecUnit.size(), 1924u);
    EXPECT_EQ(std::vector<UInt8>(vecUnit.begin(), vecUnit.begin() + 4), (std::vector<UInt8>{0x07, 0x80, 0x31, 0x40}));
    // Samples big-endian, left then right: first the test pattern's bytes
    // 00 01 / 80 81 (little-endian in memory), at the end 0x0102 / 0x0304.
    EXPECT_EQ(std::vector<UInt8>(vecUnit.begin() + 4, vecUnit.begin() + 8),
              (std::vector<UInt8>{0x01, 0x00, 0x81, 0x80}));
    EXPECT_EQ(std::vector<UInt8>(vecUnit.end() - 4, vecUnit.end()), (std::vector<UInt8>{0x01, 0x02, 0x03, 0x04}));
    // The audio chunk's header: type 5, no picture size.
    bool bSawAudio = false;
    for (const CUdpTap::T_Datagram& d : vecGot) {
        if ((d.vecPayload[17] >> 4) == 5) {
            bSawAudio = true;
            EXPECT_EQ(BE32(d.vecPayload, 18), 0u);
        }
    }
    EXPECT_TRUE(bSawAudio);

    // A frame longer than the regroup room is taken in pieces: 2000 bytes
    // make two units and keep 80 bytes.
    CTestAudio objLong(2000, 6000000);
    EXPECT_EQ(objRig.objSender.SendAudioFrame(1, objLong.Frm()), 0);
    CTestFrame objP3 = PFrame(100);
    EXPECT_EQ(PesOfPid(StripHeaders(objRig.Send(objP3)), 0x1011).size(), 2u);

    EXPECT_EQ(objRig.objSender.SendAudioFrame(2, vecAudio[0]->Frm()), 10000);
    EXPECT_EQ(objRig.objSender.SendAudioFrame(-1, vecAudio[0]->Frm()), 10000);
    EXPECT_EQ(objRig.objSender.SendAudioFrame(1, nullptr), 10001);
    EXPECT_EQ(objRig.objSender.SendVideoFrame(2, objP3.Desc()), 10000);
    EXPECT_EQ(objRig.objSender.SendVideoFrame(0, nullptr), 10001);
    for (CTestAudio* p : vecAudio)
        delete p;
}

TEST(TSStreamSender, RecordTeeFollowsWorkModeKeyPicturesAndProtection)
{
    CCollectSink objSink;
    CTSRecordSink::Install(&objSink);
    SenderRig objRig(true);
    CTestAudio objAudio(960, 7000000);
    struct Step {
        const char* pszName;
        UInt32 u32Mode;
        UInt32 u32Hdcp;
        char cFrame; // 'K' key picture, 'P' P picture, 'A' audio unit and P picture
        bool bRecorded;
    } aSteps[] = {
        {"idle mode", 0, 0, 'K', false},
        {"record, P after key", 1, 0, 'P', false},
        {"record, key after P starts", 1, 0, 'K', true},
        {"record, P", 1, 0, 'P', true},
        {"record, audio too", 1, 0, 'A', true},
        {"protected source", 1, 1, 'P', false},
        {"unprotected again", 1, 0, 'P', true},
        {"idle stops", 0, 0, 'P', false},
        {"record again, P waits", 1, 0, 'P', false},
        {"record again, key", 1, 0, 'K', true},
    };
    for (const Step& s : aSteps) {
        SCOPED_TRACE(s.pszName);
        g_eWorkMode.store(s.u32Mode);
        g_u32SrcHDCPStatus.store(s.u32Hdcp);
        size_t nSinkBefore = objSink.Count();
        TDatagrams vecGot;
        if (s.cFrame == 'K') {
            CTestFrame objKey = KeyFrame();
            vecGot = objRig.Send(objKey);
        } else {
            if (s.cFrame == 'A') {
                EXPECT_EQ(objRig.objSender.SendAudioFrame(1, objAudio.Frm()), 0);
            }
            CTestFrame objP = PFrame(3000);
            vecGot = objRig.Send(objP);
        }
        ASSERT_FALSE(vecGot.empty()) << "always sent";
        std::vector<std::vector<UInt8>> vecChunks;
        std::vector<T_FrameInfo> vecInfo;
        {
            std::lock_guard<std::mutex> objLock(objSink.m_objMutex);
            vecChunks.assign(objSink.m_vecChunks.begin() + nSinkBefore, objSink.m_vecChunks.end());
            vecInfo.assign(objSink.m_vecInfo.begin() + nSinkBefore, objSink.m_vecInfo.end());
        }
        if (!s.bRecorded) {
            EXPECT_TRUE(vecChunks.empty());
            continue;
        }
        ASSERT_EQ(vecChunks.size(), vecGot.size()) << "every chunk";
        bool bAudio = false;
        for (size_t i = 0; i < vecGot.size(); ++i) {
            const std::vector<UInt8>& p = vecGot[i].vecPayload;
            EXPECT_EQ(vecChunks[i], std::vector<UInt8>(p.begin() + 36, p.end())) << "byte for byte, no header";
            EXPECT_EQ(vecInfo[i].u32FrameType, static_cast<UInt32>(p[17] >> 4));
            EXPECT_EQ(vecInfo[i].u16Width, BE16(p, 18));
            EXPECT_EQ(vecInfo[i].u16Height, BE16(p, 20));
            bAudio = bAudio || vecInfo[i].u32FrameType == 5;
        }
        EXPECT_EQ(bAudio, s.cFrame == 'A');
    }

    // The PRE program never records; its PMT has no program descriptor,
    // the HD program's has the registration descriptor.
    SenderRig objPre(false, kPort + 1);
    g_eWorkMode.store(1);
    size_t nSinkBefore = objSink.Count();
    CTestFrame objP = PFrame(100);
    objPre.Send(objP);
    CTestFrame objKey = KeyFrame();
    TDatagrams vecPre = objPre.Send(objKey);
    EXPECT_EQ(objSink.Count(), nSinkBefore);
    g_eWorkMode.store(0);
    CTSRecordSink::Install(nullptr);
    auto ProgramInfo = [](const TDatagrams& i_vecGot) {
        std::vector<UInt8> vecTs = StripHeaders(i_vecGot);
        for (const TsPacketView& t : ReadTsPackets(vecTs.data(), vecTs.size())) {
            if (t.bUnitStart && t.vecPayload.size() > 13 && t.vecPayload[1] == 0x02) {
                const std::vector<UInt8>& s = t.vecPayload; // pointer field, then the section
                size_t n = (s[11] & 0x0F) << 8 | s[12];
                return std::vector<UInt8>(s.begin() + 13, s.begin() + 13 + n);
            }
        }
        return std::vector<UInt8>{0xEE};
    };
    EXPECT_TRUE(ProgramInfo(vecPre).empty());
    CTestFrame objKey2 = KeyFrame();
    EXPECT_EQ(ProgramInfo(objRig.Send(objKey2)), (std::vector<UInt8>{0x05, 0x04, 'H', 'D', 'M', 'V'}));
}

TEST(TSStreamSender, OversizedFramesAndFullQueuesAreLoggedAndSendingGoesOn)
{
    CLogCapture objLog;
    SenderRig objRig(true);
    // An IDR slice beyond 5 MiB: the SPS before it still goes out.
    CTestFrame objHuge;
    s_u64Pts += 16667;
    objHuge.Nal(7, 12, s_u64Pts).Nal(5, 0x500000 + 10, s_u64Pts).Nal(5, 0x500000 + 20, s_u64Pts);
    TDatagrams vecGot = objRig.Send(objHuge);
    std::vector<std::vector<UInt8>> vecPes = PesOfPid(StripHeaders(vecGot), 0x1010);
    ASSERT_EQ(vecPes.size(), 1u);
    std::vector<UInt8> vecWant = kAud;
    std::vector<UInt8> vecSps = CTestFrame::NalBytes(7, 12);
    vecWant.insert(vecWant.end(), vecSps.begin(), vecSps.end());
    EXPECT_EQ(PesPayload(vecPes[0]), vecWant);
    EXPECT_EQ(objLog.Count(300, "video frame beyond"), 1u) << "one line per frame";

    // Audio that no video drains fills the muxer's queue: refused, logged
    // with the muxer's text, and the next picture still goes out.
    CTestAudio objAudio(960, 8000000);
    for (int i = 0; i < 1501; ++i)
        objRig.objSender.SendAudioFrame(1, objAudio.Frm());
    EXPECT_EQ(objLog.Count(300, std::string("input payload muxer info failed <") + CTSMuxer::GetErrorInfo(13) + ">"),
              1u);
    CTestFrame objKey = KeyFrame();
    EXPECT_FALSE(objRig.Send(objKey).empty());
}

// Without the recorder tee (the IP decoder's settings): in record mode, at a
// key picture after P pictures and without protection, every chunk is sent
// and none reaches the installed sink; the same sender tees again once the
// full settings are back.
TEST(TSStreamSender, IpDecoderBuildSendsInRecordModeWithoutTheTee)
{
    CCollectSink objSink;
    CTSRecordSink::Install(&objSink);
    const T_ProgramBuild stNoTee;
    SelectProgramBuild(&stNoTee);
    SenderRig objRig(true);
    g_eWorkMode.store(1);
    g_u32SrcHDCPStatus.store(0);
    for (char cFrame : std::string("PKPK")) {
        SCOPED_TRACE(cFrame);
        CTestFrame objFrame = cFrame == 'K' ? KeyFrame() : PFrame(3000);
        TDatagrams vecGot = objRig.Send(objFrame);
        EXPECT_FALSE(vecGot.empty());
        for (const CUdpTap::T_Datagram& d : vecGot)
            EXPECT_EQ(d.vecPayload[16], 5); // a TS chunk behind its header
    }
    EXPECT_EQ(objSink.Count(), 0u);

    SelectProgramBuild(&RECORD_STREAMS);
    CTestFrame objP = PFrame(3000);
    objRig.Send(objP);
    CTestFrame objKey = KeyFrame();
    TDatagrams vecKey = objRig.Send(objKey);
    EXPECT_EQ(objSink.Count(), vecKey.size());
    g_eWorkMode.store(0);
    CTSRecordSink::Install(nullptr);
}
