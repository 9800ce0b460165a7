/*
 * Helpers for effect tests: a two-channel float buffer, a driver that feeds it to an engine's
 * processBlock in pieces of at most 256 samples, and measures over sample ranges. Noise and sine
 * bursts fill buffers, and expectBypassedWhenOffOrDry uses them to check that dry/wet 0 leaves
 * noise unchanged whether the effect is on or off.
 */
#pragma once

// Shared by the delay and reverb tests: a processor for its parameter store,
// parameter writes as the host makes them, and simple signal measures.

#include "processor/KivCore.h"
#include "../ParameterWrites.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace fxtest
{
    struct Stereo
    {
        std::vector<float> left, right;
        explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
        size_t size() const { return left.size(); }
    };

    using kivtest::setReal;

    /** Runs `process(left, right, n)` over the signal in blocks of 256. */
    template <typename Engine>
    void run (Engine& engine, Stereo& s)
    {
        for (size_t start = 0; start < s.size(); start += 256)
        {
            // The last piece takes the remainder, e.g. 44100 samples give 172 full blocks and one
            // of 68.
            const int n = (int) std::min<size_t> (256, s.size() - start);
            engine.processBlock (s.left.data() + start, s.right.data() + start, n);
        }
    }

    inline double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        // Dividing by at least 1 makes an empty range return 0 instead of dividing by zero.
        return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
    }

    inline size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
    {
        size_t best = from;
        // Strict greater-than keeps the earliest of equal peaks; an empty range returns from.
        for (size_t i = from; i < to; ++i)
            if (std::abs (x[i]) > std::abs (x[best]))
                best = i;
        return best;
    }

    inline bool allFiniteAndNormal (const std::vector<float>& x)
    {
        for (float v : x)
            if (! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL)
                return false;
        return true;
    }

    inline Stereo noise (size_t n, int seed)
    {
        Stereo s (n);
        juce::Random random (seed);
        for (size_t i = 0; i < n; ++i)
        {
            // nextFloat gives [0, 1), so samples fall in [-1, 1); the same seed always gives the
            // same signal.
            s.left[i] = random.nextFloat() * 2.0f - 1.0f;
            s.right[i] = random.nextFloat() * 2.0f - 1.0f;
        }
        return s;
    }

    /** Switched off, and on at dry/wet 0, the engine passes noise bit for bit. */
    template <typename Engine>
    void expectBypassedWhenOffOrDry (Engine& engine, Params& params, const juce::String& onId, const juce::String& dryWetId)
    {
        const Stereo input = noise (44100, 7);
        for (float on : { 0.0f, 1.0f })
        {
            setReal (params, onId, on);
            setReal (params, dryWetId, 0.0f);
            // Each pass starts from a fresh copy of the same noise.
            Stereo s = input;
            run (engine, s);
            EXPECT_EQ (s.left, input.left) << "on " << on;
            EXPECT_EQ (s.right, input.right) << "on " << on;
        }
    }

    inline void sineBurst (Stereo& s, size_t from, size_t length, float hz, float amplitude, float rate)
    {
        for (size_t i = 0; i < length; ++i)
        {
            // Phase starts at zero at from; from + length must stay within the buffer.
            const float v = amplitude * std::sin (6.2831853f * hz * (float) i / rate);
            s.left[from + i] = v;
            s.right[from + i] = v;
        }
    }
}
