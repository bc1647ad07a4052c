// Parses the same in-memory transport stream (our muxer's output of the
// benchmark access units) with our TS parser and with libavformat's mpegts
// demuxer, both delivering whole access units with their time stamps, and
// checks that both found the same units. libavformat reads through a custom
// AVIOContext from memory and runs without its H.264 parser
// (AVFMT_FLAG_NOPARSE), so it, like ours, returns the PES packets as sent.
// Exits non-zero when the two found different units.
// Usage: ts_parse_bench [rounds] [x264 seconds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tslib/itsparser.h"

#include "allochook.h"
#include "benchstream.h"

namespace {

// One access unit as a demuxer reported it.
struct FoundAu {
    UInt64 u64Pts;
    UInt64 u64Dts;
    size_t uBytes;
    bool operator==(const FoundAu& o) const { return u64Pts == o.u64Pts && u64Dts == o.u64Dts && uBytes == o.uBytes; }
};

// Our parser, every packet, gathering each video PES's elementary-stream
// bytes into one buffer as a decoder feeder would. False on a parser error.
bool ParseWithOurs(const std::vector<UInt8>& i_vecTs, std::vector<FoundAu>& o_vecAus)
{
    static std::vector<UInt8> s_vecAu(TSMUX_MAX_CHUNK_LEN);
    o_vecAus.clear();
    ITSParser* pParser = ITSParser::CreateTSParser();
    T_TSFilter tAll = {ETS_FT_ALL, ETS_ANY_PID};
    bool bOk = pParser->Init(&tAll) == ETS_OK;
    size_t uFill = 0;
    bool bOpen = false;
    for (size_t o = 0; bOk && o + 188 <= i_vecTs.size(); o += 188) {
        T_TSParseResult tRes = {};
        UInt32 u32Err = pParser->ParseTSPacket(&i_vecTs[o], 188, &tRes);
        if (u32Err != ETS_OK) {
            fprintf(stderr, "our parser: %s at packet %zu\n", TSParserGetErrorInfo(u32Err), o / 188);
            bOk = false;
            break;
        }
        if (!(tRes.u32DataType & ETS_DT_PES) || tRes.u16PID != BENCH_VIDEO_PID)
            continue;
        // The payload record comes last, after the header and adaptation records.
        const T_TSPESInfo* p = static_cast<const T_TSPESInfo*>(tRes.ppData[tRes.u32PtrArrayLen / 4 - 1]);
        const UInt8* pFrom = p->pPayload;
        if (p->u8PesStart) {
            if (bOpen)
                o_vecAus.back().uBytes = uFill;
            o_vecAus.push_back({p->u64PTS, p->u8PtsDtsFlags == 3 ? p->u64DTS : p->u64PTS, 0});
            uFill = 0;
            bOpen = true;
            pFrom = p->pPes + p->u32PesHeaderLen;
        }
        const size_t uLen = (size_t)(p->pPayload + p->u32PayloadLen - pFrom);
        if (bOpen && uFill + uLen <= s_vecAu.size()) {
            memcpy(&s_vecAu[uFill], pFrom, uLen);
            uFill += uLen;
        }
    }
    if (bOpen)
        o_vecAus.back().uBytes = uFill;
    ITSParser::DestroyTSParser(&pParser);
    return bOk;
}

bool ParseWithLavf(const std::vector<UInt8>& i_vecTs, std::vector<FoundAu>& o_vecAus)
{
    o_vecAus.clear();
    return DemuxWithLavf(i_vecTs, [&](const AVPacket* i_pPkt, int i_s32Pid) {
        // The demuxer hands out a PES longer than its 200 KiB buffer in
        // pieces; the later ones carry no time stamps.
        const bool bVideo = i_s32Pid == BENCH_VIDEO_PID;
        if (bVideo && i_pPkt->pts == AV_NOPTS_VALUE && !o_vecAus.empty())
            o_vecAus.back().uBytes += (size_t)i_pPkt->size;
        else if (bVideo)
            o_vecAus.push_back({(UInt64)i_pPkt->pts, (UInt64)i_pPkt->dts, (size_t)i_pPkt->size});
    });
}

bool Bench(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    std::vector<UInt8> vecTs;
    vecTs.reserve(i_tStream.Bytes() / 180 * 188);
    if (MuxWithOurs(i_tStream, [&](const UInt8* p, size_t n) { vecTs.insert(vecTs.end(), p, p + n); }) == 0)
        return false;
    const size_t uPackets = vecTs.size() / 188;
    std::vector<FoundAu> vecOurs, vecLavf;
    if (!ParseWithOurs(vecTs, vecOurs) || !ParseWithLavf(vecTs, vecLavf))
        return false;
    bool bSame = vecOurs == vecLavf && vecOurs.size() == i_tStream.vecAus.size();
    for (size_t i = 0; bSame && i < vecOurs.size(); ++i)
        bSame = vecOurs[i].u64Pts == i_tStream.vecAus[i].u64Pts && vecOurs[i].u64Dts == i_tStream.vecAus[i].u64Dts &&
                vecOurs[i].uBytes == i_tStream.vecAus[i].vecData.size();
    printf("%s: %zu TS packets (%.1f MB); access units ours %zu, libavformat %zu, muxed %zu; "
           "time stamps and sizes %s\n",
           i_tStream.strName.c_str(), uPackets, vecTs.size() / 1e6, vecOurs.size(), vecLavf.size(),
           i_tStream.vecAus.size(), bSame ? "equal" : "DIFFER");
    if (!bSame)
        return false;
    bool bRunsOk = true;
    unsigned long long u64OurAllocs = 0, u64LavfAllocs = 0;
    std::vector<double> vecNs = MedianInterleaved({[&] {
                                                       unsigned long long u64Before = BenchAllocationCount();
                                                       bRunsOk &= ParseWithOurs(vecTs, vecOurs);
                                                       u64OurAllocs = BenchAllocationCount() - u64Before;
                                                   },
                                                   [&] {
                                                       unsigned long long u64Before = BenchAllocationCount();
                                                       bRunsOk &= ParseWithLavf(vecTs, vecLavf);
                                                       u64LavfAllocs = BenchAllocationCount() - u64Before;
                                                   }},
                                                  i_u32Rounds);
    printf("  ns per TS packet (median of %u): ours %.1f, libavformat %.1f\n", i_u32Rounds, vecNs[0] / uPackets,
           vecNs[1] / uPackets);
    printf("ratio ours/libavformat %.2f (%s)\n", vecNs[0] / vecNs[1], i_tStream.strName.c_str());
    if (BenchAllocationCounting())
        printf("  heap allocations per 1000 packets: ours %.1f (libavformat %.1f)\n", 1000.0 * u64OurAllocs / uPackets,
               1000.0 * u64LavfAllocs / uPackets);
    else
        printf("  heap allocations: not counted in a sanitizer build\n");
    return bRunsOk;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    return BenchMain(argc, argv, Bench);
}
