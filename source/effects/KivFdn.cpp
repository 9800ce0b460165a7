/*
 * A stereo feedback delay network. Each sample, the left and right inputs plus the fed-back mix
 * pass in series through groups of four modulated delay lines per channel. The four line outputs
 * of each group are mixed by a matrix whose columns turn with slowly swept angles, and that mix
 * feeds the next group. The output adds one lane of each group's mix per channel. The last group's
 * mix, scaled by a feedback derived from size, returns to the first group on the next sample.
 * process picks one of three kernels that are written to give the same bits: a portable lane form,
 * an AVX form, and an AVX-512 form that runs two groups at once. A count of quiet samples lets
 * process skip the network once every line holds zeros and the input stays zero.
 */
#include "effects/KivFdn.h"

#include "engine/CpuFeatures.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
 // Only x86 builds compile the AVX kernel; elsewhere runAvx forwards to runLanes and useAvx leaves
 // avx false.
 #define KIV_FDN_AVX 1
 #if ! defined(__clang__) // the fuzzing build: no fp-contract switch per function
  // Without this, runWide forwards to runAvx and useAvx512 leaves wide false.
  #define KIV_FDN_WIDE 1
 #endif
#endif

#include <cstring>

// Base line lengths, four per group in group order (index 4 g + k); lineLengthFor scales them by
// the rate and raises them to a prime.
const std::array<float, 16> KivFdn::lengthTable {
    854.0f, 67.0f, 668.0f, 96.0f,
    2651.0f, 985.0f, 1482.0f, 130.0f,
    3910.0f, 1988.0f, 3640.0f, 383.0f,
    8816.0f, 6247.0f, 6732.0f, 1438.0f,
};

// Sweep lengths of the line modulators, index 4 g + i for lane i of group g's modulator;
// setSampleRate turns them into per-sample increments.
const std::array<float, 16> KivFdn::lineRampTable {
    151245.0f, 81754.0f, 414516.0f, 152456.0f,
    2464535.0f, 234456.0f, 324566.0f, 3425226.0f,
    634653.0f, 613143.0f, 541344.0f, 122256.0f,
    212364.0f, 622315.0f, 242135.0f, 435125.0f,
};

// Sweep lengths of the rotation modulators (modulators[4 + g]), indexed as lineRampTable.
const std::array<float, 16> KivFdn::matrixRampTable {
    1343545.0f, 24483734.0f, 4533364.0f, 4132156.0f,
    643535.0f, 3422356.0f, 3425366.0f, 3434356.0f,
    611445.0f, 652443.0f, 5324344.0f, 4432236.0f,
    342256.0f, 3543226.0f, 34232256.0f, 8475336.0f,
};

// Matrices indexed [row][column]. Group g mixes its left lines with matrix g and its right lines
// with matrix g + 1, so neighbouring groups share one matrix.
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

// Column-major copies of the matrices, so runLanes can scale a whole column by one line's output
// and add the columns as four-lane vectors.
const std::array<KivFdn::Columns, 5> KivFdn::columns = []
{
    std::array<Columns, 5> result {};
    for (size_t m = 0; m < matrices.size(); ++m)
        for (size_t column = 0; column < 4; ++column)
            for (size_t row = 0; row < 4; ++row)
                result[m][column][row] = matrices[m][row][column];
    return result;
}();

// For each group, column c of its left matrix (floats 0 .. 3) and of its right matrix (floats 4 ..
// 7) in one row of eight. This is the layout of one 256-bit load in runAvx and of one half of a
// join in runWide.
const std::array<KivFdn::ColumnPair, 4> KivFdn::columnPairs = []
{
    std::array<ColumnPair, 4> result {};
    for (size_t g = 0; g < result.size(); ++g)
        for (size_t column = 0; column < 4; ++column)
            for (size_t row = 0; row < 4; ++row)
            {
                result[g][column][row] = matrices[g][row][column];
                result[g][column][4 + row] = matrices[g + 1][row][column];
            }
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

// Picks the widest kernel the processor allows; AVX-512 is used only where
// processorKeepsClockUnderAvx512 agrees. It then restarts at 44100 Hz, which sizes the lines and
// the ramps.
KivFdn::KivFdn()
{
    useAvx (true);
    useAvx512 (processorKeepsClockUnderAvx512());
    restart (44100.0f);
}

// avx is set only when the build has the AVX kernel and the processor has AVX. Turning it off also
// clears wide, so runWide is never chosen without AVX. Turning it on never sets wide; useAvx512
// has to follow for that.
bool KivFdn::useAvx (bool wanted) noexcept
{
#if KIV_FDN_AVX
    avx = wanted && processorHasAvx();
#else
    avx = false;
#endif
    wide = avx && wide;
    return avx;
}

// wide needs avx to be on already, so call useAvx first. The result tells whether process will use
// runWide.
bool KivFdn::useAvx512 ([[maybe_unused]] bool wanted) noexcept
{
#if KIV_FDN_WIDE
    wide = wanted && avx && processorHasAvx512();
#else
    wide = false;
#endif
    return wide;
}

// Returns the smallest prime that is at least n, found by trial division up to the square root. An
// n of 3 or less (zero and negatives included) gives 3, so 2 is never returned. Example: 72 fails
// at divisor 2, and 73 passes every divisor from 2 to 8.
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

// Scales the base length in proportion to rate, truncates it, then raises it to a prime. Example:
// rate 48000 and index 1 give 67 x 1.0884 = 72.9, truncated to 72, and nextPrime makes it 73.
int KivFdn::lineLengthFor (float rate, int index) noexcept
{
    const float scale = 2.2675737e-5f * rate;
    return nextPrime ((int) (scale * lengthTable[(size_t) index]));
}

// Returns group's four lengths, from table indices 4 group to 4 group + 3. Each length serves both
// the left and the right channel of its line, as the kernels load one length vector for both
// halves.
std::array<int, KivFdn::linesPerGroup> KivFdn::lineLengthsFor (float rate, int group) noexcept
{
    std::array<int, linesPerGroup> lengths {};
    for (int k = 0; k < linesPerGroup; ++k)
        lengths[(size_t) k] = lineLengthFor (rate, 4 * group + k);
    return lengths;
}

// Passes each group the line lengths for rate. sampleRate, longestLine and the modulators are left
// untouched.
void KivFdn::reserve (float rate)
{
    for (int g = 0; g < numGroups; ++g)
        lines[(size_t) g].reserve (lineLengthsFor (rate, g));
}

// Sends every sweep back to phase 0 going upward, so the modulation starts from the same point
// after each restart.
void KivFdn::restart (float rate)
{
    for (auto& m : modulators)
    {
        m.phase = lanes::splat (0.0f);
        m.direction = lanes::splat (1.0f);
    }
    // A sizeCache of -1 makes the next process call recompute feedback for any size other than -1.
    sizeCache = -1.0f;
    feedback = -1.0f;
    // The first process call then runs setSampleRate again with the stored rate, rebuilding
    // lengths and increments and clearing once more before any sample is produced.
    rateChangePending = true;
    setSampleRate (rate);
}

// Sets the line lengths for rate, records the longest line, and converts both ramp tables into
// per-sample increments. It ends in clear(), so no old audio survives a change of lengths.
void KivFdn::setSampleRate (float rate)
{
    sampleRate = rate;
    // The quiet test waits for this many zero samples before it may skip the network.
    longestLine = 0;
    for (int g = 0; g < numGroups; ++g)
    {
        const auto lengths = lineLengthsFor (rate, g);
        lines[(size_t) g].setLengths (lengths);
        for (int length : lengths)
            longestLine = std::max (longestLine, length);
        auto& lineModulators = modulators[(size_t) g];
        auto& rotationModulators = modulators[(size_t) (4 + g)];
        for (int i = 0; i < 4; ++i)
        {
            const size_t index = (size_t) (4 * g + i);
            lineModulators.rampLength[i] = lineRampTable[index];
            // One sweep takes rampLength x rate / 44100 samples, so it lasts the same time at any
            // rate. Example: a rampLength of 44100 at rate 88200 gives an increment of 1/88200,
            // one second per sweep.
            lineModulators.increment[i] = 44100.0f / (lineRampTable[index] * rate);
            rotationModulators.rampLength[i] = matrixRampTable[index];
            rotationModulators.increment[i] = 44100.0f / (matrixRampTable[index] * rate);
        }
    }
    // The counter becomes longestLine here, so process may skip the network until a non-zero input
    // arrives.
    clear();
}

// Zeroes the fed-back mix and every group, then marks the network quiet at once, since its lines
// now hold only zeros.
void KivFdn::clear() noexcept
{
    mix = {};
    for (auto& group : lines)
        group.clear();
    quietSamples = longestLine;
}

// Feedback rises quickly as size grows and is capped at maximalFeedback. Examples: size 0 gives 0,
// size 0.5 gives 0.75, and size 0.95 gives 0.9975, the cap itself.
float KivFdn::feedbackFor (float size) noexcept
{
    const float f = 1.0f - (1.0f - size) * (1.0f - size);
    return f < maximalFeedback ? f : maximalFeedback;
}

// Approximates the sine of x by folding x into one turn and then refining a parabola with a
// polynomial. The AVX kernels repeat these operations lane by lane.
float KivFdn::sinfull (float x) noexcept
{
    // Counts whole turns in x, truncated toward zero, so k is zero or negative for negative x.
    const int k = (int) (x * 0.15915494f);
    const float half = x < 0.0f ? -0.5f : 0.5f;
    // y is measured back from the middle of that turn. For 0 <= x < 2 pi it is pi - x, which has
    // the same sine as x. For -2 pi < x < 0 it is -pi - x. Either way y stays near -pi .. pi.
    const float y = ((float) k + half) * twoPi - x;
    // q is 0 at y = 0 and at y = +-pi, and +-1 at y = +-pi/2. The polynomial below corrects the
    // gaps between these points, with coefficients that flip with y's sign so the result stays odd
    // in y.
    const float q = 1.2732395f * y - 0.40528473f * y * std::abs (y);
    const float q2 = q * q;
    // std::signbit also separates -0 from +0, the same test the vector kernels make with their
    // sign-bit masks.
    const bool negative = std::signbit (y);
    const float p = negative ? -0.20363937f : 0.20363937f;
    const float r = negative ? -0.015124941f : 0.015124941f;
    const float s = negative ? 0.00322259f : -0.00322259f;
    return 0.78444487f * q + q2 * (p + q2 * (r + q2 * s));
}

// Shifts x by a quarter turn, the same shift that quarterTurn adds in the vector kernels.
float KivFdn::cosfull (float x) noexcept
{
    return sinfull (x + 1.5707964f);
}

// Takes one stereo sample. size is compared each call, and a pending rate change is applied before
// anything else.
void KivFdn::process (float inLeft, float inRight, float size, float& outLeft, float& outRight) noexcept
{
    if (rateChangePending)
    {
        rateChangePending = false;
        setSampleRate (sampleRate);
    }

    // The compare is exact, so feedback is recomputed only when size actually changes between
    // calls.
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
        // The modulators still step, so their sweeps stay where a running network would have them
        // when input returns.
        for (auto& m : modulators)
            m.step();
        outLeft = outRight = 0.0f;
        return;
    }

    // All three kernels read and write the same members in the same order, so switching kernels
    // between samples keeps the state consistent.
    if (wide)
        runWide (inLeft, inRight, outLeft, outRight);
    else if (avx)
        runAvx (inLeft, inRight, outLeft, outRight);
    else
        runLanes (inLeft, inRight, outLeft, outRight);
}

// The portable kernel. Each f4 holds one value per line of a group, with the left and right
// channels kept in separate vectors.
void KivFdn::runLanes (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    using namespace lanes;

    float accLeft = 0.0f, accRight = 0.0f;
    // Group 0's lines take the input plus the fed-back mix, one lane per line; each later group
    // takes the mix of the group before it.
    f4 vLeft = mix[0] + inLeft;
    f4 vRight = mix[1] + inRight;
    // written collects the bits of every value that goes into a line or an interpolator state, so
    // the end of the sample can test whether all of them were zero.
    i4 written = (i4) vLeft | (i4) vRight;
    // Lanes 1 and 3 are negated, so beta and delta turn the opposite way from alpha and gamma.
    const f4 angleScale { twoPi, -twoPi, twoPi, -twoPi };
    f4 mixLeft {}, mixRight {};

    for (size_t g = 0; g < (size_t) numGroups; ++g)
    {
        const f4 phi = modulators[g].step();
        f4 lineOutLeft = vLeft, lineOutRight = vRight;
        // Because phi stays between 0 and 1, both read positions stay between 0.96 and 1 of the
        // line, and they move in opposite directions. delay writes the inputs and returns each
        // line's interpolated output in place.
        lines[g].delay (lineOutLeft, lineOutRight, 1.0f - 0.04f * phi, 0.96f + 0.04f * phi);

        // Angles alpha, beta (left matrix) and gamma, delta (right matrix).
        const f4 angles = angleScale * modulators[4 + g].step();
        // Cosine and sine of all four angles at once; broadcast copies one lane into all four.
        const f4 c = lanes::cosfull (angles), s = lanes::sinfull (angles);
        const f4 ca = broadcast<0> (c), sa = broadcast<0> (s);
        const f4 cb = broadcast<1> (c), sb = broadcast<1> (s);
        const f4 cc = broadcast<2> (c), sc = broadcast<2> (s);
        const f4 cd = broadcast<3> (c), sd = broadcast<3> (s);

        const Columns& ml = columns[g];
        // Columns 0 and 1 of matrix g are turned in their plane by alpha, and columns 2 and 3 by
        // beta. The result is matrix g times two plane rotations, and no turned matrix is ever
        // stored.
        const f4 el0 = ml[0] * ca + ml[1] * sa;
        const f4 el1 = -ml[0] * sa + ml[1] * ca;
        const f4 el2 = ml[2] * cb + ml[3] * sb;
        const f4 el3 = -ml[2] * sb + ml[3] * cb;
        // The matrix times the four line outputs, added up column by column.
        mixLeft = el0 * broadcast<0> (lineOutLeft) + el1 * broadcast<1> (lineOutLeft)
                + el2 * broadcast<2> (lineOutLeft) + el3 * broadcast<3> (lineOutLeft);

        const Columns& mr = columns[g + 1];
        // Matrix g + 1 turns the other way: the signs of its sine terms are swapped.
        const f4 er0 = mr[0] * cc - mr[1] * sc;
        const f4 er1 = mr[0] * sc + mr[1] * cc;
        const f4 er2 = mr[2] * cd - mr[3] * sd;
        const f4 er3 = mr[2] * sd + mr[3] * cd;
        mixRight = er0 * broadcast<0> (lineOutRight) + er1 * broadcast<1> (lineOutRight)
                 + er2 * broadcast<2> (lineOutRight) + er3 * broadcast<3> (lineOutRight);

        // Group g adds lane g of its mix to the output, so each group taps a different line.
        accLeft += mixLeft[g];
        accRight += mixRight[g];
        vLeft = mixLeft;
        vRight = mixRight;
        // The last group's mix only travels on as mix times feedback, and that value is checked
        // after the loop instead.
        if (g + 1 < (size_t) numGroups)
            written |= (i4) vLeft | (i4) vRight;
        written |= lines[g].stateBits();
    }

    mix[0] = mixLeft * feedback;
    mix[1] = mixRight * feedback;

    written |= (i4) mix[0] | (i4) mix[1];
    // Masking out the sign bit makes -0 count as silence. Any other set bit restarts the count.
    // Otherwise the count climbs to longestLine and stops there: by then every slot of every line
    // has been overwritten with zero, because each sample writes one frame into each line.
    if (any ((written & splat (0x7fffffff)) != 0))
        quietSamples = 0;
    else if (quietSamples < longestLine)
        ++quietSamples;

    outLeft = accLeft;
    outRight = accRight;
}

#if KIV_FDN_AVX
// Lanes 0 .. 3 hold a group's left lines, lanes 4 .. 7 its right lines; every
// lane performs the operations of runLanes in the same order (no FMA), so the
// bits agree. Differences from the lane form are exact rewrites: integer
// index arithmetic in floats (all values below 2^24), a - b as a + (-b).
__attribute__ ((target ("avx"))) void KivFdn::runAvx (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps (1.0f);
    // Sign-bit masks: xor with signs flips a sign and andnot takes an absolute value. rightSigns
    // negates the right matrix's sines only.
    const __m256 signs = _mm256_castsi256_ps (_mm256_set1_epi32 ((int) 0x80000000u));
    const __m256 rightSigns = _mm256_castsi256_ps (_mm256_setr_epi32 (0, 0, 0, 0, (int) 0x80000000u, (int) 0x80000000u,
                                                                     (int) 0x80000000u, (int) 0x80000000u));
    // Index vectors that take angle 0 or 2 (and, in lanes13, 1 or 3) within each 128-bit half:
    // alpha's or beta's terms for the left half, gamma's or delta's for the right.
    const __m256i lanes02 = _mm256_setr_epi32 (0, 0, 0, 0, 2, 2, 2, 2);
    const __m256i lanes13 = _mm256_setr_epi32 (1, 1, 1, 1, 3, 3, 3, 3);
    const __m128 angleScale = _mm_setr_ps (twoPi, -twoPi, twoPi, -twoPi);
    // Added only to the low half, so one polynomial gives cosines there and sines in the high
    // half.
    const __m256 quarterTurn = _mm256_setr_ps (1.5707964f, 1.5707964f, 1.5707964f, 1.5707964f, 0.0f, 0.0f, 0.0f, 0.0f);

    float accLeft = 0.0f, accRight = 0.0f;
    // Lanes 0 .. 3 carry the inputs of group 0's left lines and lanes 4 .. 7 those of its right
    // lines, loaded as eight floats from mix.
    __m256 v = _mm256_add_ps (_mm256_loadu_ps ((const float*) mix.data()),
                              _mm256_setr_ps (inLeft, inLeft, inLeft, inLeft, inRight, inRight, inRight, inRight));
    __m256 written = v;
    __m256 mixed = zero;

    for (int g = 0; g < numGroups; ++g)
    {
        FdnLineGroup& group = lines[(size_t) g];

        // Read positions: left lines at 1 - 0.04 phi, right lines at 0.96 + 0.04 phi.
        const lanes::f4 phi = modulators[(size_t) g].step();
        const lanes::f4 positionLeft = 1.0f - 0.04f * phi, positionRight = 0.96f + 0.04f * phi;
        __m256 p = _mm256_insertf128_ps (_mm256_castps128_ps256 ((__m128) positionLeft), (__m128) positionRight, 1);
        // p >= 1 ? 1 : p, then p > 0 ? p : 0 (NaN becomes 0): min and max
        // return their second operand on NaN and on equality.
        p = _mm256_max_ps (_mm256_min_ps (one, p), zero);

        const __m128 length4 = (__m128) group.lengthAsFloat;
        const __m256 length = _mm256_insertf128_ps (_mm256_castps128_ps256 (length4), length4, 1);
        // Gives the read position in frames, floored by truncating and then stepping down where
        // truncation rounded up, which happens only for negative values. Example: length 67 and p
        // 0.98 give 65.66 - 1 = 64.66, so whole is 64 and fraction is 0.66.
        const __m256 position = _mm256_sub_ps (_mm256_mul_ps (p, length), one);
        const __m256 truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (position));
        const __m256 whole = _mm256_sub_ps (truncated, _mm256_and_ps (_mm256_cmp_ps (truncated, position, _CMP_GT_OQ), one));
        const __m256 fraction = _mm256_sub_ps (position, whole);

        const __m128 write4 = _mm_cvtepi32_ps ((__m128i) group.writeIndex);
        // The frame of the newer sample, wrapped into 0 .. length - 1. One add or one subtract is
        // enough, because whole lies between -1 and length - 1 and the write index between 0 and
        // length - 1.
        __m256 newer = _mm256_sub_ps (_mm256_insertf128_ps (_mm256_castps128_ps256 (write4), write4, 1), whole);
        newer = _mm256_add_ps (newer, _mm256_and_ps (_mm256_cmp_ps (newer, zero, _CMP_LT_OQ), length));
        newer = _mm256_sub_ps (newer, _mm256_and_ps (_mm256_cmp_ps (newer, length, _CMP_GE_OQ), length));
        alignas (32) int32_t offset[8]; // floats from the line's start: two per frame
        // Doubled because each frame is an interleaved left/right pair; the result is stored so
        // the loads below can index it per lane.
        _mm256_store_si256 ((__m256i*) offset, _mm256_cvttps_epi32 (_mm256_add_ps (newer, newer)));

        // Each load holds the older and the newer frame; a right channel's
        // load starts one float later, so both channels find their samples
        // at elements 0 and 2 of their half.
        float* const* data = group.data.data();
        // Frame f is stored at floats 2 f + 2 (see the writes below), and floats 0 and 1 mirror
        // the last frame. So a load at float 2 newer holds frame newer - 1 (the mirror when newer
        // is 0) and frame newer, without any wrap.
        __m256 pairs[4];
        for (int j = 0; j < 4; ++j)
            pairs[j] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (data[j] + offset[j])),
                                             _mm_loadu_ps (data[j] + offset[4 + j] + 1), 1);
        // Element 0 of each half is the older sample and element 2 the newer. These shuffles put
        // line j's older and newer samples into lane j of each half.
        const __m256 lines01 = _mm256_shuffle_ps (pairs[0], pairs[1], _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 lines23 = _mm256_shuffle_ps (pairs[2], pairs[3], _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 olderSamples = _mm256_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 newerSamples = _mm256_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));

        const __m256 state = _mm256_loadu_ps ((const float*) group.state.data());
        // lineOut = older + (newer - state) x (1 - f) / (1 + f), where state is 0.999 times the
        // previous output. Example: fraction 0.5 weights the difference by 1/3, and fraction 0
        // gives older + newer - state.
        const __m256 lineOut = _mm256_add_ps (_mm256_div_ps (_mm256_mul_ps (_mm256_sub_ps (newerSamples, state), _mm256_sub_ps (one, fraction)),
                                                             _mm256_add_ps (one, fraction)),
                                              olderSamples);
        const __m256 newState = _mm256_mul_ps (_mm256_set1_ps (0.999f), lineOut);
        _mm256_storeu_ps ((float*) group.state.data(), newState);

        // The inputs, as left/right frames at the write positions.
        const __m128 inLow = _mm256_castps256_ps128 (v), inHigh = _mm256_extractf128_ps (v, 1);
        const __m128 frames01 = _mm_unpacklo_ps (inLow, inHigh), frames23 = _mm_unpackhi_ps (inLow, inHigh);
        int32_t w[4];
        std::memcpy (w, &group.writeIndex, sizeof (w));
        // movlps and movhps take any address: the cast goes through void* and claims no alignment.
        _mm_storel_pi ((__m64*) (void*) (data[0] + 2 * w[0] + 2), frames01);
        _mm_storeh_pi ((__m64*) (void*) (data[1] + 2 * w[1] + 2), frames01);
        _mm_storel_pi ((__m64*) (void*) (data[2] + 2 * w[2] + 2), frames23);
        _mm_storeh_pi ((__m64*) (void*) (data[3] + 2 * w[3] + 2), frames23);

        // The mirror copy must follow the frame write, so that floats 0 and 1 hold the new last
        // frame.
        const lanes::i4 last = group.writeIndex == group.length - 1;
        if (lanes::any (last)) // the mirror in front of the first frame follows the last frame
            for (int j = 0; j < 4; ++j)
                if (last[j] != 0)
                    std::memcpy (data[j], data[j] + 2 * w[j] + 2, 2 * sizeof (float));
        // Each line's index advances on its own and returns to 0 after its last frame, since the
        // lines have different lengths.
        group.writeIndex = lanes::select (last, lanes::splat (0), group.writeIndex + 1);

        // Rotation angles alpha, beta (left) and gamma, delta (right): one
        // sine of eight gives their cosines (low half) and sines (high half).
        const __m128 angles = _mm_mul_ps (angleScale, (__m128) modulators[(size_t) (4 + g)].step());
        const __m256 x = _mm256_add_ps (_mm256_insertf128_ps (_mm256_castps128_ps256 (angles), angles, 1), quarterTurn);
        __m256 sines;
        {
            // The operations of sinfull, lane by lane, with the branches on sign replaced by xor
            // with the sign-bit mask.
            const __m256 k = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (_mm256_mul_ps (x, _mm256_set1_ps (0.15915494f))));
            const __m256 half = _mm256_xor_ps (_mm256_set1_ps (0.5f), _mm256_and_ps (_mm256_cmp_ps (x, zero, _CMP_LT_OQ), signs));
            const __m256 y = _mm256_sub_ps (_mm256_mul_ps (_mm256_add_ps (k, half), _mm256_set1_ps (6.2831855f)), x);
            const __m256 absY = _mm256_andnot_ps (signs, y);
            const __m256 q = _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (1.2732395f), y),
                                            _mm256_mul_ps (_mm256_mul_ps (_mm256_set1_ps (0.40528473f), y), absY));
            const __m256 q2 = _mm256_mul_ps (q, q);
            const __m256 ySign = _mm256_and_ps (y, signs);
            const __m256 pc = _mm256_xor_ps (_mm256_set1_ps (0.20363937f), ySign);
            const __m256 rc = _mm256_xor_ps (_mm256_set1_ps (0.015124941f), ySign);
            const __m256 sc = _mm256_xor_ps (_mm256_set1_ps (-0.00322259f), ySign);
            sines = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (0.78444487f), q),
                                   _mm256_mul_ps (q2, _mm256_add_ps (pc, _mm256_mul_ps (q2, _mm256_add_ps (rc, _mm256_mul_ps (q2, sc))))));
        }
        // Duplicating the low half gives all four cosines in both halves, and duplicating the high
        // half gives all four sines.
        const __m256 cosines2 = _mm256_permute2f128_ps (sines, sines, 0x00);
        const __m256 sines2 = _mm256_permute2f128_ps (sines, sines, 0x11);
        const __m256 c01 = _mm256_permutevar_ps (cosines2, lanes02); // ca | cc
        const __m256 c23 = _mm256_permutevar_ps (cosines2, lanes13); // cb | cd
        const __m256 s01 = _mm256_xor_ps (_mm256_permutevar_ps (sines2, lanes02), rightSigns); // sa | -sc
        const __m256 s23 = _mm256_xor_ps (_mm256_permutevar_ps (sines2, lanes13), rightSigns); // sb | -sd
        const __m256 minusS01 = _mm256_xor_ps (s01, signs);
        const __m256 minusS23 = _mm256_xor_ps (s23, signs);

        const ColumnPair& m = columnPairs[(size_t) g];
        // Row c of the pair: column c of the left matrix in the low half and of the right matrix
        // in the high half.
        const __m256 m0 = _mm256_loadu_ps (m[0].data()), m1 = _mm256_loadu_ps (m[1].data());
        const __m256 m2 = _mm256_loadu_ps (m[2].data()), m3 = _mm256_loadu_ps (m[3].data());
        // The turned columns as in runLanes. Since the right half's sines are already negated, one
        // expression gives el in the low half and er in the high half.
        const __m256 e0 = _mm256_add_ps (_mm256_mul_ps (m0, c01), _mm256_mul_ps (m1, s01));
        const __m256 e1 = _mm256_add_ps (_mm256_mul_ps (m0, minusS01), _mm256_mul_ps (m1, c01));
        const __m256 e2 = _mm256_add_ps (_mm256_mul_ps (m2, c23), _mm256_mul_ps (m3, s23));
        const __m256 e3 = _mm256_add_ps (_mm256_mul_ps (m2, minusS23), _mm256_mul_ps (m3, c23));
        // Each permute broadcasts one line's output within its own half, so left outputs meet the
        // left matrix and right outputs the right one.
        mixed = _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (_mm256_mul_ps (e0, _mm256_permute_ps (lineOut, 0x00)),
                                                             _mm256_mul_ps (e1, _mm256_permute_ps (lineOut, 0x55))),
                                              _mm256_mul_ps (e2, _mm256_permute_ps (lineOut, 0xaa))),
                               _mm256_mul_ps (e3, _mm256_permute_ps (lineOut, 0xff)));

        alignas (32) float mixedLanes[8];
        _mm256_store_ps (mixedLanes, mixed);
        // The same lanes, added in the same order as in runLanes, so the sums agree bit for bit.
        accLeft += mixedLanes[g];
        accRight += mixedLanes[4 + g];
        v = mixed;
        if (g + 1 < numGroups)
            written = _mm256_or_ps (written, v);
        written = _mm256_or_ps (written, newState);
    }

    // Only the last group's mix is fed back, after the loop, as in runLanes.
    mixed = _mm256_mul_ps (mixed, _mm256_set1_ps (feedback));
    _mm256_storeu_ps ((float*) mix.data(), mixed);
    written = _mm256_or_ps (written, mixed);
    // testz is true when written has no bit set outside the sign bits, that is, when every lane is
    // +0 or -0.
    if (! _mm256_testz_si256 (_mm256_castps_si256 (written), _mm256_castps_si256 (_mm256_andnot_ps (signs, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))))))
        quietSamples = 0;
    else if (quietSamples < longestLine)
        ++quietSamples;

    outLeft = accLeft;
    outRight = accRight;
}
#else
// Without the AVX kernel, the portable form does the work.
void KivFdn::runAvx (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    runLanes (inLeft, inRight, outLeft, outRight);
}
#endif

#if KIV_FDN_WIDE
 #define KIV_FDN_WIDE_TARGET "avx512f,avx512vl,avx512dq,avx512bw"
namespace
{
    // Group a's four floats in lanes 0 .. 7 (twice), group b's in 8 .. 15.
    __attribute__ ((target (KIV_FDN_WIDE_TARGET), always_inline)) inline __m512 perGroup (__m128 a, __m128 b) noexcept
    {
        const __m256 low = _mm256_insertf128_ps (_mm256_castps128_ps256 (a), a, 1);
        const __m256 high = _mm256_insertf128_ps (_mm256_castps128_ps256 (b), b, 1);
        return _mm512_insertf32x8 (_mm512_castps256_ps512 (low), high, 1);
    }

    // Eight floats from a, eight from b.
    __attribute__ ((target (KIV_FDN_WIDE_TARGET), always_inline)) inline __m512 join (const float* a, const float* b) noexcept
    {
        return _mm512_insertf32x8 (_mm512_castps256_ps512 (_mm256_loadu_ps (a)), _mm256_loadu_ps (b), 1);
    }

    // The same field of four modulators in a row, lanes 4j .. 4j + 3 from modulator j.
    __attribute__ ((target (KIV_FDN_WIDE_TARGET), always_inline)) inline __m512 gather (const FdnModulatorLanes* m,
                                                                                       lanes::f4 FdnModulatorLanes::*field) noexcept
    {
        __m512 x = _mm512_castps128_ps512 ((__m128) (m[0].*field));
        x = _mm512_insertf32x4 (x, (__m128) (m[1].*field), 1);
        x = _mm512_insertf32x4 (x, (__m128) (m[2].*field), 2);
        return _mm512_insertf32x4 (x, (__m128) (m[3].*field), 3);
    }

    // The inverse of gather: lane block j goes back to modulator j's field.
    __attribute__ ((target (KIV_FDN_WIDE_TARGET), always_inline)) inline void scatter (FdnModulatorLanes* m,
                                                                                      lanes::f4 FdnModulatorLanes::*field,
                                                                                      __m512 x) noexcept
    {
        m[0].*field = (lanes::f4) _mm512_castps512_ps128 (x);
        m[1].*field = (lanes::f4) _mm512_extractf32x4_ps (x, 1);
        m[2].*field = (lanes::f4) _mm512_extractf32x4_ps (x, 2);
        m[3].*field = (lanes::f4) _mm512_extractf32x4_ps (x, 3);
    }

    /** FdnModulatorLanes::step of four modulators in a row, each lane as there. */
    __attribute__ ((target (KIV_FDN_WIDE_TARGET), always_inline)) inline __m512 stepFour (FdnModulatorLanes* m) noexcept
    {
        const __m512 phase = gather (m, &FdnModulatorLanes::phase), increment = gather (m, &FdnModulatorLanes::increment);
        __m512 direction = gather (m, &FdnModulatorLanes::direction);
        __m512 x = _mm512_add_ps (phase, _mm512_mul_ps (increment, direction));
        // above is clear for a NaN, so a NaN lane turns just like a step to 0 or below.
        const __mmask16 above = _mm512_cmp_ps_mask (x, _mm512_setzero_ps(), _CMP_GT_OQ);
        const __mmask16 turn = (__mmask16) (_mm512_cmp_ps_mask (x, _mm512_set1_ps (1.0f), _CMP_GE_OQ) | (__mmask16) ~above);
        if (turn != 0) // at most once per sweep of a lane
        {
            // Where a lane turns, its direction becomes -1 if x went above 0 (so it reached 1) and
            // +1 otherwise. Directions are stored back only when some lane turned, because they
            // are unchanged elsewhere.
            direction = _mm512_mask_blend_ps (turn, direction,
                                              _mm512_mask_blend_ps (above, _mm512_set1_ps (1.0f), _mm512_set1_ps (-1.0f)));
            x = _mm512_mask_blend_ps (turn, x, _mm512_add_ps (phase, _mm512_mul_ps (increment, direction)));
            scatter (m, &FdnModulatorLanes::direction, direction);
        }
        scatter (m, &FdnModulatorLanes::phase, x);
        return x;
    }
}

// GCC 12's AVX-512 intrinsics leave their unused result lanes undefined on purpose (a self-initialised
// variable), which its uninitialised-use warning takes for a fault.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wuninitialized"
/* runAvx with two groups side by side in 16 lanes: group g's left lines in lanes 0 .. 3, its right
   lines in 4 .. 7, group g + 1's in 8 .. 15. Every lane performs runAvx's operations in the same
   order, so the bits agree: the two groups' reads and mixes do not depend on each other (a group's
   input, the mix of the group before it, is only written), so both read before either writes.
   No contraction into fused multiply-adds, which AVX-512 brings. */
__attribute__ ((target (KIV_FDN_WIDE_TARGET), optimize ("fp-contract=off"))) void
    KivFdn::runWide (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps (1.0f);
    const __m512 signs = _mm512_castsi512_ps (_mm512_set1_epi32 ((int) 0x80000000u));
    const __m512 rightSigns = _mm512_castsi512_ps (_mm512_setr_epi32 (0, 0, 0, 0, (int) 0x80000000u, (int) 0x80000000u,
                                                                     (int) 0x80000000u, (int) 0x80000000u, 0, 0, 0, 0,
                                                                     (int) 0x80000000u, (int) 0x80000000u,
                                                                     (int) 0x80000000u, (int) 0x80000000u));
    const __m512i lanes02 = _mm512_setr_epi32 (0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0, 2, 2, 2, 2);
    const __m512i lanes13 = _mm512_setr_epi32 (1, 1, 1, 1, 3, 3, 3, 3, 1, 1, 1, 1, 3, 3, 3, 3);
    const __m128 angleScale = _mm_setr_ps (twoPi, -twoPi, twoPi, -twoPi);
    const __m512 quarterTurn = _mm512_setr_ps (1.5707964f, 1.5707964f, 1.5707964f, 1.5707964f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               1.5707964f, 1.5707964f, 1.5707964f, 1.5707964f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Read positions: left lines at 1 - 0.04 phi, right lines at 0.96 + 0.04 phi (1 + (-0.04 phi) is 1 - 0.04 phi).
    const __m512 positionBase = _mm512_setr_ps (1.0f, 1.0f, 1.0f, 1.0f, 0.96f, 0.96f, 0.96f, 0.96f,
                                                1.0f, 1.0f, 1.0f, 1.0f, 0.96f, 0.96f, 0.96f, 0.96f);
    const __m512 positionScale = _mm512_setr_ps (-0.04f, -0.04f, -0.04f, -0.04f, 0.04f, 0.04f, 0.04f, 0.04f,
                                                 -0.04f, -0.04f, -0.04f, -0.04f, 0.04f, 0.04f, 0.04f, 0.04f);

    float accLeft = 0.0f, accRight = 0.0f;
    __m256 v = _mm256_add_ps (_mm256_loadu_ps ((const float*) mix.data()),
                              _mm256_setr_ps (inLeft, inLeft, inLeft, inLeft, inRight, inRight, inRight, inRight));
    __m256 written = v;
    __m256 mixedLast = _mm256_setzero_ps();

    // The line modulators (groups 0 .. 3 in lanes of four) and the rotation modulators.
    alignas (64) float linePhases[16], rotationPhases[16];
    // Both sets of modulators step once here, before the loop. Their steps never depend on the
    // signal, so this matches runAvx stepping them inside its loop.
    _mm512_store_ps (linePhases, stepFour (modulators.data()));
    _mm512_store_ps (rotationPhases, stepFour (modulators.data() + 4));

    // Two groups per pass. The loop reads lines[g + 1], so it relies on an even number of groups.
    for (int g = 0; g < numGroups; g += 2)
    {
        FdnLineGroup& groupA = lines[(size_t) g];
        FdnLineGroup& groupB = lines[(size_t) g + 1];

        const __m512 phi = perGroup (_mm_load_ps (linePhases + 4 * g), _mm_load_ps (linePhases + 4 * g + 4));
        // p is clamped as in runAvx, with the same min-then-max order, so a NaN still becomes 0.
        __m512 p = _mm512_add_ps (positionBase, _mm512_mul_ps (positionScale, phi));
        p = _mm512_max_ps (_mm512_min_ps (one, p), zero);

        const __m512 length = perGroup ((__m128) groupA.lengthAsFloat, (__m128) groupB.lengthAsFloat);
        const __m512 position = _mm512_sub_ps (_mm512_mul_ps (p, length), one);
        const __m512 truncated = _mm512_cvtepi32_ps (_mm512_cvttps_epi32 (position));
        const __m512 whole = _mm512_sub_ps (truncated, _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (truncated, position, _CMP_GT_OQ), one));
        const __m512 fraction = _mm512_sub_ps (position, whole);

        // Each group's write indices fill both halves of its 256 bits, since left and right
        // channels share a line's index.
        const __m512 write = perGroup (_mm_cvtepi32_ps ((__m128i) groupA.writeIndex), _mm_cvtepi32_ps ((__m128i) groupB.writeIndex));
        __m512 newer = _mm512_sub_ps (write, whole);
        newer = _mm512_add_ps (newer, _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (newer, zero, _CMP_LT_OQ), length));
        newer = _mm512_sub_ps (newer, _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (newer, length, _CMP_GE_OQ), length));
        alignas (64) int32_t offset[16]; // floats from the line's start: two per frame
        _mm512_store_si512 (offset, _mm512_cvttps_epi32 (_mm512_add_ps (newer, newer)));

        // As runAvx: each load holds the older and the newer frame, a right channel's one float later.
        float* const* dataA = groupA.data.data();
        float* const* dataB = groupB.data.data();
        __m512 pairs[4];
        for (int j = 0; j < 4; ++j)
        {
            __m512 x = _mm512_castps128_ps512 (_mm_loadu_ps (dataA[j] + offset[j]));
            // Four 128-bit loads for line j: group a's left and right channels, then group b's
            // left and right.
            x = _mm512_insertf32x4 (x, _mm_loadu_ps (dataA[j] + offset[4 + j] + 1), 1);
            x = _mm512_insertf32x4 (x, _mm_loadu_ps (dataB[j] + offset[8 + j]), 2);
            pairs[j] = _mm512_insertf32x4 (x, _mm_loadu_ps (dataB[j] + offset[12 + j] + 1), 3);
        }
        const __m512 lines01 = _mm512_shuffle_ps (pairs[0], pairs[1], _MM_SHUFFLE (2, 0, 2, 0));
        const __m512 lines23 = _mm512_shuffle_ps (pairs[2], pairs[3], _MM_SHUFFLE (2, 0, 2, 0));
        const __m512 olderSamples = _mm512_shuffle_ps (lines01, lines23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m512 newerSamples = _mm512_shuffle_ps (lines01, lines23, _MM_SHUFFLE (3, 1, 3, 1));

        // Both groups' interpolator states, eight floats each, joined into one 512-bit vector;
        // they are split again for the stores below.
        const __m512 state = join ((const float*) groupA.state.data(), (const float*) groupB.state.data());
        const __m512 lineOut = _mm512_add_ps (_mm512_div_ps (_mm512_mul_ps (_mm512_sub_ps (newerSamples, state), _mm512_sub_ps (one, fraction)),
                                                             _mm512_add_ps (one, fraction)),
                                              olderSamples);
        const __m512 newState = _mm512_mul_ps (_mm512_set1_ps (0.999f), lineOut);
        _mm256_storeu_ps ((float*) groupA.state.data(), _mm512_castps512_ps256 (newState));
        _mm256_storeu_ps ((float*) groupB.state.data(), _mm512_extractf32x8_ps (newState, 1));

        // Rotation angles, as runAvx: one sine of sixteen gives both groups' cosines and sines.
        const __m128 anglesA = _mm_mul_ps (angleScale, _mm_load_ps (rotationPhases + 4 * g));
        const __m128 anglesB = _mm_mul_ps (angleScale, _mm_load_ps (rotationPhases + 4 * g + 4));
        // Cosines come in each group's low 128 bits (quarterTurn added there) and sines in the
        // next 128 bits.
        const __m512 x = _mm512_add_ps (perGroup (anglesA, anglesB), quarterTurn);
        __m512 sines;
        {
            const __m512 k = _mm512_cvtepi32_ps (_mm512_cvttps_epi32 (_mm512_mul_ps (x, _mm512_set1_ps (0.15915494f))));
            const __m512 half = _mm512_xor_ps (_mm512_set1_ps (0.5f), _mm512_maskz_mov_ps (_mm512_cmp_ps_mask (x, zero, _CMP_LT_OQ), signs));
            const __m512 y = _mm512_sub_ps (_mm512_mul_ps (_mm512_add_ps (k, half), _mm512_set1_ps (6.2831855f)), x);
            const __m512 absY = _mm512_andnot_ps (signs, y);
            const __m512 q = _mm512_sub_ps (_mm512_mul_ps (_mm512_set1_ps (1.2732395f), y),
                                            _mm512_mul_ps (_mm512_mul_ps (_mm512_set1_ps (0.40528473f), y), absY));
            const __m512 q2 = _mm512_mul_ps (q, q);
            const __m512 ySign = _mm512_and_ps (y, signs);
            const __m512 pc = _mm512_xor_ps (_mm512_set1_ps (0.20363937f), ySign);
            const __m512 rc = _mm512_xor_ps (_mm512_set1_ps (0.015124941f), ySign);
            const __m512 sc = _mm512_xor_ps (_mm512_set1_ps (-0.00322259f), ySign);
            sines = _mm512_add_ps (_mm512_mul_ps (_mm512_set1_ps (0.78444487f), q),
                                   _mm512_mul_ps (q2, _mm512_add_ps (pc, _mm512_mul_ps (q2, _mm512_add_ps (rc, _mm512_mul_ps (q2, sc))))));
        }
        // For each group, block 0 or 2 (the cosines) is duplicated into cosines2, and block 1 or 3
        // (the sines) into sines2.
        const __m512 cosines2 = _mm512_shuffle_f32x4 (sines, sines, _MM_SHUFFLE (2, 2, 0, 0));
        const __m512 sines2 = _mm512_shuffle_f32x4 (sines, sines, _MM_SHUFFLE (3, 3, 1, 1));
        const __m512 c01 = _mm512_permutevar_ps (cosines2, lanes02);
        const __m512 c23 = _mm512_permutevar_ps (cosines2, lanes13);
        const __m512 s01 = _mm512_xor_ps (_mm512_permutevar_ps (sines2, lanes02), rightSigns);
        const __m512 s23 = _mm512_xor_ps (_mm512_permutevar_ps (sines2, lanes13), rightSigns);
        const __m512 minusS01 = _mm512_xor_ps (s01, signs);
        const __m512 minusS23 = _mm512_xor_ps (s23, signs);

        const ColumnPair& ma = columnPairs[(size_t) g];
        const ColumnPair& mb = columnPairs[(size_t) g + 1];
        // Group a's column pairs fill lanes 0 .. 7 and group b's fill lanes 8 .. 15.
        const __m512 m0 = join (ma[0].data(), mb[0].data()), m1 = join (ma[1].data(), mb[1].data());
        const __m512 m2 = join (ma[2].data(), mb[2].data()), m3 = join (ma[3].data(), mb[3].data());
        const __m512 e0 = _mm512_add_ps (_mm512_mul_ps (m0, c01), _mm512_mul_ps (m1, s01));
        const __m512 e1 = _mm512_add_ps (_mm512_mul_ps (m0, minusS01), _mm512_mul_ps (m1, c01));
        const __m512 e2 = _mm512_add_ps (_mm512_mul_ps (m2, c23), _mm512_mul_ps (m3, s23));
        const __m512 e3 = _mm512_add_ps (_mm512_mul_ps (m2, minusS23), _mm512_mul_ps (m3, c23));
        const __m512 mixed = _mm512_add_ps (_mm512_add_ps (_mm512_add_ps (_mm512_mul_ps (e0, _mm512_permute_ps (lineOut, 0x00)),
                                                                          _mm512_mul_ps (e1, _mm512_permute_ps (lineOut, 0x55))),
                                                           _mm512_mul_ps (e2, _mm512_permute_ps (lineOut, 0xaa))),
                                            _mm512_mul_ps (e3, _mm512_permute_ps (lineOut, 0xff)));
        const __m256 mixedA = _mm512_castps512_ps256 (mixed), mixedB = _mm512_extractf32x8_ps (mixed, 1);

        // The inputs, as left/right frames at the write positions: group a takes v, group b a's mix.
        const auto writeInputs = [] (FdnLineGroup& group, __m256 in)
        {
            float* const* data = group.data.data();
            const __m128 inLow = _mm256_castps256_ps128 (in), inHigh = _mm256_extractf128_ps (in, 1);
            const __m128 frames01 = _mm_unpacklo_ps (inLow, inHigh), frames23 = _mm_unpackhi_ps (inLow, inHigh);
            int32_t w[4];
            std::memcpy (w, &group.writeIndex, sizeof (w));
            _mm_storel_pi ((__m64*) (void*) (data[0] + 2 * w[0] + 2), frames01);
            _mm_storeh_pi ((__m64*) (void*) (data[1] + 2 * w[1] + 2), frames01);
            _mm_storel_pi ((__m64*) (void*) (data[2] + 2 * w[2] + 2), frames23);
            _mm_storeh_pi ((__m64*) (void*) (data[3] + 2 * w[3] + 2), frames23);

            const lanes::i4 last = group.writeIndex == group.length - 1;
            if (lanes::any (last)) // the mirror in front of the first frame follows the last frame
                for (int j = 0; j < 4; ++j)
                    if (last[j] != 0)
                        std::memcpy (data[j], data[j] + 2 * w[j] + 2, 2 * sizeof (float));
            group.writeIndex = lanes::select (last, lanes::splat (0), group.writeIndex + 1);
        };
        writeInputs (groupA, v);
        // Group b's lines take group a's mix. Both groups read their lines above, before either of
        // these writes.
        writeInputs (groupB, mixedA);

        alignas (64) float mixedLanes[16];
        _mm512_store_ps (mixedLanes, mixed);
        // Group a's lane g and then group b's lane g + 1, in the order runAvx adds them group
        // after group.
        accLeft += mixedLanes[g];
        accRight += mixedLanes[4 + g];
        accLeft += mixedLanes[8 + g + 1];
        accRight += mixedLanes[12 + g + 1];
        // Group a's mix always feeds group b. Group b's mix is checked only when another pair
        // follows, because the last mix is checked after scaling by feedback.
        written = _mm256_or_ps (written, mixedA);
        if (g + 2 < numGroups)
            written = _mm256_or_ps (written, mixedB);
        written = _mm256_or_ps (_mm256_or_ps (written, _mm512_castps512_ps256 (newState)), _mm512_extractf32x8_ps (newState, 1));
        // Group b's mix becomes the input of the next pair's first group; after the last pair it
        // is the mix to feed back.
        v = mixedB;
        mixedLast = mixedB;
    }

    // Feedback scales the last group's mix, as in runAvx.
    const __m256 fedBack = _mm256_mul_ps (mixedLast, _mm256_set1_ps (feedback));
    _mm256_storeu_ps ((float*) mix.data(), fedBack);
    written = _mm256_or_ps (written, fedBack);
    // This is the same quiet test as in runAvx, with the mask of all bits but the sign given
    // directly.
    if (! _mm256_testz_si256 (_mm256_castps_si256 (written), _mm256_set1_epi32 (0x7fffffff)))
        quietSamples = 0;
    else if (quietSamples < longestLine)
        ++quietSamples;

    outLeft = accLeft;
    outRight = accRight;
}
 #pragma GCC diagnostic pop
#else
// Without the AVX-512 kernel, runAvx does the work, and it passes on to runLanes where AVX is not
// compiled in.
void KivFdn::runWide (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    runAvx (inLeft, inRight, outLeft, outRight);
}
#endif
