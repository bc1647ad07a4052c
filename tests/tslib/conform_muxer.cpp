// Conformance of our muxer's output, judged by independent tools: H.264 from
// libx264 (with B-frames, so PTS and DTS differ) and 48 kHz stereo PCM, both
// made by ffmpeg, go through the muxer as the TS stream sender feeds it; then
// ffprobe/ffmpeg, tsreport (tstools) and dvbinfo (dvbpsi-utils) read the
// result. Each tool check first proves on a deliberately broken copy that it
// does see the fault it is asked about, so a tool that silently prints
// nothing cannot pass the check.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commandrun.h"
#include "muxhdprogram.h"
#include "parsemuxfeed.h"

namespace {

const UInt64 BASE = 90000;            // added to the input's time stamps (its first DTS is negative)
const UInt64 AUDIO_STEP = 900;        // 480 samples at 48 kHz
const size_t AUDIO_UNIT_BYTES = 1920; // 480 stereo 16-bit samples
const UInt16 PMT_PID = 33;            // the first PID the muxer hands out

void Save(const std::string& i_strPath, const std::vector<UInt8>& i_vec)
{
    std::ofstream(i_strPath, std::ios::binary).write((const char*)i_vec.data(), (std::streamsize)i_vec.size());
}

struct Nal {
    size_t uCode; // start code (its 4-byte form included)
    size_t uBody; // first byte after the start code
    size_t uEnd;
    UInt8 u8Type;
};

// The NAL units of an Annex B stream.
std::vector<Nal> SplitNals(const std::vector<UInt8>& i_vec)
{
    std::vector<Nal> vec;
    for (size_t i = 0; i + 3 < i_vec.size(); ++i) {
        if (i_vec[i] == 0 && i_vec[i + 1] == 0 && i_vec[i + 2] == 1) {
            size_t uCode = (i > 0 && i_vec[i - 1] == 0) ? i - 1 : i;
            if (!vec.empty())
                vec.back().uEnd = uCode;
            vec.push_back({uCode, i + 3, i_vec.size(), (UInt8)(i_vec[i + 3] & 0x1F)});
            i += 2;
        }
    }
    return vec;
}

// The NAL unit bodies without access unit delimiters (type 9) and without
// start codes, whose 3- or 4-byte form a rewriting tool may change;
// o_puCount gets how many delimiters there were.
std::vector<std::vector<UInt8>> BodiesWithoutDelimiters(const std::vector<UInt8>& i_vecEs, size_t* o_puCount)
{
    std::vector<std::vector<UInt8>> vecOut;
    *o_puCount = 0;
    for (const Nal& t : SplitNals(i_vecEs)) {
        if (t.u8Type == 9) {
            ++*o_puCount;
            continue;
        }
        vecOut.emplace_back(i_vecEs.begin() + t.uBody, i_vecEs.begin() + t.uEnd);
    }
    return vecOut;
}

// Lines of comma-separated integers, as ffprobe's csv=p=0 writes them.
std::vector<std::vector<SInt64>> ParseRows(const std::string& i_strText)
{
    std::vector<std::vector<SInt64>> vecRows;
    std::istringstream objIn(i_strText);
    std::string strLine;
    while (std::getline(objIn, strLine)) {
        if (strLine.empty())
            continue;
        std::vector<SInt64> vecRow;
        std::istringstream objLine(strLine);
        std::string strField;
        while (std::getline(objLine, strField, ','))
            vecRow.push_back(std::stoll(strField));
        vecRows.push_back(vecRow);
    }
    return vecRows;
}

// Packet i of a stream, and the PID of such a packet.
UInt8* Packet(std::vector<UInt8>& io_vecTs, size_t i)
{
    return &io_vecTs[i * 188];
}
UInt16 PidOf(const UInt8* p)
{
    return (UInt16)((p[1] & 0x1F) << 8 | p[2]);
}

class ConformTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char acDir[] = "/tmp/kiv_conform_XXXXXX";
        ASSERT_NE(mkdtemp(acDir), nullptr);
        s_strDir = acDir;
        const std::string d = s_strDir + "/";
        for (const std::string& strCmd :
             {"-f lavfi -i testsrc=size=320x240:rate=25 -t 4 -c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p "
              "-video_track_timescale 90000 " +
                  d + "in.mov",
              "-i " + d + "in.mov -c:v copy -f h264 " + d + "in_raw.h264",
              "-i " + d + "in.mov -c:v copy -bsf:v h264_mp4toannexb,h264_metadata=aud=insert -f h264 " + d +
                  "in_aud.h264",
              "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -ac 2 -f s16be " + d + "in.pcm"}) {
            int s32Status = 0;
            std::string strOut = RunCapture("ffmpeg -nostdin -v error -y " + strCmd, &s32Status);
            ASSERT_EQ(s32Status, 0) << strCmd << "\n" << strOut;
        }
        // The input's own time stamps, in decoding order: pts, dts, flags.
        s_vecInput = ParseRows(
            RunCapture("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 " + d + "in.mov"));
        std::string strKeys =
            RunCapture("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " + d + "in.mov");
        std::istringstream objKeys(strKeys);
        for (std::string strLine; std::getline(objKeys, strLine);)
            s_vecKey.push_back(!strLine.empty() && strLine[0] == 'K');
        ASSERT_EQ(s_vecKey.size(), s_vecInput.size());
        ASSERT_GE(s_vecInput.size(), 90u);
        ASSERT_NO_FATAL_FAILURE(Mux());
        Save(d + "out.ts", s_vecTs);
    }
    static void TearDownTestSuite()
    {
        if (!s_strDir.empty())
            RunCapture("rm -rf " + s_strDir);
    }

    // Audio units up to each video frame's DTS go first, as they are captured;
    // PAT and PMT before every key frame, as the sender does.
    static void Mux()
    {
        std::vector<UInt8> vecEs = ReadWholeFile(s_strDir + "/in_aud.h264");
        std::vector<UInt8> vecPcm = ReadWholeFile(s_strDir + "/in.pcm");
        // Each access unit begins with its delimiter.
        std::vector<size_t> vecStarts;
        for (const Nal& t : SplitNals(vecEs))
            if (t.u8Type == 9)
                vecStarts.push_back(t.uCode);
        ASSERT_EQ(vecStarts.size(), s_vecInput.size());
        vecStarts.push_back(vecEs.size());
        CTSMuxer objMuxer;
        ASSERT_EQ(DeclareHdProgram(objMuxer), 0u);
        const size_t uAudioUnits = vecPcm.size() / AUDIO_UNIT_BYTES;
        size_t uAudio = 0;
        auto fnAudioUpTo = [&](UInt64 i_u64Dts) {
            for (; uAudio < uAudioUnits && BASE + uAudio * AUDIO_STEP <= i_u64Dts; ++uAudio) {
                std::vector<UInt8> vecUnit = {0x07, 0x80, 0x31, 0x40}; // 1920 bytes, stereo, 48 kHz, 16 bit
                vecUnit.insert(vecUnit.end(), vecPcm.begin() + uAudio * AUDIO_UNIT_BYTES,
                               vecPcm.begin() + (uAudio + 1) * AUDIO_UNIT_BYTES);
                UInt64 u64Pts = BASE + uAudio * AUDIO_STEP;
                ASSERT_EQ(MuxFeedFrame(objMuxer, HD_AUDIO_PID, 0xBD, TS_FRAME_AUDIO, u64Pts, u64Pts, vecUnit), 0u);
                ASSERT_EQ(MuxDrain(objMuxer, s_vecTs, 1), (UInt32)TSMUX_ERR_NO_TS_DATA);
            }
        };
        for (size_t i = 0; i < s_vecInput.size(); ++i) {
            const UInt64 u64Pts = BASE + s_vecInput[i][0], u64Dts = BASE + s_vecInput[i][1];
            ASSERT_NO_FATAL_FAILURE(fnAudioUpTo(u64Dts));
            if (s_vecKey[i]) {
                ASSERT_EQ(MuxPutPSI(objMuxer, s_vecTs), 0u);
            }
            std::vector<UInt8> vecAu(vecEs.begin() + vecStarts[i], vecEs.begin() + vecStarts[i + 1]);
            ASSERT_EQ(MuxFeedFrame(objMuxer, HD_VIDEO_PID, 0xE0, s_vecKey[i] ? TS_FRAME_IDR : TS_FRAME_P, u64Pts,
                                   u64Dts, vecAu),
                      0u);
            ASSERT_EQ(MuxDrain(objMuxer, s_vecTs, 1), (UInt32)TSMUX_ERR_NO_TS_DATA);
        }
        fnAudioUpTo(UINT64_MAX);
        s_uAudioUnits = uAudioUnits;
    }

    // Writes a copy of our output changed by i_fn and returns its path.
    static std::string Broken(const std::string& i_strName, const std::function<void(std::vector<UInt8>&)>& i_fn)
    {
        std::vector<UInt8> vec = s_vecTs;
        i_fn(vec);
        Save(s_strDir + "/" + i_strName, vec);
        return s_strDir + "/" + i_strName;
    }

    // Index of the n-th packet (from 0) of a PID that starts a unit (or, with
    // i_bStart false, that continues one).
    static size_t Find(std::vector<UInt8>& io_vecTs, UInt16 i_u16Pid, size_t i_uNth, bool i_bStart)
    {
        for (size_t i = 0; i < io_vecTs.size() / 188; ++i) {
            UInt8* p = Packet(io_vecTs, i);
            if (PidOf(p) == i_u16Pid && ((p[1] & 0x40) != 0) == i_bStart && i_uNth-- == 0)
                return i;
        }
        ADD_FAILURE() << "no such packet of PID " << i_u16Pid;
        return 0;
    }

    // Inverts the last CRC byte of the n-th section on a PSI PID.
    static void FlipCrc(std::vector<UInt8>& io_vecTs, UInt16 i_u16Pid, size_t i_uNth)
    {
        UInt8* p = Packet(io_vecTs, Find(io_vecTs, i_u16Pid, i_uNth, true));
        const size_t uSection = 5 + p[4]; // after the pointer_field
        const size_t uLen = (size_t)(p[uSection + 1] & 0x0F) << 8 | p[uSection + 2];
        ASSERT_LT(uSection + 3 + uLen, 189u) << "section spans packets";
        p[uSection + 3 + uLen - 1] ^= 0xFF;
    }

    static std::string s_strDir;
    static std::vector<std::vector<SInt64>> s_vecInput;
    static std::vector<bool> s_vecKey;
    static std::vector<UInt8> s_vecTs;
    static size_t s_uAudioUnits;
};

std::string ConformTest::s_strDir;
std::vector<std::vector<SInt64>> ConformTest::s_vecInput;
std::vector<bool> ConformTest::s_vecKey;
std::vector<UInt8> ConformTest::s_vecTs;
size_t ConformTest::s_uAudioUnits = 0;

// What tsreport -b says of continuity and PCR spacing.
struct TsReport {
    int s32Pcrs = -1;
    int s32BadGaps = -1;
    long s64MaxGap = -1; // 90 kHz
    int s32CcErrors = 0;
    std::string strText;
};

TsReport RunTsReport(const std::string& i_strPath)
{
    TsReport t;
    t.strText = RunCapture("tsreport -b " + i_strPath);
    std::smatch m;
    if (std::regex_search(t.strText, m,
                          std::regex("PCRs found: (\\d+), Bad \\(>\\.1s\\) gaps: (\\d+), Max gap: (\\d+)t"))) {
        t.s32Pcrs = std::stoi(m[1]);
        t.s32BadGaps = std::stoi(m[2]);
        t.s64MaxGap = std::stol(m[3]);
    }
    std::regex objCc("Continuity Counter discontinuity");
    t.s32CcErrors =
        (int)std::distance(std::sregex_iterator(t.strText.begin(), t.strText.end(), objCc), std::sregex_iterator());
    return t;
}

// dvbinfo's error and warning lines: bad section CRCs and counter jumps on any PID.
struct DvbInfo {
    int s32CrcErrors = 0;
    int s32Discontinuities = 0;
    bool bPatSeen = false;
    bool bPmtSeen = false;
    std::string strText;
};

DvbInfo RunDvbInfo(const std::string& i_strPath)
{
    DvbInfo t;
    t.strText = RunCapture("timeout 60 dvbinfo -d warn -f " + i_strPath);
    std::istringstream objIn(t.strText);
    for (std::string strLine; std::getline(objIn, strLine);) {
        t.s32CrcErrors += strLine.find("Bad CRC_32") != std::string::npos;
        t.s32Discontinuities += strLine.find("Continuity counter discontinuity") != std::string::npos;
    }
    t.bPatSeen = t.strText.find("PAT: Program Association Table") != std::string::npos;
    t.bPmtSeen = t.strText.find("PCR_PID        : 0x1010 (4112)") != std::string::npos;
    return t;
}

} // namespace

TEST_F(ConformTest, FfprobeSeesTheInputsFramesAndTimeStamps)
{
    const std::string strOut = s_strDir + "/out.ts";
    std::vector<std::vector<SInt64>> vecVideo =
        ParseRows(RunCapture("ffprobe -v error -select_streams v -show_entries packet=pts,dts -of csv=p=0 " + strOut));
    ASSERT_EQ(vecVideo.size(), s_vecInput.size());
    for (size_t i = 0; i < vecVideo.size(); ++i) {
        ASSERT_EQ(vecVideo[i].size(), 2u);
        EXPECT_EQ(vecVideo[i][0], s_vecInput[i][0] + (SInt64)BASE) << "pts of frame " << i;
        EXPECT_EQ(vecVideo[i][1], s_vecInput[i][1] + (SInt64)BASE) << "dts of frame " << i;
    }
    std::vector<std::vector<SInt64>> vecAudio =
        ParseRows(RunCapture("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 " + strOut));
    ASSERT_EQ(vecAudio.size(), s_uAudioUnits);
    for (size_t i = 0; i < vecAudio.size(); ++i)
        EXPECT_EQ(vecAudio[i].at(0), (SInt64)(BASE + i * AUDIO_STEP)) << "audio unit " << i;
    // Every sample comes back unchanged.
    int s32Status = 0;
    std::string strErr = RunCapture(
        "ffmpeg -nostdin -v error -y -i " + strOut + " -map 0:a -f s16be " + s_strDir + "/out.pcm", &s32Status);
    ASSERT_EQ(s32Status, 0) << strErr;
    EXPECT_TRUE(ReadWholeFile(s_strDir + "/out.pcm") == ReadWholeFile(s_strDir + "/in.pcm"));
}

TEST_F(ConformTest, TsreportFindsNoContinuityErrorAndNoPcrGap)
{
    // A lost packet and four frames without PCR (160 ms) must be seen.
    TsReport tDrop = RunTsReport(Broken("drop.ts", [](std::vector<UInt8>& v) {
        size_t i = Find(v, HD_VIDEO_PID, 40, false);
        v.erase(v.begin() + i * 188, v.begin() + (i + 1) * 188);
    }));
    EXPECT_GE(tDrop.s32CcErrors, 1) << tDrop.strText;
    TsReport tGap = RunTsReport(Broken("gap.ts", [](std::vector<UInt8>& v) {
        for (size_t n = 30; n < 34; ++n) {
            UInt8* p = Packet(v, Find(v, HD_VIDEO_PID, n, true));
            ASSERT_TRUE((p[3] & 0x20) && (p[5] & 0x10));
            p[5] &= (UInt8)~0x10;
        }
    }));
    EXPECT_GE(tGap.s32BadGaps, 1) << tGap.strText;
    EXPECT_GT(tGap.s64MaxGap, 9000);

    TsReport t = RunTsReport(s_strDir + "/out.ts");
    EXPECT_EQ(t.s32Pcrs, (int)s_vecInput.size()) << t.strText;
    EXPECT_EQ(t.s32BadGaps, 0) << t.strText;
    EXPECT_GE(t.s64MaxGap, 0);
    EXPECT_LE(t.s64MaxGap, 9000) << t.strText;
    EXPECT_EQ(t.s32CcErrors, 0) << t.strText;
    EXPECT_EQ(t.strText.find("CC error"), std::string::npos) << t.strText;
}

TEST_F(ConformTest, DvbinfoFindsNoCrcErrorOrDiscontinuity)
{
    for (UInt16 u16Pid : {(UInt16)0, PMT_PID}) {
        DvbInfo tBad = RunDvbInfo(Broken("crc.ts", [&](std::vector<UInt8>& v) { FlipCrc(v, u16Pid, 1); }));
        EXPECT_EQ(tBad.s32CrcErrors, 1) << "PID " << u16Pid << "\n" << tBad.strText;
    }
    DvbInfo tDrop = RunDvbInfo(Broken("drop.ts", [](std::vector<UInt8>& v) {
        size_t i = Find(v, HD_AUDIO_PID, 7, true);
        v.erase(v.begin() + i * 188, v.begin() + (i + 1) * 188);
    }));
    EXPECT_EQ(tDrop.s32Discontinuities, 1) << tDrop.strText;

    DvbInfo t = RunDvbInfo(s_strDir + "/out.ts");
    EXPECT_TRUE(t.bPatSeen) << t.strText;
    EXPECT_TRUE(t.bPmtSeen) << t.strText;
    EXPECT_EQ(t.s32CrcErrors, 0) << t.strText;
    EXPECT_EQ(t.s32Discontinuities, 0) << t.strText;
}

TEST_F(ConformTest, ExtractedVideoEqualsTheInputApartFromDelimiters)
{
    int s32Status = 0;
    std::string strErr = RunCapture("ffmpeg -nostdin -v error -y -i " + s_strDir + "/out.ts -map 0:v -c copy -f h264 " +
                                        s_strDir + "/out.h264",
                                    &s32Status);
    ASSERT_EQ(s32Status, 0) << strErr;
    std::vector<UInt8> vecOut = ReadWholeFile(s_strDir + "/out.h264");
    // What went into the muxer comes out byte for byte...
    EXPECT_TRUE(vecOut == ReadWholeFile(s_strDir + "/in_aud.h264"));
    // ...and is the encoder's stream apart from the delimiters.
    std::vector<UInt8> vecRaw = ReadWholeFile(s_strDir + "/in_raw.h264");
    size_t uOutAud = 0, uRawAud = 0;
    std::vector<std::vector<UInt8>> vecOutNals = BodiesWithoutDelimiters(vecOut, &uOutAud);
    std::vector<std::vector<UInt8>> vecRawNals = BodiesWithoutDelimiters(vecRaw, &uRawAud);
    EXPECT_EQ(uRawAud, 0u);
    EXPECT_EQ(uOutAud, s_vecInput.size());
    ASSERT_GT(vecRawNals.size(), s_vecInput.size());
    EXPECT_EQ(vecOutNals.size(), vecRawNals.size());
    EXPECT_TRUE(vecOutNals == vecRawNals);
}
