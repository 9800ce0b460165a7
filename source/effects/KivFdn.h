#pragma once

#include "effects/FdnLineGroup.h"
#include "effects/FdnModulatorLanes.h"

#include <array>

/** The reverb's feedback delay network: sixteen stereo lines of prime lengths
    in four groups of four, each group mixed by an orthogonal 4x4 matrix whose
    column pairs are slowly rotated. A group's four lines run side by side in
    vector lanes. Audio thread only, except `reserve`. */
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

    int getLineLength (int group, int line) const noexcept { return lines[(size_t) group].getLength (line); }

    static constexpr int numGroups = 4;
    static constexpr int linesPerGroup = 4;

    /** Runs the AVX form of the network when asked and the processor has AVX;
        returns whether it does. Both forms give the same bits. */
    bool useAvx (bool wanted) noexcept;

    /** Runs two groups side by side in 16 lanes when asked, the AVX form is in use and the
        processor has AVX-512; returns whether it does. The same bits as the other forms. On by
        default where 512-bit work keeps the core's clock (processorKeepsClockUnderAvx512). */
    bool useAvx512 (bool wanted) noexcept;

private:
    /** The network's step after the quiet check: groups of four lines in lanes. */
    void runLanes (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;
    /** The same step with a group's two channels in one eight-float register. */
    void runAvx (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;
    /** The same step with two groups' channels in one sixteen-float register. */
    void runWide (float inLeft, float inRight, float& outLeft, float& outRight) noexcept;

    using Matrix = std::array<std::array<float, 4>, 4>;
    /** A matrix by columns, each column's four rows in lanes. */
    using Columns = std::array<lanes::f4, 4>;

    static std::array<int, linesPerGroup> lineLengthsFor (float rate, int group) noexcept;

    static const std::array<float, 16> lengthTable;
    static const std::array<float, 16> lineRampTable;
    static const std::array<float, 16> matrixRampTable;
    static const std::array<Matrix, 5> matrices;

    static const std::array<Columns, 5> columns;

    /** A group's columns for both channels at once: rows of the group's
        matrix in floats 0 .. 3, of the next matrix in 4 .. 7. */
    using ColumnPair = std::array<std::array<float, 8>, 4>;
    static const std::array<ColumnPair, 4> columnPairs;

    std::array<FdnLineGroup, numGroups> lines;
    // Lanes of modulators 4i .. 4i + 3: the line modulators of group i for
    // i < 4, the rotation modulators of group i - 4 after them.
    std::array<FdnModulatorLanes, 8> modulators;
    std::array<lanes::f4, 2> mix {}; // the last group's mix times the feedback: left, then right
    // Samples since the last non-zero value entered the lines; from the
    // longest line's length on, every line holds only zeros (of either sign).
    int quietSamples = 0;
    int longestLine = 0;
    float sizeCache = -1.0f;
    float feedback = -1.0f;
    float sampleRate = 44100.0f;
    bool rateChangePending = true;
    bool avx = false;
    bool wide = false;
};
