// UDP receive benchmark on loopback: datagrams per second and CPU time per
// datagram through a socket context, a task and RequestEvent (the path of
// every receiving task), and through a decoder's stream receiver draining
// into a handler that only counts, against a bare epoll loop on a plain
// socket measured in the same run with the same sender. Prints all three
// and the ratios to epoll. Run it inside a sandboxed host (the receiver
// reads the address of "eth0"):
//
//   scripts/kivhost -- bench_udprecv [seconds per run, default 2] [datagram bytes, default 1316]
//                                    [interleaved rounds, default 5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "baselib/globals.h"
#include "baselib/runtimestart.h"
#include "baselib/selectevent.h"
#include "baselib/task.h"
#include "baselib/udpsocket.h"

#include "decoder/streamdatahandler.h"
#include "decoder/streamreceiver.h"

namespace {

const UInt32 kLoopback = 0x7F000001;
const int kRcvBuf = 4 * 1024 * 1024;

std::atomic<UInt64> g_u64Received{0};

double ProcessCpuSec()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSec()
{
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Reads everything waiting, then re-arms its socket.
class CRecvTask : public CTask
{
public:
    CRecvTask() : m_objSocket(this, CSocket::kNonBlocking) { SetName("udprecv"); }
    OS_Error Open()
    {
        OS_Error err = m_objSocket.Open();
        if (err == OS_NoErr)
            err = m_objSocket.Bind(kLoopback, 0);
        if (err == OS_NoErr)
            err = m_objSocket.SetSocketRcvBufSize(kRcvBuf);
        if (err == OS_NoErr)
            err = m_objSocket.RequestEvent(EV_RE);
        return err;
    }
    UInt16 Port() const { return m_objSocket.GetLocalPort(); }
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        UInt32 u32Addr, u32Len;
        UInt16 u16Port;
        UInt64 n = 0;
        while (m_objSocket.RecvFrom(&u32Addr, &u16Port, m_aBuf, sizeof(m_aBuf), &u32Len) == OS_NoErr)
            ++n;
        g_u64Received.fetch_add(n, std::memory_order_relaxed);
        m_objSocket.RequestEvent(EV_RE);
        return 0;
    }

private:
    CUDPSocket m_objSocket;
    char m_aBuf[65536];
};

// The stream receiver's handler that does nothing with the data.
class CCountingHandler : public CStreamDataHandler
{
public:
    void InputData(UInt8*, UInt32) override { g_u64Received.fetch_add(1, std::memory_order_relaxed); }
};

const UInt16 kReceiverPort = 23456;

// The peer: one thread, epoll, a plain non-blocking socket.
class CEpollReceiver
{
public:
    CEpollReceiver()
    {
        m_s32FD = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback);
        bind(m_s32FD, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_s32FD, reinterpret_cast<sockaddr*>(&a), &len);
        m_u16Port = ntohs(a.sin_port);
        setsockopt(m_s32FD, SOL_SOCKET, SO_RCVBUF, &kRcvBuf, sizeof(kRcvBuf));
        m_s32Ep = epoll_create1(0);
        epoll_event ev = {};
        ev.events = EPOLLIN;
        epoll_ctl(m_s32Ep, EPOLL_CTL_ADD, m_s32FD, &ev);
        m_thread = std::thread([this] { Loop(); });
    }
    ~CEpollReceiver()
    {
        m_bStop = true;
        m_thread.join();
        close(m_s32Ep);
        close(m_s32FD);
    }
    UInt16 Port() const { return m_u16Port; }

private:
    void Loop()
    {
        char aBuf[65536];
        epoll_event ev;
        while (!m_bStop) {
            if (epoll_wait(m_s32Ep, &ev, 1, 100) <= 0)
                continue;
            UInt64 n = 0;
            while (recvfrom(m_s32FD, aBuf, sizeof(aBuf), 0, nullptr, nullptr) >= 0)
                ++n;
            g_u64Received.fetch_add(n, std::memory_order_relaxed);
        }
    }
    int m_s32FD;
    int m_s32Ep;
    UInt16 m_u16Port;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

struct Result {
    UInt64 u64Sent;
    UInt64 u64Received;
    double dPerSec;
    double dCpuUsPerDatagram;
};

// Sends as fast as one thread can for the given time, then lets the
// receiver drain; receive CPU = process CPU minus the sender's own.
Result Run(UInt16 i_u16Port, double i_dSeconds, UInt32 i_u32Size)
{
    g_u64Received = 0;
    double dCpu0 = ProcessCpuSec();
    double dSenderCpu = 0;
    UInt64 u64Sent = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::thread sender([&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(i_u16Port);
        std::vector<char> data(i_u32Size, 'x');
        double dStart = ThreadCpuSec();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(i_dSeconds);
        while (std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 64; ++i) {
                if (sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) > 0)
                    ++u64Sent;
            }
        }
        dSenderCpu = ThreadCpuSec() - dStart;
        close(fd);
    });
    sender.join();
    // Drain what is still buffered.
    UInt64 u64Last = ~0ULL;
    while (g_u64Received.load() != u64Last) {
        u64Last = g_u64Received.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double dElapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double dRecvCpu = ProcessCpuSec() - dCpu0 - dSenderCpu;
    Result r;
    r.u64Sent = u64Sent;
    r.u64Received = g_u64Received.load();
    r.dPerSec = r.u64Received / dElapsed;
    r.dCpuUsPerDatagram = r.u64Received ? dRecvCpu * 1e6 / r.u64Received : 0;
    return r;
}

void Print(const char* i_pszName, const Result& i_r)
{
    std::printf("%-12s %12llu %12llu %14.0f %16.3f\n", i_pszName, static_cast<unsigned long long>(i_r.u64Sent),
                static_cast<unsigned long long>(i_r.u64Received), i_r.dPerSec, i_r.dCpuUsPerDatagram);
}

double Median(std::vector<double> i_vec)
{
    std::sort(i_vec.begin(), i_vec.end());
    return i_vec[i_vec.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    double dSeconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    UInt32 u32Size = argc > 2 ? static_cast<UInt32>(std::atoi(argv[2])) : 1316;
    int s32Rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (dSeconds <= 0)
        dSeconds = 2.0;
    if (u32Size == 0 || u32Size > 65000)
        u32Size = 1316;
    if (s32Rounds < 1)
        s32Rounds = 5;

    T_RuntimeStart stStart;
    stStart.vecPools = {{2, 0, 0}};
    stStart.bEthSelect = true;
    StartRuntime(stStart);

    std::printf("loopback UDP, %u-byte datagrams, %.1f s per run, one sending thread, %d interleaved rounds\n", u32Size,
                dSeconds, s32Rounds);
    std::printf("%-12s %12s %12s %14s %16s\n", "receiver", "sent", "received", "received/s", "cpu us/datagram");

    CRecvTask* pTask = new CRecvTask;
    if (pTask->Open() != OS_NoErr) {
        std::fprintf(stderr, "cannot open the receiving socket\n");
        return 1;
    }
    // Receiver lifecycle: Init opens the socket on the task thread; Stop
    // hands it back for deletion. The handler outlives it.
    CCountingHandler objHandler;
    CStreamReceiver* pReceiver = new CStreamReceiver(FALSE);
    pReceiver->Init("127.0.0.1", kReceiverPort, &objHandler);
    for (int i = 0; i < 100 && !pReceiver->IsStreamOn(); ++i) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(kReceiverPort);
        sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!pReceiver->IsStreamOn()) {
        std::fprintf(stderr, "the stream receiver did not open\n");
        return 1;
    }
    std::vector<double> vecTaskRate, vecTaskCpu, vecRecvRate, vecRecvCpu, vecRecvShare, vecEpollShare;
    {
        CEpollReceiver epoll;
        // The three receivers in turn, round after round, so that the load
        // of the moment weighs on each round's ratios alike.
        for (int r = 0; r < s32Rounds; ++r) {
            const Result rTask = Run(pTask->Port(), dSeconds, u32Size);
            const Result rReceiver = Run(kReceiverPort, dSeconds, u32Size);
            const Result rEpoll = Run(epoll.Port(), dSeconds, u32Size);
            Print("task+select", rTask);
            Print("streamrecv", rReceiver);
            Print("epoll", rEpoll);
            vecTaskRate.push_back(rTask.dPerSec / rEpoll.dPerSec);
            vecTaskCpu.push_back(rTask.dCpuUsPerDatagram / rEpoll.dCpuUsPerDatagram);
            vecRecvRate.push_back(rReceiver.dPerSec / rEpoll.dPerSec);
            vecRecvCpu.push_back(rReceiver.dCpuUsPerDatagram / rEpoll.dCpuUsPerDatagram);
            vecRecvShare.push_back(rReceiver.u64Sent ? double(rReceiver.u64Received) / rReceiver.u64Sent : 0);
            vecEpollShare.push_back(rEpoll.u64Sent ? double(rEpoll.u64Received) / rEpoll.u64Sent : 0);
        }
    }
    pTask->PostEvents(TASK_EVENT_KILL); // deleted by its task thread
    pReceiver->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::printf("medians of %d rounds:\n", s32Rounds);
    std::printf("%-12s %12s %12s %14.2f %16.2f\n", "task/epoll", "", "", Median(vecTaskRate), Median(vecTaskCpu));
    std::printf("%-12s %12s %12s %14.2f %16.2f\n", "recv/epoll", "", "", Median(vecRecvRate), Median(vecRecvCpu));
    std::printf("share of the sent datagrams received: stream receiver %.2f, epoll %.2f\n", Median(vecRecvShare),
                Median(vecEpollShare));

    StopRuntime(nullptr);
    return 0;
}
