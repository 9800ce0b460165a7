#pragma once

#include <vector>

/** Mono delay line of one second: the reverb's pre-delay. Audio thread only,
    except `reserve`, which runs while the audio thread is held off. */
class SampleDelay
{
public:
    explicit SampleDelay (float rate) { setSampleRate (rate); }

    /** Storage for a rate without changing the line in use. */
    void reserve (float rate) { buffer.reserve ((size_t) lengthFor (rate)); }

    /** One second of zeros; allocates only when `reserve` did not cover the rate. */
    void setSampleRate (float rate)
    {
        length = lengthFor (rate);
        buffer.assign ((size_t) length, 0.0f);
        writeIndex = 0;
    }

    /** Writes `input` and returns the sample written `delaySamples` ago (1 .. length - 1). */
    float process (float input, int delaySamples) noexcept
    {
        int readIndex = writeIndex - delaySamples;
        if (readIndex < 0)
            readIndex += length;
        const float delayed = buffer[(size_t) readIndex];
        buffer[(size_t) writeIndex] = input;
        if (++writeIndex >= length)
            writeIndex = 0;
        return delayed;
    }

    int getLength() const noexcept { return length; }

private:
    // A rate below one sample per second still gets a line to read.
    static int lengthFor (float rate) { return rate >= 1.0f ? (int) rate : 1; }

    std::vector<float> buffer;
    int length = 0;
    int writeIndex = 0;
};
