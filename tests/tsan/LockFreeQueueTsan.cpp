// The queue's producer and consumer on two real threads, built with
// ThreadSanitizer: any data race aborts the run, and every element must arrive
// exactly once and in order.

#include "core/LockFreeQueue.h"

#include <cstdio>
#include <string>
#include <thread>

namespace
{
    int failures = 0;

    void check (bool condition, const char* what, long index)
    {
        if (! condition && failures++ < 10)
            std::printf ("FAILED: %s at %ld\n", what, index);
    }

    // Integers: nothing lost, nothing duplicated, order kept.
    void integersCrossInOrder (long count)
    {
        LockFreeQueue<long> queue;

        std::thread producer ([&]
        {
            for (long i = 0; i < count; ++i)
                queue.produce (i);
        });

        long expected = 0;
        long value = -1;
        while (expected < count)
        {
            if (queue.consume (value))
            {
                check (value == expected, "integer out of order, lost or duplicated", expected);
                expected = value + 1;
            }
            else
            {
                std::this_thread::yield();
            }
        }

        producer.join();
        check (! queue.consume (value), "extra integer after the last", count);
    }

    // Values that own memory: the consumer's copy must be complete, and the
    // producer must not free a node the consumer still reads.
    void stringsCrossWhole (long count)
    {
        LockFreeQueue<std::string> queue;

        std::thread consumer ([&]
        {
            long expected = 0;
            std::string value;
            while (expected < count)
            {
                if (queue.consume (value))
                {
                    check (value == "message " + std::to_string (expected) + std::string (40, 'x'),
                           "string torn or out of order", expected);
                    ++expected;
                }
                else
                {
                    std::this_thread::yield();
                }
            }
        });

        for (long i = 0; i < count; ++i)
            queue.produce ("message " + std::to_string (i) + std::string (40, 'x'));

        consumer.join();
    }
}

int main()
{
    integersCrossInOrder (1000000);
    stringsCrossWhole (100000);

    if (failures > 0)
    {
        std::printf ("%d failures\n", failures);
        return 1;
    }

    std::printf ("queue passed\n");
    return 0;
}
