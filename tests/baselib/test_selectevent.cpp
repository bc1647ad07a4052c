// The select engine driven directly from the test thread (no event thread
// in this program): order of reported events, deferred close, EBADF.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/netutils.h"
#include "baselib/selectevent.h"
#include "baselib/udpsocket.h"

#include "logcapture.h"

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

class SelectEngine : public testing::Test
{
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

TEST_F(SelectEngine, WakeUpsBeyondThePipeCapacityNeitherBlockNorAbort)
{
    // No select runs meanwhile, so nothing drains the pipe: once it is full a
    // wake-up is already pending, which is success.
    for (int i = 0; i < 200000; ++i)
        select_wakeup();
    Pipe p;
    ASSERT_EQ(write(p.fds[1], "x", 1), 1);
    Arm(p.fds[0], 77, EV_RE);
    auto got = Collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 77u);
}

TEST_F(SelectEngine, DescriptorAboveTheSelectSetIsRefusedWithOneError)
{
    struct rlimit stLimit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stLimit), 0);
    if (stLimit.rlim_max <= FD_SETSIZE + 10)
        GTEST_SKIP() << "descriptor limit too low to open one above FD_SETSIZE";
    if (stLimit.rlim_cur <= FD_SETSIZE + 10) {
        stLimit.rlim_cur = FD_SETSIZE + 11;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stLimit), 0);
    }
    Pipe p;
    int s32High = FD_SETSIZE + 5;
    ASSERT_EQ(dup2(p.fds[0], s32High), s32High);
    CLogCapture cap;
    eventreq req = {};
    req.er_type = EV_FD;
    req.er_handle = s32High;
    req.er_data = 5;
    req.er_events = EV_RE;
    EXPECT_EQ(select_modwatch(&req, EV_RE), EBADF);
    EXPECT_EQ(select_removeevent(s32High), EBADF);
    EXPECT_EQ(cap.Count(300, "descriptor " + std::to_string(s32High)), 2u);
    EXPECT_TRUE(IsOpen(s32High)) << "refused, not taken over";
    close(s32High);
}

// Targets of the open descriptors from 3 up ("pipe:[..]", "socket:[..]",
// paths).
static std::vector<std::string> OpenDescriptors()
{
    std::vector<std::string> vec;
    for (int fd = 3; fd < 1024; ++fd) {
        char szLink[64];
        char szTarget[256];
        snprintf(szLink, sizeof(szLink), "/proc/self/fd/%d", fd);
        ssize_t n = readlink(szLink, szTarget, sizeof(szTarget) - 1);
        if (n > 0)
            vec.emplace_back(szTarget, static_cast<size_t>(n));
    }
    return vec;
}

// What the process inherited (from ctest, say), taken before main: not ours.
static const std::vector<std::string> s_vecInherited = OpenDescriptors();

TEST_F(SelectEngine, CommandsStartedByTheProgramInheritNoRuntimeDescriptor)
{
    // The engine's wake-up pipe and a socket of the runtime are open; a
    // command run through my_system lists what its shell holds open.
    CUDPSocket objSocket(nullptr, 0);
    ASSERT_EQ(objSocket.Open(), 0);
    std::vector<std::string> vecOurs;
    for (const std::string& str : OpenDescriptors())
        if ((str.compare(0, 5, "pipe:") == 0 || str.compare(0, 7, "socket:") == 0) &&
            std::find(s_vecInherited.begin(), s_vecInherited.end(), str) == s_vecInherited.end())
            vecOurs.push_back(str);
    ASSERT_GE(vecOurs.size(), 3u) << "wake-up pipe ends and the socket";
    char szOut[] = "/tmp/kiv_fdlist_XXXXXX";
    int s32Out = mkstemp(szOut);
    ASSERT_GE(s32Out, 0);
    close(s32Out);
    std::string strCmd = std::string("ls -l /proc/$$/fd/ > ") + szOut;
    EXPECT_EQ(my_system(strCmd.c_str()), 0);
    std::string strList;
    char aBuf[4096];
    FILE* pFile = fopen(szOut, "r");
    ASSERT_NE(pFile, nullptr);
    size_t n;
    while ((n = fread(aBuf, 1, sizeof(aBuf), pFile)) > 0)
        strList.append(aBuf, n);
    fclose(pFile);
    unlink(szOut);
    EXPECT_FALSE(strList.empty());
    for (const std::string& strOurs : vecOurs)
        EXPECT_EQ(strList.find(strOurs), std::string::npos) << strOurs << " leaked into the command";
}
