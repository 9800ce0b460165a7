#include "FxToneEq.h"

#include <gtest/gtest.h>

#include <cmath>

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
