#include "effects/FxToneEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <juce_core/juce_core.h>

// The tone filters as the delay (Q 0.5) and the reverb (Q 0.707) set them up:
// a second-order high pass and low pass, flat between their corners.
TEST (FxToneEq, CutsAtItsCornersAndPassesBetween)
{
    struct Case { float q, highPass, lowPass, frequency, expectedDb; };
    const Case cases[] = {
        { 0.5f, 26.0f, 1046.5f, 1046.5f, 6.0f * std::log2 (0.5f) },       // Q at the corner
        { 0.5f, 26.0f, 1046.5f, 160.0f, -0.2f },
        { 0.5f, 26.0f, 1046.5f, 8372.0f, -36.5f },                          // three octaves up: 12 dB each, less near the corner
        { 0.5f, 415.3f, 30000.0f, 415.3f, 6.0f * std::log2 (0.5f) },
        { 0.70710677f, 164.8f, 30000.0f, 164.8f, 6.0f * std::log2 (0.70710677f) },
        { 0.70710677f, 164.8f, 30000.0f, 2000.0f, 0.0f },
        { 0.70710677f, 1046.5f, 30000.0f, 130.8f, -36.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "q " << c.q << " corners " << c.highPass << " " << c.lowPass << " at " << c.frequency);
        FxToneEq tone (c.q, -1.0f);
        tone.setSampleRate (48000.0f);
        tone.setHighPassFrequency (c.highPass);
        tone.setLowPassFrequency (c.lowPass);
        for (int i = 0; i < 48000; ++i) // the corners glide in
        {
            float x = 0.0f;
            tone.process (x);
        }
        EXPECT_NEAR (tone.getMagnitudeInDecibel (c.frequency), c.expectedDb, 1.0f);
    }
}

// A block whose start finds both bands settled skips the smoothing step of
// every sample. Against the per-sample path, through glides, corner edits
// between blocks, resets and both ways of processing a pair.
TEST (FxToneEq, SettledBlocksMatchTheSmoothedPath)
{
    struct Edit { int block; float highPass, lowPass; bool reset; };
    struct Case { float q; int blockSize; std::vector<Edit> edits; };
    const Case cases[] = {
        { 0.5f, 256, { { 0, 26.0f, 1046.5f, false }, { 40, 415.3f, 30000.0f, false }, { 90, 415.3f, 30000.0f, true } } },
        { 0.70710677f, 64, { { 0, 164.8f, 30000.0f, false }, { 3, 1046.5f, 30000.0f, false }, { 200, 164.8f, 8000.0f, true },
                             { 201, 100.0f, 8000.0f, false } } },
        { 0.5f, 1, { { 0, 26.0f, 1046.5f, false }, { 3000, 50.0f, 2000.0f, false } } },
    };

    const auto bits = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof (b)); return b; };
    for (const auto& c : cases)
    {
        // [0], [1]: a pair per path (the delay's two lines); [2]: a stereo filter per path (the reverb's).
        FxToneEq smoothed[3] { { c.q, -1.0f }, { c.q, -1.0f }, { c.q, -1.0f } };
        FxToneEq blockwise[3] { { c.q, -1.0f }, { c.q, -1.0f }, { c.q, -1.0f } };
        juce::Random random (11);
        int settledBlocks = 0;
        for (int block = 0; block < 400 * 256 / c.blockSize; ++block)
        {
            for (const auto& e : c.edits)
                if (e.block == block)
                    for (auto* set : { smoothed, blockwise })
                        for (int k = 0; k < 3; ++k)
                        {
                            set[k].setHighPassFrequency (e.highPass);
                            set[k].setLowPassFrequency (e.lowPass);
                            if (e.reset)
                                set[k].reset();
                        }

            const bool pairSettled = blockwise[0].settle() & blockwise[1].settle();
            const bool stereoSettled = blockwise[2].settle();
            settledBlocks += pairSettled && stereoSettled ? 1 : 0;
            for (int i = 0; i < c.blockSize; ++i)
            {
                const float a = random.nextFloat() - 0.5f, b = random.nextFloat() - 0.5f;
                float s[4] = { a, b, b, a }, t[4] = { a, b, b, a };
                FxToneEq::processSideBySide (smoothed[0], smoothed[1], s[0], s[1]);
                smoothed[2].process (s[2], s[3]);
                if (pairSettled)
                    FxToneEq::processSideBySideSettled (blockwise[0], blockwise[1], t[0], t[1]);
                else
                    FxToneEq::processSideBySide (blockwise[0], blockwise[1], t[0], t[1]);
                if (stereoSettled)
                    blockwise[2].processSettled (t[2], t[3]);
                else
                    blockwise[2].process (t[2], t[3]);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ (bits (s[k]), bits (t[k])) << "q " << c.q << " block " << block << " sample " << i << " output " << k;
            }
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (smoothed[2].isSteadyAndSilent (channel), blockwise[2].isSteadyAndSilent (channel));
        }
        EXPECT_GT (settledBlocks, 0); // the settled path ran
    }
}
