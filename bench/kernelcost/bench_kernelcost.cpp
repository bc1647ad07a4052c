// What entering the kernel costs on this machine, each against a floor that
// does the same work without it, measured in the same run: a system call
// (getppid) against reading the clock through the vDSO; the first write to a
// fresh anonymous page (the fault, zeroing and later unmapping of that page)
// against rewriting a page already mapped; and a process start (fork, _exit,
// waitpid) against a thread start (create, join). The system time of the
// test command is mostly these three (hosts' and programs' starts, their
// sockets and polling, the compilers' memory), so a run's system share
// depends on the machine as much as on the tests; this gives the figures to
// read it against.
//
// Prints the medians of the interleaved rounds and their ratios, then one
// summary line (the test command's last line, which docs/testcosts.md keeps).
//
//   bench_kernelcost [rounds, default 7]
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kCalls = 100000;
const int kClockReads = 1000000;
const size_t kPage = 4096;
const size_t kPages = 8192; // 32 MiB per round
const int kProcesses = 100;
const int kThreads = 1000;

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* i_pszWhat)
{
    std::fprintf(stderr, "bench_kernelcost: %s: %s\n", i_pszWhat, std::strerror(errno));
    std::exit(1);
}

double UsSince(Clock::time_point i_tStart, long i_lCount)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - i_tStart).count() / i_lCount;
}

double SystemCall()
{
    Clock::time_point tStart = Clock::now();
    for (int i = 0; i < kCalls; ++i)
        syscall(SYS_getppid);
    return UsSince(tStart, kCalls);
}

double ClockRead()
{
    struct timespec ts;
    Clock::time_point tStart = Clock::now();
    for (int i = 0; i < kClockReads; ++i)
        if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
            Fail("clock_gettime");
    return UsSince(tStart, kClockReads);
}

// One write per page of a fresh mapping, then its unmapping: what a program
// pays for each page of memory it takes and gives back.
double FirstWrite()
{
    Clock::time_point tStart = Clock::now();
    void* pMap = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMap == MAP_FAILED)
        Fail("mmap");
    volatile char* pBytes = static_cast<char*>(pMap);
    for (size_t i = 0; i < kPages; ++i)
        pBytes[i * kPage] = 1;
    if (munmap(pMap, kPages * kPage) != 0)
        Fail("munmap");
    return UsSince(tStart, kPages);
}

// Writing a whole page that is already there: the zeroing the kernel does on
// a first write, without the fault. The region is mapped and written first
// for each round and unmapped after it, so that the process starts below
// copy a small process, as the tests' hosts and programs are.
double Rewrite(int i_iRound)
{
    void* pMap = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMap == MAP_FAILED)
        Fail("mmap");
    char* pRegion = static_cast<char*>(pMap);
    std::memset(pRegion, 0xff, kPages * kPage);
    Clock::time_point tStart = Clock::now();
    for (size_t i = 0; i < kPages; ++i)
        std::memset(pRegion + i * kPage, i_iRound, kPage);
    double dUs = UsSince(tStart, kPages);
    asm volatile("" : : "r"(pRegion) : "memory");
    if (munmap(pMap, kPages * kPage) != 0)
        Fail("munmap");
    return dUs;
}

double ProcessStart()
{
    Clock::time_point tStart = Clock::now();
    for (int i = 0; i < kProcesses; ++i) {
        pid_t pid = fork();
        if (pid < 0)
            Fail("fork");
        if (pid == 0)
            _exit(0);
        int iStatus = 0;
        while (waitpid(pid, &iStatus, 0) < 0)
            if (errno != EINTR)
                Fail("waitpid");
        if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) {
            std::fprintf(stderr, "bench_kernelcost: a child did not exit with 0\n");
            std::exit(1);
        }
    }
    return UsSince(tStart, kProcesses);
}

void* NoWork(void*)
{
    return nullptr;
}

double ThreadStart()
{
    Clock::time_point tStart = Clock::now();
    for (int i = 0; i < kThreads; ++i) {
        pthread_t thread;
        int iErr = pthread_create(&thread, nullptr, NoWork, nullptr);
        if (iErr == 0)
            iErr = pthread_join(thread, nullptr);
        if (iErr != 0) {
            errno = iErr;
            Fail("pthread_create/join");
        }
    }
    return UsSince(tStart, kThreads);
}

double Median(std::vector<double> i_vd)
{
    std::sort(i_vd.begin(), i_vd.end());
    return i_vd[i_vd.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int iRounds = argc > 1 ? std::atoi(argv[1]) : 7;
    if (iRounds < 1) {
        std::fprintf(stderr, "usage: bench_kernelcost [rounds >= 1]\n");
        return 2;
    }
    std::vector<double> vdCall, vdClock, vdFirst, vdRewrite, vdProcess, vdThread;
    for (int r = 0; r < iRounds; ++r) {
        vdCall.push_back(SystemCall());
        vdClock.push_back(ClockRead());
        vdFirst.push_back(FirstWrite());
        vdRewrite.push_back(Rewrite(r + 1));
        vdProcess.push_back(ProcessStart());
        vdThread.push_back(ThreadStart());
    }
    double dCall = Median(vdCall), dClock = Median(vdClock), dFirst = Median(vdFirst);
    double dRewrite = Median(vdRewrite), dProcess = Median(vdProcess), dThread = Median(vdThread);

    std::printf("medians of %d rounds, microseconds each\n", iRounds);
    std::printf("%-34s %9s   %-26s %9s %8s\n", "kernel", "us", "floor", "us", "ratio");
    std::printf("%-34s %9.3f   %-26s %9.3f %8.1f\n", "system call (getppid)", dCall, "clock read (vDSO)", dClock,
                dCall / dClock);
    std::printf("%-34s %9.3f   %-26s %9.3f %8.1f\n", "first write of a page (4 KiB)", dFirst,
                "rewrite of a mapped page", dRewrite, dFirst / dRewrite);
    std::printf("%-34s %9.1f   %-26s %9.1f %8.1f\n", "process start (fork, exit, wait)", dProcess,
                "thread start (create, join)", dThread, dProcess / dThread);
    std::printf("summary: system call %.2f us (%.0f clock reads), page fault %.2f us (%.0f page writes), "
                "process start %.0f us (%.0f thread starts)\n",
                dCall, dCall / dClock, dFirst, dFirst / dRewrite, dProcess, dProcess / dThread);
    return 0;
}
