#pragma once

#include <cstddef>
#include <vector>

/** Fixed ring delay of (int)(rate × 0.001 × milliseconds) samples. Audio thread
    only; setSampleRate allocates and runs only on a sample-rate change. */
class KivSimpleDelay
{
public:
    explicit KivSimpleDelay (float milliseconds = 0.0f) : delayMs (milliseconds) {}

    void setSampleRate (float rate)
    {
        length = static_cast<int> (rate * 0.001f * delayMs);
        buffer.assign (static_cast<size_t> (length > 0 ? length : 1), 0.0f);
        index = 0;
    }

    /** Writes x and returns the value written `length` samples ago (x itself when the length is 0). */
    float process (float x) noexcept
    {
        if (length <= 0)
            return x;
        buffer[(size_t) index] = x;
        if (++index >= length)
            index = 0;
        return buffer[(size_t) index];
    }

    /** Every slot holds `value` (as after a long run of it). */
    void fill (float value) noexcept
    {
        for (auto& x : buffer)
            x = value;
    }

    int getLength() const noexcept { return length; }
    int getIndex() const noexcept { return index; }
    const float* getData() const noexcept { return buffer.data(); }

private:
    std::vector<float> buffer;
    int length = 0;
    int index = 0;
    float delayMs;
};
