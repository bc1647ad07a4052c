// Intrusive queue, synchronised queue and timer heap.
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baselib/heap.h"
#include "baselib/osclock.h"
#include "baselib/queue.h"

#include "syncqueue.h"

namespace {

// The embedded element carries the Item's own address as owner, which is the way back from an
// element the queue hands out to the Item around it.
struct Item {
    explicit Item(int i_s32Id) : s32Id(i_s32Id), objElem(this) {}
    int s32Id;
    CQueueElem objElem;
};

// Works only for elements that sit in an Item, since the owner is cast unchecked. Null gives -1,
// so an unexpected empty result shows up as a wrong id and not as a crash.
int IdOf(CQueueElem* i_pElem)
{
    return i_pElem ? static_cast<Item*>(i_pElem->GetOwner())->s32Id : -1;
}

// Goes from oldest to newest and takes nothing out, so a test can check the order between two
// changes.
std::vector<int> Walk(CQueue& i_q)
{
    std::vector<int> ids;
    for (CQueueIter it(&i_q); !it.IsDone(); it.Next())
        ids.push_back(IdOf(it.GetCurrent()));
    return ids;
}

} // namespace

TEST(Queue, OrderReEnqueueAndForeignRemove)
{
    Item a(1), b(2), c(3);
    CQueue q, other;
    EXPECT_TRUE(Walk(q).empty());
    q.EnQueue(&a.objElem);
    q.EnQueue(&b.objElem);
    q.EnQueue(&c.objElem);
    q.EnQueue(&b.objElem); // already in: no change
    EXPECT_EQ(q.GetLength(), 3u);
    EXPECT_EQ(Walk(q), (std::vector<int>{1, 2, 3}));

    other.Remove(&b.objElem); // belongs to q: no change
    EXPECT_EQ(q.GetLength(), 3u);
    q.Remove(&b.objElem);
    EXPECT_EQ(Walk(q), (std::vector<int>{1, 3}));
    q.EnQueue(&b.objElem); // back in, now the newest
    EXPECT_EQ(Walk(q), (std::vector<int>{1, 3, 2}));

    EXPECT_EQ(IdOf(q.DeQueue()), 1);
    EXPECT_EQ(IdOf(q.DeQueue()), 3);
    EXPECT_EQ(IdOf(q.DeQueue()), 2);
    EXPECT_EQ(q.DeQueue(), nullptr);
    EXPECT_EQ(q.GetLength(), 0u);
    EXPECT_EQ(a.objElem.InQueue(), nullptr);
}

TEST(QueueDeathTest, MisuseIsFatal)
{
    // An element can be in one queue at a time: a second EnQueue on the same queue is ignored, but
    // on another queue it ends the process. The block runs in a child process, so the test goes
    // on.
    EXPECT_DEATH(
        {
            CQueue q1;
            CQueue q2;
            Item a(1);
            q1.EnQueue(&a.objElem);
            q2.EnQueue(&a.objElem);
        },
        "fatal check failed");
    // The Item is on the heap so that it can be destroyed while its queue still lives and holds
    // it.
    EXPECT_DEATH(
        {
            CQueue q;
            Item* p = new Item(1);
            q.EnQueue(&p->objElem);
            delete p;
        },
        "m_pQueue == nullptr");
}

TEST(SyncQueue, WaitIsBoundedAndReturnsAtOnceWhenFilled)
{
    CSyncQueue q;
    SInt64 s64Start = GetMonotonicMs();
    EXPECT_EQ(q.DeQueueWait(5), nullptr);
    SInt64 s64Waited = GetMonotonicMs() - s64Start;
    // One millisecond of slack for the 5 ms wait.
    EXPECT_GE(s64Waited, 4);

    Item a(7);
    q.EnQueue(&a.objElem);
    s64Start = GetMonotonicMs();
    EXPECT_EQ(IdOf(q.DeQueueWait(10000)), 7);
    EXPECT_LT(GetMonotonicMs() - s64Start, 10000) << "returned before its time limit";

    // A producer on another thread wakes an unlimited wait.
    Item b(8);
    // The delay makes it likely that the main thread is already waiting when the element arrives.
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        q.EnQueue(&b.objElem);
    });
    CQueueElem* pGot = nullptr;
    // A wait that comes back with null is simply repeated.
    while (pGot == nullptr)
        pGot = q.DeQueueWait(0);
    // The thread uses b and q by reference, so it must end before they go out of scope.
    t.join();
    EXPECT_EQ(IdOf(pGot), 8);
}

namespace {

// The key is set on construction, before any Insert can compare it.
struct Timer {
    explicit Timer(SInt64 i_s64Key) : objElem(this) { objElem.SetValue(i_s64Key); }
    CHeapElem objElem;
};

// Empties the heap: slot 1 holds the smallest key, and a null result, not a key value, ends the
// loop.
std::vector<SInt64> Drain(CHeap& io_heap)
{
    std::vector<SInt64> keys;
    while (CHeapElem* p = io_heap.Extract(1))
        keys.push_back(p->GetValue());
    return keys;
}

} // namespace

TEST(Heap, GrowsAndExtractsInKeyOrder)
{
    CHeap heap(1);
    EXPECT_EQ(heap.ArraySize(), 2u);
    Timer t30(30), t10(10), t20(20);
    heap.Insert(&t30.objElem);
    heap.Insert(&t10.objElem);
    heap.Insert(&t20.objElem);
    // The array of 2 has grown to 4 to take the third element.
    EXPECT_EQ(heap.ArraySize(), 4u);
    EXPECT_EQ(heap.CurrentHeapSize(), 3u);
    EXPECT_EQ(heap.PeekMin(), &t10.objElem);
    EXPECT_EQ(heap.Extract(4), nullptr); // beyond the last element
    EXPECT_EQ(Drain(heap), (std::vector<SInt64>{10, 20, 30}));
    EXPECT_EQ(heap.Extract(1), nullptr);
    EXPECT_EQ(t10.objElem.InHeap(), nullptr);

    Timer tOut(5);
    EXPECT_EQ(heap.RemoveElem(&tOut.objElem), nullptr);
}

TEST(Heap, RemovingAnInnerElementKeepsTheOrder)
{
    // Removing slot 4 moves the last element (4) under 100: it must rise.
    std::vector<SInt64> keys = {1, 100, 2, 101, 102, 3, 4};
    std::vector<Timer*> timers;
    CHeap heap(1024);
    // These keys arrive in valid heap order, so none moves on Insert and timers[3], key 101, stays
    // in slot 4. After its removal key 4 lands there and must swap with 100 in slot 2, then stop
    // below 1.
    for (SInt64 k : keys) {
        timers.push_back(new Timer(k));
        heap.Insert(&timers.back()->objElem);
    }
    EXPECT_EQ(heap.RemoveElem(&timers[3]->objElem), &timers[3]->objElem);
    EXPECT_EQ(Drain(heap), (std::vector<SInt64>{1, 2, 3, 4, 100, 102}));

    // Random keys, random removals, equal keys included.
    std::mt19937 rng(42);
    std::vector<Timer*> more;
    std::vector<SInt64> expected;
    for (int i = 0; i < 500; ++i) {
        // The cast comes before the subtraction, so keys run from -100 to 99. With 500 draws from
        // 200 values, duplicates are certain.
        more.push_back(new Timer(static_cast<SInt64>(rng() % 200) - 100));
        heap.Insert(&more.back()->objElem);
    }
    for (size_t i = 0; i < more.size(); ++i) {
        if (i % 3 == 0)
            EXPECT_NE(heap.RemoveElem(&more[i]->objElem), nullptr);
        else
            expected.push_back(more[i]->objElem.GetValue());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Drain(heap), expected);
    // Both drains have emptied the heap, so no element is deleted while still in it.
    for (Timer* p : timers)
        delete p;
    for (Timer* p : more)
        delete p;
}
