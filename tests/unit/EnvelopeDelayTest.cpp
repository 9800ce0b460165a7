// The envelope delays keep only the changes of their inputs; they must give
// what five plain rings fed every sample give, at any rate (rings of 0, 1 and
// 2 samples included), with changes in every sample or far apart, and across
// a rate change with the inputs away from zero.

#include "engine/voice/KivSimpleDelay.h"
#include "engine/voice/EnvelopeDelay.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    constexpr float longMs = 1000.0f / 172.0f * 1.25f;
    constexpr float shortMs = 1000.0f / 172.0f * 0.9f;

    struct Rings
    {
        KivSimpleDelay gate { longMs }, env1Long { longMs }, env2Long { longMs }, env1Short { shortMs }, env2Short { shortMs };

        void setSampleRate (float rate)
        {
            for (auto* d : { &gate, &env1Long, &env2Long, &env1Short, &env2Short })
                d->setSampleRate (rate);
        }
    };
}

TEST (EnvelopeDelay, GivesWhatRingsFedEverySampleGive)
{
    for (float rate : { 100.0f, 200.0f, 300.0f, 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        std::mt19937 random (17);
        std::uniform_real_distribution<float> level (0.0f, 1.0f);

        Rings rings;
        EnvelopeDelay delay (longMs, shortMs);
        EnvelopeDelay::Values now { 0.3f, 0.6f, 0.9f }; // away from zero at the first rate change
        rings.setSampleRate (rate);
        delay.setSampleRate (rate, now);

        const int span = std::max (rings.gate.getLength(), 4);
        for (int i = 0; i < 12 * span; ++i)
        {
            if (i == 6 * span)
            {
                rings.setSampleRate (rate);
                delay.setSampleRate (rate, now);
            }
            // A stretch with a change in every sample, then sparse changes.
            const int phase = i % (3 * span);
            const bool change = phase < span / 2 ? true : random() % 97 == 0;
            if (change)
            {
                now = { level (random), level (random), level (random) };
                delay.write (now);
            }
            delay.step();

            ASSERT_EQ (delay.longOut.gate, rings.gate.process (now.gate)) << i;
            ASSERT_EQ (delay.longOut.env1, rings.env1Long.process (now.env1)) << i;
            ASSERT_EQ (delay.longOut.env2, rings.env2Long.process (now.env2)) << i;
            ASSERT_EQ (delay.shortOut.env1, rings.env1Short.process (now.env1)) << i;
            ASSERT_EQ (delay.shortOut.env2, rings.env2Short.process (now.env2)) << i;
        }
    }
}
