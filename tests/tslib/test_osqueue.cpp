// Intrusive FIFO used for the muxer's per-stream queues.
#include <gtest/gtest.h>

#include "osqueue.h"

// Runs elements through a queue and checks order, length and membership. An element knows the
// queue it is in: adding it there again changes nothing, and a queue ignores a request to remove
// an element it does not hold. The elements belong to the caller, and all must be out of the queue
// before they are destroyed.
TEST(OSQueue, FifoRemoveAndIterate)
{
    OSQueue objQueue, objOther;
    int aValues[4] = {0, 1, 2, 3};
    OSQueueElem aElems[4] = {OSQueueElem(&aValues[0]), OSQueueElem(&aValues[1]), OSQueueElem(&aValues[2]),
                             OSQueueElem(&aValues[3])};
    EXPECT_EQ(objQueue.DeQueue(), nullptr);
    for (OSQueueElem& e : aElems)
        objQueue.EnQueue(&e);
    objQueue.EnQueue(&aElems[1]); // already in: stays where it is
    EXPECT_EQ(objQueue.GetLength(), 4u);

    std::vector<int> vecOrder;
    for (OSQueueIter it(&objQueue); !it.IsDone(); it.Next())
        vecOrder.push_back(*static_cast<int*>(it.GetCurrent()->GetEnclosingObject()));
    EXPECT_EQ(vecOrder, (std::vector<int>{0, 1, 2, 3}));

    objOther.Remove(&aElems[2]); // not its element: nothing happens
    EXPECT_EQ(objQueue.GetLength(), 4u);
    objQueue.Remove(&aElems[2]);
    // An element can also unlink itself, without the caller naming the queue.
    aElems[1].Remove();
    EXPECT_EQ(objQueue.GetLength(), 2u);
    EXPECT_EQ(aElems[2].InQueue(), nullptr);

    EXPECT_EQ(objQueue.DeQueue(), &aElems[0]);
    EXPECT_EQ(objQueue.GetHead(), &aElems[3]);
    EXPECT_EQ(objQueue.DeQueue(), &aElems[3]);
    EXPECT_EQ(objQueue.DeQueue(), nullptr);
    EXPECT_EQ(objQueue.GetLength(), 0u);
}

// Each statement runs in a child process, so the queues here stay empty. The expected texts are
// the failed assertions: null element, element held by another queue, element deleted while
// queued.
TEST(OSQueueDeathTest, ContractViolationsStopTheProcess)
{
    OSQueue objQueue, objOther;
    EXPECT_DEATH(objQueue.EnQueue(nullptr), "elem != 0");
    EXPECT_DEATH(
        {
            OSQueueElem tElem;
            objOther.EnQueue(&tElem);
            objQueue.EnQueue(&tElem);
        },
        "elem->fQueue == 0");
    EXPECT_DEATH(
        {
            OSQueueElem* pElem = new OSQueueElem();
            objQueue.EnQueue(pElem);
            delete pElem;
        },
        "fQueue == __null");
}
