#include "core/LockFreeQueue.h"

#include <gtest/gtest.h>

namespace
{
    // Counts live instances, so leaks and early frees show.
    struct Tracked
    {
        static inline int alive = 0;
        int value = 0;

        Tracked() { ++alive; }
        Tracked (int v) : value (v) { ++alive; }
        Tracked (const Tracked& other) : value (other.value) { ++alive; }
        Tracked& operator= (const Tracked&) = default;
        ~Tracked() { --alive; }
    };
}

TEST (LockFreeQueue, KeepsOrderAndReportsEmpty)
{
    LockFreeQueue<int> queue;
    int out = -1;
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_FALSE (queue.consume (out));
    EXPECT_EQ (out, -1);

    for (int v : { 3, 1, 2 })
        queue.produce (v);

    for (int expected : { 3, 1, 2 })
    {
        ASSERT_TRUE (queue.consume (out));
        EXPECT_EQ (out, expected);
    }
    EXPECT_FALSE (queue.consume (out));
    EXPECT_TRUE (queue.isEmpty());
}

TEST (LockFreeQueue, ProducerFreesConsumedNodesAndDestructorFreesTheRest)
{
    {
        LockFreeQueue<Tracked> queue;
        for (int i = 0; i < 5; ++i)
            queue.produce (Tracked (i));
        EXPECT_EQ (queue.countNodes(), 6); // dummy + five

        Tracked out;
        while (queue.consume (out)) {}
        EXPECT_EQ (out.value, 4);
        EXPECT_EQ (queue.countNodes(), 6); // freed lazily, by the producer

        queue.produce (Tracked (9));
        EXPECT_EQ (queue.countNodes(), 2); // last consumed node and the new one

        queue.produce (Tracked (10));
        queue.produce (Tracked (11));
        // Destroyed with three values never consumed.
    }
    EXPECT_EQ (Tracked::alive, 0);
}
