// Muxer core through its facade: streams, queue limits, output order,
// time-stamp repair, drain and PSI.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tslib/tsmuxer.h"

#include "muxtsreader.h"
#include "tscrc32.h"

namespace {

// Drives the transport stream muxer from the outside: PES packets go in per PID, 188-byte TS
// packets come out, and the tests judge the bytes as well as the numeric return codes. A shared
// fixture declares one video and one audio stream and sets 60 frames per second, because an
// unconfigured muxer refuses to deliver. A frame passes through a PES packer into a queue of the
// muxer, and draining takes out the chunk with the earliest decoding time together with a record
// of its origin. Time stamps are 90 kHz ticks, so 1500 is one video frame and 450000 is five
// seconds.
const UInt16 VIDEO_PID = 0x1010;
const UInt16 AUDIO_PID = 0x1011;

struct LogLine {
    int s32Level;
    std::string strText;
};
std::vector<LogLine> g_vecLog;

// Has the signature of the muxer's log callback and keeps only level and formatted text. vsnprintf
// cuts the text at 511 characters and terminates it, so a longer message is shortened instead of
// overrunning the buffer.
int CaptureLog(const char*, int i_s32Level, const char*, int, const char* i_pszFormat, va_list i_args)
{
    char acText[512];
    vsnprintf(acText, sizeof(acText), i_pszFormat, i_args);
    g_vecLog.push_back({i_s32Level, acText});
    return 0;
}

// Result of one drain. vecData is filled only when u32Err is 0 and is empty otherwise, so check
// the error before reading packets from it.
struct Delivered {
    UInt32 u32Err;
    std::vector<UInt8> vecData;
    T_TSOutputInfo tInfo;
};

class TSMuxerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Raw descriptor bytes: tag 5, length 4, then the four body bytes. The size handed over
        // covers tag and length too, which makes 6.
        UInt8 au8Reg[] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
        T_TSDescriptor tProg = {};
        tProg.pData = au8Reg;
        tProg.u32Size = sizeof(au8Reg);
        ASSERT_EQ(m_objMuxer.SetSystemDescriptor(&tProg, 1), 0u);
        ASSERT_EQ(m_objMuxer.AddStream(VIDEO_PID, 0x1B, 0xE0, nullptr, 0), 0u);
        UInt8 au8AudioReg[] = {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x80, 0x61, 0xFF};
        T_TSDescriptor tAudio = {};
        tAudio.pData = au8AudioReg;
        tAudio.u32Size = sizeof(au8AudioReg);
        ASSERT_EQ(m_objMuxer.AddStream(AUDIO_PID, 0x80, 0xBD, &tAudio, 1), 0u);
        memset(au8AudioReg, 0, sizeof(au8AudioReg)); // the muxer keeps its own copy
        memset(au8Reg, 0, sizeof(au8Reg));
        Configure(60.0f);
    }
    // A failed ASSERT leaves only this function, not the test that called it. The rate also sets
    // how long the video queue may grow: 60 gives 1200 frames.
    void Configure(float i_f32Rate)
    {
        T_TSMuxConfig tConfig = {};
        tConfig.u8StreamId = 0xE0;
        tConfig.f32FrameRate = i_f32Rate;
        ASSERT_EQ(m_objMuxer.SetConfigInfo(&tConfig), 0u);
    }
    // Packs one frame through a PES packer and hands it to the muxer.
    UInt32 Input(UInt16 i_u16PID, UInt32 i_u32Type, UInt64 i_u64PTS, UInt64 i_u64DTS, UInt32 i_u32Size = 100,
                 UInt64 i_u64Src = 0)
    {
        // Input returns a value, so the ASSERT macros, which return void, cannot be used in it;
        // after a failed EXPECT the code runs on. A new packer for each frame keeps packer state
        // from carrying over between frames.
        CPESPacker* pPacker = m_objMuxer.CreatePesPacker();
        T_PesSetInfo tSet = {(UInt8)(i_u32Type == 5 ? 0xBD : 0xE0), 60.0f};
        EXPECT_EQ(pPacker->SetPesInfo(&tSet, 0), 0u);
        std::vector<UInt8> vecFrame(i_u32Size, 0x5A);
        T_PayloadInfo tIn = {};
        tIn.pBuf = vecFrame.data();
        tIn.u32Length = i_u32Size;
        tIn.u32FrameType = i_u32Type;
        tIn.u64PTS = i_u64PTS;
        tIn.u64DTS = i_u64DTS;
        tIn.u64SrcTime = i_u64Src;
        // Markers without meaning of their own; they have to come back unchanged in the output
        // record.
        tIn.u32UserParam1 = 7;
        tIn.u32UserParam2 = 9;
        EXPECT_EQ(pPacker->InputPayload(&tIn), 0u);
        T_PesInfo tPes = {};
        EXPECT_EQ(pPacker->GetPesInfo(&tPes), 0u);
        // The muxer's code is handed back unchecked, because many tests expect a refusal here.
        UInt32 u32Err = m_objMuxer.InputPes(i_u16PID, tPes.pBuf, tPes.u32Length, tPes.u32FrameType, tPes.u64SrcTime,
                                            tPes.u32UserParam1, tPes.u32UserParam2);
        // Release comes after InputPes, since tPes.pBuf has to be valid during that call, and
        // before the packer that issued the record is destroyed.
        pPacker->ReleasePesInfo(&tPes);
        m_objMuxer.DestroyPesPacker(pPacker);
        return u32Err;
    }
    // Takes one chunk out. i_u32Flush 1 also drains queues below their limit, while 0 leaves those
    // alone. The default capacity of 4096 holds 21 packets, so larger frames need an explicit
    // i_u32Cap.
    Delivered Drain(UInt32 i_u32Flush = 1, UInt32 i_u32Cap = 4096)
    {
        Delivered d;
        d.vecData.resize(i_u32Cap);
        d.tInfo = {};
        // In: the capacity. Out: the bytes written, or with error 24 the size the waiting chunk
        // needs, which is kept in m_u32Needed. Other results leave the earlier m_u32Needed in
        // place.
        UInt32 u32Len = i_u32Cap;
        d.u32Err = m_objMuxer.GetTSData(d.vecData.data(), &u32Len, i_u32Flush, &d.tInfo);
        d.vecData.resize(d.u32Err == 0 ? u32Len : 0);
        if (d.u32Err == 24)
            m_u32Needed = u32Len;
        return d;
    }
    // PTS, DTS and PCR (0 when absent) of a delivered chunk's first packet.
    static void Stamps(const Delivered& i_d, UInt64* o_pPTS, UInt64* o_pDTS, UInt64* o_pPCR)
    {
        TsPacketView t;
        ASSERT_TRUE(ReadTsPacket(i_d.vecData.data(), t));
        // The first packet of a chunk starts with the PES header. Byte 7 holds the PTS and DTS
        // flags in its top two bits, the PTS starts at byte 9 and the DTS at byte 14. With a PTS
        // alone, the DTS is taken to be equal to it.
        const std::vector<UInt8>& p = t.vecPayload;
        *o_pPTS = ReadPesTs(&p[9]);
        *o_pDTS = (p[7] >> 6) == 3 ? ReadPesTs(&p[14]) : *o_pPTS;
        *o_pPCR = t.HasPCR() ? t.PCRBase() : 0;
    }
    CTSMuxer m_objMuxer;
    UInt32 m_u32Needed = 0;
};

} // namespace

TEST_F(TSMuxerTest, PsiBufferAndContent)
{
    UInt8 au8Buf[600];
    // One byte short of two packets, the least a PAT and a PMT take. This gives the argument error
    // 1, not the "too small" error 24.
    UInt32 u32Len = 375;
    EXPECT_EQ(m_objMuxer.GetPSIData(au8Buf, &u32Len), 1u);
    u32Len = 376;
    ASSERT_EQ(m_objMuxer.GetPSIData(au8Buf, &u32Len), 0u);
    ASSERT_EQ(u32Len, 376u);
    std::vector<TsPacketView> v = ReadTsPackets(au8Buf, u32Len);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].u16PID, 0);
    EXPECT_EQ(v[1].u16PID, 33);
    // The PMT carries the descriptors as given before the caller's copies were wiped.
    const std::vector<UInt8>& s = v[1].vecPayload;
    // s[0] is the pointer_field, so the section starts at s[1]. Its 12 fixed bytes put the program
    // descriptor at s[13] and its body at s[15]. The 5-byte video entry and the 5-byte audio entry
    // follow from s[19], then the audio descriptor at s[29] with its body at s[31].
    EXPECT_EQ(std::string(s.begin() + 15, s.begin() + 19), "HDMV");
    EXPECT_EQ(std::string(s.begin() + 31, s.begin() + 35), "HDMV");
    // A CRC run over a section together with its own CRC field gives 0. The section is 3 bytes
    // plus the 12-bit section_length long.
    EXPECT_EQ(TSCalcCRC32(&s[1], 3 + ((s[2] & 0x0F) << 8 | s[3])), 0u);
    u32Len = 376;
    ASSERT_EQ(m_objMuxer.GetPSIData(au8Buf, &u32Len), 0u);
    // The low four bits of byte 3 are the continuity counter. The refused call with 375 bytes did
    // not use up a value: the first good call had 0 and this one has 1, on both PIDs.
    EXPECT_EQ(au8Buf[3] & 0x0F, 1);
    EXPECT_EQ(au8Buf[188 + 3] & 0x0F, 1);
    EXPECT_EQ(m_objMuxer.GetPSIData(nullptr, &u32Len), 1u);
}

TEST_F(TSMuxerTest, PsiThatDoesNotFitIsRefused)
{
    CTSMuxer objMuxer;
    static UInt8 au8Big[400];
    memset(au8Big, 0x20, sizeof(au8Big));
    T_TSDescriptor tDesc = {};
    tDesc.pData = au8Big;
    tDesc.u32Size = sizeof(au8Big);
    ASSERT_EQ(objMuxer.SetSystemDescriptor(&tDesc, 1), 0u);
    ASSERT_EQ(objMuxer.AddStream(VIDEO_PID, 0x1B, 0xE0, nullptr, 0), 0u);
    UInt8 au8Buf[1000];
    // Enough for the two-packet minimum but not for this PMT. The section is 12 + 400 + 5 + 4 =
    // 421 bytes, with the pointer_field 422, which takes three packets of 184 payload bytes. With
    // the PAT that makes four packets or 752 bytes, so 500 gives 24.
    UInt32 u32Len = 500;
    EXPECT_EQ(objMuxer.GetPSIData(au8Buf, &u32Len), 24u);
    u32Len = sizeof(au8Buf);
    ASSERT_EQ(objMuxer.GetPSIData(au8Buf, &u32Len), 0u);
    EXPECT_EQ(u32Len, 4u * 188);
}

TEST_F(TSMuxerTest, FlushDecidesWhetherAQueueBelowItsLimitIsDrained)
{
    // The source time carries the frame index, which lets the drains below prove first-in,
    // first-out order.
    for (UInt64 i = 0; i < 10; ++i)
        ASSERT_EQ(Input(VIDEO_PID, 3, 90000 + i * 1500, 90000 + i * 1500, 100, i), 0u);
    EXPECT_EQ(Drain(0).u32Err, 28u);
    Delivered d = Drain(1);
    ASSERT_EQ(d.u32Err, 0u);
    EXPECT_EQ(d.tInfo.u32Flags & 1, 1u);
    // The reported time stamp is on the decoding time line. Here PTS and DTS are equal, so both
    // would give 90000.
    EXPECT_EQ(d.tInfo.u64TimeStamp, 90000u);
    EXPECT_EQ(d.tInfo.u16PID, VIDEO_PID);
    EXPECT_EQ(d.tInfo.u32FrameType, 3u);
    EXPECT_EQ(d.tInfo.u64SrcTime, 0u);
    EXPECT_EQ(d.tInfo.u32UserParam1, 7u);
    EXPECT_EQ(d.tInfo.u32UserParam2, 9u);
    for (UInt64 i = 1; i < 10; ++i)
        EXPECT_EQ(Drain(1).tInfo.u64SrcTime, i);
    EXPECT_EQ(Drain(1).u32Err, 28u);
}

TEST_F(TSMuxerTest, VideoQueueLimitIsTwentySecondsOfFrames)
{
    // 20 seconds at 60 frames per second are 1200 frames. The first 1200 are accepted, the next
    // one gets 14.
    for (UInt32 i = 0; i < 1200; ++i)
        ASSERT_EQ(Input(VIDEO_PID, 3, 1000 + i * 1500, 1000 + i * 1500), 0u) << i;
    EXPECT_EQ(Input(VIDEO_PID, 3, 9000000, 9000000), 14u);
    // A full queue is drained even without flush.
    ASSERT_EQ(Drain(0).u32Err, 0u);
    // One chunk has left, so 1199 remain and the queue is below its limit again. It also shows
    // that the refused frame was not queued, as the count would otherwise still be 1200.
    EXPECT_EQ(Drain(0).u32Err, 28u);
    EXPECT_EQ(Input(VIDEO_PID, 3, 1000 + 1200 * 1500, 1000 + 1200 * 1500), 0u);
}

TEST_F(TSMuxerTest, AudioQueueLimitCountsForEveryAudioStream)
{
    // The second audio stream stays empty. It is there to show that a full queue on one audio PID
    // blocks input on the others as well.
    ASSERT_EQ(m_objMuxer.AddStream(0x1012, 0x80, 0xBD, nullptr, 0), 0u);
    for (UInt32 i = 0; i < 1500; ++i)
        ASSERT_EQ(Input(AUDIO_PID, 5, 1000 + i * 900, 1000 + i * 900), 0u) << i;
    EXPECT_EQ(Input(AUDIO_PID, 5, 9000000, 9000000), 13u);
    EXPECT_EQ(Input(0x1012, 5, 1000, 1000), 13u);
    // Taking one chunk from the full queue is enough to reopen input for both audio streams.
    ASSERT_EQ(Drain(0).u32Err, 0u);
    EXPECT_EQ(Input(0x1012, 5, 1000, 1000), 0u);
}

TEST_F(TSMuxerTest, DecodingTimeOrderWithVideoFirstOnTies)
{
    // Video every 1500, audio every 900, both from 90000.
    for (UInt64 i = 0; i < 4; ++i)
        ASSERT_EQ(Input(VIDEO_PID, i == 0 ? 1 : 3, 90000 + i * 1500 + 3000, 90000 + i * 1500), 0u);
    for (UInt64 i = 0; i < 6; ++i)
        ASSERT_EQ(Input(AUDIO_PID, 5, 90000 + i * 900, 90000 + i * 900), 0u);
    // Pairs of PID and reported time. The video PTS lies 3000 above the DTS, so sorting by PTS
    // would give another sequence: the first video frame would come out at 93000.
    std::vector<std::pair<UInt16, UInt64>> vecOrder;
    for (;;) {
        Delivered d = Drain(1);
        if (d.u32Err == 28)
            break;
        ASSERT_EQ(d.u32Err, 0u);
        vecOrder.push_back({d.tInfo.u16PID, d.tInfo.u64TimeStamp});
    }
    // The ties are at 90000 and at 94500 (video frame 3 with 4500, audio chunk 5 with 4500). Video
    // comes first in both.
    const std::vector<std::pair<UInt16, UInt64>> vecExpected = {
        {VIDEO_PID, 90000}, {AUDIO_PID, 90000}, {AUDIO_PID, 90900}, {VIDEO_PID, 91500}, {AUDIO_PID, 91800},
        {AUDIO_PID, 92700}, {VIDEO_PID, 93000}, {AUDIO_PID, 93600}, {VIDEO_PID, 94500}, {AUDIO_PID, 94500}};
    EXPECT_EQ(vecOrder, vecExpected);
}

TEST_F(TSMuxerTest, AudioForwardJumpIsRepairedFromFiveSeconds)
{
    // 450000 ticks are five seconds. The second chunk is 449999 after the first and passes as it
    // is. The third is 450000 after the second and counts as a jump.
    const UInt64 L = 900000;
    ASSERT_EQ(Input(AUDIO_PID, 5, L, L), 0u);
    ASSERT_EQ(Input(AUDIO_PID, 5, L + 449999, L + 449999), 0u);
    ASSERT_EQ(Input(AUDIO_PID, 5, L + 449999 + 450000, L + 449999 + 450000), 0u);
    UInt64 p, d, c;
    ASSERT_EQ(Drain().u32Err, 0u);
    // The two initialisers run in the order written, so d1 is always the earlier chunk.
    Delivered d1 = Drain(), d2 = Drain();
    Stamps(d1, &p, &d, &c);
    EXPECT_EQ(p, L + 449999); // below the limit: unchanged
    Stamps(d2, &p, &d, &c);
    // Step of the last regular gap (449999) after the jumped chunk.
    EXPECT_EQ(p, L + 2 * 449999);
    EXPECT_EQ(d2.tInfo.u64TimeStamp, L + 2 * 449999);
}

TEST_F(TSMuxerTest, JumpWithoutKnownStepUsesDefault)
{
    // The jump comes with the second chunk, so there is no earlier gap to take as the step and
    // 1000 ticks are used. That shifts the stream by 450000 - 1000 = 449000, and the third chunk
    // becomes 450900 - 449000 = 1900 after L.
    const UInt64 L = 900000;
    ASSERT_EQ(Input(AUDIO_PID, 5, L, L), 0u);
    ASSERT_EQ(Input(AUDIO_PID, 5, L + 450000, L + 450000), 0u);
    ASSERT_EQ(Input(AUDIO_PID, 5, L + 450900, L + 450900), 0u);
    UInt64 p, d, c;
    Drain();
    Delivered d1 = Drain(), d2 = Drain();
    Stamps(d1, &p, &d, &c);
    EXPECT_EQ(p, L + 1000);
    Stamps(d2, &p, &d, &c);
    EXPECT_EQ(p, L + 1900); // the following chunk keeps its real spacing
}

TEST_F(TSMuxerTest, VideoJumpKeepsPtsDtsAndPcrTogether)
{
    // 30 frames at 60 fps (1500 apart) with B-frame reordering (PTS = DTS + 3000),
    // then the source clock jumps by 100 s.
    std::vector<UInt64> vecDTS;
    // Frame 14 has DTS 201000 and frame 15 has 9202500. The repair puts frame 15 one step of 1500
    // later, at 202500, and the later frames need the same shift of 9000000.
    for (UInt64 i = 0; i < 30; ++i)
        vecDTS.push_back(180000 + i * 1500 + (i >= 15 ? 9000000 : 0));
    for (UInt64 u64DTS : vecDTS)
        ASSERT_EQ(Input(VIDEO_PID, 3, u64DTS + 3000, u64DTS, 400), 0u);
    UInt64 u64Prev = 0;
    for (size_t i = 0; i < vecDTS.size(); ++i) {
        Delivered dl = Drain();
        ASSERT_EQ(dl.u32Err, 0u);
        UInt64 p, d, c;
        Stamps(dl, &p, &d, &c);
        // PTS, DTS and PCR must all be moved by one and the same amount. A shift applied to the
        // DTS alone would break the distance of 3000.
        EXPECT_EQ(p, d + 3000) << i;
        EXPECT_EQ(c, d) << i;
        EXPECT_EQ(dl.tInfo.u64TimeStamp, d);
        if (i > 0) {
            // The subtraction is unsigned, so a stamp that runs backwards gives a huge value and
            // fails here too.
            EXPECT_EQ(d - u64Prev, 1500u) << i;
        }
        u64Prev = d;
    }
}

TEST_F(TSMuxerTest, WrapOfTheClockIsCountedForOrdering)
{
    // PES time stamps have 33 bits, so the clock restarts at 0 after u64Top - 1.
    const UInt64 u64Top = 1ull << 33;
    ASSERT_EQ(Input(VIDEO_PID, 3, u64Top - 500, u64Top - 500), 0u);
    Delivered d0 = Drain();
    ASSERT_EQ(d0.u32Err, 0u);
    EXPECT_EQ(d0.tInfo.u64TimeStamp, u64Top - 500);
    // A fall from close to the top down to 500 is taken as a wrap, not as a jump to repair. For
    // ordering the frame counts as 500 + 8589934591 = 8589935091, which is later than the audio
    // chunk at 8589934492.
    ASSERT_EQ(Input(VIDEO_PID, 3, 500, 500), 0u);
    // Audio still before the wrap leaves first.
    ASSERT_EQ(Input(AUDIO_PID, 5, u64Top - 100, u64Top - 100), 0u);
    Delivered d1 = Drain();
    EXPECT_EQ(d1.tInfo.u16PID, AUDIO_PID);
    Delivered d2 = Drain();
    EXPECT_EQ(d2.tInfo.u16PID, VIDEO_PID);
    EXPECT_EQ(d2.tInfo.u64TimeStamp, 500u + 0x1FFFFFFFFull);
    UInt64 p, d, c;
    Stamps(d2, &p, &d, &c);
    EXPECT_EQ(p, 500u); // the stream itself is not touched
}

TEST_F(TSMuxerTest, SeventeenthAudioStreamIsListedButGetsNoQueue)
{
    // With the fixture's audio stream this makes 16, on PIDs 0x1011 to 0x1020. The next one
    // returns 15, yet its entry remains in the PMT, and input on it gets 16.
    for (UInt16 i = 1; i < 16; ++i)
        ASSERT_EQ(m_objMuxer.AddStream(AUDIO_PID + i, 0x80, 0xBD, nullptr, 0), 0u) << i;
    EXPECT_EQ(m_objMuxer.AddStream(0x1021, 0x80, 0xBD, nullptr, 0), 15u);
    EXPECT_EQ(Input(0x1021, 5, 1000, 1000), 16u);
    EXPECT_EQ(Input(AUDIO_PID + 15, 5, 1000, 1000), 0u);
    UInt8 au8Buf[1000];
    UInt32 u32Len = sizeof(au8Buf);
    ASSERT_EQ(m_objMuxer.GetPSIData(au8Buf, &u32Len), 0u);
    std::vector<TsPacketView> v = ReadTsPackets(au8Buf, u32Len);
    ASSERT_EQ(v.size(), 2u);
    const std::vector<UInt8>& s = v[1].vecPayload;
    const UInt32 u32SectionLen = (s[2] & 0x0F) << 8 | s[3];
    // The last stream entry before the CRC is PID 0x1021 with no descriptors.
    const UInt8* pLast = &s[1] + 3 + u32SectionLen - 4 - 5;
    EXPECT_EQ(pLast[0], 0x80);
    // The upper three bits of the PID field are reserved and set, so they are masked off first.
    EXPECT_EQ((pLast[1] & 0x1F) << 8 | pLast[2], 0x1021);
}

TEST_F(TSMuxerTest, ChunkLargerThanTheBufferStaysQueued)
{
    ASSERT_EQ(Input(AUDIO_PID, 5, 1000, 1000, 300), 0u); // two packets
    // 300 bytes pass the 188-byte minimum but cannot hold the two packets. The call reports the
    // 376 bytes needed and leaves the chunk in the queue for a retry with a larger buffer.
    Delivered d = Drain(1, 300);
    EXPECT_EQ(d.u32Err, 24u);
    EXPECT_EQ(m_u32Needed, 376u);
    d = Drain(1, 376);
    ASSERT_EQ(d.u32Err, 0u);
    EXPECT_EQ(d.vecData.size(), 376u);
    EXPECT_EQ(Drain(1).u32Err, 28u);
}

TEST_F(TSMuxerTest, Rejections)
{
    UInt8 au8Pes[32] = {0x00, 0x00, 0x01, 0xE0};
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, nullptr, 32, 3, 0, 0, 0), 1u);
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, au8Pes, 2, 3, 0, 0, 0), 1u);
    // Frame type 6 is out of range. On the next line the length 0x400000 must be refused before
    // the data is read, since the array has only 32 bytes.
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, au8Pes, 32, 6, 0, 0, 0), 1u);
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, au8Pes, 0x400000, 3, 0, 0, 0), 1u);
    // Short lengths give two codes: 2 bytes fail the argument check with 1, while 5 bytes get as
    // far as the PES check and give 4. A wrong start code gives 4 as well.
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, au8Pes, 5, 3, 0, 0, 0), 4u);
    au8Pes[2] = 0x02;
    EXPECT_EQ(m_objMuxer.InputPes(VIDEO_PID, au8Pes, 32, 3, 0, 0, 0), 4u);
    EXPECT_EQ(Input(0x1FF0, 5, 1, 1), 16u); // audio on an undeclared PID

    EXPECT_EQ(m_objMuxer.AddStream(0x1020, 0, 0xC0, nullptr, 0), 3u);
    EXPECT_EQ(m_objMuxer.AddStream(AUDIO_PID, 0x80, 0xBD, nullptr, 0), 10u);
    T_TSDescriptor tBad = {};
    // Tag 5 with length 4 but without raw bytes cannot be written out, which gives 17.
    tBad.u32Tag = 5;
    tBad.u8Length = 4;
    EXPECT_EQ(m_objMuxer.AddStream(0x1030, 0x80, 0xBD, &tBad, 1), 17u);
    // The packetiser kept the PID although the stream was not listed.
    EXPECT_EQ(m_objMuxer.AddStream(0x1030, 0x80, 0xBD, nullptr, 0), 10u);
    static UInt8 au8Raw[1009];
    // The descriptor sizes are summed: 1000 + 9 is refused, 1000 + 8 = 1008 is accepted. Together
    // with the 16 fixed bytes of a PMT section, 1008 makes 1024.
    T_TSDescriptor atRaw[2] = {};
    atRaw[0].pData = au8Raw;
    atRaw[0].u32Size = 1000;
    atRaw[1].pData = au8Raw;
    atRaw[1].u32Size = 9;
    EXPECT_EQ(m_objMuxer.SetSystemDescriptor(atRaw, 2), 18u);
    atRaw[1].u32Size = 8;
    EXPECT_EQ(m_objMuxer.SetSystemDescriptor(atRaw, 2), 0u);
    EXPECT_EQ(m_objMuxer.SetSystemDescriptor(nullptr, 0), 0u);

    T_TSMuxConfig tConfig = {};
    tConfig.u8StreamId = 0xC5;
    tConfig.f32FrameRate = 30.0f;
    EXPECT_EQ(m_objMuxer.SetConfigInfo(&tConfig), 8u);
    EXPECT_EQ(m_objMuxer.SetConfigInfo(nullptr), 1u);

    UInt8 au8Buf[200];
    // The output buffer must hold at least one packet of 188 bytes.
    UInt32 u32Len = 187;
    T_TSOutputInfo tInfo = {};
    EXPECT_EQ(m_objMuxer.GetTSData(au8Buf, &u32Len, 1, &tInfo), 1u);
    u32Len = sizeof(au8Buf);
    EXPECT_EQ(m_objMuxer.GetTSData(au8Buf, &u32Len, 1, nullptr), 1u);
    CTSMuxer objUnconfigured;
    ASSERT_EQ(objUnconfigured.AddStream(VIDEO_PID, 0x1B, 0xE0, nullptr, 0), 0u);
    EXPECT_EQ(objUnconfigured.GetTSData(au8Buf, &u32Len, 1, &tInfo), 1u);
    // au8Pes still has the wrong start code set above, so the result is the same 4 as on the
    // configured muxer.
    EXPECT_EQ(objUnconfigured.InputPes(VIDEO_PID, au8Pes, 32, 3, 0, 0, 0), 4u);
}

TEST_F(TSMuxerTest, LogsGoToTheInstalledCallbackWithTheirLevels)
{
    // The list is global, so lines of an earlier test have to go before the count below.
    g_vecLog.clear();
    TSMuxSetLogOut(CaptureLog);
    m_objMuxer.SetSystemDescriptor(nullptr, 0);
    Drain(1);
    // Must run while the callback is installed: an unknown code returns null and also writes the
    // third log line. EXPECT is used up to the removal of the callback, because an ASSERT that
    // failed would leave it installed for later tests.
    EXPECT_EQ(CTSMuxer::GetErrorInfo(31), nullptr);
    TSMuxSetLogOut(nullptr);
    ASSERT_EQ(g_vecLog.size(), 3u);
    EXPECT_EQ(g_vecLog[0].s32Level, 20000);
    EXPECT_EQ(g_vecLog[0].strText, "No System Descriptor !");
    EXPECT_EQ(g_vecLog[1].s32Level, 10000);
    EXPECT_EQ(g_vecLog[1].strText, "There have not Audio or Vedio TS Stream !");
    EXPECT_EQ(g_vecLog[2].strText, "eErrno = 31.");
    EXPECT_STREQ(CTSMuxer::GetErrorInfo(0), "Operation is successful.");
}

// The PES packers' buffers are pooled and the muxer holds a packer's PES by
// reference: a buffer must not be handed out again while its packets are
// still to be written, whatever the sizes and streams that come later.
TEST_F(TSMuxerTest, PooledPesBuffersStayIntactUntilTheirPacketsAreOut)
{
    CPESPacker* pVideo = m_objMuxer.CreatePesPacker();
    T_PesSetInfo tSet = {0xE0, 60.0f};
    ASSERT_EQ(pVideo->SetPesInfo(&tSet, 0), 0u);
    CPESPacker* pAudio = nullptr;
    // One clock for both streams. Each frame is 1500 later than the one before, so chunks leave in
    // the order they were fed and no jump repair sets in.
    UInt64 u64Ts = 90000;
    // Feeds one frame of i_u32Size bytes i_u8Fill through a packer; the
    // caller's record goes back at once, as the stream sender does it.
    auto Feed = [&](CPESPacker* i_pPacker, UInt16 i_u16PID, UInt32 i_u32Type, UInt32 i_u32Size, UInt8 i_u8Fill) {
        std::vector<UInt8> vecFrame(i_u32Size, i_u8Fill);
        T_PayloadInfo tIn = {};
        tIn.pBuf = vecFrame.data();
        tIn.u32Length = i_u32Size;
        tIn.u32FrameType = i_u32Type;
        tIn.u64PTS = tIn.u64DTS = u64Ts += 1500;
        ASSERT_EQ(i_pPacker->InputPayload(&tIn), 0u);
        T_PesInfo tPes = {};
        ASSERT_EQ(i_pPacker->GetPesInfo(&tPes), 0u);
        ASSERT_EQ(m_objMuxer.InputPes(i_u16PID, tPes.pBuf, tPes.u32Length, tPes.u32FrameType, 0, 0, 0), 0u);
        i_pPacker->ReleasePesInfo(&tPes);
        // Releasing clears the caller's record, so the pointer cannot be used by mistake
        // afterwards.
        EXPECT_EQ(tPes.pBuf, nullptr);
        vecFrame.assign(i_u32Size, 0); // the muxer keeps no reference to the frame
    };
    // Elementary-stream bytes per PID, PES by PES, as delivered.
    std::map<UInt16, std::vector<std::vector<UInt8>>> mapOut;
    auto DrainAll = [&] {
        Delivered d;
        // The 300000-byte frame does not fit Drain's default buffer, so the largest chunk size is
        // used. The loop ends at the first error, which has to be 28, queues empty.
        while ((d = Drain(1, TSMUX_MAX_CHUNK_LEN)).u32Err == 0) {
            for (const TsPacketView& t : ReadTsPackets(d.vecData.data(), d.vecData.size())) {
                std::vector<std::vector<UInt8>>& vecPes = mapOut[t.u16PID];
                size_t uSkip = 0;
                if (t.bUnitStart) {
                    vecPes.emplace_back();
                    // A unit start opens a new PES. Its 9 fixed header bytes and the header data
                    // counted by byte 8 are skipped, so only frame bytes are collected.
                    uSkip = 9u + t.vecPayload[8];
                }
                ASSERT_FALSE(vecPes.empty());
                vecPes.back().insert(vecPes.back().end(), t.vecPayload.begin() + (long)uSkip, t.vecPayload.end());
            }
        }
        EXPECT_EQ(d.u32Err, 28u);
    };

    // Each frame has its own fill byte, so a buffer handed out too early shows up as foreign bytes
    // in the comparison at the end.
    Feed(pVideo, VIDEO_PID, 3, 1000, 0x11);
    Feed(pVideo, VIDEO_PID, 1, 300000, 0x22); // larger than any pooled buffer so far
    Feed(pVideo, VIDEO_PID, 3, 900, 0x33);
    DrainAll();
    // A buffer that came back is reused; a stream added now gets its own.
    Feed(pVideo, VIDEO_PID, 3, 1000, 0x44);
    ASSERT_EQ(m_objMuxer.AddStream(AUDIO_PID + 1, 0x0F, 0xC0, nullptr, 0), 0u);
    pAudio = m_objMuxer.CreatePesPacker();
    T_PesSetInfo tAudioSet = {0xC0, 60.0f};
    ASSERT_EQ(pAudio->SetPesInfo(&tAudioSet, 0), 0u);
    Feed(pAudio, AUDIO_PID + 1, 5, 400, 0x55);
    Feed(pVideo, VIDEO_PID, 3, 2000, 0x66);
    // The packers may go before their PES are out.
    m_objMuxer.DestroyPesPacker(pVideo);
    m_objMuxer.DestroyPesPacker(pAudio);
    DrainAll();

    const std::vector<std::vector<UInt8>>& vecVideo = mapOut[VIDEO_PID];
    ASSERT_EQ(vecVideo.size(), 5u);
    const std::pair<UInt32, UInt8> atVideo[] = {{1000, 0x11}, {300000, 0x22}, {900, 0x33}, {1000, 0x44}, {2000, 0x66}};
    // The comparison covers size and content, so stuffing bytes taken for payload would fail as
    // well.
    for (size_t i = 0; i < vecVideo.size(); ++i)
        EXPECT_EQ(vecVideo[i], std::vector<UInt8>(atVideo[i].first, atVideo[i].second)) << i;
    ASSERT_EQ(mapOut[AUDIO_PID + 1].size(), 1u);
    EXPECT_EQ(mapOut[AUDIO_PID + 1][0], std::vector<UInt8>(400, 0x55));
}
