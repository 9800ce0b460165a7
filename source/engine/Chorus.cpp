/*
 * Builds one chorus channel and runs it sample by sample. The constructor sizes the doubled delay
 * line, designs the input filters (two 6 kHz low passes, then a 3 Hz high pass) and sets the
 * triangle smoother's gain; process reads the delayed sample before ticking the filters and
 * storing x.
 */
#include "engine/Chorus.h"

#include "engine/SvfSideBySide.h"

#include <algorithm>
#include <cmath>

Chorus::Chorus (float rate, float startPhase)
    : sampleRate (rate), lfo (4.0f * startPhase), lfoIncrement (0.5f / rate)
{
    // Twice the centre delay, so the start transient (up to 9.24 ms) still fits.
    length = std::max (2 * static_cast<int> (std::floor (0.0055f * rate)), 2);
    // At 44100 Hz the length is 2 * floor(242.55) = 484 samples, so the buffer holds 968.
    buffer.assign (2 * static_cast<size_t> (length), 0.0f);
    writePosition = length - 1;
    // The fresh buffer counts as all zeros, so holdsOnlyZeros holds from the start.
    zeroRun = length;

    const struct { float cutoff, q; FLT_TYPE type; } designs[] = {
        { 6000.0f, 0.707f, LOWPASS }, { 6000.0f, 0.707f, LOWPASS }, { 3.0f, 0.5f, HIGHPASS }
    };
    for (int i = 0; i < 3; ++i)
    {
        auto& filter = inputFilters[i];
        filter.sampleRate = filter.matchedSampleRate = rate;
        filter.inverseSampleRate = filter.matchedInverseSampleRate = 1.0f / rate;
        filter.design (designs[i].cutoff, designs[i].q, designs[i].type);
    }

    lfoSmoother.sampleRate = rate;
    const float t = std::tan (3.14159265f * lfoSmoother.cutoff / rate);
    // At 500 Hz and 44100 Hz, t ≈ 0.0356 and g ≈ 0.0344.
    lfoSmoother.g = t / (1.0f + t);
}

float Chorus::process (float x)
{
    const float out = readDelayed();
    for (auto& filter : inputFilters)
        filter.tick (x);
    write (x);
    return out;
}

bool Chorus::inputFiltersAreEmpty() const noexcept
{
    for (const auto& filter : inputFilters)
        if (! isBelowFloat (filter.ic1eq[0]) || ! isBelowFloat (filter.ic2eq[0]))
            return false;
    return true;
}

