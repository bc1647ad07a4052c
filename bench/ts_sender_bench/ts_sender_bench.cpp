// The TS stream sender's whole hot path (mux, chunk, header, one sendto per
// datagram) against the cost of the sends alone and against libavformat's
// mpegts muxer with its own udp output, all to one receiving thread on
// 127.0.0.1. Run with KIV_ETH_SELECT=lo (unicast, no sandbox needed).
//
// Per variant: datagrams per second (wall), CPU microseconds per datagram
// (the process's CPU time without the receiver's), lost datagrams; medians
// of interleaved rounds. The floor replays the datagrams recorded from our
// run with one sendto each (what the sender must do at least); sendmmsg in
// batches of 32 shows the ceiling of batching.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "baselib/globals.h"
#include "baselib/runtimestart.h"
#include "mpp/mpp_glofun.h"

#include "aud2tsstreamproxysender.h"
#include "benchstream.h"
#include "tsstreamsender.h"

namespace {

// Measures four ways of sending the same H.264 stream over loopback, each against its own
// receiving thread. Bench splits the stream into packs once, then for each run hands Measure a
// sending function and a fresh port; Measure owns the CReceiver, times the sender and takes the
// receiver's CPU time off the process's. The first run of our sender keeps its datagrams whole,
// and the sendto and sendmmsg variants replay that recording, so ours has to run before them. Our
// own count of sent datagrams comes from the sequence numbers that arrived, not from the sending
// function.
const UInt16 kBasePort = 23450;
// At two bytes per sample this makes 960 bytes per channel in a frame.
const UInt32 kAudioSamples = 480; // 10 ms per channel at 48 kHz

// Returns microseconds, the unit of all durations in the results; Bench turns wall time back into
// seconds for the rates.
double CpuNow(clockid_t i_eClock)
{
    timespec t;
    clock_gettime(i_eClock, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double WallNow()
{
    return CpuNow(CLOCK_MONOTONIC);
}

// Counts (and optionally keeps) the datagrams reaching one port.
class CReceiver
{
public:
    // Keeps the first i_nKeep bytes of every datagram (0: none).
    CReceiver(UInt16 i_u16Port, size_t i_nKeep) : m_nKeep(i_nKeep)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        // 512 MB, so that the socket holds a burst while the receiving thread is not running. The
        // FORCE option passes the system's rmem_max limit and takes effect only with
        // CAP_NET_ADMIN.
        int s32Buf = 512 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &s32Buf, sizeof(s32Buf));
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(i_u16Port);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0)
            perror("bind");
        // Started last, once the socket is bound. The thread uses the flag and the counter at
        // once, so m_objThread stays the last member: those before it are initialized by then.
        m_objThread = std::thread([this] { Loop(); });
    }
    ~CReceiver() { Stop(); }
    // Waits until nothing has come for 100 ms, then ends the thread.
    void Stop()
    {
        // After a first Stop the thread is no longer joinable, so the destructor's call returns
        // here and the descriptor is closed once.
        if (!m_objThread.joinable())
            return;
        // No real count equals this start value, so at least one 100 ms wait takes place even when
        // nothing has arrived.
        size_t nLast = ~size_t(0);
        while (m_nCount.load() != nLast) {
            nLast = m_nCount.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_bStop = true;
        // m_dCpuUs and m_vecKept are plain members written by the thread; the join is what makes
        // them valid to read here, so CpuUs() and the kept datagrams are for use after Stop.
        m_objThread.join();
        close(m_fd);
    }
    size_t Count() const { return m_nCount.load(); }
    double CpuUs() const { return m_dCpuUs; }
    std::vector<std::vector<UInt8>> m_vecKept;

private:
    void Loop()
    {
        double dStart = CpuNow(CLOCK_THREAD_CPUTIME_ID);
        // Larger than the biggest UDP payload, so recv cuts no datagram short.
        std::vector<UInt8> vecBuf(65536);
        while (!m_bStop) {
            pollfd stPoll{m_fd, POLLIN, 0};
            // The 20 ms timeout bounds how long the thread takes to notice m_bStop when no data
            // comes.
            if (poll(&stPoll, 1, 20) <= 0)
                continue;
            ssize_t n;
            // Empties the socket after one poll, which keeps the receiver's cost per datagram low.
            // The loop ends when recv returns -1; a datagram of length zero still counts.
            while ((n = recv(m_fd, vecBuf.data(), vecBuf.size(), MSG_DONTWAIT)) >= 0) {
                if (m_nKeep > 0)
                    m_vecKept.emplace_back(vecBuf.begin(), vecBuf.begin() + std::min<size_t>(n, m_nKeep));
                ++m_nCount;
            }
        }
        m_dCpuUs = CpuNow(CLOCK_THREAD_CPUTIME_ID) - dStart;
    }
    int m_fd;
    size_t m_nKeep;
    std::atomic<bool> m_bStop{false};
    std::atomic<size_t> m_nCount{0};
    double m_dCpuUs = 0;
    std::thread m_objThread;
};

struct RunResult {
    size_t nSent = 0, nReceived = 0;
    double dWallUs = 0, dCpuUs = 0;
};

// Runs i_fnSend with a receiver on a fresh port; CPU is the process's
// minus the receiver's.
template <typename F>
RunResult Measure(UInt16 i_u16Port, size_t i_nKeep, std::vector<std::vector<UInt8>>* o_pvecKept, F i_fnSend)
{
    // The receiver is bound before the first send, since datagrams to an unbound port would be
    // dropped.
    CReceiver objRecv(i_u16Port, i_nKeep);
    RunResult r;
    double dWall = WallNow(), dCpu = CpuNow(CLOCK_PROCESS_CPUTIME_ID);
    r.nSent = i_fnSend(i_u16Port);
    // Taken before Stop, so the wait for the receiver to run dry does not lower the datagram rate.
    r.dWallUs = WallNow() - dWall;
    objRecv.Stop();
    // Read after Stop because the receiver's CPU time is known only once its thread has ended. The
    // sleeping in Stop adds next to nothing to the process's CPU time.
    r.dCpuUs = CpuNow(CLOCK_PROCESS_CPUTIME_ID) - dCpu - objRecv.CpuUs();
    r.nReceived = objRecv.Count();
    if (o_pvecKept != nullptr)
        *o_pvecKept = std::move(objRecv.m_vecKept);
    return r;
}

// One pack per NAL unit of an access unit; the delimiter is left out (the
// sender writes its own).
struct AuPacks {
    std::vector<VENC_PACK_S> vecPacks;
};

// The packs point into the stream's own bytes and copy nothing, so the stream must outlive the
// result and keep its buffers where they are.
std::vector<AuPacks> SplitAccessUnits(const BenchStream& i_tStream)
{
    std::vector<AuPacks> vecOut(i_tStream.vecAus.size());
    for (size_t a = 0; a < i_tStream.vecAus.size(); ++a) {
        const std::vector<UInt8>& v = i_tStream.vecAus[a].vecData;
        std::vector<size_t> vecStarts;
        // The bound leaves at least one byte behind every start code found, so reading the NAL
        // header below stays in range.
        for (size_t i = 0; i + 3 < v.size(); ++i) {
            if (v[i] == 0 && v[i + 1] == 0 && v[i + 2] == 1) {
                // A zero in front belongs to a four-byte start code: for 00 00 00 01 at offset 10
                // the match is at 11 and the recorded start is 10. The skip by 2, with the loop's
                // own step, goes on at the NAL header.
                vecStarts.push_back(i > 0 && v[i - 1] == 0 ? i - 1 : i);
                i += 2;
            }
        }
        // Turns 90 kHz ticks into microseconds: 1500 ticks, one picture at 60 per second, give
        // 16666. The offset of one second is also where SendOurs starts its audio clock, so both
        // begin together.
        const UInt64 u64PtsUs = 1000000 + (i_tStream.vecAus[a].u64Dts - BENCH_BASE_TS) * 100 / 9;
        for (size_t k = 0; k < vecStarts.size(); ++k) {
            // A NAL unit runs up to the next start code, the last one to the end of the access
            // unit.
            size_t nEnd = k + 1 < vecStarts.size() ? vecStarts[k + 1] : v.size();
            size_t nHead = v[vecStarts[k] + 2] == 1 ? 3 : 4;
            // The low five bits of the header byte are the H.264 NAL unit type; 9 is the access
            // unit delimiter.
            UInt32 u32Type = v[vecStarts[k] + nHead] & 0x1F;
            if (u32Type == 9)
                continue;
            VENC_PACK_S stPack;
            memset(&stPack, 0, sizeof(stPack));
            stPack.pu8Addr[0] = const_cast<UInt8*>(&v[vecStarts[k]]);
            stPack.u32Len[0] = static_cast<UInt32>(nEnd - vecStarts[k]);
            stPack.u64PTS = u64PtsUs;
            stPack.DataType.enH264EType = static_cast<H264E_NALU_TYPE_E>(u32Type);
            vecOut[a].vecPacks.push_back(stPack);
        }
    }
    return vecOut;
}

// Our sender with the audio hand-over, as the HD program runs.
size_t SendOurs(const BenchStream& i_tStream, std::vector<AuPacks>& io_vecAus, UInt16 i_u16Port)
{
    static const T_TSStreamListEntry s_aHd[] = {{0, TS_ENCODE_VIDEO}, {1, TS_ENCODE_AUDIO}};
    CTSStreamSender objSender(s_aHd, 2, 60);
    // Returns the same 0 as a finished run. The failure shows later: nothing was received, so
    // SentBySequence gives 0 and Bench stops with a message.
    if (objSender.InitSender(INADDR_LOOPBACK, i_u16Port, MPP_PIC_HD1080, 1, TRUE, FALSE) != 0)
        return 0;
    // Lives on the heap because it deletes itself after Stop; a delete here would free it twice.
    CAud2TSStreamProxySender* pHandOver = new CAud2TSStreamProxySender(&objSender);
    std::vector<UInt8> vecLeft(kAudioSamples * 2, 0x11), vecRight(kAudioSamples * 2, 0x22);
    AUDIO_FRAME_S stFrame;
    memset(&stFrame, 0, sizeof(stFrame));
    stFrame.pVirAddr[0] = vecLeft.data();
    stFrame.pVirAddr[1] = vecRight.data();
    stFrame.u32Len = kAudioSamples * 2;
    T_AudioFrm stAudio{0, 1, &stFrame, 48000, 0};
    UInt64 u64AudioPts = 1000000;
    for (size_t a = 0; a < io_vecAus.size(); ++a) {
        VENC_STREAM_S stStream{io_vecAus[a].vecPacks.data(), static_cast<HI_U32>(io_vecAus[a].vecPacks.size()), 0};
        T_VideoFrameDesc stDesc;
        memset(&stDesc, 0, sizeof(stDesc));
        stDesc.pstStream = &stStream;
        stDesc.u8FrameRate = 60;
        // An access unit without packs gives 0, which lies before the audio clock, so no audio is
        // sent for it.
        const UInt64 u64Pts = stStream.u32PackCount > 0 ? stStream.pstPack[0].u64PTS : 0;
        // Sends the audio due up to and including this picture's time ahead of the picture. With
        // pictures at 1000000, 1016666 and 1033333 and a frame every 10000, that is one, one and
        // two audio frames.
        while (u64AudioPts <= u64Pts) {
            stAudio.u64PTS = u64AudioPts;
            pHandOver->SendAudioFrame(1, &stAudio);
            u64AudioPts += kAudioSamples * 1000000ull / 48000;
        }
        objSender.SendVideoFrame(0, &stDesc);
    }
    (void)i_tStream;
    // objSender is destroyed when this function returns and the hand-over was given its address,
    // so Stop has to come first.
    pHandOver->Stop(); // no forward after this; the object deletes itself
    return 0;          // counted from the sequence numbers received
}

// Shared by both replays, so that they differ only in how they call the kernel.
int OpenSender()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int s32Buf = 2 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &s32Buf, sizeof(s32Buf));
    return fd;
}

sockaddr_in Loopback(UInt16 i_u16Port)
{
    sockaddr_in stTo{};
    stTo.sin_family = AF_INET;
    stTo.sin_port = htons(i_u16Port);
    stTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return stTo;
}

size_t SendEach(const std::vector<std::vector<UInt8>>& i_vecDatagrams, UInt16 i_u16Port)
{
    int fd = OpenSender();
    sockaddr_in stTo = Loopback(i_u16Port);
    for (const std::vector<UInt8>& d : i_vecDatagrams)
        sendto(fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&stTo), sizeof(stTo));
    close(fd);
    // Counts what was handed in, so a datagram that sendto could not send appears among the lost.
    return i_vecDatagrams.size();
}

size_t SendBatched(const std::vector<std::vector<UInt8>>& i_vecDatagrams, UInt16 i_u16Port)
{
    int fd = OpenSender();
    sockaddr_in stTo = Loopback(i_u16Port);
    mmsghdr astMsg[32];
    iovec astIov[32];
    for (size_t i = 0; i < i_vecDatagrams.size(); i += 32) {
        // The last batch takes the remainder: 70 datagrams go out as 32, 32 and 6.
        unsigned n = static_cast<unsigned>(std::min<size_t>(32, i_vecDatagrams.size() - i));
        for (unsigned k = 0; k < n; ++k) {
            astIov[k].iov_base = const_cast<UInt8*>(i_vecDatagrams[i + k].data());
            astIov[k].iov_len = i_vecDatagrams[i + k].size();
            memset(&astMsg[k], 0, sizeof(astMsg[k]));
            astMsg[k].msg_hdr.msg_name = &stTo;
            astMsg[k].msg_hdr.msg_namelen = sizeof(stTo);
            astMsg[k].msg_hdr.msg_iov = &astIov[k];
            astMsg[k].msg_hdr.msg_iovlen = 1;
        }
        unsigned nDone = 0;
        while (nDone < n) {
            // sendmmsg may take only part of a batch. After 20 of 32, the next call starts at
            // message 20 with 12 left.
            int s32Got = sendmmsg(fd, astMsg + nDone, n - nDone, MSG_NOSIGNAL);
            if (s32Got <= 0)
                break;
            nDone += static_cast<unsigned>(s32Got);
        }
    }
    close(fd);
    return i_vecDatagrams.size();
}

// libavformat's mpegts muxer through its udp output (video only: its muxer
// has no HDMV LPCM), PAT/PMT and PCR periods as ours.
size_t SendLavf(const BenchStream& i_tStream, UInt16 i_u16Port)
{
    char szUrl[128];
    // 1316 is seven transport stream packets of 188 bytes.
    snprintf(szUrl, sizeof(szUrl), "udp://127.0.0.1:%u?pkt_size=1316", i_u16Port);
    AVFormatContext* pCtx = nullptr;
    if (avformat_alloc_output_context2(&pCtx, nullptr, "mpegts", szUrl) < 0)
        return 0;
    // The output is opened by hand, so it is also closed by hand before the context is freed; when
    // opening fails there is only the context to free.
    if (avio_open2(&pCtx->pb, szUrl, AVIO_FLAG_WRITE, nullptr, nullptr) < 0) {
        avformat_free_context(pCtx);
        return 0;
    }
    int s32Err = MuxWithLavfContext(pCtx, i_tStream);
    // Pushes out what the output still buffers, so the last, perhaps short, datagram is sent
    // within the measured time.
    avio_flush(pCtx->pb);
    const int64_t s64Bytes = avio_tell(pCtx->pb);
    avio_closep(&pCtx->pb);
    avformat_free_context(pCtx);
    if (s32Err < 0)
        return 0;
    // Rounds up, counting as if only the last datagram could be short: 13160 bytes give 10, 13161
    // give 11.
    return static_cast<size_t>((s64Bytes + 1315) / 1316);
}

// Datagrams sent by our sender, from the sequence numbers received (they
// wrap at 65536): the first to the last, gaps included.
size_t SentBySequence(const std::vector<std::vector<UInt8>>& i_vecKept)
{
    if (i_vecKept.empty())
        return 0;
    size_t nSent = 1;
    // The sequence number is in bytes 2 and 3, high byte first, so every kept datagram must hold
    // at least four bytes.
    UInt16 u16Prev = static_cast<UInt16>(i_vecKept[0][2] << 8 | i_vecKept[0][3]);
    for (size_t i = 1; i < i_vecKept.size(); ++i) {
        UInt16 u16Seq = static_cast<UInt16>(i_vecKept[i][2] << 8 | i_vecKept[i][3]);
        // The cast takes the difference modulo 65536: from 65534 to 1 it adds 3, for 65535, 0 and
        // 1. This relies on datagrams arriving in order, as one step back would add 65535. Losses
        // before the first or after the last datagram received do not show.
        nSent += static_cast<UInt16>(u16Seq - u16Prev);
        u16Prev = u16Seq;
    }
    return nSent;
}

// Takes a copy, so the caller's values keep their order. For an even number of values it returns
// the upper of the middle two.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Bench(const BenchStream& i_tStream, UInt32 i_u32Rounds)
{
    // Done once ahead of the rounds, so the search for start codes is not charged to our sender.
    std::vector<AuPacks> vecAus = SplitAccessUnits(i_tStream);
    std::vector<std::vector<UInt8>> vecRecorded;
    enum { OURS, FLOOR, MMSG, LAVF, COUNT };
    const char* apszNames[COUNT] = {"ours (CTSStreamSender + hand-over)", "sendto each (floor)",
                                    "sendmmsg x32 (ceiling)", "libavformat mpegts + udp"};
    std::vector<double> avecCpu[COUNT], avecRate[COUNT];
    size_t anLost[COUNT] = {}, anDatagrams[COUNT] = {};
    UInt16 u16Port = kBasePort;
    for (UInt32 r = 0; r < i_u32Rounds; ++r) {
        for (int k = 0; k < COUNT; ++k) {
            // Shifts the order by one each round, so no variant always runs first: round 1 goes
            // floor, sendmmsg, libavformat, ours. Round 0 begins with ours, which provides the
            // recording.
            const int v = (k + static_cast<int>(r)) % COUNT;
            if (v != OURS && vecRecorded.empty())
                continue; // the replays need one run of ours first
            RunResult res;
            std::vector<std::vector<UInt8>> vecKept;
            // A new port for each run keeps datagrams of one run out of the next one's count.
            ++u16Port;
            if (v == OURS) {
                // 65536 keeps whole datagrams for the replays. Later runs keep four bytes, just
                // enough for the sequence number, which spares the receiver copying.
                res = Measure(u16Port, vecRecorded.empty() ? 65536 : 4, &vecKept,
                              [&](UInt16 p) { return SendOurs(i_tStream, vecAus, p); });
                // Must come before the move below, which empties vecKept.
                res.nSent = SentBySequence(vecKept);
                if (vecRecorded.empty())
                    vecRecorded = std::move(vecKept);
            } else if (v == FLOOR) {
                res = Measure(u16Port, 0, nullptr, [&](UInt16 p) { return SendEach(vecRecorded, p); });
            } else if (v == MMSG) {
                res = Measure(u16Port, 0, nullptr, [&](UInt16 p) { return SendBatched(vecRecorded, p); });
            } else {
                res = Measure(u16Port, 0, nullptr, [&](UInt16 p) { return SendLavf(i_tStream, p); });
            }
            if (res.nSent == 0) {
                fprintf(stderr, "%s sent nothing\n", apszNames[v]);
                return false;
            }
            avecCpu[v].push_back(res.dCpuUs / res.nSent);
            avecRate[v].push_back(res.nSent / (res.dWallUs / 1e6));
            // The guard keeps the unsigned difference from wrapping when more arrived than were
            // counted as sent, which the estimate from bytes in SendLavf allows.
            anLost[v] += res.nSent > res.nReceived ? res.nSent - res.nReceived : 0;
            // Overwritten each round, so the table shows the last round's count, while the lost
            // datagrams add up over all rounds.
            anDatagrams[v] = res.nSent;
        }
    }
    printf("%s: %zu access units, %.1f MB of H.264, 48 kHz stereo through the hand-over; %u rounds\n",
           i_tStream.strName.c_str(), i_tStream.vecAus.size(), i_tStream.Bytes() / 1e6, i_u32Rounds);
    printf("  %-36s %10s %14s %12s %8s\n", "variant", "datagrams", "datagrams/s", "CPU us/dgram", "lost");
    for (int v = 0; v < COUNT; ++v)
        printf("  %-36s %10zu %14.0f %12.3f %8zu\n", apszNames[v], anDatagrams[v], Median(avecRate[v]),
               Median(avecCpu[v]), anLost[v]);
    const double dOurs = Median(avecCpu[OURS]);
    // The targets are only printed; missing one does not change the return value.
    printf("  CPU per datagram: ours/floor %.2f (target <= 1.5), ours/libavformat %.2f (target <= 1.0), "
           "ceiling/floor %.2f\n",
           dOurs / Median(avecCpu[FLOOR]), dOurs / Median(avecCpu[LAVF]),
           Median(avecCpu[MMSG]) / Median(avecCpu[FLOOR]));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    T_RuntimeStart stStart;
    stStart.vecPools = {{2, 0, 0}};
    stStart.bEthSelect = true;
    // The runtime is started before any sender exists and stopped after the last run.
    StartRuntime(stStart);
    avformat_network_init();
    int s32Ret = BenchMain(argc, argv, Bench);
    StopRuntime(nullptr);
    return s32Ret;
}
