// Runs inside a sandboxed host: the special I-frame request task sending on
// "eth0" (seen by a tap there), the transmitter MAC of a source selection,
// and the switch time-out list.
#include <atomic>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "baselib/mutexguard.h"
#include "baselib/osclock.h"
#include "baselib/paramtable.h"
#include "baselib/taskthreadpool.h"

#include "decoder/switchoptlist.h"
#include "decoder/timeoutlist.h"

#include "baseruntime.h"
#include "logcapture.h"
#include "receivertestutil.h"
#include "recvspeifps.h"
#include "testselect.h"
#include "udptap.h"

namespace {

class CSpeEnv : public ::testing::Environment
{
public:
    void SetUp() override { StartBaseRuntime(); }
};
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CSpeEnv);

const UInt32 kReqGroup = 0xE2020000;

class CTestRequest : public CRecvSpeIFps
{
public:
    explicit CTestRequest(std::atomic<bool>* o_pbDeleted) : m_pbDeleted(o_pbDeleted) {}
    ~CTestRequest() override { m_pbDeleted->store(true); }

private:
    std::atomic<bool>* m_pbDeleted;
};

void SetList(const std::vector<UInt32>& i_vecSeqs)
{
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    g_objSwitchOptList.clear();
    for (UInt32 u32Seq : i_vecSeqs)
        g_objSwitchOptList.push_back(T_SwitchOpt{1, 0, u32Seq, static_cast<UInt64>(GetMonotonicMs())});
}

size_t ListSize()
{
    CMutexGuard objGuard(&g_objSwitchOptMutex);
    return g_objSwitchOptList.size();
}

class RequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_objTap.Ok());
        std::strcpy(g_szch_select[0], "TX-0011AABB2233:3");
    }
    void TearDown() override { SetList({}); }
    // Starts one request task and waits until it has deleted itself.
    std::vector<Bytes> RunRequest()
    {
        std::atomic<bool> bDeleted{false};
        CRecvSpeIFps* pTask = new CTestRequest(&bDeleted);
        pTask->PostEvents(TASK_EVENT_START);
        EXPECT_TRUE(WaitFor([&] { return bDeleted.load(); }));
        return SentBeforeMarker();
    }
    // Sends a marker to the request group: everything sent before it is in
    // the tap once the marker is. Returns what came before and clears.
    std::vector<Bytes> SentBeforeMarker()
    {
        CTestSender objSender;
        EXPECT_TRUE(objSender.Send(kReqGroup, 4321, Bytes{'e', 'n', 'd'}));
        EXPECT_TRUE(WaitFor([&] {
            std::vector<CUdpTap::T_Datagram> vec = m_objTap.Datagrams();
            return !vec.empty() && vec.back().vecPayload == Bytes{'e', 'n', 'd'};
        }));
        std::vector<Bytes> vecSent;
        for (const CUdpTap::T_Datagram& stDatagram : m_objTap.Datagrams())
            vecSent.push_back(stDatagram.vecPayload);
        vecSent.pop_back();
        m_objTap.Clear();
        return vecSent;
    }

    CUdpTap m_objTap{kReqGroup, 4321};
    CLogCapture m_objLog;
};

TEST_F(RequestTest, OneTaskSendsExactlyOneRequestForTheFrontSwitch)
{
    SetList({7, 8});
    std::vector<Bytes> vecSent = RunRequest();
    const UInt8 au8Head[] = {0, 0, 0, 0x30, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                             0, 0, 0, 0,    0, 0, 0,    0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0x10};
    Bytes vecWant(au8Head, au8Head + sizeof(au8Head));
    const char szMac[] = "0011AABB2233";
    vecWant.insert(vecWant.end(), szMac, szMac + 12);
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_EQ(vecSent[0], vecWant);
    EXPECT_EQ(m_objLog.Count(600, "Tx mac addr is <0011AABB2233>"), 1u);
    EXPECT_EQ(m_objLog.Count(700, "Send Multicast to tx kKillEvent"), 1u);
    EXPECT_EQ(ListSize(), 2u); // the list belongs to the receivers
}

TEST_F(RequestTest, SelectionWithoutMacSendsAnEmptyName)
{
    std::strcpy(g_szch_select[0], "NULL");
    SetList({3});
    std::vector<Bytes> vecSent = RunRequest();
    ASSERT_EQ(vecSent.size(), 1u);
    ASSERT_EQ(vecSent[0].size(), 36u);
    EXPECT_EQ(vecSent[0][3], 36);
    EXPECT_EQ(vecSent[0][31], 3);
    EXPECT_EQ(vecSent[0][35], 4);
}

TEST_F(RequestTest, EmptyListSendsNothing)
{
    SetList({});
    EXPECT_TRUE(RunRequest().empty());
    EXPECT_EQ(m_objLog.Count(400, "g_objSwitchOptList is empty"), 1u);
}

TEST_F(RequestTest, SocketThatCannotOpenStillEndsTheTask)
{
    SetList({9});
    // No descriptor can be made: the soft limit is the lowest free one.
    rlimit stOld{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stOld), 0);
    int s32Free = dup(0);
    ASSERT_GE(s32Free, 0);
    close(s32Free);
    rlimit stLow = stOld;
    stLow.rlim_cur = static_cast<rlim_t>(s32Free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stLow), 0);
    std::atomic<bool> bDeleted{false};
    CRecvSpeIFps* pTask = new CTestRequest(&bDeleted);
    pTask->PostEvents(TASK_EVENT_START);
    bool bEnded = WaitFor([&] { return bDeleted.load(); });
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stOld), 0);
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(m_objLog.Count(300, "######RecvSpeIFps Open faild <" + std::to_string(EMFILE) + ">"), 1u);
    EXPECT_EQ(m_objLog.Count(300, "######Send Multicast to tx error <"), 1u);
    EXPECT_EQ(m_objLog.Count(700, "Send Multicast to tx kKillEvent"), 1u);
}

// The video receivers' check of a datagram against the pending switches.
class PendingSwitchTest : public RequestTest
{
protected:
    void SetUp() override
    {
        RequestTest::SetUp();
        std::strcpy(g_szChangeRxTimeout, "9999");
    }
    void TearDown() override
    {
        std::strcpy(g_szChangeRxTimeout, "500");
        RequestTest::TearDown();
    }
    // The requests sent once n request tasks have ended.
    std::vector<Bytes> Requests(size_t i_nTasks)
    {
        EXPECT_TRUE(WaitFor([&] { return m_objLog.Count("Send Multicast to tx kKillEvent") >= i_nTasks; }));
        return SentBeforeMarker();
    }
    static UInt32 Seq(const Bytes& i_vec) { return i_vec.size() >= 32 ? i_vec[31] : 0xFFFFFFFF; }
};

TEST_F(PendingSwitchTest, NewestSwitchOnlyOneRequestDropsUntilTheMarkedFrame)
{
    EXPECT_EQ(CheckPendingSwitch(0), SWITCH_PASS);
    // Three reconnects before any datagram: only the newest counts.
    SetList({4, 5, 6});
    EXPECT_EQ(CheckPendingSwitch(0), SWITCH_DROP);
    EXPECT_EQ(CheckPendingSwitch(0x7F), SWITCH_DROP);
    EXPECT_EQ(ListSize(), 1u);
    std::vector<Bytes> vecSent = Requests(1);
    ASSERT_EQ(vecSent.size(), 1u);
    EXPECT_EQ(Seq(vecSent[0]), 6u);

    EXPECT_EQ(CheckPendingSwitch(0xFF), SWITCH_ARRIVED);
    EXPECT_EQ(ListSize(), 0u);
    EXPECT_EQ(CheckPendingSwitch(0), SWITCH_PASS);
    EXPECT_EQ(m_objLog.Count("Send Multicast to tx kKillEvent"), 1u);
}

TEST_F(PendingSwitchTest, WaitEndsAfterTheReceiveTimeout)
{
    // No wait at all: the entry is gone before its request task sends, which
    // then finds nothing to ask for.
    // The scheduler lock held as writer keeps the request task from running
    // until the check is done, as a loaded machine would not.
    std::strcpy(g_szChangeRxTimeout, "0");
    CTaskThreadPool::s_objMutexRW.WriteLock();
    SetList({8});
    EXPECT_EQ(CheckPendingSwitch(0), SWITCH_ARRIVED);
    EXPECT_EQ(ListSize(), 0u);
    CTaskThreadPool::s_objMutexRW.Unlock();
    EXPECT_TRUE(WaitFor([&] { return m_objLog.Count(400, "g_objSwitchOptList is empty") > 0; }));
    EXPECT_TRUE(Requests(1).empty());
    EXPECT_EQ(m_objLog.Count(400, "g_objSwitchOptList is empty"), 1u);
}

TEST_F(PendingSwitchTest, InvalidEntryIsRemovedAndTheDatagramDropped)
{
    SetList({9});
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        g_objSwitchOptList.front().bSwitchOpt = 0;
    }
    EXPECT_EQ(CheckPendingSwitch(0xFF), SWITCH_DROP);
    EXPECT_EQ(m_objLog.Count(300, "######bSwitchOpt is not true"), 1u);
    EXPECT_EQ(ListSize(), 0u);
    EXPECT_EQ(CheckPendingSwitch(0xFF), SWITCH_PASS);
    // The check started a request task before it found the entry invalid:
    // it ends here, not in the next test, whose count of ended tasks it
    // would otherwise join (seen on a loaded machine).
    EXPECT_TRUE(WaitFor([&] { return m_objLog.Count("Send Multicast to tx kKillEvent") == 1; }));
}

// A receiver's thread looks at the list's pending hint without the lock: a
// switch another thread queues must still reach it, and a list emptied
// behind the hint's back (through the base class) must let datagrams pass.
TEST_F(PendingSwitchTest, SwitchQueuedOnAnotherThreadReachesTheReceiversThread)
{
    std::atomic<int> s32Passed{0}, s32Dropped{0};
    std::atomic<bool> bStop{false};
    std::thread objRx([&] {
        while (!bStop.load())
            (CheckPendingSwitch(0) == SWITCH_DROP ? s32Dropped : s32Passed).fetch_add(1);
    });
    EXPECT_TRUE(WaitFor([&] { return s32Passed.load() > 100; }));
    EXPECT_EQ(s32Dropped.load(), 0);
    PushSwitchOpt(12);
    EXPECT_TRUE(WaitFor([&] { return s32Dropped.load() > 0; }));
    EXPECT_TRUE(g_objSwitchOptList.MaybePending());
    // Its request goes out while the switch is still queued.
    EXPECT_EQ(Requests(1).size(), 1u);
    int s32PassedBefore = 0;
    {
        CMutexGuard objGuard(&g_objSwitchOptMutex);
        std::list<T_SwitchOpt> lstTaken;
        lstTaken.swap(g_objSwitchOptList);
        EXPECT_EQ(lstTaken.size(), 1u);
        s32PassedBefore = s32Passed.load();
    }
    EXPECT_TRUE(WaitFor([&] { return s32Passed.load() > s32PassedBefore + 100; }));
    bStop.store(true);
    objRx.join();
    // The next change through the list puts the hint right again.
    SetList({});
    EXPECT_FALSE(g_objSwitchOptList.MaybePending());
}

struct T_MacCase {
    const char* pszSelect;
    const char* pszMac;
};

class TxMacTest : public ::testing::TestWithParam<T_MacCase>
{
};

TEST_P(TxMacTest, LastQualifyingItemWins)
{
    char szMac[13];
    std::memset(szMac, 'x', sizeof(szMac));
    CRecvSpeIFps::GetTxMac(GetParam().pszSelect, szMac);
    EXPECT_STREQ(szMac, GetParam().pszMac) << (GetParam().pszSelect ? GetParam().pszSelect : "(null)");
}

INSTANTIATE_TEST_SUITE_P(
    Selections, TxMacTest,
    ::testing::Values(T_MacCase{"TX-0011AABB2233:3", "0011AABB2233"}, T_MacCase{"0011AABB2233", "0011AABB2233"},
                      T_MacCase{"xx0011AABB2233", "0011AABB2233"}, T_MacCase{"0011AABB2233:", "0011AABB2233"},
                      T_MacCase{"a:b:0011AABB2233:9", "0011AABB2233"}, T_MacCase{"0011AABB223", ""},
                      T_MacCase{"NULL", ""}, T_MacCase{"", ""}, T_MacCase{nullptr, ""}, T_MacCase{":0011AABB2233", ""},
                      T_MacCase{"TX-0011AABB:3", ""}, T_MacCase{"TX-0011AABB2233:3;TX-00112233AABB:1", "00112233AABB"},
                      T_MacCase{"TX-0011AABB2233:3;short;", "0011AABB2233"},
                      T_MacCase{"TX-0011AABB2233:3;x:1234567890AB", "0011AABB2233"}));

class CTestTimeoutList : public CTimeoutList
{
public:
    SInt64 Run() override
    {
        SInt64 s64Result = CTimeoutList::Run();
        ++m_nRuns;
        return s64Result;
    }
    // Posts and waits until a run has taken the event.
    void PostAndWait(UInt32 i_u32Events)
    {
        size_t nBefore = m_nRuns.load();
        PostEvents(i_u32Events);
        EXPECT_TRUE(WaitFor([&] { return m_nRuns.load() > nBefore; }));
    }
    std::atomic<size_t> m_nRuns{0};
};

TEST(TimeoutListTest, ListIsEmptiedAfterTheTimeoutThatTheFirstStartArmed)
{
    CTestTimeoutList* pList = new CTestTimeoutList;
    EXPECT_STREQ(pList->GetName(), "live_CIdleTask");

    std::strcpy(g_szChangeTxTimeout, "500");
    SetList({1, 2});
    pList->PostAndWait(TASK_EVENT_START);
    EXPECT_TRUE(WaitFor([] { return ListSize() == 0; }));

    // A second start while the first is pending keeps the first time-out:
    // the list still goes after 500 ms, well within the bound here, not
    // after the ten seconds the second start would ask for.
    SetList({3});
    pList->PostAndWait(TASK_EVENT_START);
    std::strcpy(g_szChangeTxTimeout, "9999");
    pList->PostAndWait(TASK_EVENT_START);
    EXPECT_TRUE(WaitFor([] { return ListSize() == 0; }, 1500));

    std::strcpy(g_szChangeTxTimeout, "500");
    pList->PostEvents(TASK_EVENT_KILL);
}

} // namespace
