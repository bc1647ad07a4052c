// Task scheduler benchmark: posts per second and post-to-run latency with
// 1, 2 and 8 posting threads, on a pool of two task threads (as the
// encoder-recorder's pool 0), against a plain std::thread +
// std::condition_variable work queue with two workers measured in the same
// run. Prints each figure and the ratio scheduler / plain queue.
//
//   bench_scheduler [seconds per throughput run, default 1]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "baselib/runtimestart.h"
#include "baselib/task.h"

namespace {

const int kWorkers = 2;
const int kLatencyRounds = 2000;

using Clock = std::chrono::steady_clock;

SInt64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What one run does: count, and stamp the start for the latency probe.
struct Sink {
    std::atomic<UInt64> u64Runs{0};
    std::atomic<SInt64> s64LastRunNs{0};
    std::atomic<UInt32> u32Seq{0};
    void Hit()
    {
        s64LastRunNs.store(NowNs(), std::memory_order_relaxed);
        u64Runs.fetch_add(1, std::memory_order_relaxed);
        u32Seq.fetch_add(1, std::memory_order_release);
    }
};

class CBenchTask : public CTask
{
public:
    explicit CBenchTask(Sink* i_pSink) : m_pSink(i_pSink) { SetName("bench"); }
    SInt64 Run() override
    {
        UInt32 u32Events = TakeEvents();
        if (u32Events & TASK_EVENT_KILL)
            return -1;
        m_pSink->Hit();
        return 0;
    }

private:
    Sink* m_pSink;
};

// The peer: one queue, two workers, one item per post.
class CPlainQueue
{
public:
    CPlainQueue()
    {
        for (int i = 0; i < kWorkers; ++i)
            m_vecWorkers.emplace_back([this] { Work(); });
    }
    ~CPlainQueue()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_bStop = true;
        }
        m_cv.notify_all();
        for (auto& t : m_vecWorkers)
            t.join();
    }
    void Post(Sink* i_pSink)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_queue.push_back(i_pSink);
        }
        m_cv.notify_one();
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        for (;;) {
            m_cv.wait(l, [&] { return m_bStop || !m_queue.empty(); });
            if (m_bStop)
                return;
            Sink* p = m_queue.front();
            m_queue.pop_front();
            l.unlock();
            p->Hit();
            l.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Sink*> m_queue;
    bool m_bStop = false;
    std::vector<std::thread> m_vecWorkers;
};

struct Result {
    double dPostsPerSec;
    double dMedianUs;
    double dP99Us;
};

// i_post(k) posts for poster k to its own target.
template <typename Post> Result Measure(int i_s32Posters, double i_dSeconds, std::vector<Sink>& io_sinks, Post i_post)
{
    Result res{};
    // Throughput: every poster posts as fast as it can.
    std::atomic<bool> bStop{false};
    std::vector<UInt64> vecPosts(i_s32Posters, 0);
    std::vector<std::thread> vecThreads;
    auto t0 = Clock::now();
    for (int k = 0; k < i_s32Posters; ++k) {
        vecThreads.emplace_back([&, k] {
            UInt64 n = 0;
            while (!bStop.load(std::memory_order_relaxed)) {
                i_post(k);
                ++n;
            }
            vecPosts[k] = n;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(i_dSeconds));
    bStop = true;
    for (auto& t : vecThreads)
        t.join();
    double dElapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    UInt64 u64Total = 0;
    for (UInt64 n : vecPosts)
        u64Total += n;
    res.dPostsPerSec = u64Total / dElapsed;
    // Let the queued work drain (runs stop changing) before timing single
    // posts, so no stale run is taken for the answer to a post.
    for (;;) {
        UInt64 u64Before = 0, u64After = 0;
        for (Sink& s : io_sinks)
            u64Before += s.u64Runs.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (Sink& s : io_sinks)
            u64After += s.u64Runs.load();
        if (u64Before == u64After)
            break;
    }

    // Latency: each poster posts once and waits for the run, repeatedly.
    std::vector<std::vector<double>> vecLat(i_s32Posters);
    vecThreads.clear();
    for (int k = 0; k < i_s32Posters; ++k) {
        vecThreads.emplace_back([&, k] {
            Sink& s = io_sinks[k];
            for (int r = 0; r < kLatencyRounds; ++r) {
                UInt32 u32Seq = s.u32Seq.load(std::memory_order_acquire);
                SInt64 s64Start = NowNs();
                i_post(k);
                while (s.u32Seq.load(std::memory_order_acquire) == u32Seq)
                    std::this_thread::yield();
                vecLat[k].push_back((s.s64LastRunNs.load() - s64Start) / 1000.0);
            }
        });
    }
    for (auto& t : vecThreads)
        t.join();
    std::vector<double> all;
    for (auto& v : vecLat)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    res.dMedianUs = all[all.size() / 2];
    res.dP99Us = all[all.size() * 99 / 100];
    return res;
}

} // namespace

int main(int argc, char** argv)
{
    double dSeconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (dSeconds <= 0)
        dSeconds = 1.0;
    T_RuntimeStart stStart;
    stStart.vecPools = {{kWorkers, 0, 0}};
    StartRuntime(stStart);

    std::printf("task pool of %d threads vs std::thread+condition_variable queue of %d workers\n", kWorkers, kWorkers);
    std::printf("%-8s %-10s %14s %12s %12s\n", "posters", "runner", "posts/s", "median us", "p99 us");
    for (int s32Posters : {1, 2, 8}) {
        std::vector<Sink> taskSinks(s32Posters);
        std::vector<CBenchTask*> tasks;
        for (int k = 0; k < s32Posters; ++k)
            tasks.push_back(new CBenchTask(&taskSinks[k]));
        Result rTask =
            Measure(s32Posters, dSeconds, taskSinks, [&](int k) { tasks[k]->PostEvents(TASK_EVENT_UPDATE); });
        for (CBenchTask* p : tasks)
            p->PostEvents(TASK_EVENT_KILL); // deleted by their task threads

        std::vector<Sink> plainSinks(s32Posters);
        Result rPlain;
        {
            CPlainQueue queue;
            rPlain = Measure(s32Posters, dSeconds, plainSinks, [&](int k) { queue.Post(&plainSinks[k]); });
        }
        std::printf("%-8d %-10s %14.0f %12.1f %12.1f\n", s32Posters, "tasks", rTask.dPostsPerSec, rTask.dMedianUs,
                    rTask.dP99Us);
        std::printf("%-8d %-10s %14.0f %12.1f %12.1f\n", s32Posters, "plain", rPlain.dPostsPerSec, rPlain.dMedianUs,
                    rPlain.dP99Us);
        std::printf("%-8d %-10s %14.2f %12.2f %12.2f\n", s32Posters, "ratio", rTask.dPostsPerSec / rPlain.dPostsPerSec,
                    rTask.dMedianUs / rPlain.dMedianUs, rTask.dP99Us / rPlain.dP99Us);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StopRuntime(nullptr);
    return 0;
}
