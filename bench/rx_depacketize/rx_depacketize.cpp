// The decoder's receive path on one thread, for both stream formats of the
// ts_mux_bench access units (60 s at 20 Mbit/s), pushed through the format
// detection into a real stream writer (no decoder channel, so no decoding is
// counted); measured on this thread: CPU time per datagram and per MB, and
// heap allocations per 1000 datagrams once the first GOP is in.
// - TS: our muxer's output cut into 1316-byte chunks behind frame
//   information headers, as the TS stream sender sends them, through the TS
//   receiver (timed writer in pass-through), against libavformat's mpegts
//   demuxer reading the same transport stream from memory (av_read_frame
//   loop, no parsers, no decoding).
// - Raw: each access unit in pieces of at most 1400 bytes behind the raw
//   sender's frame information header, through the raw video receiver,
//   against the floor of copying the same payload bytes into one frame
//   buffer with memcpy; and the same again with the generic decoder's HDCP
//   hook installed (the EP91A1K present, its state the stream's, so no
//   datagram may cause a transfer), as a ratio to the run without it.
// The datagrams reach a receiver as the stream receiver takes them off its
// socket: a batch at a time into its slots (one recvmmsg), then each handed
// on; the raw floor receives them the same way.
// Each receiver runs a second time with the datagrams warm: the feed
// prefetches the datagrams a few ahead, as a socket's recent datagrams are in
// the cache when the kernel copies them out, instead of every datagram
// waiting for memory after the work on the one before (libavformat reads the
// stream in large blocks and the memcpy floor is a tight loop, so neither
// waits that way); the raw floor is then taken warm too.
// Each ratio is the median of the rounds' ratios, each of two runs right
// after one another (the peer or floor first every other round), so the
// load of the moment weighs on both sides of a round alike.
// Exits non-zero when a receiver did not count every datagram in order or
// deliver every access unit, or libavformat did not find every access unit.
// Usage: rx_depacketize [rounds] [x264 seconds]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "baselib/logger.h"
#include "baselib/paramtable.h"
#include "baselib/runtimestart.h"

#include "common/ep91a1kcontroller.h"
#include "common/frameinfoheader.h"
#include "common/statistics.h"

#include "decoder/avstreamwriter.h"
#include "decoder/streamreceiver.h"

#include "allochook.h"
#include "autodetectstreamhandler.h"
#include "benchstream.h"
#include "decoderbuild.h"
#include "rawvediostreamreceiver.h"
#include "tsstreamreceiver.h"

namespace {

const UInt32 kChunk = 1316;
const UInt32 kRawPiece = 1400; // the raw sender's largest video payload
const UInt16 kWidth = 1280, kHeight = 720;
const UInt8 kFrameRate = 60;
const size_t kWarmAhead = 4; // datagrams prefetched ahead in a warm run

double ThreadCpuNs()
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// One datagram as a stream sender builds it: the frame information header
// of a 1280x720 stream at 60 frames a second (type and position byte, PTS
// and variant as given), the payload behind it.
std::vector<UInt8> Datagram(UInt16 i_u16Seq, UInt8 i_u8TypePos, UInt64 i_u64Pts, UInt8 i_u8Variant,
                            const UInt8* i_pPayload, size_t i_n)
{
    T_FrameInfo stInfo;
    memset(&stInfo, 0, sizeof(stInfo));
    stInfo.u16Seq = i_u16Seq;
    stInfo.u16Width = kWidth;
    stInfo.u16Height = kHeight;
    stInfo.u64PTS = i_u64Pts;
    std::vector<UInt8> vec(FRAME_INFO_HEADER_LEN);
    T_FrameInfoHeader* pHeader = reinterpret_cast<T_FrameInfoHeader*>(vec.data());
    PackFrameInfoHeader(pHeader, FRAME_INFO_KIND_STREAM, FRAME_INFO_EXT_WORDS, FRAME_CONTENT_VIDEO, i_u8TypePos,
                        &stInfo);
    pHeader->u8RateOrLayout = kFrameRate;
    pHeader->u8Variant = i_u8Variant;
    vec.insert(vec.end(), i_pPayload, i_pPayload + i_n);
    return vec;
}

// The TS stream sender's datagram of one chunk: the whole TS packets of a
// unit of their own (type 1, only piece); the PTS is left to the PES.
std::vector<UInt8> TsDatagram(UInt16 i_u16Seq, const UInt8* i_pTs, size_t i_n)
{
    return Datagram(i_u16Seq, 1 << 4 | FRAME_POS_ONLY, 0, FRAME_VARIANT_TS, i_pTs, i_n);
}

// Every datagram through the handler on this thread, copied first into the
// stream receiver's batch slots as its recvmmsg does (a batch of
// CStreamReceiver::RECV_BATCH at a time, then each handed on). CPU time,
// and the allocations from datagram i_uSteadyFrom on.
struct FeedResult {
    double dCpuNs;
    unsigned long long u64SteadyAllocs;
};
void Prefetch(const std::vector<UInt8>& i_vec)
{
    for (size_t o = 0; o < i_vec.size(); o += 64)
        __builtin_prefetch(i_vec.data() + o);
}

// The datagrams from i_uFrom on into the batch slots, as the stream
// receiver's recvmmsg copies them; how many.
size_t ReceiveBatch(const std::vector<std::vector<UInt8>>& i_vecDatagrams, size_t i_uFrom, bool i_bWarm,
                    std::vector<UInt8>* o_pvecSlots)
{
    const size_t n = std::min<size_t>(CStreamReceiver::RECV_BATCH, i_vecDatagrams.size() - i_uFrom);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = i_uFrom + k;
        if (i_bWarm && i + kWarmAhead < i_vecDatagrams.size())
            Prefetch(i_vecDatagrams[i + kWarmAhead]);
        memcpy(&(*o_pvecSlots)[k * CStreamReceiver::RECV_SLOT_SIZE], i_vecDatagrams[i].data(),
               i_vecDatagrams[i].size());
    }
    return n;
}

FeedResult FeedAll(CStreamDataHandler& io_objHandler, const std::vector<std::vector<UInt8>>& i_vecDatagrams,
                   size_t i_uSteadyFrom, bool i_bWarm)
{
    const size_t kBatch = CStreamReceiver::RECV_BATCH, kSlot = CStreamReceiver::RECV_SLOT_SIZE;
    std::vector<UInt8> vecSlots(kBatch * kSlot);
    unsigned long long u64AllocsAt = 0;
    const double dStart = ThreadCpuNs();
    for (size_t b = 0; b < i_vecDatagrams.size(); b += kBatch) {
        const size_t n = ReceiveBatch(i_vecDatagrams, b, i_bWarm, &vecSlots);
        for (size_t k = 0; k < n; ++k) {
            if (b + k == i_uSteadyFrom)
                u64AllocsAt = BenchAllocationCount();
            io_objHandler.InputData(&vecSlots[k * kSlot], static_cast<UInt32>(i_vecDatagrams[b + k].size()));
        }
    }
    return FeedResult{ThreadCpuNs() - dStart, BenchAllocationCount() - u64AllocsAt};
}

struct RxRun {
    double dCpuNs = 0;
    unsigned long long u64SteadyAllocs = 0;
    size_t uSteadyDatagrams = 0;
    SInt64 s64Lost = -1;
    SInt64 s64Packets = 0;
};

// One pass of every datagram through a fresh receive chain.
RxRun RunReceiver(const std::vector<std::vector<UInt8>>& i_vecDatagrams, size_t i_uSteadyFrom, bool i_bWarm)
{
    RxRun tRun;
    CAVStreamWriter objWriter;
    objWriter.Init(nullptr, nullptr, 0, nullptr, 0, 0);
    CTSStreamReceiver* pRx = new CTSStreamReceiver;
    pRx->SetStreamWriter(&objWriter, nullptr);
    CAutoDetectStreamHandler objDetect(pRx, nullptr, &objWriter);
    const FeedResult tFed = FeedAll(objDetect, i_vecDatagrams, i_uSteadyFrom, i_bWarm);
    tRun.dCpuNs = tFed.dCpuNs;
    tRun.u64SteadyAllocs = tFed.u64SteadyAllocs;
    tRun.uSteadyDatagrams = i_vecDatagrams.size() - i_uSteadyFrom;
    tRun.s64Lost = pRx->m_stBitRate.s64TotalLostPktNum;
    tRun.s64Packets = pRx->m_stBitRate.s64TotalPktNum;
    pRx->Stop();
    delete pRx;
    return tRun;
}

// The raw sender's datagrams of the stream: data type 5 for key units, 1
// for the others, the last piece of a unit marked; PTS in microseconds.
std::vector<std::vector<UInt8>> RawDatagrams(const BenchStream& i_tStream)
{
    std::vector<std::vector<UInt8>> vecOut;
    UInt16 u16Seq = 1; // a fresh receiver expects 1 first
    for (const BenchAu& tAu : i_tStream.vecAus) {
        for (size_t o = 0; o < tAu.vecData.size(); o += kRawPiece) {
            const size_t n = std::min<size_t>(kRawPiece, tAu.vecData.size() - o);
            const UInt8 u8TypePos = static_cast<UInt8>((tAu.bKey ? 5 : 1) << 4 | (o + n == tAu.vecData.size() ? 1 : 0));
            vecOut.push_back(
                Datagram(u16Seq++, u8TypePos, tAu.u64Pts * 100 / 9, FRAME_VARIANT_RAW_VIDEO, &tAu.vecData[o], n));
        }
    }
    return vecOut;
}

struct RawRun {
    double dCpuNs = 0;
    unsigned long long u64SteadyAllocs = 0;
    size_t uSteadyDatagrams = 0;
    unsigned long long u64Lost = 0;
    UInt32 u32Unfinished = 0; // bytes of a unit still under assembly
};

// One pass of every datagram through a fresh raw receive chain.
RawRun RunRaw(const std::vector<std::vector<UInt8>>& i_vecDatagrams, size_t i_uSteadyFrom, bool i_bHdcpHook,
              bool i_bWarm)
{
    RawRun tRun;
    CStreamDataHandler::SetHdcpFlagHook(i_bHdcpHook ? DecoderFollowHdcpFlag : nullptr);
    CAVStreamWriter objWriter;
    objWriter.Init(nullptr, nullptr, 0, nullptr, 0, 0);
    CRawVedioStreamReceiver objRx;
    objRx.SetStreamWriter(&objWriter, nullptr);
    CAutoDetectStreamHandler objDetect(nullptr, &objRx, &objWriter);
    const unsigned long long u64LostBefore = CStatistics::GetPacketLost();
    const FeedResult tFed = FeedAll(objDetect, i_vecDatagrams, i_uSteadyFrom, i_bWarm);
    tRun.dCpuNs = tFed.dCpuNs;
    tRun.u64SteadyAllocs = tFed.u64SteadyAllocs;
    tRun.uSteadyDatagrams = i_vecDatagrams.size() - i_uSteadyFrom;
    tRun.u64Lost = CStatistics::GetPacketLost() - u64LostBefore;
    tRun.u32Unfinished = objRx.m_objFrameBuf.u32Length;
    CStreamDataHandler::SetHdcpFlagHook(nullptr);
    return tRun;
}

// The floor of the raw receiver: the same datagrams into the socket
// buffer's slots in the same batches, and their payloads into a frame
// buffer. CPU ns.
double RawFloor(const std::vector<std::vector<UInt8>>& i_vecDatagrams, bool i_bWarm)
{
    const size_t kBatch = CStreamReceiver::RECV_BATCH, kSlot = CStreamReceiver::RECV_SLOT_SIZE;
    std::vector<UInt8> vecSlots(kBatch * kSlot), vecFrame(8 << 20);
    size_t uAt = 0;
    const double dStart = ThreadCpuNs();
    for (size_t b = 0; b < i_vecDatagrams.size(); b += kBatch) {
        const size_t uN = ReceiveBatch(i_vecDatagrams, b, i_bWarm, &vecSlots);
        for (size_t k = 0; k < uN; ++k) {
            const UInt8* pSlot = &vecSlots[k * kSlot];
            const size_t n = i_vecDatagrams[b + k].size() - FRAME_INFO_HEADER_LEN;
            memcpy(&vecFrame[uAt], pSlot + FRAME_INFO_HEADER_LEN, n);
            uAt = (pSlot[FRAME_INFO_OFF_TYPE_POS] & 0x0F) != 0 ? 0 : uAt + n;
        }
    }
    double dNs = ThreadCpuNs() - dStart;
    // Keeps the copies from being optimised away.
    if (vecFrame[0] == 0x5A && vecFrame[1] == 0xA5)
        dNs += 1;
    return dNs;
}

double Median(std::vector<double> i_vec)
{
    std::sort(i_vec.begin(), i_vec.end());
    return i_vec[i_vec.size() / 2];
}

// A ratio as the median of the rounds' ratios, each of two runs right after
// one another, with the spread of the rounds.
void PrintRatio(const char* i_pszWhat, const std::vector<double>& i_vecOurs, const std::vector<double>& i_vecPeer,
                const std::string& i_strStream)
{
    std::vector<double> vecRatio;
    for (size_t r = 0; r < i_vecOurs.size(); ++r)
        vecRatio.push_back(i_vecOurs[r] / i_vecPeer[r]);
    const auto tMinMax = std::minmax_element(vecRatio.begin(), vecRatio.end());
    printf("ratio %s %.2f (%s; rounds %.2f-%.2f)\n", i_pszWhat, Median(vecRatio), i_strStream.c_str(), *tMinMax.first,
           *tMinMax.second);
}

bool BenchTS(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    std::vector<UInt8> vecTs;
    vecTs.reserve(i_tStream.Bytes() / 180 * 188);
    if (MuxWithOurs(i_tStream, [&](const UInt8* p, size_t n) { vecTs.insert(vecTs.end(), p, p + n); }) == 0)
        return false;
    std::vector<std::vector<UInt8>> vecDatagrams;
    for (size_t o = 0; o < vecTs.size(); o += kChunk)
        vecDatagrams.push_back(TsDatagram(static_cast<UInt16>(vecDatagrams.size()), &vecTs[o],
                                          std::min<size_t>(kChunk, vecTs.size() - o)));
    // Steady state: from the datagram that carries the second key frame's
    // time on (the first GOP grew the frame buffers).
    const size_t uSteadyFrom = vecDatagrams.size() / 10;

    size_t uLavfUnits = 0;
    std::vector<double> vecOurs, vecLavf, vecWarm;
    RxRun tLast;
    unsigned long long u64LavfAllocs = 0;
    bool bOk = true;
    auto fnLavf = [&]() {
        size_t uUnits = 0;
        const unsigned long long u64Before = BenchAllocationCount();
        const double dStart = ThreadCpuNs();
        bOk &= DemuxWithLavf(vecTs, [&](const AVPacket* i_pPkt, int i_s32Pid) {
            if (i_s32Pid == BENCH_VIDEO_PID && i_pPkt->pts != AV_NOPTS_VALUE)
                ++uUnits;
        });
        vecLavf.push_back(ThreadCpuNs() - dStart);
        u64LavfAllocs = BenchAllocationCount() - u64Before;
        uLavfUnits = uUnits;
    };
    // Every other round libavformat goes first, so neither side always
    // meets the caches (or the machine's load) the other one left.
    for (UInt32 r = 0; r < i_u32Rounds; ++r) {
        if (r % 2 == 1)
            fnLavf();
        tLast = RunReceiver(vecDatagrams, uSteadyFrom, false);
        vecOurs.push_back(tLast.dCpuNs);
        const RxRun tWarm = RunReceiver(vecDatagrams, uSteadyFrom, true);
        vecWarm.push_back(tWarm.dCpuNs);
        bOk &= tWarm.s64Lost == 0 && tWarm.s64Packets == static_cast<SInt64>(vecDatagrams.size());
        if (r % 2 == 0)
            fnLavf();
    }
    const size_t uDatagrams = vecDatagrams.size();
    const double dMB = vecTs.size() / 1e6;
    const double dOurs = Median(vecOurs), dLavf = Median(vecLavf);
    printf("%s: %zu datagrams of %u TS bytes (%.1f MB), %zu access units (libavformat found %zu); "
           "receiver counted %lld, lost %lld\n",
           i_tStream.strName.c_str(), uDatagrams, kChunk, dMB, i_tStream.vecAus.size(), uLavfUnits,
           static_cast<long long>(tLast.s64Packets), static_cast<long long>(tLast.s64Lost));
    printf("  CPU on the receiving thread (median of %u): %.0f ns per datagram, %.2f ms per MB; "
           "libavformat %.0f ns per datagram's bytes, %.2f ms per MB\n",
           i_u32Rounds, dOurs / uDatagrams, dOurs / 1e6 / dMB, dLavf / uDatagrams, dLavf / 1e6 / dMB);
    PrintRatio("TS receiver/libavformat", vecOurs, vecLavf, i_tStream.strName);
    const double dWarm = Median(vecWarm);
    printf("  with the datagrams warm: %.0f ns per datagram\n", dWarm / uDatagrams);
    PrintRatio("TS receiver warm/libavformat", vecWarm, vecLavf, i_tStream.strName);
    if (BenchAllocationCounting())
        printf("  heap allocations per 1000 datagrams in steady state: %.1f (libavformat over the whole stream %.1f)\n",
               1000.0 * tLast.u64SteadyAllocs / tLast.uSteadyDatagrams, 1000.0 * u64LavfAllocs / uDatagrams);
    else
        printf("  heap allocations: not counted in a sanitizer build\n");
    return bOk && tLast.s64Lost == 0 && tLast.s64Packets == static_cast<SInt64>(uDatagrams) &&
           uLavfUnits == i_tStream.vecAus.size();
}

bool BenchRaw(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    const std::vector<std::vector<UInt8>> vecDatagrams = RawDatagrams(i_tStream);
    const size_t uSteadyFrom = vecDatagrams.size() / 10;
    size_t uBytes = 0;
    for (const std::vector<UInt8>& d : vecDatagrams)
        uBytes += d.size() - FRAME_INFO_HEADER_LEN;
    std::vector<double> vecOurs, vecFloor, vecHook, vecWarm, vecWarmFloor;
    RawRun tLast, tHook, tWarm;
    // The stream's datagrams carry a clear flag: HDCP on, as the chip is.
    CEP91A1KController::m_bChipExist = TRUE;
    CEP91A1KController::m_eHDCPMethod = CEP91A1KController::HDCP_FOLLOW;
    CEP91A1KController::m_eHDCPStatus = CEP91A1KController::HDCP_STATUS_ENABLED;
    // Each run next to its floor (or its peer without the hook), the floor
    // first every other round.
    for (UInt32 r = 0; r < i_u32Rounds; ++r) {
        const bool bFloorFirst = r % 2 == 1;
        if (bFloorFirst)
            vecFloor.push_back(RawFloor(vecDatagrams, false));
        tLast = RunRaw(vecDatagrams, uSteadyFrom, false, false);
        vecOurs.push_back(tLast.dCpuNs);
        if (!bFloorFirst)
            vecFloor.push_back(RawFloor(vecDatagrams, false));
        tHook = RunRaw(vecDatagrams, uSteadyFrom, true, false);
        vecHook.push_back(tHook.dCpuNs);
        if (bFloorFirst)
            vecWarmFloor.push_back(RawFloor(vecDatagrams, true));
        tWarm = RunRaw(vecDatagrams, uSteadyFrom, false, true);
        vecWarm.push_back(tWarm.dCpuNs);
        if (!bFloorFirst)
            vecWarmFloor.push_back(RawFloor(vecDatagrams, true));
    }
    const bool bHdcpUntouched = CEP91A1KController::m_eHDCPStatus == CEP91A1KController::HDCP_STATUS_ENABLED &&
                                CEP91A1KController::m_u32I2CErrCnt == 0;
    const size_t uDatagrams = vecDatagrams.size();
    const double dMB = uBytes / 1e6;
    const double dOurs = Median(vecOurs), dFloor = Median(vecFloor);
    printf("%s raw: %zu datagrams of up to %u payload bytes (%.1f MB), %zu access units; receiver lost %llu, "
           "%u bytes left unassembled\n",
           i_tStream.strName.c_str(), uDatagrams, kRawPiece, dMB, i_tStream.vecAus.size(), tLast.u64Lost,
           tLast.u32Unfinished);
    printf("  CPU on the receiving thread (median of %u): %.0f ns per datagram, %.2f ms per MB; "
           "memcpy floor %.0f ns per datagram, %.2f ms per MB\n",
           i_u32Rounds, dOurs / uDatagrams, dOurs / 1e6 / dMB, dFloor / uDatagrams, dFloor / 1e6 / dMB);
    PrintRatio("raw receiver/memcpy", vecOurs, vecFloor, i_tStream.strName);
    const double dWarm = Median(vecWarm), dWarmFloor = Median(vecWarmFloor);
    printf("  with the datagrams warm: %.0f ns per datagram, memcpy floor %.0f ns per datagram\n", dWarm / uDatagrams,
           dWarmFloor / uDatagrams);
    PrintRatio("raw receiver warm/memcpy warm", vecWarm, vecWarmFloor, i_tStream.strName);
    const double dHook = Median(vecHook);
    printf("  with the generic decoder's HDCP hook: %.0f ns per datagram, %s\n", dHook / uDatagrams,
           bHdcpUntouched ? "no transfer to the EP91A1K" : "the EP91A1K was written");
    PrintRatio("raw receiver with HDCP hook/without", vecHook, vecOurs, i_tStream.strName);
    if (BenchAllocationCounting())
        printf("  heap allocations per 1000 datagrams in steady state: %.1f\n",
               1000.0 * tLast.u64SteadyAllocs / tLast.uSteadyDatagrams);
    return tLast.u64Lost == 0 && tLast.u32Unfinished == 0 && tHook.u64Lost == 0 && tHook.u32Unfinished == 0 &&
           tWarm.u64Lost == 0 && tWarm.u32Unfinished == 0 && bHdcpUntouched;
}

bool Bench(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    const bool bTS = BenchTS(i_tStream, i_u32Rounds);
    return BenchRaw(i_tStream, i_u32Rounds) && bTS;
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    snprintf(g_szDelayPlayMs, sizeof g_szDelayPlayMs, "0");
    snprintf(g_szEnableFrmCtrl, sizeof g_szEnableFrmCtrl, "n");
    snprintf(g_szFrameCacheSize[0], sizeof g_szFrameCacheSize[0], "0");
    // The timed writers end as tasks (the default runtime's one pool).
    StartRuntime(T_RuntimeStart());
    int s32Ret = BenchMain(argc, argv, Bench);
    StopRuntime(nullptr);
    return s32Ret;
}
