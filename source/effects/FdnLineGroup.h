#pragma once

#include "engine/FxLanes.h"

#include <array>
#include <cstring>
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
        const f4 pl = clampPosition (positionLeft) * lengthAsFloat - 1.0f;
        const f4 pr = clampPosition (positionRight) * lengthAsFloat - 1.0f;
        const i4 wholeLeft = floorToInt (pl), wholeRight = floorToInt (pr);
        const f4 fractionLeft = pl - toFloat (wholeLeft), fractionRight = pr - toFloat (wholeRight);

        // Frame d is the newer of the two read, frame d - 1 (the mirror for
        // d = 0) the older: one load of four floats holds both for a channel.
        const i4 newerLeftIndex = wrapped (writeIndex - wholeLeft);
        const i4 newerRightIndex = wrapped (writeIndex - wholeRight);
        int32_t dl[numLines], dr[numLines];
        std::memcpy (dl, &newerLeftIndex, sizeof (dl));
        std::memcpy (dr, &newerRightIndex, sizeof (dr));
        f4 forLeft[numLines], forRight[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            forLeft[j] = load (data[(size_t) j] + 2 * dl[j]);
            forRight[j] = load (data[(size_t) j] + 2 * dr[j]);
        }

        // Each load: left older, right older, left newer, right newer.
        const f4 left01 = __builtin_shufflevector (forLeft[0], forLeft[1], 0, 2, 4, 6);
        const f4 left23 = __builtin_shufflevector (forLeft[2], forLeft[3], 0, 2, 4, 6);
        const f4 right01 = __builtin_shufflevector (forRight[0], forRight[1], 1, 3, 5, 7);
        const f4 right23 = __builtin_shufflevector (forRight[2], forRight[3], 1, 3, 5, 7);
        const f4 olderLeft = __builtin_shufflevector (left01, left23, 0, 2, 4, 6);
        const f4 newerLeft = __builtin_shufflevector (left01, left23, 1, 3, 5, 7);
        const f4 olderRight = __builtin_shufflevector (right01, right23, 0, 2, 4, 6);
        const f4 newerRight = __builtin_shufflevector (right01, right23, 1, 3, 5, 7);

        const f4 outLeft = (newerLeft - state[0]) * (1.0f - fractionLeft) / (1.0f + fractionLeft) + olderLeft;
        state[0] = 0.999f * outLeft;
        const f4 outRight = (newerRight - state[1]) * (1.0f - fractionRight) / (1.0f + fractionRight) + olderRight;
        state[1] = 0.999f * outRight;

        int32_t w[numLines];
        std::memcpy (w, &writeIndex, sizeof (w));
        const f4 frames01 = __builtin_shufflevector (inOutLeft, inOutRight, 0, 4, 1, 5);
        const f4 frames23 = __builtin_shufflevector (inOutLeft, inOutRight, 2, 6, 3, 7);
        float pairs[2 * numLines];
        std::memcpy (pairs, &frames01, sizeof (frames01));
        std::memcpy (pairs + 4, &frames23, sizeof (frames23));
        for (int j = 0; j < numLines; ++j)
            std::memcpy (data[(size_t) j] + 2 * w[j] + 2, pairs + 2 * j, 2 * sizeof (float));

        const i4 last = writeIndex == length - 1;
        if (any (last)) // the mirror in front of the first frame follows the last frame
            for (int j = 0; j < numLines; ++j)
                if (last[j] != 0)
                    std::memcpy (data[(size_t) j], data[(size_t) j] + 2 * w[j] + 2, 2 * sizeof (float));

        writeIndex = select (last, splat (0), writeIndex + 1);
        inOutLeft = outLeft;
        inOutRight = outRight;
    }

    /** All bits of both interpolators' states except the signs, or-ed lane by lane. */
    lanes::i4 stateBits() const noexcept { return (lanes::i4) state[0] | (lanes::i4) state[1]; }

    int getLength (int line) const noexcept { return length[line]; }

private:
    friend class KivFdn; // its AVX path runs a group's two channels in one register

    static lanes::f4 clampPosition (lanes::f4 p) noexcept
    {
        using namespace lanes;
        p = select (p >= 1.0f, splat (1.0f), p);
        return select (p > 0.0f, p, splat (0.0f)); // also catches NaN
    }

    /** A frame index one line length off either way, brought into the line
        (position 0 reads one past the write index). */
    lanes::i4 wrapped (lanes::i4 d) const noexcept
    {
        using namespace lanes;
        return select (d < 0, d + length, select (d >= length, d - length, d));
    }

    // Left and right interleaved, behind a copy of the last frame, so that a
    // read's two neighbouring frames always lie side by side. Two floats of
    // padding after the last frame let a right channel's read start one float
    // later and still load four.
    static size_t floatsFor (int samples) noexcept { return 2 * (size_t) samples + 4; }

    std::array<std::vector<float>, numLines> frames;
    std::array<float*, numLines> data {}; // frames[j].data(), with the copy of the last frame at 0 and frame k at 2k + 2
    lanes::i4 length {};
    lanes::f4 lengthAsFloat {};
    lanes::i4 writeIndex {};
    std::array<lanes::f4, 2> state {}; // the interpolators' states, left then right (adjacent for one 8-float load)
};
