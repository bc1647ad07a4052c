// A transport stream written by ffmpeg (several programs, H.264, AAC and
// MPEG audio) read by our parser and compared with what ffprobe reports:
// programs, PMT PIDs, PCR PIDs, elementary PIDs with their stream types, and
// the PES time stamps.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "commandrun.h"
#include "parsecollect.h"

namespace {

// ffprobe's report alone (its standard error is not part of it).
std::string Capture(const std::string& i_strCommand)
{
    return RunCapture(i_strCommand, nullptr, false);
}

// ffprobe's "flat" output: one key=value per line, strings in quotes.
std::map<std::string, std::string> ParseFlat(const std::string& i_strText)
{
    // Only the first '=' of a line splits it, so a value may itself contain one. A line without
    // '=' is skipped, and a repeated key keeps its last value.
    std::map<std::string, std::string> mapOut;
    size_t pos = 0;
    while (pos < i_strText.size()) {
        size_t end = i_strText.find('\n', pos);
        if (end == std::string::npos)
            end = i_strText.size();
        std::string strLine = i_strText.substr(pos, end - pos);
        // After a last line that has no newline, pos becomes size + 1, which still ends the loop.
        pos = end + 1;
        size_t eq = strLine.find('=');
        if (eq == std::string::npos)
            continue;
        std::string strValue = strLine.substr(eq + 1);
        // Turns "0x1b" in quotes into 0x1b, ready for std::stoi. The size test keeps a lone quote
        // character from giving a wrapped-around length; escapes inside the quotes are left as
        // they are.
        if (strValue.size() >= 2 && strValue.front() == '"')
            strValue = strValue.substr(1, strValue.size() - 2);
        mapOut[strLine.substr(0, eq)] = strValue;
    }
    return mapOut;
}

// A missing key and an empty value look the same to the caller. The numbered loops below rely on
// this to find the end of a list, while a number missing in mid-record makes std::stoi throw.
std::string Get(const std::map<std::string, std::string>& m, const std::string& key)
{
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

// Gives each test a directory of its own, so parallel runs cannot overwrite each other's multi.ts.
class FfmpegStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* pszTmp = getenv("TMPDIR");
        // mkdtemp needs the six X at the very end and overwrites them in place, hence the writable
        // string whose final content is then kept as the directory name.
        std::string strTemplate = std::string(pszTmp ? pszTmp : "/tmp") + "/kiv_tsparse_XXXXXX";
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        m_strDir = strTemplate;
        m_strFile = m_strDir + "/multi.ts";
    }
    void TearDown() override
    {
        // The file has to go first because rmdir removes only an empty directory; a test that
        // writes further files here must delete them too.
        unlink(m_strFile.c_str());
        rmdir(m_strDir.c_str());
    }
    std::string m_strDir;
    std::string m_strFile;
};

// The -map options number the output streams 0 to 4 in the order given, and the -program options
// group them by those numbers: 0 and 1, then 2, then 3 and 4. Adding or moving a -map therefore
// changes the groups, the codec options counted per audio stream, and the counts of 3 programs and
// 5 streams checked below.
TEST_F(FfmpegStream, ParsesToWhatFfprobeReports)
{
    // Three programs: H.264 + AAC, MPEG-1 layer II alone, H.264 + MP2.
    std::string strCmd = "ffmpeg -nostdin -v error -y"
                         " -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000"
                         " -f lavfi -i sine=frequency=880:sample_rate=48000 -f lavfi -i testsrc2=size=160x120:rate=30"
                         " -t 2 -map 0:v -map 1:a -map 2:a -map 3:v -map 1:a"
                         " -c:v libx264 -preset ultrafast -g 25 -bf 2 -c:a:0 aac -c:a:1 mp2 -c:a:2 mp2"
                         " -program title=one:st=0:st=1 -program title=two:st=2 -program title=three:st=3:st=4"
                         " -f mpegts '" +
                         m_strFile + "'";
    // A non-zero status, which also covers a machine without ffmpeg, fails the test here rather
    // than skipping it.
    ASSERT_EQ(system(strCmd.c_str()), 0) << strCmd;
    std::vector<uint8_t> vecTS = ReadWholeFile(m_strFile);
    // More than 100 packets of 188 bytes, and no partial packet at the end, so a later mismatch is
    // not due to a truncated file.
    ASSERT_GT(vecTS.size(), 188u * 100);
    ASSERT_EQ(vecTS.size() % 188, 0u);

    ParsedTS ts = ParseWholeStream(vecTS.data(), vecTS.size());
    // Service description (PID 0x11) and anything before the first PAT and
    // PMT are not ours to parse; everything else must parse.
    for (const auto& c : ts.codes)
        EXPECT_TRUE(c.first == 0 || c.first == 11 || c.first == 20 || c.first == 21) << c.first;
    // Tolerating the codes above must not hide a parser that refuses most of its input: of 1000
    // packets, more than 900 have to return 0.
    EXPECT_GT(ts.codes[0], ts.packets * 9 / 10);

    auto probe = ParseFlat(Capture("ffprobe -v error -show_entries program=program_num,pmt_pid,pcr_pid:"
                                   "program_stream=id,codec_tag -of flat '" +
                                   m_strFile + "'"));
    int nPrograms = 0;
    // Flat output numbers its entries from 0, as in programs.program.0.program_num, so the first
    // index without a value ends the list.
    for (int p = 0;; ++p) {
        std::string strPrefix = "programs.program." + std::to_string(p) + ".";
        std::string strNum = Get(probe, strPrefix + "program_num");
        if (strNum.empty())
            break;
        ++nPrograms;
        SCOPED_TRACE("program " + strNum);
        auto it = ts.programs.find((uint16_t)std::stoi(strNum));
        // The iterator is dereferenced next, so a missing program has to stop the test here.
        ASSERT_NE(it, ts.programs.end());
        const ParsedProgram& prog = it->second;
        EXPECT_EQ(prog.pmtPid, std::stoi(Get(probe, strPrefix + "pmt_pid")));
        EXPECT_EQ(prog.pcrPid, std::stoi(Get(probe, strPrefix + "pcr_pid")));
        size_t nStreams = 0;
        for (int s = 0;; ++s) {
            std::string strStream = strPrefix + "streams.stream." + std::to_string(s) + ".";
            std::string strId = Get(probe, strStream + "id");
            if (strId.empty())
                break;
            ++nStreams;
            // Ids are printed in hexadecimal and base 16 accepts the 0x prefix: "0x100" becomes
            // PID 256. The PMT and PCR PIDs above are decimal.
            uint16_t u16Pid = (uint16_t)std::stoi(strId, nullptr, 16);
            auto itStream = prog.streams.find(u16Pid);
            ASSERT_NE(itStream, prog.streams.end()) << strId;
            EXPECT_EQ(itStream->second.type, std::stoi(Get(probe, strStream + "codec_tag"), nullptr, 16)) << strId;
        }
        // The loop shows that each stream ffprobe lists is known to us; equal counts show that we
        // have not invented others.
        EXPECT_EQ(prog.streams.size(), nStreams);
    }
    // Without a fixed count, an empty ffprobe report would leave the loop at once and compare
    // nothing.
    EXPECT_EQ(nPrograms, 3);
    EXPECT_EQ(ts.programs.size(), 3u);

    // Time stamps: ffprobe gives one packet per video PES; its audio parser
    // may split a PES of several audio frames, so there every PES time stamp
    // must be one of ffprobe's.
    auto packets = ParseFlat(Capture("ffprobe -v error -show_entries packet=stream_index,pts,dts:stream=index,id"
                                     " -of flat '" +
                                     m_strFile + "'"));
    // Packets name their stream by index only, whereas our parser files PES by PID, so this table
    // links the two. The position in the stream list is used as that index.
    std::map<int, uint16_t> mapIndexPid;
    for (int s = 0;; ++s) {
        std::string strId = Get(packets, "streams.stream." + std::to_string(s) + ".id");
        if (strId.empty())
            break;
        mapIndexPid[s] = (uint16_t)std::stoi(strId, nullptr, 16);
    }
    // The lookup below uses operator[], which would quietly give PID 0 for an index that is not in
    // the table.
    ASSERT_EQ(mapIndexPid.size(), 5u);
    std::map<uint16_t, std::vector<std::pair<uint64_t, uint64_t>>> mapProbed;
    for (int n = 0;; ++n) {
        std::string strPrefix = "packets.packet." + std::to_string(n) + ".";
        std::string strIndex = Get(packets, strPrefix + "stream_index");
        if (strIndex.empty())
            break;
        // Appending keeps ffprobe's packet order within each PID, which the video comparison
        // depends on.
        mapProbed[mapIndexPid[std::stoi(strIndex)]].push_back(
            {std::stoull(Get(packets, strPrefix + "pts")), std::stoull(Get(packets, strPrefix + "dts"))});
    }
    for (const auto& prog : ts.programs) {
        for (const auto& stream : prog.second.streams) {
            uint16_t u16Pid = stream.first;
            SCOPED_TRACE("PID " + std::to_string(u16Pid));
            const std::vector<ParsedPes>& ours = ts.pes[u16Pid];
            const auto& theirs = mapProbed[u16Pid];
            // operator[] creates an empty list for a PID without PES, and comparing nothing would
            // pass for audio.
            ASSERT_FALSE(ours.empty());
            std::vector<std::pair<uint64_t, uint64_t>> vecOurs;
            for (const ParsedPes& p : ours) {
                EXPECT_EQ(p.kind, stream.second.kind);
                // A PES that carries only a PTS has a DTS equal to it, and ffprobe reports both,
                // so the PTS is repeated to make the pairs comparable.
                vecOurs.push_back({p.pts, p.ptsDtsFlags == 3 ? p.dts : p.pts});
            }
            // For H.264 the whole lists must agree, so a lost, extra or reordered PES fails as
            // well as a wrong time stamp.
            if (stream.second.type == 0x1B) {
                EXPECT_EQ(stream.second.kind, (uint32_t)ETS_SK_H264);
                EXPECT_EQ(vecOurs, theirs);
            } else {
                // Only one direction is tested: ffprobe may hold additional stamps for the later
                // audio frames of a PES.
                std::set<std::pair<uint64_t, uint64_t>> setTheirs(theirs.begin(), theirs.end());
                for (const auto& ts2 : vecOurs)
                    EXPECT_TRUE(setTheirs.count(ts2)) << ts2.first;
            }
        }
    }
}

} // namespace
