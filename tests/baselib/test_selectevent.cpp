// The select engine driven directly from the test thread (no event thread
// in this program): order of reported events, deferred close, EBADF.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "logcapture.h"
#include "selectevent.h"

namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }
    int fds[2] = {-1, -1};
};

void Arm(int i_s32FD, UInt32 i_u32Cookie, SInt32 i_s32Bits)
{
    eventreq req = {};
    req.er_type = EV_FD;
    req.er_handle = i_s32FD;
    req.er_data = i_u32Cookie;
    req.er_events = static_cast<UInt32>(i_s32Bits);
    ASSERT_EQ(select_modwatch(&req, i_s32Bits), 0);
}

// Collects n events (calling again on EINTR).
std::vector<std::pair<UInt32, UInt32>> Collect(size_t n)
{
    std::vector<std::pair<UInt32, UInt32>> events;
    while (events.size() < n) {
        eventreq req = {};
        SInt32 r = select_waitevent(&req, nullptr);
        if (r == EINTR)
            continue;
        EXPECT_EQ(r, 0);
        if (r != 0)
            break;
        events.emplace_back(req.er_data, req.er_events);
    }
    return events;
}

bool IsOpen(int i_s32FD)
{
    return fcntl(i_s32FD, F_GETFD) != -1;
}

class SelectEngine : public testing::Test {
protected:
    static void SetUpTestSuite() { select_startevents(); }
};

} // namespace

TEST_F(SelectEngine, BatchIsReportedAscendingReadableBeforeWritable)
{
    Pipe p1, p2, p3;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(write(p1.fds[1], "x", 1), 1);
    ASSERT_EQ(write(p3.fds[1], "x", 1), 1);
    ASSERT_EQ(write(sv[1], "x", 1), 1);
    // Armed in descending order; cookies say which is which.
    Arm(sv[0], 100 + sv[0], EV_RE | EV_WR); // readable and writable
    Arm(p3.fds[1], 200 + p3.fds[1], EV_WR); // writable pipe end
    Arm(p3.fds[0], 100 + p3.fds[0], EV_RE);
    Arm(p2.fds[0], 100 + p2.fds[0], EV_RE); // nothing to read
    Arm(p1.fds[0], 100 + p1.fds[0], EV_RE);

    std::vector<int> readable = {p1.fds[0], p3.fds[0], sv[0]};
    std::vector<std::pair<int, UInt32>> writable = {{p3.fds[1], 200 + p3.fds[1]}, {sv[0], 100 + sv[0]}};
    std::sort(readable.begin(), readable.end());
    std::sort(writable.begin(), writable.end());
    std::vector<std::pair<UInt32, UInt32>> want;
    for (int fd : readable)
        want.emplace_back(100 + fd, EV_RE);
    for (auto& w : writable)
        want.emplace_back(w.second, EV_WR);
    auto got = Collect(want.size());
    EXPECT_EQ(got, want);

    // One-shot: the reported ones are not watched any more. Only the pipe
    // armed now (p2 still armed, but empty) is reported next.
    ASSERT_EQ(write(p2.fds[1], "y", 1), 1);
    got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(UInt32(100 + p2.fds[0]), UInt32(EV_RE)));
    select_removeevent(sv[0]); // the engine closes it
    close(sv[1]);
}

TEST_F(SelectEngine, RemovedDescriptorIsClosedAfterTheNextSelect)
{
    Pipe gone, live;
    Arm(gone.fds[0], 7, EV_RE);
    select_removeevent(gone.fds[0]);
    EXPECT_TRUE(IsOpen(gone.fds[0])) << "closed before select returned";
    ASSERT_EQ(write(gone.fds[1], "z", 1), 1); // readiness of a removed one
    ASSERT_EQ(write(live.fds[1], "z", 1), 1);
    Arm(live.fds[0], 8, EV_RE);
    auto got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 8u);
    EXPECT_FALSE(IsOpen(gone.fds[0]));
    gone.fds[0] = -1;
}

TEST_F(SelectEngine, BadDescriptorIsDroppedWithOneError)
{
    CLogCapture cap;
    Pipe bad, good;
    Arm(bad.fds[0], 9, EV_RE);
    close(bad.fds[0]); // behind the engine's back
    int s32Bad = bad.fds[0];
    bad.fds[0] = -1;
    ASSERT_EQ(write(good.fds[1], "g", 1), 1);
    Arm(good.fds[0], 10, EV_RE);
    auto got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 10u);
    EXPECT_EQ(cap.Count(300, "EBADF"), 1u);
    EXPECT_EQ(cap.Count(300, " " + std::to_string(s32Bad) + " --["), 1u);
}
