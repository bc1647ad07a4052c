// Pushes the 1316-byte chunks of a real transport stream (our muxer's output
// of ts_mux_bench's synthetic stream, PAT/PMT and key pictures as the TS
// sender gives them) through the TS recorder at 20, 40 and 80 Mbit/s and as
// fast as its writer keeps up, onto a tmpfs (or an ext4 image) mounted on
// "/mnt", and measures in the same run the floors: write() of 655360-byte
// blocks of the same bytes to a file there, and a memcpy of each chunk (a
// push and a copy timed on the pushing thread's CPU clock). The writing is
// also compared by its CPU time (the writer thread's, and the stop's that
// writes the rest) against the floor's: on a loaded machine the wall-clock
// rates mostly show how much of the cores each side was given.
//
// Runs only inside a sandboxed host (scripts/kivhost), where "/mnt" is
// private:
//   ts_record_bench [seconds per paced run] [--ext4 SIZE_MB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include "baselib/globals.h"

#include "benchstream.h"
#include "tsrecord.h"

namespace {

typedef std::chrono::steady_clock Clock;

const UInt32 CHUNK = 1316;
const char* const REC_DIR = "/mnt/020000000001_REC";

struct Chunk {
    size_t uOffset;
    UInt32 u32Len;
    SInt32 s32Type; // 1 for the outputs of a key picture (with its PAT/PMT), 3 otherwise
};

struct TsData {
    std::vector<UInt8> vecBytes;
    std::vector<Chunk> vecChunks;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread: a push or a copy is timed on it, so the
// other work of a loaded machine does not count as theirs.
double ThreadCpuSeconds()
{
    timespec stNow;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &stNow);
    return double(stNow.tv_sec) + double(stNow.tv_nsec) * 1e-9;
}

// Our muxer's output cut as the TS sender cuts it: the PAT/PMT delivered in
// front of a key picture goes out with it as one output of type 1.
TsData MakeTs(UInt32 i_u32Seconds)
{
    TsData t;
    std::vector<UInt8> vecPsi;
    MuxWithOurs(MakeSyntheticStream(i_u32Seconds), [&](const UInt8* p, size_t n) {
        if (n >= 188 && p[0] == 0x47 && ((p[1] & 0x1F) << 8 | p[2]) == 0) {
            vecPsi.assign(p, p + n);
            return;
        }
        SInt32 s32Type = vecPsi.empty() ? 3 : 1;
        std::vector<UInt8> vecOut = vecPsi;
        vecOut.insert(vecOut.end(), p, p + n);
        vecPsi.clear();
        for (size_t u = 0; u < vecOut.size(); u += CHUNK) {
            UInt32 u32Len = UInt32(std::min<size_t>(CHUNK, vecOut.size() - u));
            t.vecChunks.push_back({t.vecBytes.size() + u, u32Len, s32Type});
        }
        t.vecBytes.insert(t.vecBytes.end(), vecOut.begin(), vecOut.end());
    });
    return t;
}

bool Shell(const std::string& i_strCmd)
{
    return system(i_strCmd.c_str()) == 0;
}

void ClearRecordings()
{
    Shell(std::string("rm -rf ") + REC_DIR + " /mnt/floor.bin");
}

// The recorder with its writer thread's CPU clock in reach.
class CBenchRecord : public CTSRecord
{
public:
    double WriterCpuSeconds() const
    {
        clockid_t tClock;
        timespec stNow;
        if (pthread_getcpuclockid(m_stThreadID, &tClock) != 0 || clock_gettime(tClock, &stNow) != 0)
            return 0;
        return double(stNow.tv_sec) + double(stNow.tv_nsec) * 1e-9;
    }
};

struct RunResult {
    double dSeconds = 0; // first push to the stop's return (file closed)
    size_t uBytes = 0;   // taken
    size_t uRefused = 0;
    double dPushNs = 0; // mean time inside a push
    // CPU time of the writing: the writer thread's during the run, and the
    // stop's on the pushing thread (it writes what is still queued).
    double dWriteCpuSeconds = 0;
};

// Pushes chunks at i_dMbps (0: as fast as the writer keeps up, sleeping
// whenever fewer than three buffers are free and the pool cannot grow) for
// at most i_dSeconds or i_uMaxBytes.
RunResult Record(CBenchRecord& io_objRec, const TsData& i_t, double i_dMbps, double i_dSeconds, size_t i_uMaxBytes)
{
    RunResult r;
    ClearRecordings();
    if (!io_objRec.StartRecord()) {
        fprintf(stderr, "StartRecord failed\n");
        return r;
    }
    CTSBuf* pPool = io_objRec.GetPool();
    const double dBytesPerSec = i_dMbps * 1e6 / 8;
    double dPushSec = 0;
    size_t uPushes = 0, i = 0;
    T_FrameInfo stInfo;
    memset(&stInfo, 0, sizeof stInfo);
    stInfo.u16Width = 1920;
    stInfo.u16Height = 1080;
    const double dWriterCpu0 = io_objRec.WriterCpuSeconds();
    const auto tStart = Clock::now();
    while (r.uBytes < i_uMaxBytes) {
        double dNow = Seconds(Clock::now() - tStart);
        if (dNow >= i_dSeconds)
            break;
        if (i_dMbps > 0) {
            double dDue = r.uBytes / dBytesPerSec;
            if (dDue > dNow) {
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(dDue - dNow, 0.002)));
                continue;
            }
        } else if (pPool->GetFreeCount() < 3 && pPool->GetBufferCount() > CTSRecord::BUF_MAX) {
            // A sleep, not a spin: on a machine with two cores a spinning
            // pusher takes the writer's core (a buffer takes the writer a few
            // hundred microseconds, and eight more are queued).
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        // A batch of 32 chunks (42 KB) at a time (128 when not paced), timed
        // as one on the thread's CPU clock.
        const double dBatch = ThreadCpuSeconds();
        const int BATCH = i_dMbps > 0 ? 32 : 128;
        for (int k = 0; k < BATCH; ++k, i = (i + 1) % i_t.vecChunks.size()) {
            const Chunk& c = i_t.vecChunks[i];
            stInfo.u32FrameType = UInt32(c.s32Type);
            if (io_objRec.TsBufPush(reinterpret_cast<const char*>(&i_t.vecBytes[c.uOffset]), c.u32Len, &stInfo) == 1)
                r.uBytes += c.u32Len;
            else
                ++r.uRefused;
            ++uPushes;
        }
        dPushSec += ThreadCpuSeconds() - dBatch;
    }
    const double dStopCpu0 = ThreadCpuSeconds();
    io_objRec.StopRecord();
    r.dSeconds = Seconds(Clock::now() - tStart);
    r.dWriteCpuSeconds = io_objRec.WriterCpuSeconds() - dWriterCpu0 + ThreadCpuSeconds() - dStopCpu0;
    r.dPushNs = uPushes ? dPushSec * 1e9 / uPushes : 0;
    return r;
}

struct FloorResult {
    double dSeconds = 0;
    double dCpuSeconds = 0; // of this thread
};

// write() of 655360-byte blocks of the same bytes, then fsync and close, as
// the writer ends a recording.
FloorResult WriteFloor(const TsData& i_t, size_t i_uBytes)
{
    FloorResult f;
    ClearRecordings();
    int fd = open("/mnt/floor.bin", O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return f;
    const double dCpu0 = ThreadCpuSeconds();
    const auto tStart = Clock::now();
    for (size_t u = 0; u < i_uBytes;) {
        size_t uOff = u % (i_t.vecBytes.size() - CTSRecord::BUF_SIZE);
        ssize_t n = write(fd, &i_t.vecBytes[uOff], CTSRecord::BUF_SIZE);
        if (n <= 0)
            break;
        u += size_t(n);
    }
    fsync(fd);
    close(fd);
    f.dSeconds = Seconds(Clock::now() - tStart);
    f.dCpuSeconds = ThreadCpuSeconds() - dCpu0;
    return f;
}

// memcpy of each chunk into eleven 640 KiB buffers in turn, as a push copies.
double MemcpyNsPerChunk(const TsData& i_t)
{
    std::vector<char> vecDst(size_t(11) * CTSRecord::BUF_SIZE);
    size_t uAt = 0, uCopies = 0;
    const double dStart = ThreadCpuSeconds();
    for (const Chunk& c : i_t.vecChunks) {
        if (uAt + c.u32Len > vecDst.size())
            uAt = 0;
        memcpy(&vecDst[uAt], &i_t.vecBytes[c.uOffset], c.u32Len);
        uAt += c.u32Len;
        ++uCopies;
    }
    double dNs = (ThreadCpuSeconds() - dStart) * 1e9 / uCopies;
    __asm__ __volatile__("" : : "g"(vecDst[uAt / 2]));
    return dNs;
}

} // namespace

int main(int argc, char** argv)
{
    double dSeconds = 2;
    UInt32 u32Ext4MB = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--ext4") == 0 && i + 1 < argc)
            u32Ext4MB = UInt32(atoi(argv[++i]));
        else if (atof(argv[i]) > 0)
            dSeconds = atof(argv[i]);
        else {
            fprintf(stderr, "usage: %s [seconds per paced run] [--ext4 SIZE_MB]\n", argv[0]);
            return 2;
        }
    }
    // "/mnt" is written only in a sandboxed host's own mount namespace.
    if (getenv("KIV_BOARD") == nullptr) {
        fprintf(stderr, "run me inside scripts/kivhost: I mount a file system on /mnt\n");
        return 2;
    }
    std::string strFs = "tmpfs 3g";
    if (u32Ext4MB > 0) {
        std::string strImg = "/tmp/ts_record_bench." + std::to_string(getpid()) + ".img";
        if (!Shell("truncate -s " + std::to_string(u32Ext4MB) + "M " + strImg + " && mkfs.ext4 -q -F " + strImg +
                   " && mount -o loop " + strImg + " /mnt")) {
            fprintf(stderr, "ext4 image on /mnt failed\n");
            return 1;
        }
        unlink(strImg.c_str()); // gone once unmounted
        strFs = "ext4 image " + std::to_string(u32Ext4MB) + " MB";
    } else if (mount("tmpfs", "/mnt", "tmpfs", 0, "size=3g") != 0) {
        perror("mount tmpfs on /mnt");
        return 1;
    }

    TsData t = MakeTs(60);
    printf("stream: %zu chunks, %.1f MB of TS (60 s at 20 Mbit/s, GOP 60); disk: %s\n", t.vecChunks.size(),
           t.vecBytes.size() / 1e6, strFs.c_str());
    InitEthSelect();
    CBenchRecord objRec;
    objRec.Start();

    bool bOk = true;
    for (double dMbps : {20.0, 40.0, 80.0}) {
        RunResult r = Record(objRec, t, dMbps, dSeconds, SIZE_MAX);
        printf("%3.0f Mbit/s: %.1f MB in %.2f s, %.2f MB/s, refused chunks %zu, %.0f ns per push\n", dMbps,
               r.uBytes / 1e6, r.dSeconds, r.uBytes / 1e6 / r.dSeconds, r.uRefused, r.dPushNs);
        bOk &= r.uRefused == 0 && r.uBytes > 0;
    }
    // As fast as the writer keeps up, against the floors, interleaved; each
    // round's ratios come from runs right after one another, the floor first
    // every other round, so the load of the moment weighs on both sides
    // alike. Besides the wall-clock rates, the CPU time of the writing
    // itself (the writer thread's and the stop's, against the floor's):
    // time that other programs take from a thread does not count there.
    const size_t uFastBytes = std::min<size_t>(t.vecBytes.size(), size_t(1) << 30);
    const int ROUNDS = 11;
    std::vector<double> vecRec, vecFloor, vecPush, vecCopy, vecRecRatio, vecCpuRatio, vecPushRatio;
    size_t uRefused = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const bool bFloorFirst = round % 2 == 1;
        FloorResult f;
        if (bFloorFirst)
            f = WriteFloor(t, uFastBytes);
        const RunResult r = Record(objRec, t, 0, 1e9, uFastBytes);
        if (!bFloorFirst)
            f = WriteFloor(t, uFastBytes);
        const double dRec = r.uBytes / 1e6 / r.dSeconds;
        const double dFloor = uFastBytes / 1e6 / f.dSeconds;
        const double dCopy = MemcpyNsPerChunk(t);
        vecRec.push_back(dRec);
        vecFloor.push_back(dFloor);
        vecPush.push_back(r.dPushNs);
        vecCopy.push_back(dCopy);
        vecRecRatio.push_back(dRec / dFloor);
        vecCpuRatio.push_back((r.uBytes / r.dWriteCpuSeconds) / (uFastBytes / f.dCpuSeconds));
        vecPushRatio.push_back(r.dPushNs / dCopy);
        uRefused += r.uRefused;
    }
    ClearRecordings();
    for (std::vector<double>* p : {&vecRec, &vecFloor, &vecPush, &vecCopy, &vecRecRatio, &vecCpuRatio, &vecPushRatio})
        std::sort(p->begin(), p->end());
    const int MID = ROUNDS / 2;
    printf("as fast as the writer keeps up (median of %d rounds, %.0f MB each): recorder %.0f MB/s, refused chunks "
           "%zu; write() floor %.0f MB/s\n",
           ROUNDS, uFastBytes / 1e6, vecRec[MID], uRefused, vecFloor[MID]);
    printf("  ratio recorder/write floor %.2f (rounds %.2f-%.2f; target >= 0.9)\n", vecRecRatio[MID], vecRecRatio[0],
           vecRecRatio[ROUNDS - 1]);
    printf("  ratio recorder/write floor in MB per CPU second of the writing %.2f (rounds %.2f-%.2f)\n",
           vecCpuRatio[MID], vecCpuRatio[0], vecCpuRatio[ROUNDS - 1]);
    printf("  push %.0f ns, memcpy of the chunk %.0f ns: ratio %.2f (rounds %.2f-%.2f; target <= 1.5)\n", vecPush[MID],
           vecCopy[MID], vecPushRatio[MID], vecPushRatio[0], vecPushRatio[ROUNDS - 1]);
    bOk &= uRefused == 0;

    objRec.StopAndJoin();
    umount2("/mnt", MNT_DETACH);
    return bOk ? 0 : 1;
}
