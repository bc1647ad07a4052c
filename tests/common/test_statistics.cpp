// Runs inside a sandboxed host ("eth0" with MAC 00:11:22:33:4C:AB): the
// statistics task on real task threads, its report caught by a member of
// 226.2.0.0 port 10001 (the task leaves multicast loop-back on) and its
// answers to queries on UDP port 10004 (from socat and from a socket).
// The tests share the one task and run in this file's order.
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "logcapture.h"
#include "stattestutil.h"
#include "testselect.h"
#include "waitfor.h"

namespace {

const char kDeviceId[] = "001122334Cab";

// Before the task exists a setter only logs.
class CStatCreateEnv : public CStatTestEnv
{
public:
    void SetUp() override
    {
        CStatTestEnv::SetUp();
        CLogCapture objLog;
        CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "640x480");
        s_nEarlyErrors = objLog.Count(300, "set before the task exists");
        CStatistics::Create();
    }
    static size_t s_nEarlyErrors;
};
size_t CStatCreateEnv::s_nEarlyErrors = 0;

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CStatCreateEnv);

} // namespace

TEST(Statistics, TwoChangesWithinASecondGiveOneReport)
{
    CStatSocket objGroup(STAT_REPORT_PORT, STAT_REPORT_GROUP);
    ASSERT_TRUE(objGroup.Ok());
    CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "1920x1080");
    CStatistics::SetStatValue(STAT_ITEM_STREAM_FRAME_RATE, "60");
    std::string strReport;
    ASSERT_TRUE(objGroup.Receive(&strReport));
    EXPECT_EQ(strReport, StatText("line out audio enable: false\r\n"
                                  "stream resolution: 1920x1080\r\n"
                                  "stream frame rate: 60\r\n",
                                  true, kDeviceId));
    // The same value again changes nothing, so no report follows (also
    // for a value shorter than the one before it).
    CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "1920x1080");
    CStatistics::SetStatValue(STAT_ITEM_STREAM_FRAME_RATE, "60");
    EXPECT_FALSE(objGroup.Receive(&strReport, 2500)) << "a second report: " << strReport;
}

TEST(Statistics, ChangesEveryFewHundredMillisecondsPostponeTheReport)
{
    CStatSocket objGroup(STAT_REPORT_PORT, STAT_REPORT_GROUP);
    // A loaded machine may stretch a pause past the report's delay: a
    // report may then come between two changes, and only then. The task
    // re-arms the delay when it takes a change: a gap counts from before
    // one change is made to when the task answers with the next.
    using Clock = std::chrono::steady_clock;
    Clock::time_point atMade[5], atTaken[5];
    for (int i = 0; i < 5; ++i) {
        atMade[i] = Clock::now();
        CStatistics::SetStatUInt(STAT_ITEM_STREAM_FRAME_RATE, static_cast<UInt32>(i + 1));
        QueryUntil("stream frame rate: " + std::to_string(i + 1) + "\r\n");
        atTaken[i] = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    size_t uLongGaps = 0;
    for (int i = 1; i < 5; ++i) {
        if (atTaken[i] - atMade[i - 1] >= std::chrono::milliseconds(950))
            ++uLongGaps;
    }
    // The first report after the last change has its value; before it at
    // most one report per long gap.
    std::string strReport;
    size_t uReports = 0;
    bool bLast = false;
    while (!bLast && uReports <= uLongGaps && objGroup.Receive(&strReport)) {
        ++uReports;
        bLast = strReport.find("stream frame rate: 5\r\n") != std::string::npos;
    }
    EXPECT_TRUE(bLast) << uReports << " reports, " << uLongGaps << " long gaps, the last: " << strReport;
}

TEST(Statistics, QueriesAreAnsweredWithTheItemLines)
{
    CStatistics::SetStatBool(STAT_ITEM_LINE_OUT_AUDIO_ENABLE, TRUE);
    CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "1280x720");
    CStatistics::SetStatUInt(STAT_ITEM_STREAM_FRAME_RATE, 30);
    // Items without a name report with an empty one; values are cut to 15.
    CStatistics::SetStatValue(STAT_ITEM_VIDEO_STREAM_IP, "12345678901234567890");
    CStatistics::AddPacketLost(3);
    CStatistics::AddPacketLost(2);
    const std::string strWant = StatText(": 123456789012345\r\n"
                                         ": 5\r\n"
                                         "line out audio enable: true\r\n"
                                         "stream resolution: 1280x720\r\n"
                                         "stream frame rate: 30\r\n",
                                         false);
    EXPECT_EQ(QueryUntil(strWant), strWant);

    // socat as the querier: any content, the answer to its own port.
    FILE* pPipe = popen("printf 'status please' | socat -t 3 - UDP4:127.0.0.1:10004", "r");
    ASSERT_NE(pPipe, nullptr);
    std::string strOut;
    char acBuf[4096];
    size_t n;
    while ((n = fread(acBuf, 1, sizeof(acBuf), pPipe)) > 0)
        strOut.append(acBuf, n);
    EXPECT_EQ(pclose(pPipe), 0);
    EXPECT_EQ(strOut, strWant);

    // An empty query and one longer than the task reads are answered too.
    CStatSocket objQuery;
    for (const std::string& strQuery : {std::string(), std::string(5000, 'q')}) {
        std::string strReply;
        objQuery.SendTo(INADDR_LOOPBACK, STAT_QUERY_PORT, strQuery);
        ASSERT_TRUE(objQuery.Receive(&strReply));
        EXPECT_EQ(strReply, strWant) << strQuery.size();
    }
}

TEST(Statistics, UnknownItemsAndEarlyCallsAreIgnoredWithALogLine)
{
    EXPECT_EQ(CStatCreateEnv::s_nEarlyErrors, 1u);
    CLogCapture objLog;
    CStatistics::SetStatValue(STAT_ITEM_COUNT, "x");
    CStatistics::SetStatValue(static_cast<E_STAT_ITEM_ID>(1000), "x");
    EXPECT_EQ(objLog.Count(300, "does not exist, value ignored"), 2u);
    std::string strReply = QueryUntil("stream");
    EXPECT_EQ(strReply.find("640x480"), std::string::npos) << "the early value was not kept";
    EXPECT_EQ(strReply.find(": x\r\n"), std::string::npos);
}
