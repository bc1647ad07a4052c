// Runs inside a sandboxed host: the statistics task when UDP port 10004 is
// taken by another socket. It says so once; setters and multicast reports
// go on, queries reach only the other socket.
#include <string>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "stattestutil.h"
#include "testselect.h"
#include "waitfor.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CStatTestEnv);
} // namespace

TEST(StatisticsNoQueryPort, ReportsGoOnWithoutAnswers)
{
    // Bound without address reuse: no other bind of the port succeeds.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_port = htons(STAT_QUERY_PORT);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);

    CStatSocket objGroup(STAT_REPORT_PORT, STAT_REPORT_GROUP);
    CLogCapture objLog;
    CStatistics::Create();
    ASSERT_TRUE(WaitFor([&] { return objLog.Count(300, "bind port <10004> fail") == 1; }));
    CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "720x576");
    std::string strReport;
    ASSERT_TRUE(objGroup.Receive(&strReport));
    EXPECT_NE(strReport.find("stream resolution: 720x576\r\n"), std::string::npos);

    CStatSocket objQuery;
    objQuery.SendTo(INADDR_LOOPBACK, STAT_QUERY_PORT, "?");
    char acBuf[16];
    EXPECT_EQ(recv(fd, acBuf, sizeof(acBuf), 0), 1) << "the query reached the other socket";
    EXPECT_EQ(objLog.Count(300, "CStatistics"), 1u) << "one error only";
    close(fd);
}
