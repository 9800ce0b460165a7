/*
 * Runs a stereo feedback delay network one sample at a time, in four groups of four prime-length
 * lines. Each group's line outputs are mixed by a fixed 4x4 matrix whose column pairs turn under
 * slow modulators, and that mix feeds the next group within the same sample. The last group's mix,
 * scaled by a size-dependent feedback, is added to the next sample's input. Lane g of group g's
 * mix is summed into the output. restart and setSampleRate derive line lengths and modulator
 * speeds from the static tables, and process skips all mixing while the network is known to be
 * silent.
 */
#include "KivFdn.h"

#include <algorithm>
#include <cmath>

const std::array<float, 16> KivFdn::lengthTable {
    854.0f, 67.0f, 668.0f, 96.0f,
    2651.0f, 985.0f, 1482.0f, 130.0f,
    3910.0f, 1988.0f, 3640.0f, 383.0f,
    8816.0f, 6247.0f, 6732.0f, 1438.0f,
};

const std::array<float, 16> KivFdn::lineRampTable {
    151245.0f, 81754.0f, 414516.0f, 152456.0f,
    2464535.0f, 234456.0f, 324566.0f, 3425226.0f,
    634653.0f, 613143.0f, 541344.0f, 122256.0f,
    212364.0f, 622315.0f, 242135.0f, 435125.0f,
};

const std::array<float, 16> KivFdn::matrixRampTable {
    1343545.0f, 24483734.0f, 4533364.0f, 4132156.0f,
    643535.0f, 3422356.0f, 3425366.0f, 3434356.0f,
    611445.0f, 652443.0f, 5324344.0f, 4432236.0f,
    342256.0f, 3543226.0f, 34232256.0f, 8475336.0f,
};

const std::array<KivFdn::Matrix, 5> KivFdn::matrices { {
    { { { 0.3876108f, 0.2921065f, 0.2023612f, -0.8505772f },
        { 0.5278416f, 0.6530638f, 0.1878601f, 0.5095091f },
        { -0.7519946f, 0.5683603f, 0.3264895f, -0.06982393f },
        { 0.07513582f, -0.4063841f, 0.9039707f, 0.1097427f } } },
    { { { 0.8654549f, 0.00764857f, -0.1621309f, -0.4739651f },
        { -0.08061622f, -0.6345205f, 0.6653102f, -0.3850288f },
        { 0.4612564f, 0.1662389f, 0.5871756f, 0.6440745f },
        { 0.178133f, -0.7547781f, -0.4316257f, 0.4607364f } } },
    { { { 0.5346525f, -0.1897213f, -0.817725f, 0.09735686f },
        { 0.4947116f, -0.6228667f, 0.415433f, -0.4412629f },
        { 0.6846212f, 0.5792865f, 0.3460414f, 0.2756381f },
        { 0.02647471f, 0.4903775f, -0.1974756f, -0.8484293f } } },
    { { { -0.8294848f, 0.3913589f, 0.1652551f, -0.3626073f },
        { 0.3051152f, -0.2687152f, 0.2248521f, -0.8855159f },
        { 0.4198504f, 0.8411344f, -0.2872884f, -0.1835317f },
        { 0.2063623f, 0.2590815f, 0.9162956f, 0.2251525f } } },
    { { { -0.397576f, -0.4874292f, -0.7492579f, 0.2072649f },
        { 0.00965496f, 0.5105059f, -0.5254912f, -0.6805509f },
        { -0.7515407f, 0.5643032f, 0.1201617f, 0.3198587f },
        { -0.5263333f, -0.4282036f, 0.3847503f, -0.6257653f } } },
} };

// Transposes each matrix so that a column is one lane vector, and a product becomes a sum of
// columns scaled by broadcast lanes. This works because matrices is defined earlier in this file
// and is therefore initialised first.
const std::array<KivFdn::Columns, 5> KivFdn::columns = []
{
    std::array<Columns, 5> result {};
    for (size_t m = 0; m < matrices.size(); ++m)
        for (size_t column = 0; column < 4; ++column)
            for (size_t row = 0; row < 4; ++row)
                result[m][column][row] = matrices[m][row][column];
    return result;
}();

namespace
{
    // Each line's interpolator lifts low frequencies by up to 2 / 1.999, and a
    // loop passes four lines: at feedback 1 the tail would grow without bound.
    // Keeping the loop just below unity gives the largest sizes a very long
    // decay instead; sizes below about 0.95 are unaffected.
    constexpr float maximalFeedback = 0.9975f;

    constexpr float twoPi = 6.2831855f;
}

KivFdn::KivFdn()
{
    restart (44100.0f);
}

// Trial division up to the square root. For n = 8 it rejects 8, 9 and 10 and returns 11; any n up
// to 3 gives 3.
int KivFdn::nextPrime (int n) noexcept
{
    for (int candidate = std::max (n, 3);; ++candidate)
    {
        bool prime = true;
        for (int divisor = 2; divisor * divisor <= candidate; ++divisor)
        {
            if (candidate % divisor == 0)
            {
                prime = false;
                break;
            }
        }
        if (prime)
            return candidate;
    }
}

int KivFdn::lineLengthFor (float rate, int index) noexcept
{
    const float scale = 2.2675737e-5f * rate;
    // The product is truncated before the prime search: 66.9 becomes 66, which gives 67.
    return nextPrime ((int) (scale * lengthTable[(size_t) index]));
}

std::array<int, KivFdn::linesPerGroup> KivFdn::lineLengthsFor (float rate, int group) noexcept
{
    std::array<int, linesPerGroup> lengths {};
    for (int k = 0; k < linesPerGroup; ++k)
        lengths[(size_t) k] = lineLengthFor (rate, 4 * group + k);
    return lengths;
}

void KivFdn::reserve (float rate)
{
    for (int g = 0; g < numGroups; ++g)
        lines[(size_t) g].reserve (lineLengthsFor (rate, g));
}

void KivFdn::restart (float rate)
{
    for (auto& m : modulators)
    {
        m.phase = lanes::splat (0.0f);
        m.direction = lanes::splat (1.0f);
    }
    // -1 differs from any non-negative size, so the first process call computes the feedback.
    sizeCache = -1.0f;
    feedback = -1.0f;
    // The first process call reapplies the rate, which clears the lines again before any audio
    // runs.
    rateChangePending = true;
    setSampleRate (rate);
}

void KivFdn::setSampleRate (float rate)
{
    sampleRate = rate;
    longestLine = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        const auto lengths = lineLengthsFor (rate, g);
        lines[(size_t) g].setLengths (lengths);
        for (int length : lengths)
            longestLine = std::max (longestLine, length);
        auto& lineModulators = modulators[(size_t) g];
        // modulators[g] moves group g's read positions; modulators[4 + g] turns group g's
        // matrices.
        auto& rotationModulators = modulators[(size_t) (4 + g)];
        for (int i = 0; i < 4; ++i)
        {
            const size_t index = (size_t) (4 * g + i);
            lineModulators.rampLength[i] = lineRampTable[index];
            // At 44100 Hz the increment is 1 / rampLength, and it scales inversely with the rate,
            // so the step per second stays the same at any rate.
            lineModulators.increment[i] = 44100.0f / (lineRampTable[index] * rate);
            rotationModulators.rampLength[i] = matrixRampTable[index];
            rotationModulators.increment[i] = 44100.0f / (matrixRampTable[index] * rate);
        }
    }
    clear();
}

void KivFdn::clear() noexcept
{
    mixLeft = mixRight = lanes::f4 {};
    for (auto& group : lines)
        group.clear();
    // The lines are all zero now, so process may take its silent path at once.
    quietSamples = longestLine;
}

float KivFdn::feedbackFor (float size) noexcept
{
    // Size 0.5 gives 0.75, and size 0.95 reaches the cap exactly. Above 1 the curve falls again:
    // 1.5 gives 0.75.
    const float f = 1.0f - (1.0f - size) * (1.0f - size);
    return f < maximalFeedback ? f : maximalFeedback;
}

float KivFdn::sinfull (float x) noexcept
{
    // The scalar twin of lanes::sinfull, with the same constants and sign flips. For x = 0: k = 0,
    // y = π, and q = 4 - 4 ≈ 0, so the result is about 0.
    const int k = (int) (x * 0.15915494f);
    const float half = x < 0.0f ? -0.5f : 0.5f;
    const float y = ((float) k + half) * twoPi - x;
    const float q = 1.2732395f * y - 0.40528473f * y * std::abs (y);
    const float q2 = q * q;
    const bool negative = std::signbit (y);
    const float p = negative ? -0.20363937f : 0.20363937f;
    const float r = negative ? -0.015124941f : 0.015124941f;
    const float s = negative ? 0.00322259f : -0.00322259f;
    return 0.78444487f * q + q2 * (p + q2 * (r + q2 * s));
}

float KivFdn::cosfull (float x) noexcept
{
    return sinfull (x + 1.5707964f);
}

void KivFdn::process (float inLeft, float inRight, float size, float& outLeft, float& outRight) noexcept
{
    using namespace lanes;

    if (rateChangePending)
    {
        rateChangePending = false;
        setSampleRate (sampleRate);
    }

    if (size != sizeCache)
    {
        sizeCache = size;
        feedback = feedbackFor (size);
    }

    // Lines, interpolators and mixes all zero, and zero coming in: every read,
    // mix and output would be a zero (the signs of zeros never reach a
    // non-zero value: no division by, or comparison of, the signal), so only
    // the modulators move. A line of zeros looks the same from any write
    // position, so those stay. The common case of an idle instance, and of a
    // tail that has decayed to nothing.
    if (quietSamples >= longestLine && inLeft == 0.0f && inRight == 0.0f)
    {
        for (auto& m : modulators)
            m.step();
        outLeft = outRight = 0.0f;
        return;
    }

    float accLeft = 0.0f, accRight = 0.0f;
    // The scalar input is added to all four lanes of the previous sample's fed-back mix.
    f4 vLeft = mixLeft + inLeft;
    f4 vRight = mixRight + inRight;
    // The bits of every value that enters a line or a mix are OR-ed together, so one test
    // afterwards tells whether anything non-zero moved.
    i4 written = (i4) vLeft | (i4) vRight;
    // Lanes are alpha, beta, gamma and delta; beta and delta turn the other way.
    const f4 angleScale { twoPi, -twoPi, twoPi, -twoPi };

    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        const f4 phi = modulators[g].step();
        f4 lineOutLeft = vLeft, lineOutRight = vRight;
        // The two channels read at positions that move in opposite directions from the same
        // modulator value, for example between 0.96 and 1 if phi stays in 0 .. 1.
        lines[g].delay (lineOutLeft, lineOutRight, 1.0f - 0.04f * phi, 0.96f + 0.04f * phi);

        // Angles alpha, beta (left matrix) and gamma, delta (right matrix).
        const f4 angles = angleScale * modulators[4 + g].step();
        const f4 c = lanes::cosfull (angles), s = lanes::sinfull (angles);
        const f4 ca = broadcast<0> (c), sa = broadcast<0> (s);
        const f4 cb = broadcast<1> (c), sb = broadcast<1> (s);
        const f4 cc = broadcast<2> (c), sc = broadcast<2> (s);
        const f4 cd = broadcast<3> (c), sd = broadcast<3> (s);

        const Columns& ml = columns[g];
        // Plane rotations of columns 0 and 1 by alpha and of columns 2 and 3 by beta; such a
        // rotation keeps the columns orthonormal if they were.
        const f4 el0 = ml[0] * ca + ml[1] * sa;
        const f4 el1 = -ml[0] * sa + ml[1] * ca;
        const f4 el2 = ml[2] * cb + ml[3] * sb;
        const f4 el3 = -ml[2] * sb + ml[3] * cb;
        mixLeft = el0 * broadcast<0> (lineOutLeft) + el1 * broadcast<1> (lineOutLeft)
                + el2 * broadcast<2> (lineOutLeft) + el3 * broadcast<3> (lineOutLeft);

        // The right channel uses the next matrix, which is why five matrices serve four groups.
        const Columns& mr = columns[g + 1];
        const f4 er0 = mr[0] * cc - mr[1] * sc;
        const f4 er1 = mr[0] * sc + mr[1] * cc;
        const f4 er2 = mr[2] * cd - mr[3] * sd;
        const f4 er3 = mr[2] * sd + mr[3] * cd;
        mixRight = er0 * broadcast<0> (lineOutRight) + er1 * broadcast<1> (lineOutRight)
                 + er2 * broadcast<2> (lineOutRight) + er3 * broadcast<3> (lineOutRight);

        // Each group contributes one lane of its mix to the output: group 0 contributes lane 0,
        // group 3 lane 3.
        accLeft += mixLeft[g];
        accRight += mixRight[g];
        vLeft = mixLeft;
        vRight = mixRight;
        // The last group's mix is checked after its feedback scaling instead.
        if (g + 1 < (size_t) numGroups)
            written |= (i4) vLeft | (i4) vRight;
        written |= lines[g].stateBits();
    }

    mixLeft *= feedback;
    mixRight *= feedback;

    written |= (i4) mixLeft | (i4) mixRight;
    // The sign bit is masked off so that negative zeros count as silence. A full longestLine run
    // of zero samples overwrites every line with zeros.
    if (any ((written & splat (0x7fffffff)) != 0))
        quietSamples = 0;
    else if (quietSamples < longestLine)
        ++quietSamples;

    outLeft = accLeft;
    outRight = accRight;
}
