#pragma once

#include "FdnModulator.h"
#include "StereoSampleDelay.h"

#include <array>

/** The reverb's feedback delay network: sixteen stereo lines of prime lengths
    in four groups of four, each group mixed by an orthogonal 4x4 matrix whose
    column pairs are slowly rotated. Audio thread only, except `reserve`. */
class KivFdn
{
public:
    KivFdn();

    /** Storage for a rate, so that a later `setSampleRate` does not allocate. */
    void reserve (float rate);

    /** As a newly built network: modulators from phase 0 upward, feedback
        recomputed at the next sample, lines sized for the rate and zeroed. */
    void restart (float rate);

    /** Line lengths and modulator speeds for the rate; clears the lines. */
    void setSampleRate (float rate);
    void clear() noexcept;

    /** One stereo sample: the (pre-delayed, filtered) input, the network's output. */
    void process (float inLeft, float inRight, float size, float& outLeft, float& outRight) noexcept;

    /** Smallest prime not below n, and at least 3. */
    static int nextPrime (int n) noexcept;
    static int lineLengthFor (float rate, int index) noexcept;

    static float sinfull (float x) noexcept;
    static float cosfull (float x) noexcept;

    /** Feedback of the outermost loop at this size. */
    static float feedbackFor (float size) noexcept;

    int getLineLength (int group, int line) const noexcept { return lines[(size_t) group][(size_t) line].getLength(); }
    const FdnModulator& getModulator (int index) const noexcept { return modulators[(size_t) index]; }
    float getFeedback() const noexcept { return feedback; }

    static constexpr int numGroups = 4;
    static constexpr int linesPerGroup = 4;

private:
    using Matrix = std::array<std::array<float, 4>, 4>;
    using Vector = std::array<float, 4>;

    static const std::array<float, 16> lengthTable;
    static const std::array<float, 16> lineRampTable;
    static const std::array<float, 16> matrixRampTable;
    static const std::array<Matrix, 5> matrices;

    std::array<std::array<StereoSampleDelay, linesPerGroup>, numGroups> lines;
    std::array<FdnModulator, 32> modulators;
    Vector lineOutLeft {}, lineOutRight {};
    Vector mixLeft {}, mixRight {};
    float sizeCache = -1.0f;
    float feedback = -1.0f;
    float sampleRate = 44100.0f;
    bool rateChangePending = true;
};
