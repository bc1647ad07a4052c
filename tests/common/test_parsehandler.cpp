// The parse handler against transport streams built packet by packet: one
// table of streams with the frames and log lines each must give, then the
// buffer growth and size limits, the argument checks and the chain links.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/parse_handler.h"

#include "handlertestutil.h"
#include "logcapture.h"

namespace {
typedef CTsBuilder B;

// Values are i_s16Start + i * i_s16Step, narrowed to 16 bits. Ramp(480, -3000, 13) ends at -3000 +
// 479 * 13 = 3227.
std::vector<int16_t> Ramp(size_t i_u32Count, int16_t i_s16Start, int16_t i_s16Step)
{
    std::vector<int16_t> vec(i_u32Count);
    for (size_t i = 0; i < i_u32Count; ++i)
        vec[i] = int16_t(i_s16Start + int16_t(i) * i_s16Step);
    return vec;
}

// What one delivery must contain. The vectors that do not belong to the frame's type stay empty.
struct T_Frame {
    UInt32 u32Type;
    Bytes vecVideo;
    std::vector<int16_t> vecLeft, vecRight;
    UInt32 u32Rate; // audio only
    UInt64 u64Pts;  // microseconds
};

T_Frame Video(const Bytes& i_vecAu, UInt64 i_u64Pts90k)
{
    // Converts 90 kHz ticks to microseconds, multiplying before dividing so that no precision is
    // lost early: 93600 * 100 / 9 = 1040000.
    return {DATA_DESC_VIDEO_H264, i_vecAu, {}, {}, 0, i_u64Pts90k * 100 / 9};
}

T_Frame Audio(const std::vector<int16_t>& i_vecL, const std::vector<int16_t>& i_vecR, UInt32 i_u32Rate,
              UInt64 i_u64Pts90k)
{
    // Uses the same tick conversion as Video: 90450 becomes 1005000 microseconds.
    return {DATA_DESC_AUDIO_PCM, {}, i_vecL, i_vecR, i_u32Rate, i_u64Pts90k * 100 / 9};
}

struct T_StreamCase {
    std::string strName;
    Bytes vecStream;
    std::vector<T_Frame> vecFrames;
    // A count of 0 states that the piece must not be logged at all.
    std::vector<std::pair<std::string, size_t>> vecLogs; // piece, count
    bool bFails;                                         // some read returns -1
};

// A frame is handed on when the next start of the same stream arrives, so the last unit of each
// stream stays in the buffer and is missing from the expected frames. Each case has its own
// builder, so no builder state passes from one case to the next.
std::vector<T_StreamCase> StreamCases()
{
    std::vector<T_StreamCase> vecCases;
    Bytes vecAu1 = AccessUnit(1000, 1), vecAu2 = AccessUnit(500, 2);
    // 480 sample pairs take 1920 bytes, and with the 4-byte header 1924. The two ramps differ, so
    // swapped channels would be noticed.
    std::vector<int16_t> vecL = Ramp(480, -3000, 13), vecR = Ramp(480, 0x1234, -7);
    std::vector<int16_t> vecL8 = Ramp(8, 100, 1), vecR8 = Ramp(8, -100, -1);
    {
        B b;
        vecCases.push_back(
            {"video unit goes on when the next starts",
             Concat(Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, vecAu1)), b.Pes(B::VIDEO_PID, 93600, vecAu2)),
             {Video(vecAu1, 90000)},
             {},
             false});
    }
    {
        B b;
        vecCases.push_back(
            {"first start has nothing to hand on", Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, vecAu1)), {}, {}, false});
    }
    {
        B b;
        Bytes vecS = Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, vecAu1));
        Bytes vecBad = B::NullPacket();
        // A transport packet must begin with 0x47. The bad one sits between two video units, and
        // the first unit must still come out whole.
        vecBad[0] = 0x00; // no sync byte
        vecS = Concat(Concat(vecS, vecBad), b.Pes(B::VIDEO_PID, 93600, vecAu2));
        vecCases.push_back(
            {"bad packet skipped", vecS, {Video(vecAu1, 90000)}, {{"parse ts packet err, eTSErr=", 1}}, false});
    }
    {
        B b;
        Bytes vecS = Concat(b.Psi(), b.Pes(B::AUDIO_PID, 90000, Lpcm(1, vecL, vecR)));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Lpcm(1, vecL, vecR)));
        vecCases.push_back({"1924 bytes of lpcm give 960 per channel",
                            vecS,
                            {Audio(vecL, vecR, 48000, 90000)},
                            {{"unkonwn audio sample", 0}, {"actual len", 0}},
                            false});
    }
    // Codes 4 and 5 select 96000 and 192000. Code 7 is not known: it must fall back to 48000 and
    // log one message.
    for (std::pair<uint8_t, UInt32> stRate : {std::make_pair(uint8_t(4), 96000u), std::make_pair(uint8_t(5), 192000u),
                                              std::make_pair(uint8_t(7), 48000u)}) {
        B b;
        Bytes vecS = Concat(b.Psi(), b.Pes(B::AUDIO_PID, 90000, Lpcm(stRate.first, vecL8, vecR8)));
        // The second frame has code 1, for 48000. The delivered frame must report its own rate,
        // not that of the start which releases it.
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Lpcm(1, vecL8, vecR8)));
        vecCases.push_back({"rate code " + std::to_string(stRate.first),
                            vecS,
                            {Audio(vecL8, vecR8, stRate.second, 90000)},
                            {{"unkonwn audio sample", stRate.first == 7 ? 1u : 0u}},
                            false});
    }
    {
        B b;
        // The header claims 100 bytes, but 8 pairs make 32. The mismatch is logged and the frame
        // is delivered with the samples that really arrived.
        Bytes vecS = Concat(b.Psi(), b.Pes(B::AUDIO_PID, 90000, Lpcm(1, vecL8, vecR8, 100)));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Lpcm(1, vecL8, vecR8)));
        vecCases.push_back({"header length differs",
                            vecS,
                            {Audio(vecL8, vecR8, 48000, 90000)},
                            {{"audio frame len <100>, actual len <32>", 1}},
                            false});
    }
    {
        // Payloads cut short: inside the header, and with fewer sample bytes
        // than one pair, nothing is handed on; six sample bytes give one pair.
        B b;
        Bytes vecS = b.Psi();
        // Two bytes end inside the 4-byte header, so the next start finds no frame to deliver.
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90000, Bytes{0x07, 0x80}));
        // The header is complete and its length of 2 is true, but two sample bytes do not fill a
        // 4-byte pair.
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Bytes{0x00, 0x02, 0x31, 0x40, 0x12, 0x34}));
        vecS =
            Concat(vecS, b.Pes(B::AUDIO_PID, 90900, Bytes{0x00, 0x06, 0x34, 0x40, 0x12, 0x34, 0xAB, 0xCD, 0x55, 0x66}));
        // A frame with a header and no samples. It serves to release the one before it.
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 91350, Bytes{0x00, 0x00, 0x31, 0x40}));
        vecCases.push_back(
            {"truncated lpcm", vecS, {Audio({0x1234}, {int16_t(0xABCD)}, 96000, 90900)}, {{"actual len", 0}}, false});
    }
    {
        // 170 payload bytes in the start packet, 184 in each further one:
        // the 23rd packet takes the buffer past 4096.
        B b;
        // After 22 packets the buffer holds 170 + 21 * 184 = 4034 bytes, and the 23rd would make
        // it 4218. The error comes while the frame is being collected, so the stream needs no
        // second start.
        Bytes vecS = Concat(b.Psi(), b.Pes(B::AUDIO_PID, 90000, Bytes(4300, 0x11)));
        vecCases.push_back({"audio frame too big", vecS, {}, {{"audio frame len <4218> too big", 1}}, true});
    }
    {
        // Both streams interleaved: each frame goes on at its own stream's
        // next start.
        B b;
        Bytes vecS = b.Psi();
        vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 90000, vecAu1));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90000, Lpcm(1, vecL, vecR)));
        vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 93600, vecAu2));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90450, Lpcm(1, vecL8, vecR8)));
        vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 97200, vecAu1));
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, 90900, Lpcm(1, vecL8, vecR8)));
        // The order follows the releasing starts, not the time stamps alone: video at 93600
        // releases the first unit, audio at 90450 the first audio frame, and so on. Video at 97200
        // and audio at 90900 stay in the buffer.
        vecCases.push_back({"video and audio interleaved",
                            vecS,
                            {Video(vecAu1, 90000), Audio(vecL, vecR, 48000, 90000), Video(vecAu2, 93600),
                             Audio(vecL8, vecR8, 48000, 90450)},
                            {},
                            false});
    }
    return vecCases;
}

// A parse handler with two capturing next handlers.
struct T_Chain {
    std::vector<T_Delivery> vecSeen;
    CParseHandler objParse{0};
    CCaptureHandler objFirst{&vecSeen, 1};
    CCaptureHandler objSecond{&vecSeen, 2};
    stDataDescInfo stInfo{DATA_DESC_TS, nullptr, 0};

    T_Chain()
    {
        // Deliveries follow the order of these calls, which the tests rely on when they expect
        // handler 1 before handler 2.
        objParse.AddNextHandler(&objFirst);
        objParse.AddNextHandler(&objSecond);
    }
    // Picks out the deliveries of one handler and keeps their order, so that index i is that
    // handler's frame i.
    std::vector<T_Delivery> Of(int i_s32Handler) const
    {
        std::vector<T_Delivery> vecOut;
        for (const T_Delivery& st : vecSeen)
            if (st.s32Handler == i_s32Handler)
                vecOut.push_back(st);
        return vecOut;
    }
};
} // namespace

TEST(ParseHandler, StreamsGiveTheirFramesAndMessages)
{
    for (const T_StreamCase& stCase : StreamCases()) {
        SCOPED_TRACE(stCase.strName);
        // A new chain and log for each case, so frames still in the buffer, counters and messages
        // do not carry over.
        T_Chain objChain;
        CLogCapture objLog;
        std::vector<SInt32> vecResults = FeedChain(objChain.objParse, stCase.vecStream, &objChain.stInfo);
        bool bFailed = false;
        for (size_t i = 0; i < vecResults.size(); ++i) {
            // Reads are 940 bytes, which is five packets, and the last may be shorter: a stream of
            // 11 packets, 2068 bytes, is read as 940, 940 and 188.
            size_t u32Read = std::min<size_t>(940, stCase.vecStream.size() - i * 940);
            if (vecResults[i] == -1)
                bFailed = true;
            else
                EXPECT_EQ(vecResults[i], SInt32(u32Read)) << "read " << i;
        }
        EXPECT_EQ(bFailed, stCase.bFails);

        // Each frame reaches the first next handler, then the second, with
        // the chunk the parse handler was called with.
        ASSERT_EQ(objChain.vecSeen.size(), 2 * stCase.vecFrames.size());
        for (size_t i = 0; i < objChain.vecSeen.size(); ++i) {
            // Deliveries must alternate 1, 2, 1, 2: one frame reaches both handlers before the
            // next frame goes out.
            EXPECT_EQ(objChain.vecSeen[i].s32Handler, int(i % 2 + 1));
            EXPECT_EQ(objChain.vecSeen[i].u32Len % 188, 0u);
            EXPECT_LE(objChain.vecSeen[i].u32Len, 940u);
        }
        std::vector<T_Delivery> vecFirst = objChain.Of(1);
        UInt32 u32Video = 0, u32Audio = 0;
        for (size_t i = 0; i < stCase.vecFrames.size(); ++i) {
            const T_Frame& stWant = stCase.vecFrames[i];
            const T_Delivery& stGot = vecFirst[i];
            EXPECT_EQ(stGot.u32DataType, stWant.u32Type) << "frame " << i;
            EXPECT_EQ(stGot.u64Pts, stWant.u64Pts) << "frame " << i;
            if (stWant.u32Type == DATA_DESC_VIDEO_H264) {
                ++u32Video;
                EXPECT_EQ(stGot.vecVideo, stWant.vecVideo) << "frame " << i;
            } else {
                ++u32Audio;
                EXPECT_EQ(stGot.vecLeft, stWant.vecLeft) << "frame " << i;
                EXPECT_EQ(stGot.vecRight, stWant.vecRight) << "frame " << i;
                EXPECT_EQ(stGot.u32SampleRate, stWant.u32Rate) << "frame " << i;
            }
            EXPECT_EQ(objChain.Of(2)[i].vecVideo, stGot.vecVideo);
            EXPECT_EQ(objChain.Of(2)[i].vecLeft, stGot.vecLeft);
        }
        // The counters count frames and not deliveries, so two next handlers do not double them.
        EXPECT_EQ(objChain.objParse.m_u32VideoFrmCnt, u32Video);
        EXPECT_EQ(objChain.objParse.m_u32AudioFrmCnt, u32Audio);
        for (const auto& stLog : stCase.vecLogs)
            EXPECT_EQ(objLog.Count(stLog.first), stLog.second) << stLog.first;
    }
}

TEST(ParseHandler, StartWhosePayloadOffsetEqualsItsLengthAddsNothing)
{
    // Video and audio are collected separately, so the same case runs once for each stream.
    for (uint16_t u16Pid : {B::VIDEO_PID, B::AUDIO_PID}) {
        SCOPED_TRACE(u16Pid);
        T_Chain objChain;
        B b;
        std::vector<int16_t> vecL = Ramp(8, 5, 3);
        Bytes vecFirst = u16Pid == B::VIDEO_PID ? AccessUnit(400, 1) : Lpcm(1, vecL, vecL);
        Bytes vecSecond = u16Pid == B::VIDEO_PID ? AccessUnit(100, 2) : Lpcm(1, vecL, vecL);
        // Neither a delivery nor a new time stamp at the header-only start.
        FeedChain(objChain.objParse,
                  Concat(Concat(b.Psi(), b.Pes(u16Pid, 90000, vecFirst)), b.HeaderOnlyPes(u16Pid, 91800)),
                  &objChain.stInfo);
        // An ordinary second start would have released the first frame by now.
        EXPECT_TRUE(objChain.vecSeen.empty());
        // The same builder and chain go on, so this start finds the first frame still in the
        // buffer.
        FeedChain(objChain.objParse, b.Pes(u16Pid, 93600, vecSecond), &objChain.stInfo);
        ASSERT_EQ(objChain.Of(1).size(), 1u);
        // 90000 ticks are 1000000 microseconds. Had the header-only start replaced the time stamp,
        // this would be 1020000.
        EXPECT_EQ(objChain.Of(1)[0].u64Pts, 1000000u);
        if (u16Pid == B::VIDEO_PID)
            EXPECT_EQ(objChain.Of(1)[0].vecVideo, vecFirst);
        else
            EXPECT_EQ(objChain.Of(1)[0].vecLeft, vecL);
    }
}

TEST(ParseHandler, AudioSequenceNumbersCountStarts)
{
    T_Chain objChain;
    B b;
    Bytes vecS = b.Psi();
    std::vector<int16_t> vecL = Ramp(4, 1, 1);
    // Four starts 450 ticks, or 5 ms, apart. The fourth frame stays in the buffer, so three are
    // delivered.
    for (UInt64 u64Pts = 90000; u64Pts < 90000 + 4 * 450; u64Pts += 450)
        vecS = Concat(vecS, b.Pes(B::AUDIO_PID, u64Pts, Lpcm(1, vecL, vecL)));
    FeedChain(objChain.objParse, vecS, &objChain.stInfo);
    std::vector<T_Delivery> vecFirst = objChain.Of(1);
    ASSERT_EQ(vecFirst.size(), 3u);
    // Numbers are compared with the first one seen, so the test does not fix where counting
    // starts, only that it rises by one per frame.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(vecFirst[i].u32Seq, vecFirst[0].u32Seq + i);
}

TEST(ParseHandler, ConsumesWholePacketsOnly)
{
    T_Chain objChain;
    CLogCapture objLog;
    B b;
    Bytes vecPsi;
    for (int i = 0; i < 4; ++i)
        vecPsi = Concat(vecPsi, b.Psi()); // ten packets
    // The result is the length rounded down to whole packets: 1000 / 188 = 5, so 940 bytes are
    // used. Less than one packet gives 0, which is not an error. The longest read, 1504 bytes, is
    // eight packets and must fit in vecPsi.
    const struct {
        UInt32 u32Len;
        SInt32 s32Result;
    } astCases[] = {{1, 0}, {187, 0}, {188, 188}, {300, 188}, {940, 940}, {1000, 940}, {1504, 1504}};
    for (const auto& stCase : astCases) {
        // Set again before each call, so that no call depends on what the one before it left in
        // the structure.
        objChain.stInfo.u32DataType = DATA_DESC_TS;
        EXPECT_EQ(objChain.objParse.process(vecPsi.data(), stCase.u32Len, &objChain.stInfo), stCase.s32Result)
            << stCase.u32Len;
    }
    EXPECT_TRUE(objChain.vecSeen.empty());
    EXPECT_EQ(objLog.Count(300, ""), 0u);
}

TEST(ParseHandler, RefusesBadArgumentsAndWorksOnlyWithAParser)
{
    CLogCapture objLog;
    B b;
    Bytes vecPsi = b.Psi();
    {
        T_Chain objChain;
        EXPECT_EQ(objChain.objParse.process(vecPsi.data(), 376, nullptr), -1);
        EXPECT_EQ(objLog.Count(300, "CParseHandler process para err"), 1u);
        // Only the missing description is logged. Clearing here lets the check at the end of the
        // block prove that null data, length 0 and the wrong data types are refused without a
        // message.
        objLog.Clear();
        EXPECT_EQ(objChain.objParse.process(nullptr, 376, &objChain.stInfo), -1);
        EXPECT_EQ(objChain.objParse.process(vecPsi.data(), 0, &objChain.stInfo), -1);
        for (UInt32 u32Type : {0u, 2u, 4u, 5u, 9u}) {
            objChain.stInfo.u32DataType = u32Type;
            EXPECT_EQ(objChain.objParse.process(vecPsi.data(), 376, &objChain.stInfo), -1) << u32Type;
        }
        EXPECT_TRUE(objLog.Lines().empty());
    }

    // Without the mark 0 there is no parser until ParseTsInit.
    std::vector<T_Delivery> vecSeen;
    CCaptureHandler objSink(&vecSeen, 1);
    // Built without an argument, unlike the parse handler in T_Chain.
    CParseHandler objLate;
    objLate.AddNextHandler(&objSink);
    Bytes vecS = Concat(Concat(vecPsi, b.Pes(B::VIDEO_PID, 90000, AccessUnit(300, 3))),
                        b.Pes(B::VIDEO_PID, 93600, AccessUnit(300, 4)));
    stDataDescInfo stInfo{DATA_DESC_TS, nullptr, 0};
    EXPECT_EQ(objLate.process(vecS.data(), 940, &stInfo), -1);
    EXPECT_EQ(objLog.Count(300, ""), 1u);
    EXPECT_EQ(objLog.Count(300, "CParseHandler process without ts demuxer"), 1u);
    EXPECT_EQ(objLate.ParseTsInit(), 1);
    // The refused read used up nothing, so the stream is fed again from its beginning. It has two
    // units, and the second stays in the buffer.
    std::vector<SInt32> vecResults = FeedChain(objLate, vecS, &stInfo);
    EXPECT_EQ(vecResults.front(), 940);
    ASSERT_EQ(vecSeen.size(), 1u);
    EXPECT_EQ(vecSeen[0].vecVideo, AccessUnit(300, 3));
}

TEST(ParseHandler, VideoBufferGrowsByExactSizeOnlyForLargerUnits)
{
    T_Chain objChain;
    CLogCapture objLog(600);
    B b;
    // 1000 bytes more than the buffer's first capacity of 524288, so the last few packets of the
    // unit must each make it grow.
    const size_t u32Big = 524288 + 1000;
    Bytes vecAu = AccessUnit(u32Big, 5);
    Bytes vecS = Concat(Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, vecAu)), b.Pes(B::VIDEO_PID, 93600, vecAu));
    // A small third unit, there to release the second large one.
    vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 97200, AccessUnit(10, 6)));

    // The start packet carries 170 bytes, each further one 184: every packet
    // that takes the unit past the capacity grows it to the bytes held plus
    // that packet's payload plus one.
    std::vector<std::string> vecWant;
    UInt32 u32Cap = 524288, u32Held = 0;
    for (size_t u32Pos = 0; u32Pos < u32Big;) {
        UInt32 u32Take = UInt32(std::min<size_t>(u32Pos == 0 ? 170 : 184, u32Big - u32Pos));
        // Filling the buffer exactly does not grow it. With 524202 bytes held, the next 184 make
        // 524386 and the capacity becomes 524387. That leaves one spare byte, so the following
        // packet has to grow it again, to 524571.
        if (u32Held + u32Take > u32Cap) {
            u32Cap = u32Held + u32Take + 1;
            vecWant.push_back("video frame new buf len " + std::to_string(u32Cap));
        }
        u32Held += u32Take;
        u32Pos += u32Take;
    }
    ASSERT_GE(vecWant.size(), 5u);

    std::vector<SInt32> vecResults = FeedChain(objChain.objParse, vecS, &objChain.stInfo);
    for (SInt32 s32Result : vecResults)
        EXPECT_NE(s32Result, -1);
    std::vector<std::string> vecGot;
    for (const CLogCapture::Line& stLine : objLog.Lines())
        if (stLine.strText.find("video frame new buf len") != std::string::npos) {
            EXPECT_EQ(stLine.s32Priority, 600);
            // Cuts off the part from " --[" on, so that the bare message can be compared.
            vecGot.push_back(stLine.strText.substr(0, stLine.strText.find(" --[")));
        }
    EXPECT_EQ(vecGot, vecWant); // the second unit of that size needs no growth
    std::vector<T_Delivery> vecFirst = objChain.Of(1);
    ASSERT_EQ(vecFirst.size(), 2u);
    EXPECT_TRUE(vecFirst[0].vecVideo == vecAu);
    EXPECT_TRUE(vecFirst[1].vecVideo == vecAu);
}

TEST(ParseHandler, UnitOfFourMebibytesIsDroppedWithMinusOne)
{
    T_Chain objChain;
    CLogCapture objLog(300);
    B b;
    // 170 + 184 * 22794 = 4194266 bytes fit; the next packet takes the unit
    // to 4194450, past the limit.
    Bytes vecS = Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, AccessUnit(4194304 + 400, 7)));
    // This start releases what was collected from the rest of the oversized unit.
    vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 93600, AccessUnit(200, 8)));
    vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 97200, AccessUnit(300, 9)));
    // Needed to release the 300-byte unit, which is the last frame the test expects.
    vecS = Concat(vecS, b.Pes(B::VIDEO_PID, 100800, AccessUnit(10, 10)));
    std::vector<SInt32> vecResults = FeedChain(objChain.objParse, vecS, &objChain.stInfo);
    // One read alone may fail: after the drop the handler must go on accepting data without being
    // set up again.
    EXPECT_EQ(std::count(vecResults.begin(), vecResults.end(), -1), 1);
    EXPECT_EQ(objLog.Count(300, "video frame too big"), 1u);
    // The rest of that read stays unparsed and the rest of the unit starts a
    // fresh frame; the stream is whole again from the next units on.
    std::vector<T_Delivery> vecFirst = objChain.Of(1);
    ASSERT_FALSE(vecFirst.empty());
    // What is left of the oversized unit may still be delivered, but no delivery may reach the
    // limit of 4194304 bytes.
    for (const T_Delivery& stOne : vecFirst)
        EXPECT_LT(stOne.vecVideo.size(), 4194304u);
    EXPECT_EQ(vecFirst.back().vecVideo, AccessUnit(300, 9));
    // The last frame must carry its own time stamp, 97200 ticks or 1080000 microseconds, and
    // nothing left from the dropped unit.
    EXPECT_EQ(vecFirst.back().u64Pts, 97200u * 100 / 9);
}

TEST(Handler, LinksTagsAndParameter)
{
    std::vector<T_Delivery> vecSeen;
    CCaptureHandler objA(&vecSeen, 1), objB(&vecSeen, 2), objC(&vecSeen, 3);
    CParseHandler objParse(0);
    // The handlers are added as 3, 1, 2, so the order checked below can come only from the order
    // of the calls, not from their numbers or their place in memory.
    EXPECT_EQ(objParse.AddNextHandler(&objC), 1);
    EXPECT_EQ(objParse.AddNextHandler(&objA), 1);
    EXPECT_EQ(objParse.AddNextHandler(&objB), 1);
    EXPECT_EQ(objParse.AddTag(7), 1);
    EXPECT_EQ(objParse.AddTag(8), 1);
    EXPECT_EQ(objParse.SetParam(9), 1);
    B b;
    Bytes vecS = Concat(Concat(b.Psi(), b.Pes(B::VIDEO_PID, 90000, AccessUnit(100, 1))),
                        b.Pes(B::VIDEO_PID, 93600, AccessUnit(100, 2)));
    stDataDescInfo stInfo{DATA_DESC_TS, nullptr, 0};
    FeedChain(objParse, vecS, &stInfo);
    // The first unit is released by the second start and goes to all three handlers. The second
    // unit stays in the buffer.
    ASSERT_EQ(vecSeen.size(), 3u);
    EXPECT_EQ(vecSeen[0].s32Handler, 3);
    EXPECT_EQ(vecSeen[1].s32Handler, 1);
    EXPECT_EQ(vecSeen[2].s32Handler, 2);
}
