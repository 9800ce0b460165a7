#include "Chorus.h"

#include "SvfSideBySide.h"

#include <algorithm>
#include <cmath>

Chorus::Chorus (float rate, float startPhase)
    : sampleRate (rate), lfo (4.0f * startPhase), lfoIncrement (0.5f / rate)
{
    // Twice the centre delay, so the start transient (up to 9.24 ms) still fits.
    const int size = std::max (2 * static_cast<int> (std::floor (0.0055f * rate)), 2);
    buffer.assign (static_cast<size_t> (size), 0.0f);
    writePosition = size - 1;
    zeroRun = size;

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

float Chorus::sweep() noexcept
{
    if (lfo >= 1.0f)
        lfoDirection = -1.0f;
    else if (lfo <= -1.0f)
        lfoDirection = 1.0f;
    lfo += lfoDirection * lfoIncrement;
    return lfoSmoother.process (lfo);
}

float Chorus::delayFor (float y) noexcept
{
    const int size = static_cast<int> (buffer.size());
    // The clamp only matters for a runaway step; in range the delay stays below the buffer.
    delaySamples = std::clamp (delayMs * 0.001f * sampleRate * (0.3f * y + 0.48f), 0.0f, static_cast<float> (size - 2));
    // Not negative, so truncation is the floor.
    const float whole = std::floor (delaySamples);
    fraction = delaySamples - whole;
    return whole;
}

void Chorus::restSilent (int n) noexcept
{
    if (n <= 0)
        return;
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
        y = sweep();
    delayFor (y);
    const int size = static_cast<int> (buffer.size());
    writePosition = (int) (((long long) writePosition + n) % size);
    output = 0.0f;
}

float Chorus::readDelayed() noexcept
{
    const float whole = delayFor (sweep());
    const int size = static_cast<int> (buffer.size());

    int readPosition = writePosition - static_cast<int> (whole);
    if (readPosition < 0)
        readPosition += size;
    int previousPosition = readPosition - 1;
    if (previousPosition < 0)
        previousPosition += size;

    const float newer = buffer[(size_t) readPosition];
    const float older = buffer[(size_t) previousPosition];
    // An idle chorus reads zeros: no need to divide.
    const float out = newer == 0.0f && older == 0.0f && allpassState == 0.0f
                    ? 0.0f
                    : (newer - allpassState) * (1.0f - fraction) / (1.0f + fraction) + older;
    allpassState = out;
    output = out;
    return out;
}

bool Chorus::inputFiltersAreEmpty() const noexcept
{
    for (const auto& filter : inputFilters)
        if (! isBelowFloat (filter.ic1eq[0]) || ! isBelowFloat (filter.ic2eq[0]))
            return false;
    return true;
}

void Chorus::write (float filtered) noexcept
{
    buffer[(size_t) writePosition] = filtered;
    zeroRun = filtered == 0.0f ? std::min (zeroRun + 1, static_cast<int> (buffer.size())) : 0;
    if (++writePosition >= static_cast<int> (buffer.size()))
        writePosition = 0;
}
