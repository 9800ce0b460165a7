#pragma once

#include "FxLanes.h"

#include <array>
#include <vector>

/** Four stereo lines of the reverb's delay network side by side, each read
    through a damped first-order all-pass interpolator. Lane j of every lane
    field belongs to line j. Audio thread only, except `reserve`. */
class FdnLineGroup
{
public:
    static constexpr int numLines = 4;

    void reserve (const std::array<int, numLines>& samples);

    /** Zeroed lines of the given lengths; allocates only beyond the reserved size. */
    void setLengths (const std::array<int, numLines>& samples);

    void clear() noexcept;

    /** Reads each line's two channels at their positions (fractions of the
        line, 0 .. 1), writes the inputs and replaces them by the outputs. */
    void delay (lanes::f4& inOutLeft, lanes::f4& inOutRight, lanes::f4 positionLeft, lanes::f4 positionRight) noexcept
    {
        using namespace lanes;
        const f4 outLeft = read (0, clampPosition (positionLeft), leftState);
        const f4 outRight = read (1, clampPosition (positionRight), rightState);
        for (int j = 0; j < numLines; ++j)
        {
            float* frame = frames[(size_t) j].data() + 2 * writeIndex[j];
            frame[0] = inOutLeft[j];
            frame[1] = inOutRight[j];
        }
        writeIndex += 1;
        writeIndex = select (writeIndex >= length, splat (0), writeIndex);
        inOutLeft = outLeft;
        inOutRight = outRight;
    }

    int getLength (int line) const noexcept { return length[line]; }

private:
    static lanes::f4 clampPosition (lanes::f4 p) noexcept
    {
        using namespace lanes;
        p = select (p >= 1.0f, splat (1.0f), p);
        return select (p > 0.0f, p, splat (0.0f)); // also catches NaN
    }

    lanes::f4 read (int channel, lanes::f4 position, lanes::f4& state) const noexcept
    {
        using namespace lanes;
        const f4 p = position * lengthAsFloat - 1.0f;
        const f4 whole = floor (p);
        const f4 fraction = p - whole;

        i4 d = writeIndex - toInt (whole);
        d = select (d < 0, d + length, select (d >= length, d - length, d)); // position 0 reads one past the write index
        const i4 e = select (d > 0, d - 1, d - 1 + length);

        f4 newest, older;
        for (int j = 0; j < numLines; ++j)
        {
            const float* line = frames[(size_t) j].data() + channel;
            newest[j] = line[2 * d[j]];
            older[j] = line[2 * e[j]];
        }

        const f4 y = (newest - state) * (1.0f - fraction) / (1.0f + fraction) + older;
        state = 0.999f * y;
        return y;
    }

    std::array<std::vector<float>, numLines> frames; // left and right interleaved: one cache line serves both reads
    lanes::i4 length {};
    lanes::f4 lengthAsFloat {};
    lanes::i4 writeIndex {};
    lanes::f4 leftState {}, rightState {};
};
