#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** One stereo line of the reverb's delay network, read through a damped
    first-order all-pass interpolator. Audio thread only, except `reserve`. */
class StereoSampleDelay
{
public:
    void reserve (int samples)
    {
        left.reserve ((size_t) samples);
        right.reserve ((size_t) samples);
    }

    /** Zeroed line of `samples` samples; allocates only beyond the reserved size. */
    void setLength (int samples)
    {
        length = samples;
        left.assign ((size_t) samples, 0.0f);
        right.assign ((size_t) samples, 0.0f);
        clear();
    }

    void clear() noexcept
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        writeIndex = 0;
        leftState = rightState = 0.0f;
    }

    /** Reads both channels at their positions (fractions of the line, 0 .. 1),
        writes the inputs and replaces them by the outputs. */
    void delay (float& inOutLeft, float& inOutRight, float positionLeft, float positionRight) noexcept
    {
        const float outLeft = read (left, clampPosition (positionLeft), leftState);
        const float outRight = read (right, clampPosition (positionRight), rightState);
        left[(size_t) writeIndex] = inOutLeft;
        right[(size_t) writeIndex] = inOutRight;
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

    float read (const std::vector<float>& line, float position, float& state) const noexcept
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

        const float y = (line[(size_t) d] - state) * (1.0f - fraction) / (1.0f + fraction) + line[(size_t) e];
        state = 0.999f * y;
        return y;
    }

    std::vector<float> left, right;
    int length = 0;
    int writeIndex = 0;
    float leftState = 0.0f, rightState = 0.0f;
};
