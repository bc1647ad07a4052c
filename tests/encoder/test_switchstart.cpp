// Runs inside a sandboxed host: the switch listeners' start-up when their
// port is taken, and the re-join setting that switches reports off. Each
// case needs the ports and groups of a fresh host, hence a file of its own.
#include <atomic>
#include <cstdlib>
#include <iostream>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "encoder/multikivcmd.h"
#include "encoder/multitask.h"

#include "logcapture.h"
#include "switchtestutil.h"
#include "testselect.h"
#include "udptap.h"
#include "waitfor.h"

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSwitchTestEnv);

std::atomic<bool> s_bDeleted{false};

// The scheduler deletes the task; this notes that it did.
class CKivcmdTask : public CMultiKivcmd
{
protected:
    ~CKivcmdTask() override { s_bDeleted = true; }
};

// A socket bound to the port without address reuse, so no other bind of
// it succeeds.
int TakePort(UInt16 i_u16Port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(i_u16Port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void StartMultiTaskOnTakenPort()
{
    log4cpp::Category::getInstance("CATEGORY").addAppender(new log4cpp::OstreamAppender("stderr", &std::cerr));
    if (TakePort(SPE_IFRAME_REQ_PORT) < 0)
        std::_Exit(3);
    g_pMultiTask = new CMultiTask;
    g_pMultiTask->PostEvents(TASK_EVENT_START);
    for (;;)
        pause();
}

} // namespace

TEST(SwitchStart, SwitchMessagePortTakenEndsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(StartMultiTaskOnTakenPort(), ::testing::ExitedWithCode(1), "Init fail, exit");
}

TEST(SwitchStart, SwitchOptionPortTakenEndsOnlyTheTask)
{
    CLogCapture objLog;
    int fd = TakePort(SWITCH_OPT_PORT);
    ASSERT_GE(fd, 0);
    CKivcmdTask* pTask = new CKivcmdTask;
    pTask->PostEvents(TASK_EVENT_START);
    ASSERT_TRUE(WaitFor([] { return s_bDeleted.load(); }));
    EXPECT_EQ(objLog.Count(300, "######Bind error <98>."), 1u);
    close(fd);
}

TEST(SwitchStart, NoReportsWhenTheReJoinIntervalIsZero)
{
    setenv("KIV_IGMP_INTERVAL", "0", 1);
    CUdpTap objTap;
    ASSERT_TRUE(objTap.Ok());
    CLogCapture objLog;
    CMultiTask* pTask = new CMultiTask;
    pTask->PostEvents(TASK_EVENT_START);
    // The kernel reports the join (IGMPv3) and repeats it once about a
    // second later; our own reports would be IGMPv2.
    ASSERT_TRUE(WaitFor([&] { return objTap.Igmp(SPE_IFRAME_REQ_GROUP, 0x22).size() >= 2; }));
    EXPECT_TRUE(objTap.Igmp(SPE_IFRAME_REQ_GROUP, 0x16).empty());
    EXPECT_EQ(objLog.Count(300, "Init fail"), 0u);
    pTask->PostEvents(TASK_EVENT_KILL);
    unsetenv("KIV_IGMP_INTERVAL");
}
