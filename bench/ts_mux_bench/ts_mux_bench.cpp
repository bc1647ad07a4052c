// Muxes the same pre-split H.264 access units with our TS muxer and with
// libavformat's mpegts muxer in one process, both writing to memory only,
// and against a memcpy floor (the elementary-stream bytes copied once).
// Both muxers get PAT and PMT at every key frame (once a second) and a PCR
// with every frame. Usage: ts_mux_bench [rounds] [x264 seconds]
//   rounds        timed runs of each muxer, interleaved (default 11)
//   x264 seconds  also a real libx264 stream of that length (default 0: off)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "allochook.h"
#include "benchstream.h"

namespace {

const int LAVF_IO_BUFFER = 32768; // libavformat's own default AVIO buffer size

struct LavfSink {
    size_t uBytes = 0;
    std::vector<UInt8>* pvecCollect = nullptr;
};

int LavfWrite(void* i_pOpaque, uint8_t* i_pBuf, int i_s32Size)
{
    LavfSink* pSink = static_cast<LavfSink*>(i_pOpaque);
    pSink->uBytes += (size_t)i_s32Size;
    if (pSink->pvecCollect != nullptr)
        pSink->pvecCollect->insert(pSink->pvecCollect->end(), i_pBuf, i_pBuf + i_s32Size);
    return i_s32Size;
}

// TS bytes written, or 0 on an error (printed).
size_t MuxWithLavf(const BenchStream& i_tStream, std::vector<UInt8>* o_pvecCollect)
{
    LavfSink tSink;
    tSink.pvecCollect = o_pvecCollect;
    AVFormatContext* pCtx = nullptr;
    if (avformat_alloc_output_context2(&pCtx, nullptr, "mpegts", nullptr) < 0)
        return 0;
    UInt8* pIoBuf = static_cast<UInt8*>(av_malloc(LAVF_IO_BUFFER));
    pCtx->pb = avio_alloc_context(pIoBuf, LAVF_IO_BUFFER, 1, &tSink, nullptr, LavfWrite, nullptr);
    int s32Err = MuxWithLavfContext(pCtx, i_tStream);
    avio_context_free(&pCtx->pb);
    av_free(pIoBuf);
    avformat_free_context(pCtx);
    if (s32Err < 0) {
        char acErr[128];
        av_strerror(s32Err, acErr, sizeof(acErr));
        fprintf(stderr, "libavformat muxer failed: %s\n", acErr);
        return 0;
    }
    return tSink.uBytes;
}

// PAT packets and PCRs of a stream, to show both muxers were set up alike.
struct TsCounts {
    size_t uPackets = 0, uPat = 0, uPcr = 0;
};

TsCounts Count(const std::vector<UInt8>& i_vecTs)
{
    TsCounts t;
    for (size_t o = 0; o + 188 <= i_vecTs.size(); o += 188) {
        const UInt8* p = &i_vecTs[o];
        ++t.uPackets;
        t.uPat += ((p[1] & 0x1F) << 8 | p[2]) == 0 && (p[1] & 0x40);
        t.uPcr += (p[3] & 0x20) && p[4] > 0 && (p[5] & 0x10);
    }
    return t;
}

bool Bench(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    std::vector<UInt8> vecOurs, vecLavf;
    if (MuxWithOurs(i_tStream, [&](const UInt8* p, size_t n) { vecOurs.insert(vecOurs.end(), p, p + n); }) == 0 ||
        MuxWithLavf(i_tStream, &vecLavf) == 0)
        return false;
    TsCounts tOurs = Count(vecOurs), tLavf = Count(vecLavf);
    printf("%s: %zu access units, %.1f MB, %.0f s; TS packets ours %zu, libavformat %zu\n",
           i_tStream.strName.c_str(), i_tStream.vecAus.size(), i_tStream.Bytes() / 1e6,
           i_tStream.vecAus.size() / i_tStream.dFrameRate, tOurs.uPackets, tLavf.uPackets);
    printf("  PAT packets ours %zu, libavformat %zu; PCRs ours %zu, libavformat %zu\n", tOurs.uPat, tLavf.uPat,
           tOurs.uPcr, tLavf.uPcr);
    vecOurs = std::vector<UInt8>();
    vecLavf = std::vector<UInt8>();

    static std::vector<UInt8> s_vecFloor(TSMUX_MAX_CHUNK_LEN);
    size_t uSink = 0;
    bool bRunsOk = true;
    unsigned long long u64OurAllocs = 0, u64LavfAllocs = 0;
    std::vector<std::function<void()>> vecJobs = {
        [&] {
            unsigned long long u64Before = BenchAllocationCount();
            size_t uBytes = MuxWithOurs(i_tStream, [&](const UInt8* p, size_t) { uSink += p[0]; });
            bRunsOk &= uBytes != 0;
            u64OurAllocs = BenchAllocationCount() - u64Before;
        },
        [&] {
            unsigned long long u64Before = BenchAllocationCount();
            bRunsOk &= MuxWithLavf(i_tStream, nullptr) != 0;
            u64LavfAllocs = BenchAllocationCount() - u64Before;
        },
        [&] {
            for (const BenchAu& tAu : i_tStream.vecAus) {
                memcpy(s_vecFloor.data(), tAu.vecData.data(), tAu.vecData.size());
                uSink += s_vecFloor[tAu.vecData.size() / 2];
            }
        },
    };
    std::vector<double> vecNs = MedianInterleaved(vecJobs, i_u32Rounds);
    const double dOurs = vecNs[0] / tOurs.uPackets, dLavf = vecNs[1] / tLavf.uPackets,
                 dFloor = vecNs[2] / tOurs.uPackets;
    printf("  ns per TS packet (median of %u): ours %.1f, libavformat %.1f, memcpy floor %.1f\n", i_u32Rounds, dOurs,
           dLavf, dFloor);
    printf("  ratio ours/libavformat %.2f (whole stream time %.2f), ours/floor %.1f\n", dOurs / dLavf,
           vecNs[0] / vecNs[1], vecNs[0] / vecNs[2]);
    if (BenchAllocationCounting())
        printf("  heap allocations per 1000 packets: ours %.1f (libavformat %.1f)\n",
               1000.0 * u64OurAllocs / tOurs.uPackets, 1000.0 * u64LavfAllocs / tLavf.uPackets);
    else
        printf("  heap allocations: not counted in a sanitizer build\n");
    // Used, so the compiler cannot drop the copies.
    __asm__ __volatile__("" : : "g"(uSink));
    return bRunsOk;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    return BenchMain(argc, argv, Bench);
}
