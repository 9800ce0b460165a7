#pragma once

#include "StateVariableFilter.h"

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
    float readDelayed() noexcept;
    void write (float filtered) noexcept;
    /** The input filters' states are all below a float's reach (isBelowFloat):
        a zero passes as a zero and need not tick them. */
    bool inputFiltersAreEmpty() const noexcept;

    /** Only zeros are stored and the interpolator holds zero: reads give zero
        until a non-zero value is written. */
    bool holdsOnlyZeros() const noexcept { return zeroRun >= (int) buffer.size() && allpassState == 0.0f; }
    /** `n` samples of readDelayed() and write (0) while holdsOnlyZeros(): the
        triangle and its smoother move, the write position advances. */
    void restSilent (int n) noexcept;

    std::vector<float> buffer;
    int writePosition = 0;
    int zeroRun = 0; // zeros written in a row, up to the buffer's size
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
    float sweep() noexcept;            // one step of the smoothed triangle
    float delayFor (float y) noexcept; // sets delaySamples and fraction; returns the whole part
};
