#pragma once

#include <cmath>

/** Stereo trapezoidal one-pole low-pass; the high-pass output is x − low.
    Audio thread only. */
struct OnePoleFilter
{
    float sampleRate = 44100.0f;
    float cutoff = 10.0f;
    float g = 0.0f;
    float stateLeft = 0.0f, stateRight = 0.0f;

    OnePoleFilter (float cutoffHz = 10.0f) : cutoff (cutoffHz) { setSampleRate (44100.0f); }

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        setPiCutoff (3.14159265f * cutoff);
    }

    /** Sets the coefficient from π·cutoff, given in single precision. */
    void setPiCutoff (float piCutoff) noexcept
    {
        const float t = std::tan (piCutoff / sampleRate);
        g = (float) ((double) t / (1.0 + (double) t));
    }

    inline float lowLeft (float x) noexcept { return step (x, stateLeft); }
    inline float lowRight (float x) noexcept { return step (x, stateRight); }

private:
    inline float step (float x, float& s) noexcept
    {
        const float v = (x - s) * g;
        const float low = s + v;
        s = low + v;
        return low;
    }
};
