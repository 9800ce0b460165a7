// The band-limiting corrections, computed four terms at a time, against the
// plain term-by-term loop: the same bits in every slot, including where the
// last term falls off the end of the table, on a strided ring.

#include "engine/voice/BlepTables.h"
#include "engine/voice/BlepOsc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
    struct Corrections : BlepCore
    {
        using BlepCore::addSlope;
        using BlepCore::addStep;
    };

    float tableAt (const std::vector<float>& table, float position)
    {
        const int i = (int) position;
        const float f = position - (float) i;
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
    }
}

TEST (BlepCore, CorrectionsAddTheTableTermsAsTheTermByTermLoop)
{
    const BlepTables tables;
    constexpr int stride = 12;
    // Table edges, and a sweep that meets positions rounded across a table entry
    // (the copies by rows must then give way to the table itself).
    std::vector<float> xs { 0.0f, 1.0e-7f, 0.25f, 0.5f, 0.7311f, 0.99999994f, 1.0f };
    for (int m = 1; m < 128; ++m)
    {
        const float edge = (float) m / 128.0f;
        float x = std::nextafter (edge, 0.0f);
        for (int k = 0; k < 3; ++k, x = std::nextafter (x, 1.0f))
            xs.push_back (x);
    }
    for (int m = 0; m < 400; ++m)
        xs.push_back ((float) m * 0.0024987f + 0.0001f);
    // By rows on the AVX path where there is one, and without it.
    struct AvxGuard
    {
        ~AvxGuard() { BlepCore::useAvx (true); }
    } const restore;
    std::vector<bool> paths { false };
    if (BlepCore::useAvx (true))
        paths.push_back (true);

    for (const bool avx : paths)
        for (const bool byRows : { false, true })
            for (const bool step : { true, false })
                for (const float x : xs)
                    for (const int start : { 0, 5, 31 })
                    {
                        std::vector<float> ring (32 * stride), expected;
                        for (size_t i = 0; i < ring.size(); ++i)
                            ring[i] = 0.001f * (float) i - 0.1f;
                        expected = ring;

                        BlepCore::useAvx (avx);
                        int index = start;
                        Corrections c;
                        c.stepTable = tables.step.data();
                        c.rampTable = tables.residual.data();
                        c.tables = byRows ? &tables : nullptr;
                        c.ringSlots = ring.data() + 3;
                        c.ringStride = stride;
                        c.ringIndex = &index;
                        const float h = -0.83f;
                        if (step)
                            c.addStep (h, x);
                        else
                            c.addSlope (h, x);

                        for (int j = 0; j < 32; ++j)
                        {
                            const float p = 128.0f * ((float) j + x);
                            if (p >= 4096.0f)
                                break;
                            float& slot = expected[(size_t) (((start + j) & 31) * stride + 3)];
                            if (step)
                                slot += -h * ((j >= 16 ? 1.0f : 0.0f) - tableAt (tables.step, p));
                            else
                                slot += 0.5f * h * tableAt (tables.residual, p);
                        }
                        for (size_t i = 0; i < ring.size(); ++i)
                            ASSERT_EQ (std::bit_cast<uint32_t> (ring[i]), std::bit_cast<uint32_t> (expected[i]))
                                << (step ? "step" : "slope") << (byRows ? " by rows" : "") << (avx ? " AVX" : "") << " x " << x << " start " << start << " slot " << i;
                    }
}
