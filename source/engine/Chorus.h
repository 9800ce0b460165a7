#pragma once

#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <vector>

/** One channel of the chorus: a short delay modulated by a smoothed triangle,
    read through a first-order all-pass interpolator, with filtered input.
    Audio thread only. */
class Chorus
{
public:
    /** startPhase scales the triangle's start value (4 * startPhase). */
    Chorus (float rate, float startPhase);

    /** Returns the wet sample for input x. */
    float process (float x);

    /** The two halves of `process`, for running both channels' input filters
        side by side: the wet sample, then the filtered input to store. */
    inline float readDelayed() noexcept;
    inline void write (float filtered) noexcept;
    /** The input filters' states are all below a float's reach (isBelowFloat):
        a zero passes as a zero and need not tick them. */
    bool inputFiltersAreEmpty() const noexcept;

    /** Only zeros are stored and the interpolator holds zero: reads give zero
        until a non-zero value is written. */
    bool holdsOnlyZeros() const noexcept { return zeroRun >= length && allpassState == 0.0f; }

    /** The line twice over: each write goes to writePosition and to writePosition + length,
        so a read of two neighbours at up to `length` samples back needs no wrap. */
    std::vector<float> buffer;
    int length = 0; // samples the line holds
    int writePosition = 0;
    int zeroRun = 0; // zeros written in a row, up to the length
    float output = 0.0f;
    float sampleRate;
    float delayMs = 5.5f;
    float delaySamples = 0.0f;
    float fraction = 0.0f;
    float allpassState = 0.0f;
    StateVariableFilter inputFilters[3];

    /** Topology-preserving one-pole low pass that smooths the triangle. */
    struct OnePoleLowPass
    {
        float sampleRate = 44100.0f;
        float cutoff = 500.0f;
        float g = 0.0f;
        float state = 0.0f;

        float process (float x)
        {
            const float v = (x - state) * g;
            const float y = state + v;
            state = y + v;
            return y;
        }
    } lfoSmoother;

    float lfo;
    float lfoIncrement; // the engine writes the chorus rate here every sample
    float lfoDirection = 1.0f;

private:
    inline float sweep() noexcept;            // one step of the smoothed triangle
    inline float delayFor (float y) noexcept; // sets delaySamples and fraction; returns the whole part
};

// Inline: the engine runs these once per channel and sample.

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
    // The clamp only matters for a runaway step; in range the delay stays below the length.
    delaySamples = std::clamp (delayMs * 0.001f * sampleRate * (0.3f * y + 0.48f), 0.0f, static_cast<float> (length - 2));
    // Not negative, so truncation is the floor (the library's floor is a call without SSE4.1).
    const float whole = static_cast<float> (static_cast<int> (delaySamples));
    fraction = delaySamples - whole;
    return whole;
}

float Chorus::readDelayed() noexcept
{
    const float whole = delayFor (sweep());
    // `whole` samples back (a whole of 0 reads the slot about to be written,
    // `length` samples back), and the sample a step older.
    const size_t readPosition = static_cast<size_t> (writePosition + length - static_cast<int> (whole));
    const float newer = buffer[readPosition];
    const float older = buffer[readPosition - 1];
    // An idle chorus reads zeros: no need to divide.
    const float out = newer == 0.0f && older == 0.0f && allpassState == 0.0f
                    ? 0.0f
                    : (newer - allpassState) * (1.0f - fraction) / (1.0f + fraction) + older;
    allpassState = out;
    output = out;
    return out;
}

void Chorus::write (float filtered) noexcept
{
    buffer[(size_t) writePosition] = filtered;
    buffer[(size_t) (writePosition + length)] = filtered;
    zeroRun = filtered == 0.0f ? std::min (zeroRun + 1, length) : 0;
    if (++writePosition >= length)
        writePosition = 0;
}
