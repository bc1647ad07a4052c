/*
 * Checks two helpers by themselves: a call journal that keeps a limited number of text lines in
 * order, and a fault injector whose Check() returns the armed error or 0. Each test builds its own
 * object, so no state passes between them.
 */
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "calljournal.h"
#include "faultinjector.h"

TEST(CallJournal, KeepsOrderAndDropsOldestBeyondCapacity)
{
    CCallJournal objJournal(3);
    for (int i = 1; i <= 5; ++i)
        objJournal.Addf("call %d", i);
    EXPECT_EQ(objJournal.Entries(), (std::vector<std::string>{"call 3", "call 4", "call 5"}));
    // Total() also counts the two dropped entries.
    EXPECT_EQ(objJournal.Total(), 5u);
    objJournal.Add("other");
    // Adding "other" to the full journal pushed out "call 3".
    EXPECT_EQ(objJournal.EntriesStartingWith("call"), (std::vector<std::string>{"call 4", "call 5"}));
    objJournal.Clear();
    EXPECT_TRUE(objJournal.Entries().empty());
    objJournal.Add("after");
    EXPECT_EQ(objJournal.Entries(), std::vector<std::string>{"after"});
}

TEST(CallJournal, ConcurrentWritersLoseNothing)
{
    CCallJournal objJournal;
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < 4; ++t)
        vecThreads.emplace_back([&objJournal, t] {
            for (int i = 0; i < 1000; ++i)
                objJournal.Addf("%d:%d", t, i);
        });
    // All writers are joined before the entries are read, so the count is final.
    for (auto& th : vecThreads)
        th.join();
    auto vecEntries = objJournal.Entries();
    ASSERT_EQ(vecEntries.size(), 4000u);
    // Each writer's own entries stay in its order.
    int aNext[4] = {0, 0, 0, 0};
    for (const auto& str : vecEntries) {
        int t = 0, i = 0;
        ASSERT_EQ(sscanf(str.c_str(), "%d:%d", &t, &i), 2);
        EXPECT_EQ(i, aNext[t]++);
    }
}

TEST(FaultInjector, NthAlwaysAndKeys)
{
    CFaultInjector objFaults;
    objFaults.FailNth("Open", -5, 3);
    objFaults.FailAlways("Read", 7, "0x50");
    std::vector<int> vecOpen;
    for (int i = 0; i < 5; ++i)
        vecOpen.push_back(objFaults.Check("Open", "any"));
    // Fires on the third call only and then stays quiet.
    EXPECT_EQ(vecOpen, (std::vector<int>{0, 0, -5, 0, 0}));
    EXPECT_EQ(objFaults.Check("Read", "0x51"), 0);
    EXPECT_EQ(objFaults.Check("Read", "0x50"), 7);
    EXPECT_EQ(objFaults.Check("Read", "0x50"), 7);
    EXPECT_EQ(objFaults.Check("Write", "0x50"), 0);
    // One hit for Open and two for Read; checks that returned 0 don't count.
    EXPECT_EQ(objFaults.Fired(), 3u);
    objFaults.Clear("Read");
    EXPECT_EQ(objFaults.Check("Read", "0x50"), 0);
}

TEST(FaultInjector, NthRulesCountFromArming)
{
    CFaultInjector objFaults;
    objFaults.Check("Get");
    objFaults.Check("Get");
    // The two earlier calls don't count, so the next one is number 1.
    objFaults.FailNth("Get", 9, 1);
    EXPECT_EQ(objFaults.Check("Get"), 9);
    EXPECT_EQ(objFaults.Check("Get"), 0);
}
