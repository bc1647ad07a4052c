// Muxes the same pre-split H.264 access units with our TS muxer and with
// libavformat's mpegts muxer in one process, both writing to memory only,
// and against two floors: the elementary-stream bytes copied once, and
// copied twice as our interface must (into a held buffer, then out 184 bytes
// per 188-byte packet behind a 4-byte header). Exits non-zero when the two
// outputs do not carry the same access units.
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

// One video access unit as a transport stream carries it.
struct CarriedAu {
    UInt64 u64Pts, u64Dts, u64Hash;
    size_t uBytes;
    bool operator==(const CarriedAu& o) const
    {
        return u64Pts == o.u64Pts && u64Dts == o.u64Dts && u64Hash == o.u64Hash && uBytes == o.uBytes;
    }
};

UInt64 HashBytes(UInt64 i_u64Hash, const UInt8* i_p, size_t i_uLen)
{
    for (size_t i = 0; i < i_uLen; ++i)
        i_u64Hash = (i_u64Hash ^ i_p[i]) * 1099511628211ull; // FNV-1a
    return i_u64Hash;
}

// The video PES of a stream (the PID whose first PES has stream id 0xE0),
// one access unit each.
std::vector<CarriedAu> CarriedAus(const std::vector<UInt8>& i_vecTs)
{
    std::vector<CarriedAu> vecAus;
    int s32Pid = -1;
    for (size_t o = 0; o + 188 <= i_vecTs.size(); o += 188) {
        const UInt8* p = &i_vecTs[o];
        const int s32ThisPid = (p[1] & 0x1F) << 8 | p[2];
        size_t uStart = 4 + ((p[3] & 0x20) ? p[4] + 1u : 0u);
        if (!(p[3] & 0x10) || uStart >= 188 || (s32Pid >= 0 && s32ThisPid != s32Pid))
            continue;
        const UInt8* q = p + uStart;
        if (p[1] & 0x40) {
            if (s32Pid < 0 && !(q[0] == 0 && q[1] == 0 && q[2] == 1 && q[3] == 0xE0))
                continue;
            s32Pid = s32ThisPid;
            CarriedAu tAu = {TSReadPesTimeStamp(q + 9), TSReadPesTimeStamp(q + 9), 14695981039346656037ull, 0};
            if ((q[7] >> 6) == 3)
                tAu.u64Dts = TSReadPesTimeStamp(q + 14);
            vecAus.push_back(tAu);
            uStart += 9u + q[8];
        }
        if (vecAus.empty() || uStart >= 188)
            continue;
        vecAus.back().u64Hash = HashBytes(vecAus.back().u64Hash, p + uStart, 188 - uStart);
        vecAus.back().uBytes += 188 - uStart;
    }
    return vecAus;
}

bool Bench(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    std::vector<UInt8> vecOurs, vecLavf;
    if (MuxWithOurs(i_tStream, [&](const UInt8* p, size_t n) { vecOurs.insert(vecOurs.end(), p, p + n); }) == 0 ||
        MuxWithLavf(i_tStream, &vecLavf) == 0)
        return false;
    TsCounts tOurs = Count(vecOurs), tLavf = Count(vecLavf);
    printf("%s: %zu access units, %.1f MB, %.0f s; TS packets ours %zu, libavformat %zu\n", i_tStream.strName.c_str(),
           i_tStream.vecAus.size(), i_tStream.Bytes() / 1e6, i_tStream.vecAus.size() / i_tStream.dFrameRate,
           tOurs.uPackets, tLavf.uPackets);
    printf("  PAT packets ours %zu, libavformat %zu; PCRs ours %zu, libavformat %zu\n", tOurs.uPat, tLavf.uPat,
           tOurs.uPcr, tLavf.uPcr);
    std::vector<CarriedAu> vecInput;
    for (const BenchAu& tAu : i_tStream.vecAus)
        vecInput.push_back({tAu.u64Pts, tAu.u64Dts,
                            HashBytes(14695981039346656037ull, tAu.vecData.data(), tAu.vecData.size()),
                            tAu.vecData.size()});
    const bool bSame = CarriedAus(vecOurs) == vecInput && CarriedAus(vecLavf) == vecInput;
    printf("  access units, time stamps and bytes of both outputs %s the input\n", bSame ? "equal" : "DIFFER from");
    if (!bSame)
        return false;
    vecOurs = std::vector<UInt8>();
    vecLavf = std::vector<UInt8>();

    static std::vector<UInt8> s_vecFloor(TSMUX_MAX_CHUNK_LEN);
    static std::vector<UInt8> s_vecHeld(TSMUX_MAX_CHUNK_LEN);
    size_t uSink = 0;
    bool bRunsOk = true;
    unsigned long long u64OurAllocs = 0, u64OurSteadyAllocs = 0, u64LavfAllocs = 0;
    size_t uSteadyPackets = 0;
    std::vector<std::function<void()>> vecJobs = {
        [&] {
            // Allocations are also counted from the second PAT on: once the
            // first GOP has been muxed.
            unsigned long long u64Before = BenchAllocationCount(), u64SecondGop = 0;
            size_t uPats = 0, uPackets = 0, uPacketsAtSecondGop = 0;
            size_t uBytes = MuxWithOurs(i_tStream, [&](const UInt8* p, size_t n) {
                uSink += p[0];
                if (p[1] == 0x40 && p[2] == 0 && ++uPats == 2) {
                    u64SecondGop = BenchAllocationCount();
                    uPacketsAtSecondGop = uPackets;
                }
                uPackets += n / 188;
            });
            bRunsOk &= uBytes != 0;
            u64OurAllocs = BenchAllocationCount() - u64Before;
            u64OurSteadyAllocs = uPats >= 2 ? BenchAllocationCount() - u64SecondGop : 0;
            uSteadyPackets = uPackets - uPacketsAtSecondGop;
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
        [&] {
            // The two copies our interface needs and nothing else: the PES
            // into a held buffer, then out behind 4-byte headers.
            const UInt8 au8Head[4] = {0x47, 0x10, 0x10, 0x10};
            for (const BenchAu& tAu : i_tStream.vecAus) {
                const size_t uLen = tAu.vecData.size();
                memcpy(s_vecHeld.data(), tAu.vecData.data(), uLen);
                UInt8* pOut = s_vecFloor.data();
                for (size_t o = 0; o < uLen; o += 184, pOut += 188) {
                    memcpy(pOut, au8Head, 4);
                    if (uLen - o >= 184)
                        memcpy(pOut + 4, &s_vecHeld[o], 184);
                    else
                        memcpy(pOut + 4, &s_vecHeld[o], uLen - o);
                }
                uSink += s_vecFloor[uLen / 2];
            }
        },
    };
    std::vector<double> vecNs = MedianInterleaved(vecJobs, i_u32Rounds);
    const double dOurs = vecNs[0] / tOurs.uPackets, dLavf = vecNs[1] / tLavf.uPackets,
                 dFloor = vecNs[2] / tOurs.uPackets, dFloor2 = vecNs[3] / tOurs.uPackets;
    printf("  ns per TS packet (median of %u): ours %.1f, libavformat %.1f, memcpy floor %.1f, two-copy floor %.1f\n",
           i_u32Rounds, dOurs, dLavf, dFloor, dFloor2);
    printf("ratio ours/libavformat %.2f (%s; whole stream time %.2f), ours/two-copy floor %.2f, ours/memcpy floor "
           "%.1f\n",
           dOurs / dLavf, i_tStream.strName.c_str(), vecNs[0] / vecNs[1], vecNs[0] / vecNs[3], vecNs[0] / vecNs[2]);
    if (BenchAllocationCounting())
        printf("  heap allocations per 1000 packets: ours %.1f, after the first GOP %.2f (libavformat %.1f)\n",
               1000.0 * u64OurAllocs / tOurs.uPackets,
               uSteadyPackets != 0 ? 1000.0 * u64OurSteadyAllocs / uSteadyPackets : 0.0,
               1000.0 * u64LavfAllocs / tLavf.uPackets);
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
