#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** One stereo line of the reverb's delay network, read through a damped
    first-order all-pass interpolator. Audio thread only, except `reserve`. */
class StereoSampleDelay
{
public:
    void reserve (int samples) { frames.reserve (2 * (size_t) samples); }

    /** Zeroed line of `samples` samples; allocates only beyond the reserved size. */
    void setLength (int samples)
    {
        length = samples;
        frames.assign (2 * (size_t) samples, 0.0f);
        clear();
    }

    void clear() noexcept
    {
        std::fill (frames.begin(), frames.end(), 0.0f);
        writeIndex = 0;
        leftState = rightState = 0.0f;
    }

    /** Reads both channels at their positions (fractions of the line, 0 .. 1),
        writes the inputs and replaces them by the outputs. */
    void delay (float& inOutLeft, float& inOutRight, float positionLeft, float positionRight) noexcept
    {
        const float outLeft = read (0, clampPosition (positionLeft), leftState);
        const float outRight = read (1, clampPosition (positionRight), rightState);
        frames[2 * (size_t) writeIndex] = inOutLeft;
        frames[2 * (size_t) writeIndex + 1] = inOutRight;
        if (++writeIndex >= length)
            writeIndex = 0;
        inOutLeft = outLeft;
        inOutRight = outRight;
    }

    int getLength() const noexcept { return length; }

private:
    static float clampPosition (float p) noexcept
    {
        p = p >= 1.0f ? 1.0f : p;
        return p > 0.0f ? p : 0.0f; // also catches NaN
    }

    float read (size_t channel, float position, float& state) const noexcept
    {
        const float p = position * (float) length - 1.0f;
        const int whole = (int) std::floor (p);
        const float fraction = p - (float) whole;

        int d = writeIndex - whole;
        if (d < 0)
            d += length;
        else if (d >= length) // position 0 reads one past the write index
            d -= length;
        const int e = d > 0 ? d - 1 : d - 1 + length;

        const float y = (frames[2 * (size_t) d + channel] - state) * (1.0f - fraction) / (1.0f + fraction)
                        + frames[2 * (size_t) e + channel];
        state = 0.999f * y;
        return y;
    }

    std::vector<float> frames; // left and right interleaved: one cache line serves both reads
    int length = 0;
    int writeIndex = 0;
    float leftState = 0.0f, rightState = 0.0f;
};
