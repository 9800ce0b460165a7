/*
 * Tests the scope FIFO: one write stores at most 999 samples and discards the rest, and reads
 * return samples in write order across the end of the ring.
 */
#include "core/ScopeFifo.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST (ScopeFifo, HoldsAtMost999AndDropsTheRestOfTheBlock)
{
    ScopeFifo fifo;
    std::vector<float> block (1500);
    std::iota (block.begin(), block.end(), 0.0f);

    fifo.write (block.data(), (int) block.size());
    EXPECT_EQ (fifo.getNumReady(), 999);

    // With the FIFO full, all ten samples are dropped, not just part of them.
    fifo.write (block.data(), 10); // full: dropped
    EXPECT_EQ (fifo.getNumReady(), 999);

    std::vector<float> out (4096, -1.0f);
    ASSERT_EQ (fifo.read (out.data(), 4096), 999);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[998], 998.0f);
    // The read wrote only the 999 samples it returned.
    EXPECT_EQ (out[999], -1.0f);
    EXPECT_EQ (fifo.read (out.data(), 4096), 0);
}

TEST (ScopeFifo, WrapsAroundTheEndInOrder)
{
    ScopeFifo fifo;
    std::vector<float> block (600), out (600);

    std::iota (block.begin(), block.end(), 0.0f);
    fifo.write (block.data(), 600);
    ASSERT_EQ (fifo.read (out.data(), 600), 600);

    std::iota (block.begin(), block.end(), 1000.0f); // crosses index 999 -> 0
    // After 600 written and read, 400 more fit up to index 999 and 200 wrap to the start. The
    // expected index of 200 is 1200 modulo 1000.
    fifo.write (block.data(), 600);
    EXPECT_EQ (fifo.ring.writeIndex.load(), 200);
    ASSERT_EQ (fifo.read (out.data(), 600), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ (out[(size_t) i], 1000.0f + (float) i) << i;
    EXPECT_EQ (fifo.ring.readIndex.load(), 200);
}
