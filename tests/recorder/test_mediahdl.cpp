// The media recorder's stream data handlers against a real media writer
// whose task never runs (no task pools here), so the packets they make wait
// in its queue: format detection, the frame-info header, and the raw path
// through the TS muxer, whose output ffprobe and ffmpeg must read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "commandrun.h"
#include "ffmpegmedia.h"
#include "logcapture.h"
#include "mediarecordtestutil.h"
#include "rawdatahandler.h"
#include "sendertestutil.h"
#include "streamdatahdl.h"
#include "tstestutil.h"

namespace {

// One row of the datagram table. The expected values after bQueued default to zero because a
// refused row leaves no packet to compare them with.
struct T_HdlCase {
    const char* pszName;
    TBytes vecDatagram;
    bool bQueued;
    size_t uPayloadAt = 0;
    size_t uPayloadLen = 0;
    SInt32 s32Type = 0, s32SubType = 0;
    UInt16 u16Width = 0, u16Height = 0;
};

TEST(MediaHandlers, FormatsAndFrameInfoHeaders)
{
    // Detection needs four bytes: 0x90 at the front is not enough in a three-byte datagram. With
    // four bytes, 0x90 alone means TS, whatever follows, while raw needs all four magic bytes to
    // match.
    EXPECT_EQ(STREAM_FORMAT_UNKNOWN, CAutoDetectStreamHdl::DetectStreamType(TBytes{0x90, 'B', 'F'}.data(), 3));
    EXPECT_EQ(STREAM_FORMAT_TS, CAutoDetectStreamHdl::DetectStreamType(TBytes{0x90, 0, 0, 0}.data(), 4));
    EXPECT_EQ(STREAM_FORMAT_RAW, CAutoDetectStreamHdl::DetectStreamType(TBytes{0xAA, 0xBB, 0xCC, 0xDD}.data(), 4));
    EXPECT_EQ(STREAM_FORMAT_UNKNOWN, CAutoDetectStreamHdl::DetectStreamType(TBytes{0xAA, 0xBB, 0xCC, 0xDE}.data(), 4));

    TBytes vecNoBF = FrameInfoDatagram(0x17, 1920, 1080, TaggedPayload(3, 188));
    vecNoBF[13] = 'X';
    const TBytes vecHeader = FrameInfoDatagram(0x17, 1920, 1080, TBytes());
    TBytes vecLongExt = FrameInfoDatagram(0x17, 1920, 1080, TaggedPayload(7, 100));
    // Only the length field changes, not the data: 16 + 4 * 256 = 1040 header bytes are claimed by
    // a datagram of 36 + 100 = 136.
    PutBe(vecLongExt, 14, 0x100, 2); // 1040 header bytes in 136
    // Expected values follow from the header. The payload starts at 16 + 4 * words, so 36 for five
    // words and 32 for four. Byte 17 splits into type (high four bits) and subtype (low four
    // bits), so 0x31 gives 3 and 1. The size limit lies between 36 + 1463 = 1499 bytes, which is
    // taken, and 36 + 1464 = 1500, which is refused.
    const std::vector<T_HdlCase> vecCases = {
        {"1352 bytes, extension 5", FrameInfoDatagram(0x31, 1920, 1080, TaggedPayload(1, 1316)), true, 36, 1316, 3, 1,
         1920, 1080},
        {"byte 17 = 0x12", FrameInfoDatagram(0x12, 1280, 720, TaggedPayload(2, 188)), true, 36, 188, 1, 2, 1280, 720},
        {"audio", FrameInfoDatagram(0x57, 0, 0, TaggedPayload(3, 376)), true, 36, 376, 5, 7, 0, 0},
        {"extension 4: payload at 32", FrameInfoDatagram(0x47, 640, 480, TaggedPayload(4, 20), 4), true, 32, 20, 4, 7,
         640, 480},
        {"header only", FrameInfoDatagram(0x17, 1920, 1080, TBytes()), true, 36, 0, 1, 7, 1920, 1080},
        {"1499 bytes", FrameInfoDatagram(0x31, 1920, 1080, TaggedPayload(5, 1463)), true, 36, 1463, 3, 1, 1920, 1080},
        {"1500 bytes", FrameInfoDatagram(0x31, 1920, 1080, TaggedPayload(6, 1464)), false},
        {"no BF", vecNoBF, false},
        {"21 bytes", TBytes(vecHeader.begin(), vecHeader.begin() + 21), false},
        {"shorter than its extension", TBytes(vecHeader.begin(), vecHeader.begin() + 35), false},
        {"extension past the datagram", vecLongExt, false},
    };
    // The handlers keep working on this writer through the pointer, so it is declared first and
    // destroyed last.
    CMediaWriter objWriter(1, "/nowhere/");
    CTSDataHandler objTS(&objWriter);
    CAutoDetectStreamHdl objDetect(&objWriter, &objTS);
    for (const T_HdlCase& c : vecCases) {
        SCOPED_TRACE(c.pszName);
        // The handler gets a copy, so the table row stays as the reference for the byte comparison
        // below.
        TBytes vec = c.vecDatagram;
        objDetect.InputData(vec.data(), UInt32(vec.size()), 0);
        // Emptying the queue after each row keeps the count at 0 or 1 for the next one. The ASSERT
        // on it also guards the access to vecTaken[0].
        std::vector<T_Taken> vecTaken = TakeAll(objWriter);
        ASSERT_EQ(c.bQueued ? 1u : 0u, vecTaken.size());
        if (!c.bQueued)
            continue;
        const T_Taken& t = vecTaken[0];
        // The packet holds the whole datagram, header included; the payload is a range inside it.
        EXPECT_TRUE(t.vecBytes == c.vecDatagram);
        EXPECT_EQ(c.uPayloadAt, t.uPayloadAt);
        EXPECT_EQ(c.uPayloadLen, t.vecPayload.size());
        EXPECT_EQ(c.s32Type, t.s32Type);
        EXPECT_EQ(c.s32SubType, t.s32SubType);
        EXPECT_EQ(c.u16Width, t.u16Width);
        EXPECT_EQ(c.u16Height, t.u16Height);
    }

    // Raw datagrams are recognised, logged once per change, and go nowhere.
    CLogCapture objLog;
    // The table rows all began with 0x90, so the detector stands at format 1 here. Three raw
    // datagrams in a row make one change to 2, and the three-byte one then makes the change to 0.
    TBytes vecRaw = RawVideoDatagram(5, true, 0, TaggedPayload(8, 100).data(), 100);
    for (int i = 0; i < 3; ++i)
        objDetect.InputData(vecRaw.data(), UInt32(vecRaw.size()), 0);
    TBytes vecShort{1, 2, 3};
    objDetect.InputData(vecShort.data(), 3, 0);
    EXPECT_EQ(0u, TakeAll(objWriter).size());
    EXPECT_EQ(1u, objLog.Count(600, "detect stream change from <1> to <2>"));
    EXPECT_EQ(1u, objLog.Count(600, "detect stream change from <2> to <0>"));
}

// The raw path with a video and an audio stream, run synchronously.
class RawPath : public ::testing::Test
{
protected:
    // m_objRaw takes the writer's address, so m_objWriter has to stay declared before it.
    RawPath() : m_objWriter(1, "/nowhere/"), m_objRaw(&m_objWriter, kConfig, 2) {}
    void SetUp() override { ASSERT_EQ(0, m_objRaw.Start()); }
    void Feed(UInt32 i_u32Stream, const TBytes& i_vec)
    {
        TBytes vec = i_vec;
        m_objRaw.InputData(vec.data(), UInt32(vec.size()), SInt32(i_u32Stream));
    }
    // The TS the writer was given since the last call.
    TBytes Ts(std::vector<T_Taken>* o_pvec = nullptr)
    {
        // The fed datagrams are turned into packets here, on the caller's thread, so this must
        // come before the queue is emptied.
        m_objRaw.ProcessInput();
        std::vector<T_Taken> vec = TakeAll(m_objWriter);
        TBytes vecTs;
        for (const T_Taken& t : vec)
            vecTs.insert(vecTs.end(), t.vecPayload.begin(), t.vecPayload.end());
        // The joined bytes hide where one packet ends, so a test that checks sizes or types asks
        // for the packets too.
        if (o_pvec != nullptr)
            *o_pvec = vec;
        return vecTs;
    }

    // The array index is the stream number that Feed passes: 0 is video, 1 is audio.
    static const T_RawStreamConfig kConfig[2];
    CMediaWriter m_objWriter;
    CRawDataHandler m_objRaw;
};
const T_RawStreamConfig RawPath::kConfig[2] = {{0, RAW_ENCODE_VIDEO}, {1, RAW_ENCODE_AUDIO}};

bool Contains(const TBytes& i_vec, const TBytes& i_vecPiece)
{
    return std::search(i_vec.begin(), i_vec.end(), i_vecPiece.begin(), i_vecPiece.end()) != i_vec.end();
}

TEST_F(RawPath, FramesBecomeOnePesEachAndTsPacketsOf1316Bytes)
{
    EXPECT_EQ(4112, m_objRaw.GetPID(0));
    EXPECT_EQ(4113, m_objRaw.GetPID(1));

    // SPS, PPS, SEI and IDR, each marked last: one key frame, one PES.
    TBytes vecSps = CTestFrame::NalBytes(7, 12), vecPps = CTestFrame::NalBytes(8, 6),
           vecSei = CTestFrame::NalBytes(6, 20), vecIdr = CTestFrame::NalBytes(5, 3000);
    Feed(0, RawVideoDatagram(7, true, 1000000, vecSps.data(), vecSps.size()));
    Feed(0, RawVideoDatagram(8, true, 1000000, vecPps.data(), vecPps.size()));
    Feed(0, RawVideoDatagram(6, true, 1000000, vecSei.data(), vecSei.size()));
    // The last mark ends a NAL unit, not the frame: parameter sets and SEI are held back until a
    // picture slice with the same time stamp completes.
    EXPECT_TRUE(Ts().empty());
    // The 3000-byte IDR comes as 1400 + 1600 bytes, and only the second part carries the last
    // mark.
    Feed(0, RawVideoDatagram(5, false, 1000000, vecIdr.data(), 1400));
    Feed(0, RawVideoDatagram(5, true, 1000000, vecIdr.data() + 1400, vecIdr.size() - 1400));
    std::vector<T_Taken> vecPackets;
    TBytes vecTs = Ts(&vecPackets);
    std::vector<TBytes> vecPes = PesOfPid(vecTs, 4112);
    ASSERT_EQ(1u, vecPes.size());
    // The PES payload must be the NAL units in feeding order, with nothing added between them.
    TBytes vecWant = vecSps;
    for (const TBytes* p : {&vecPps, &vecSei, &vecIdr})
        vecWant.insert(vecWant.end(), p->begin(), p->end());
    EXPECT_TRUE(PesPayload(vecPes[0]) == vecWant);
    // PAT and PMT in front of the key frame; the program carries "HDMV",
    // the audio stream the 8-byte LPCM registration.
    ASSERT_GE(vecTs.size(), 188u);
    // The PID is 13 bits: the low five of byte 1, then byte 2. PID 0 is the PAT.
    EXPECT_EQ(0, ((vecTs[1] & 0x1F) << 8) | vecTs[2]);
    // Both patterns are registration descriptors: tag 5, a length byte, then 4 or 8 bytes of body.
    EXPECT_TRUE(Contains(vecTs, TBytes{0x05, 0x04, 'H', 'D', 'M', 'V'}));
    EXPECT_TRUE(Contains(vecTs, TBytes{0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF}));
    for (size_t i = 0; i < vecPackets.size(); ++i) {
        EXPECT_EQ(1, vecPackets[i].s32Type);
        // Every packet but the last is full. Subtracting 1 before the modulo keeps an exact
        // multiple from giving 0: 2632 bytes end in a packet of 1316, 2820 bytes in one of 188.
        EXPECT_EQ(i + 1 < vecPackets.size() ? 1316u : (vecTs.size() - 1) % 1316 + 1, vecPackets[i].vecPayload.size());
        // The size 1280x720 in the raw header is not passed on to the packets of this path.
        EXPECT_EQ(0, vecPackets[i].u16Width);
    }

    // A frame that starts with an unknown data type is dropped packet by
    // packet; the next key frame is whole.
    TBytes vecAud = CTestFrame::NalBytes(9, 2), vecIdr2 = CTestFrame::NalBytes(5, 900);
    Feed(0, RawVideoDatagram(9, false, 1016667, vecAud.data(), vecAud.size()));
    Feed(0, RawVideoDatagram(9, true, 1016667, vecAud.data(), vecAud.size()));
    Feed(0, RawVideoDatagram(5, true, 1033333, vecIdr2.data(), vecIdr2.size()));
    vecPes = PesOfPid(Ts(), 4112);
    ASSERT_EQ(1u, vecPes.size());
    EXPECT_TRUE(PesPayload(vecPes[0]) == vecIdr2);

    // Datagrams the handlers cannot use are dropped: too short, no magic,
    // header type 0, a stream beyond the configuration, audio above 4096.
    TBytes vecP = CTestFrame::NalBytes(1, 500);
    TBytes vecType0 = RawVideoDatagram(1, true, 1, vecP.data(), vecP.size());
    // Bytes 4 and 5 hold the header type 2 in big-endian order, so clearing byte 5 makes it 0.
    vecType0[5] = 0;
    TBytes vecNoMagic = RawVideoDatagram(1, true, 1, vecP.data(), vecP.size());
    vecNoMagic[3] = 0;
    Feed(0, TBytes(vecNoMagic.begin(), vecNoMagic.begin() + 24));
    Feed(0, vecNoMagic);
    Feed(0, vecType0);
    Feed(2, RawVideoDatagram(1, true, 1, vecP.data(), vecP.size()));
    // The two planes add up to 4100 bytes, just above the limit of 4096.
    Feed(1, RawAudioDatagram(1, TBytes(2050, 1), TBytes(2050, 2)));
    EXPECT_TRUE(Ts().empty());
}

TEST_F(RawPath, TsDataIsCutInto1316BytePacketsWithTheirPositions)
{
    TBytes vecTs(3 * 1316, 0x47);
    std::vector<T_Taken> vec;
    // The third argument comes back as the packets' frame type. The subtype gives the position
    // within one call: 1 for the first packet, 2 for a middle one, 4 for the last and 7 for a
    // packet that is alone.
    m_objRaw.SendTsData(vecTs.data(), 2632, 3);
    m_objRaw.SendTsData(vecTs.data(), 1000, 5);
    m_objRaw.SendTsData(vecTs.data(), 3 * 1316, 1);
    // SendTsData queues its packets directly, so no ProcessInput is needed before this.
    vec = TakeAll(m_objWriter);
    ASSERT_EQ(6u, vec.size());
    const SInt32 as32Sub[] = {1, 4, 7, 1, 2, 4};
    const size_t auLen[] = {1316, 1316, 1000, 1316, 1316, 1316};
    const SInt32 as32Type[] = {3, 3, 5, 1, 1, 1};
    for (size_t i = 0; i < vec.size(); ++i) {
        EXPECT_EQ(as32Sub[i], vec[i].s32SubType) << i;
        EXPECT_EQ(auLen[i], vec[i].vecPayload.size()) << i;
        EXPECT_EQ(as32Type[i], vec[i].s32Type) << i;
        // These packets have no frame-info header, so the payload starts at the buffer's first
        // byte.
        EXPECT_EQ(0u, vec[i].uPayloadAt);
    }
}

TEST_F(RawPath, RealVideoAndAudioMakeAStreamFfmpegReads)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char szWork[] = "/tmp/kivtest-raw.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(szWork));
    std::string strDir = szWork;
    T_TestMedia t = MakeTestMedia(strDir, "1280x720");
    ASSERT_EQ(60u, t.vecFrames.size());
    TBytes vecTs;
    UInt64 u64Pts = 1000000;
    size_t uPcm = 0;
    for (const TH264Picture& vecPicture : t.vecFrames) {
        // 800 samples of audio in front of each picture, in raw audio
        // datagrams of 480 samples per channel (one LPCM unit each).
        for (int a = 0; a < 2 && uPcm + 1920 <= t.vecPcm.size(); ++a, uPcm += 1920) {
            TBytes vecL(960), vecR(960);
            for (size_t s = 0; s < 480; ++s) {
                // The PCM is interleaved, left before right, four bytes per sample pair. For s = 1
                // the left sample comes from offset 4 and the right one from offset 6, and both go
                // to offset 2 of their plane.
                memcpy(&vecL[2 * s], &t.vecPcm[uPcm + 4 * s], 2);
                memcpy(&vecR[2 * s], &t.vecPcm[uPcm + 4 * s + 2], 2);
            }
            // 480 samples at 48 kHz last 10 ms, so the second datagram is stamped 10000
            // microseconds later.
            Feed(1, RawAudioDatagram(u64Pts + 10000 * a, vecL, vecR));
        }
        for (const auto& nal : vecPicture) {
            for (size_t u = 0; u < nal.second.size(); u += 1400) {
                size_t uLen = std::min<size_t>(1400, nal.second.size() - u);
                // The last mark is set on the piece that reaches the end of the NAL unit: 3000
                // bytes go out as 1400, 1400 and 200, with only the third marked.
                Feed(0, RawVideoDatagram(UInt8(nal.first), u + uLen == nal.second.size(), u64Pts, nal.second.data() + u,
                                         uLen));
            }
        }
        u64Pts += 16667;
        // Taking the output after each picture keeps the writer's bounded queue short, as no task
        // empties it here.
        TBytes vec = Ts();
        vecTs.insert(vecTs.end(), vec.begin(), vec.end());
    }
    ASSERT_GT(vecTs.size(), 100000u);
    std::string strTs = strDir + "/raw.mpg";
    FILE* pTs = fopen(strTs.c_str(), "wbe");
    ASSERT_NE(pTs, nullptr);
    EXPECT_EQ(fwrite(vecTs.data(), 1, vecTs.size(), pTs), vecTs.size());
    // Closing flushes the buffered data, so it must succeed before ffprobe opens the file.
    ASSERT_EQ(fclose(pTs), 0);
    int s32Status = -1;
    std::string strProbe = RunCapture(
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + strTs, &s32Status, false);
    EXPECT_EQ(0, s32Status);
    EXPECT_NE(std::string::npos, strProbe.find("h264,1280,720")) << strProbe;
    EXPECT_NE(std::string::npos, strProbe.find("pcm_bluray")) << strProbe;
    // The whole stream is decoded and thrown away. At this log level ffmpeg prints errors only, so
    // empty output means it found nothing to complain about.
    std::string strDecode = RunCapture("ffmpeg -nostdin -v error -i " + strTs + " -f null -", &s32Status);
    EXPECT_EQ(0, s32Status);
    EXPECT_EQ("", strDecode);
    system(("rm -rf " + strDir).c_str());
}

} // namespace
