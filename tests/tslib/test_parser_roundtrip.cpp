// Our muxer's output read back by our parser: the same program, PIDs, stream
// kinds, descriptors, PES time stamps and elementary-stream bytes.
#include <vector>

#include <gtest/gtest.h>

#include "parsecollect.h"
#include "parsemuxfeed.h"
#include "tsdescriptors.h"

namespace {

const UInt16 VIDEO_PID = 0x1010;
const UInt16 LPCM_PID = 0x1011;
const UInt16 AAC_PID = 0x1012;

// One access unit as fed to the muxer and later compared with the parsed PES. Equal pts and dts
// lead to a PTS-only header, different ones to a header with both.
struct Frame {
    UInt16 pid;
    UInt32 type; // 1 key, 3 P, 5 audio
    UInt64 pts;
    UInt64 dts;
    std::vector<UInt8> bytes;
};

class MuxerRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three values differ, so exchanged fields or bytes would show up when the descriptor
        // is read back.
        T_TSDescriptor tVbr = VbrDescriptor(0x1234, 0x56, 0x78);
        ASSERT_EQ(m_objMuxer.SetSystemDescriptor(&tVbr, 1), 0u);
        // Read back below as profile 100, level 41, constraint set 1, compatible flags 0x05 and
        // the 24-hour flag; the flags expected to be 0 are checked too.
        T_TSDescriptor tAvc = AvcDescriptor(100, 41, 1, 0x05, 1);
        ASSERT_EQ(m_objMuxer.AddStream(VIDEO_PID, 0x1B, 0xE0, &tAvc, 1), 0u);
        ASSERT_EQ(m_objMuxer.AddStream(LPCM_PID, 0x80, 0xBD, nullptr, 0), 0u);
        ASSERT_EQ(m_objMuxer.AddStream(AAC_PID, 0x0F, 0xC0, nullptr, 0), 0u);
        T_TSMuxConfig tConfig = {};
        tConfig.u8StreamId = 0xE0;
        tConfig.f32FrameRate = 60.0f;
        ASSERT_EQ(m_objMuxer.SetConfigInfo(&tConfig), 0u);
    }

    // Draining after each frame appends its packets to m_vecTS in feeding order. A failed ASSERT
    // here leaves only Feed, so the test goes on with the next frame.
    void Feed(const Frame& f)
    {
        UInt8 u8StreamId = f.pid == VIDEO_PID ? 0xE0 : (f.pid == LPCM_PID ? 0xBD : 0xC0);
        ASSERT_EQ(MuxFeedFrame(m_objMuxer, f.pid, u8StreamId, f.type, f.pts, f.dts, f.bytes), 0u);
        ASSERT_EQ(MuxDrain(m_objMuxer, m_vecTS, 0), 28u);
    }

    CTSMuxer m_objMuxer;
    std::vector<UInt8> m_vecTS;
};

// Successive bytes differ by 7 modulo 256, so values repeat only after 256 bytes. Losing one
// 184-byte packet payload would shift the pattern and fail the comparison; the seed tells frames
// apart.
std::vector<UInt8> Pattern(size_t n, UInt8 seed)
{
    std::vector<UInt8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = UInt8(seed + i * 7);
    return v;
}

TEST_F(MuxerRoundTrip, ParsesBackToWhatWasMuxed)
{
    std::vector<Frame> frames;
    const UInt64 base = 900000;
    for (int i = 0; i < 12; ++i) {
        UInt64 dts = base + UInt64(i) * 3000;
        // Key frames are large (many packets), the others vary around one
        // packet; every second picture is reordered (PTS ahead of DTS).
        size_t size = i % 6 == 0 ? 9000 : 120 + i * 37;
        // Picture 0 has DTS 900000 and PTS 903000, picture 1 has 903000 and 909000. PTS differs
        // from DTS in both cases, so each video PES must carry both stamps. Sizes outside the key
        // frames run from 157 to 527 bytes.
        frames.push_back(
            {VIDEO_PID, UInt32(i % 6 == 0 ? 1 : 3), dts + (i % 2 ? 6000 : 3000), dts, Pattern(size, UInt8(i))});
        frames.push_back({LPCM_PID, 5, dts, dts, Pattern(4 + 192 * 4, UInt8(0x40 + i))});
        // The offset of 10 ticks keeps AAC stamps distinct from the LPCM ones, so PES filed under
        // the wrong PID would be noticed.
        frames.push_back({AAC_PID, 5, dts + 10, dts + 10, Pattern(200 + i, UInt8(0x80 + i))});
    }
    // The tables come first because the parser has to learn the PIDs before it meets their PES.
    ASSERT_EQ(MuxPutPSI(m_objMuxer, m_vecTS), 0u);
    for (const Frame& f : frames)
        Feed(f);
    // The last argument is 1 only here, after the final frame. The tables written next repeat the
    // first ones, and the parsed result must still hold one program with one descriptor.
    ASSERT_EQ(MuxDrain(m_objMuxer, m_vecTS, 1), 28u);
    ASSERT_EQ(MuxPutPSI(m_objMuxer, m_vecTS), 0u);
    ASSERT_EQ(m_vecTS.size() % 188, 0u);

    ParsedTS ts = ParseWholeStream(m_vecTS.data(), m_vecTS.size());
    // Unlike the ffmpeg stream, this one may contain no packet that the parser answers with
    // another code.
    EXPECT_EQ(ts.codes[0], ts.packets) << "every packet parses";

    ASSERT_EQ(ts.programs.size(), 1u);
    const ParsedProgram& prog = ts.programs.begin()->second;
    EXPECT_EQ(prog.number, 1);
    EXPECT_EQ(prog.pcrPid, VIDEO_PID);
    ASSERT_EQ(prog.descriptors.size(), 1u);
    EXPECT_EQ(prog.descriptors[0].u32Tag, 154u);
    EXPECT_EQ(prog.descriptors[0].u16VbrValue, 0x1234);
    EXPECT_EQ(prog.descriptors[0].u8VbrByte1, 0x56);
    EXPECT_EQ(prog.descriptors[0].u8VbrByte2, 0x78);
    ASSERT_EQ(prog.streams.size(), 3u);
    EXPECT_EQ(prog.streams.at(VIDEO_PID).kind, (UInt32)ETS_SK_H264);
    // A stream type the parser has no kind for is still listed, with its raw type kept.
    EXPECT_EQ(prog.streams.at(LPCM_PID).kind, (UInt32)ETS_SK_UNKNOWN);
    EXPECT_EQ(prog.streams.at(LPCM_PID).type, 0x80);
    EXPECT_EQ(prog.streams.at(AAC_PID).kind, (UInt32)ETS_SK_AAC_ADTS);
    const std::vector<T_TSDescriptor>& avc = prog.streams.at(VIDEO_PID).descriptors;
    ASSERT_EQ(avc.size(), 1u);
    EXPECT_EQ(avc[0].u32Tag, 40u);
    EXPECT_EQ(avc[0].u8ProfileIdc, 100);
    EXPECT_EQ(avc[0].u8ConstraintSet0, 0);
    EXPECT_EQ(avc[0].u8ConstraintSet1, 1);
    EXPECT_EQ(avc[0].u8AVCCompatibleFlags, 0x05);
    EXPECT_EQ(avc[0].u8LevelIdc, 41);
    EXPECT_EQ(avc[0].u8AVCStillPresent, 0);
    EXPECT_EQ(avc[0].u8AVC24HourPicture, 1);

    for (UInt16 pid : {VIDEO_PID, LPCM_PID, AAC_PID}) {
        SCOPED_TRACE(pid);
        // Filtering keeps the feeding order, so the i-th PES of a PID belongs to the i-th entry
        // here. The pointers stay valid because frames is no longer changed.
        std::vector<const Frame*> sent;
        for (const Frame& f : frames) {
            if (f.pid == pid)
                sent.push_back(&f);
        }
        const std::vector<ParsedPes>& got = ts.pes[pid];
        ASSERT_EQ(got.size(), sent.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].pts, sent[i]->pts) << i;
            // 2 means PTS only and 3 means PTS and DTS: audio expects 2, video 3.
            EXPECT_EQ(got[i].ptsDtsFlags, sent[i]->pts == sent[i]->dts ? 2 : 3) << i;
            if (got[i].ptsDtsFlags == 3) {
                EXPECT_EQ(got[i].dts, sent[i]->dts) << i;
            }
            EXPECT_EQ(got[i].kind, prog.streams.at(pid).kind);
            // The frame's bytes come back at the end of the PES payload (a
            // video PES may carry an access unit delimiter in front).
            const std::vector<UInt8>& es = got[i].es;
            // Must stop the test when the payload is too short, since the next line steps back
            // from es.end() by the frame's size.
            ASSERT_GE(es.size(), sent[i]->bytes.size()) << i;
            EXPECT_TRUE(std::equal(sent[i]->bytes.begin(), sent[i]->bytes.end(), es.end() - sent[i]->bytes.size()))
                << i;
            // Nothing may be added to audio, so its length has to match exactly.
            if (pid != VIDEO_PID) {
                EXPECT_EQ(es.size(), sent[i]->bytes.size()) << i;
            }
        }
    }

    // A PCR (= DTS) opens every video PES; key frames carry the muxer's
    // private data with its position codes.
    std::vector<UInt64> pcrs;
    for (size_t i = 0; i < ts.pcrFields.size(); ++i) {
        EXPECT_EQ(ts.pcrPids[i], VIDEO_PID);
        pcrs.push_back(ts.pcrFields[i].u64PCRBase);
    }
    std::vector<UInt64> dtss;
    for (const Frame& f : frames) {
        if (f.pid == VIDEO_PID)
            dtss.push_back(f.dts);
    }
    // Equal lists mean exactly one PCR per picture, in order: 900000, 903000 and so on up to
    // 933000.
    EXPECT_EQ(pcrs, dtss);
    // front() and back() below need at least one entry.
    ASSERT_FALSE(ts.privateFields.empty());
    EXPECT_EQ(ts.privateFields.front().u8MuxPosition, 1);
    EXPECT_EQ(ts.privateFields.front().u8MuxScrambled, 0);
    EXPECT_EQ(ts.privateFields.back().u8MuxPosition, 3);
}

} // namespace
