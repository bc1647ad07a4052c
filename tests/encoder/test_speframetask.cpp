// The special-frame request tasks on real task and idle-timer threads: the
// two kinds of call in either order, completion by count or by time limit,
// late answers, independent sequences and the "vw_txtimeout" setting.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/paramtable.h"

#include "encoder/speframetask.h"

#include "logcapture.h"
#include "switchtestutil.h"
#include "testselect.h"
#include "waitfor.h"

namespace {

// The task copies the limit under the table's lock on its own thread (an
// earlier case's task may still run), so the test writes it as a reload does.
void SetChangeTxTimeout(const char* i_pszLimit)
{
    CParamTableLock objLock;
    std::strcpy(g_szChangeTxTimeout, i_pszLimit);
}

} // namespace

namespace {

::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSwitchTestEnv);

const int kInfo = 600, kWarn = 400;

std::string AllAnswered(UInt32 i_u32Seq)
{
    return "Recv all rx backmsg, Request SpeIFrame, seq is <" + std::to_string(i_u32Seq) + ">";
}

std::string TimedOut(UInt32 i_u32Seq)
{
    return "Not recv all rx backmsg, Request SpeIFrame, seq is <" + std::to_string(i_u32Seq) + ">";
}

struct Step {
    UInt32 u32Kind; // 1 command (receiver count), 2 answer
    UInt32 u32Seq;
    UInt32 u32RxNum;
    int s32Requests; // requests made so far, right after this step
};

struct Outcome {
    UInt32 u32Seq;
    size_t nAllAnswered; // information lines
    size_t nTimedOut;    // warnings at the time limit
};

} // namespace

TEST(SpeFrameTask, CallSequences)
{
    SetChangeTxTimeout("1000");
    const struct Case {
        const char* pszName;
        std::vector<Step> vecSteps;
        std::vector<Outcome> vecOutcomes;
    } aCases[] = {
        {"command, then the answers", {{1, 5, 2, 0}, {2, 5, 0, 0}, {2, 5, 0, 1}}, {{5, 1, 0}}},
        {"answers, then the command", {{2, 5, 0, 0}, {2, 5, 0, 0}, {1, 5, 2, 1}}, {{5, 1, 0}}},
        {"one answer short", {{1, 5, 3, 0}, {2, 5, 0, 0}, {2, 5, 0, 0}}, {{5, 0, 1}}},
        {"answers without a command", {{2, 5, 0, 0}, {2, 5, 0, 0}}, {{5, 0, 1}}},
        {"count 0 never completes", {{1, 5, 0, 0}}, {{5, 0, 1}}},
        {"a late answer starts anew", {{1, 5, 1, 0}, {2, 5, 0, 1}, {2, 5, 0, 1}}, {{5, 1, 1}}},
        {"sequences count apart",
         {{1, 5, 2, 0}, {1, 6, 1, 0}, {2, 5, 0, 0}, {2, 6, 0, 1}, {2, 5, 0, 2}},
         {{5, 1, 0}, {6, 1, 0}}},
        {"an unknown kind only waits", {{3, 5, 1, 0}}, {{5, 0, 1}}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CLogCapture objLog;
        RequestCount() = 0;
        for (size_t i = 0; i < c.vecSteps.size(); ++i) {
            const Step& s = c.vecSteps[i];
            CSpeFrameTask::ProcessSwitchOpt(s.u32Kind, s.u32Seq, s.u32RxNum);
            EXPECT_EQ(RequestCount(), s.s32Requests) << "after step " << i;
        }
        // A sequence that fired by count has left the map at once.
        for (const Outcome& o : c.vecOutcomes) {
            if (o.nAllAnswered == 1 && o.nTimedOut == 0) {
                EXPECT_FALSE(CSpeFrameTask::IsPending(o.u32Seq)) << o.u32Seq;
            }
        }
        ASSERT_TRUE(WaitFor([] { return CSpeFrameTask::PendingCount() == 0; }));
        size_t nExpected = 0;
        for (const Outcome& o : c.vecOutcomes) {
            EXPECT_EQ(objLog.Count(kInfo, AllAnswered(o.u32Seq)), o.nAllAnswered) << o.u32Seq;
            EXPECT_EQ(objLog.Count(kWarn, TimedOut(o.u32Seq)), o.nTimedOut) << o.u32Seq;
            nExpected += o.nAllAnswered + o.nTimedOut;
        }
        EXPECT_EQ(RequestCount(), static_cast<int>(nExpected)) << "one request per firing";
    }
}

TEST(SpeFrameTask, LateAnswerWhileTheFiredTaskStillLives)
{
    // The fired task lives on until its limit; the new one for the same
    // number is counted on its own and fires at its own limit.
    SetChangeTxTimeout("1000");
    CLogCapture objLog;
    RequestCount() = 0;
    CSpeFrameTask::ProcessSwitchOpt(1, 7, 1);
    CSpeFrameTask::ProcessSwitchOpt(2, 7, 0);
    EXPECT_EQ(RequestCount(), 1);
    CSpeFrameTask::ProcessSwitchOpt(2, 7, 0);
    EXPECT_EQ(RequestCount(), 1);
    CSpeFrameTask::ProcessSwitchOpt(1, 7, 1);
    EXPECT_EQ(RequestCount(), 2) << "the new task's one answer completes its own count";
    EXPECT_EQ(objLog.Count(kInfo, AllAnswered(7)), 2u);
    ASSERT_TRUE(WaitFor([] { return CSpeFrameTask::PendingCount() == 0; }));
    EXPECT_EQ(objLog.Count(kWarn, TimedOut(7)), 0u);
}

TEST(SpeFrameTask, TheTimeLimitFollowsTheSetting)
{
    // The warning comes no sooner than the setting's milliseconds after the
    // request (the idle timer counts whole milliseconds: one less may show);
    // how much later a loaded machine lets it come is not asserted. "0", a
    // negative or a non-numeric setting waits nothing.
    const struct {
        const char* pszLimit;
        int s32MinMs;
    } aCases[] = {{"1500", 1499}, {"0", 0}, {"abc", 0}, {"-7", 0}};
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszLimit);
        CLogCapture objLog;
        SetChangeTxTimeout(c.pszLimit);
        const auto tStart = std::chrono::steady_clock::now();
        CSpeFrameTask::ProcessSwitchOpt(2, 21, 0);
        ASSERT_TRUE(WaitFor([&] { return objLog.Count(kWarn, TimedOut(21)) == 1; }));
        const auto tSeen = std::chrono::steady_clock::now();
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(tSeen - tStart).count(), c.s32MinMs);
        ASSERT_TRUE(WaitFor([] { return CSpeFrameTask::PendingCount() == 0; }));
    }
}
