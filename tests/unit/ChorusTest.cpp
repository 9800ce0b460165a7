/*
 * Tests ChorusEngine, a stereo chorus whose delay each channel's triangle LFO moves, through its
 * public state (`delaySamples`, `lfo`, `writePosition`, `zeroRun` and so on). The tests cover
 * buffer sizes, the LFO period each mode gives, mode 0 as a bypass, the gain on steady input, and
 * bit-for-bit agreement of `processBlock` and `restSilent` with per-sample `process`. The
 * `delayPeaks` helper feeds zeros through an engine and records where the delay peaks. Each test
 * builds fresh engines, and `setUpChorus` sets the sample rate before any processing.
 */
#include "engine/ChorusEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
    /** Sample indexes where the delay reaches a local maximum, after the start transient. */
    std::vector<int> delayPeaks (ChorusEngine& chorus, int mode, bool leftChannel, float rate, float seconds)
    {
        // One delay reading per processed sample, for `rate * seconds` samples of zero input.
        std::vector<float> delay;
        const int n = (int) (rate * seconds);
        for (int i = 0; i < n; ++i)
        {
            float l = 0.0f, r = 0.0f;
            chorus.process (l, r, mode);
            delay.push_back ((leftChannel ? chorus.left : chorus.right)->delaySamples);
        }

        std::vector<int> peaks;
        // Skips the first 1.2 s so the ramp-in from the starting state is not counted as a peak.
        const int start = (int) (1.2f * rate);
        // A sample counts as a peak when it rises above the one before and is not below the one
        // after, so a flat top of two equal samples counts once, at its first sample.
        for (int i = start; i < n - 1; ++i)
            if (delay[(size_t) i] > delay[(size_t) i - 1] && delay[(size_t) i] >= delay[(size_t) i + 1])
                peaks.push_back (i);
        return peaks;
    }
}

TEST (Chorus, BufferHoldsTwiceTheCentreDelay)
{
    // Both lengths fit twice the truncated 5.5 ms delay: 0.0055·44100 = 242.55 truncates to 242,
    // giving 484, and 0.0055·48000 = 264 gives 528.
    EXPECT_EQ (Chorus (44100.0f, 1.0f).length, 484);
    EXPECT_EQ (Chorus (48000.0f, 1.0f).length, 528);

    ChorusEngine chorus;
    chorus.setUpChorus (48000.0f);
    EXPECT_EQ (chorus.left->length, 528);
    // The two channels start from different LFO values, 4 on the left and 2 on the right.
    EXPECT_EQ (chorus.left->lfo, 4.0f);
    EXPECT_EQ (chorus.right->lfo, 2.0f);
}

TEST (Chorus, ModesModulateWithTheirCycleLengthsAndModeZeroIsBypassed)
{
    constexpr float rate = 44100.0f;
    struct Case { int mode; float unitsPerSecond; };
    // Each case pairs a mode with the LFO units it moves per second. A full up-and-down cycle
    // spans 4 units.
    for (const auto& c : { Case { 1, 2.75f }, Case { 2, 4.2f } })
    {
        ChorusEngine chorus;
        const auto leftPeaks = delayPeaks (chorus, c.mode, true, rate, 6.0f);
        // A second engine records the right channel, so both channels start from the same fresh
        // state.
        ChorusEngine other;
        const auto rightPeaks = delayPeaks (other, c.mode, false, rate, 6.0f);
        ASSERT_GE (leftPeaks.size(), 2u);
        ASSERT_GE (rightPeaks.size(), 2u);

        // Mode 1 gives 4 / 2.75 · 44100 ≈ 64145 samples per cycle and mode 2 gives exactly 42000.
        // The 0.5 % tolerance allows about ±321 and ±210 samples.
        const double cycle = 4.0 / c.unitsPerSecond * rate;
        SCOPED_TRACE (c.mode);
        EXPECT_NEAR (leftPeaks[1] - leftPeaks[0], cycle, cycle * 0.005);
        // The two channels run half a cycle apart.
        const double offset = std::fmod (std::abs ((double) leftPeaks[0] - rightPeaks[0]), cycle);
        EXPECT_NEAR (offset, cycle * 0.5, cycle * 0.02);

        // Once in range the delay swings about 2.4 to 4.3 ms.
        const float low = 0.0055f * rate * (0.48f - 0.3f), high = 0.0055f * rate * (0.48f + 0.3f);
        float l = 0.0f, r = 0.0f;
        float minDelay = 1e9f, maxDelay = 0.0f;
        // Continues the left-channel engine, already past its ramp-in, for one whole cycle so that
        // both extremes are passed.
        for (int i = 0; i < (int) cycle; ++i)
        {
            chorus.process (l, r, c.mode);
            minDelay = std::min (minDelay, chorus.left->delaySamples);
            maxDelay = std::max (maxDelay, chorus.left->delaySamples);
        }
        EXPECT_NEAR (minDelay, low, 1.0f);
        EXPECT_NEAR (maxDelay, high, 1.0f);
    }

    // Mode 0 must leave the samples exactly as they were and must also freeze the LFO and the
    // write position.
    ChorusEngine chorus;
    const float lfo = chorus.left->lfo;
    const int position = chorus.left->writePosition;
    float l = 0.3f, r = -0.2f;
    for (int i = 0; i < 1000; ++i)
        chorus.process (l, r, 0);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.2f);
    EXPECT_EQ (chorus.left->lfo, lfo);
    EXPECT_EQ (chorus.left->writePosition, position);
}

// Three seconds of steady 0.5 give 0.45 on both channels, which is 0.9 times the input.
TEST (Chorus, ConstantInputLeavesNinetyPercent)
{
    ChorusEngine chorus;
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 44100 * 3; ++i)
    {
        l = r = 0.5f;
        chorus.process (l, r, 1);
    }
    EXPECT_NEAR (l, 0.45f, 1e-3f);
    EXPECT_NEAR (r, 0.45f, 1e-3f);

    // A tone comes back delayed and modulated, not silenced.
    double energy = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        l = r = std::sin (2.0f * 3.14159265f * 440.0f * (float) i / 44100.0f);
        const float dry = l;
        chorus.process (l, r, 2);
        // Dividing by 0.9 removes the steady gain, so `energy` measures only how far the output
        // differs from the dry tone. A unit sine has a mean square of 0.5, and the check needs a
        // mean above 0.1.
        energy += (l / 0.9f - dry) * (l / 0.9f - dry);
    }
    EXPECT_GT (energy / 44100.0, 0.1);
}

// The block form keeps both channels' state in registers; it must give the
// sample-by-sample form's bits, across block sizes, mode switches between
// blocks, the triangles' turns, silence (the empty-filter path) and the rates'
// buffer sizes (at 1 kHz the delay meets its clamp and a whole of 0 reads the
// slot about to be written), on its AVX form and without it.
TEST (Chorus, BlockFormMatchesTheSampleBySampleForm)
{
    struct Case { float rate; int blockSize; bool avx; };
    std::vector<Case> cases;
    // A fresh engine's answer to `useAvx(true)` decides whether the AVX cases run at all.
    const bool avxThere = ChorusEngine().useAvx (true);
    for (const bool avx : { false, true })
        if (! avx || avxThere)
            for (const auto& [rate, blockSize] : { std::pair { 44100.0f, 1 }, { 48000.0f, 7 }, { 48000.0f, 128 },
                                                   { 96000.0f, 512 }, { 22050.0f, 300 }, { 1000.0f, 64 } })
                cases.push_back ({ rate, blockSize, avx });

    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.avx ? "AVX" : "SSE2");
        ChorusEngine perSample, blockwise;
        perSample.setUpChorus (c.rate);
        blockwise.setUpChorus (c.rate);
        EXPECT_EQ (blockwise.useAvx (c.avx), c.avx);
        // Four seconds at each rate, so the sound spans more than two LFO turns before it falls
        // silent.
        const int n = (int) (4.0f * c.rate);
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // Sound over two turns of the triangles, then silence, then a click.
            const bool sounding = i < n * 3 / 4 || i == n - 1000;
            left[(size_t) i] = sounding ? 0.5f * std::sin ((float) i * 0.01f) : 0.0f;
            right[(size_t) i] = sounding ? 0.4f * std::sin ((float) i * 0.013f + 1.0f) : 0.0f;
        }
        std::vector<float> expectedLeft = left, expectedRight = right;

        for (int start = 0, block = 0; start < n; start += c.blockSize, ++block)
        {
            const int m = std::min (c.blockSize, n - start);
            // Worked example: `start * 5 / n` gives 0..4, and the value 2 (the middle fifth of the
            // run) selects mode 0. Elsewhere the mode is 1 + (`start * 7 / n`) % 2, so a block
            // starting at 0 uses mode 1 and one starting at n/7 uses mode 2.
            const int mode = (start * 5 / n) % 3 == 2 ? 0 : 1 + (start * 7 / n) % 2; // off, I and II in turns
            for (int i = start; i < start + m; ++i)
                perSample.process (expectedLeft[(size_t) i], expectedRight[(size_t) i], mode);
            blockwise.processBlock (left.data() + start, right.data() + start, m, mode);
            // After every block both engines must agree on whether silence passes through and on
            // each channel's zero run, not only on the samples.
            ASSERT_EQ (perSample.passesSilence (mode), blockwise.passesSilence (mode)) << "block " << block;
            ASSERT_EQ (perSample.left->zeroRun, blockwise.left->zeroRun) << "block " << block;
            ASSERT_EQ (perSample.right->zeroRun, blockwise.right->zeroRun) << "block " << block;
        }
        // Compares bit patterns rather than values, so differences such as 0 against −0 also fail.
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (bits (left[(size_t) i]) == bits (expectedLeft[(size_t) i]) && bits (right[(size_t) i]) == bits (expectedRight[(size_t) i]))
                << "rate " << c.rate << " block size " << c.blockSize << " sample " << i;
        // The end state must match as well: the left output and the right delay.
        EXPECT_EQ (bits (perSample.left->output), bits (blockwise.left->output));
        EXPECT_EQ (bits (perSample.right->delaySamples), bits (blockwise.right->delaySamples));
    }
}

// An engine at rest moves the chorus by whole spans; each span must leave the
// state that processing its zeros sample by sample leaves, across the triangles'
// turns and both modes, and the sound after the rest must come out the same.
TEST (Chorus, RestingSpansMatchProcessingZeros)
{
    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (const float rate : { 48000.0f, 1000.0f })
    {
        SCOPED_TRACE (rate);
        ChorusEngine perSample, resting;
        perSample.setUpChorus (rate);
        resting.setUpChorus (rate);
        // Span lengths from 1 up to 20000 samples are cycled in this order, so rests both shorter
        // and longer than an LFO turn are checked.
        const int spans[] = { 1, 7, 128, 300, 4999, 20000 };
        for (int k = 0, done = 0; done < (int) (8.0f * rate); ++k)
        {
            const int n = spans[(size_t) k % std::size (spans)];
            // The mode changes every three spans, alternating between 1 and 2.
            const int mode = 1 + (k / 3) % 2;
            // `restSilent` is only used while the engine reports that silence passes. The test
            // requires this before each span.
            ASSERT_TRUE (resting.passesSilence (mode));
            for (int i = 0; i < n; ++i)
            {
                float l = 0.0f, r = 0.0f;
                perSample.process (l, r, mode);
            }
            // One call covers n samples. The reference engine reaches the same point by processing
            // n zeros one at a time.
            resting.restSilent (n, mode);
            done += n;
            for (const auto& [expected, actual] : { std::pair { perSample.left.get(), resting.left.get() },
                                                    std::pair { perSample.right.get(), resting.right.get() } })
            {
                ASSERT_EQ (bits (expected->lfo), bits (actual->lfo)) << "after " << done;
                ASSERT_EQ (expected->lfoDirection, actual->lfoDirection) << "after " << done;
                ASSERT_EQ (bits (expected->lfoSmoother.state), bits (actual->lfoSmoother.state)) << "after " << done;
                ASSERT_EQ (bits (expected->delaySamples), bits (actual->delaySamples)) << "after " << done;
                ASSERT_EQ (bits (expected->fraction), bits (actual->fraction)) << "after " << done;
                ASSERT_EQ (expected->writePosition, actual->writePosition) << "after " << done;
            }
        }
        // After the rest, 2000 samples of a tone must come out bit-identical from both engines.
        for (int i = 0; i < 2000; ++i)
        {
            float l = std::sin ((float) i * 0.01f), r = 0.5f * l, l2 = l, r2 = r;
            perSample.process (l, r, 1);
            resting.process (l2, r2, 1);
            ASSERT_TRUE (bits (l) == bits (l2) && bits (r) == bits (r2)) << "sample " << i;
        }
    }
}
