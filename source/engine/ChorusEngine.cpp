#include "ChorusEngine.h"

#include "CpuFeatures.h"
#include "SvfSideBySide.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
 #define KIV_CHORUS_AVX 1
#endif

void ChorusEngine::setUpChorus (float rate)
{
    right.reset();
    left.reset();
    left = std::make_unique<Chorus> (rate, 1.0f);
    right = std::make_unique<Chorus> (rate, 0.5f);
    sweepRateInUse = -1.0f;
}

void ChorusEngine::setSweepRate (float rate) noexcept
{
    if (rate == sweepRateInUse)
        return;
    sweepRateInUse = rate;
    left->lfoIncrement = rate / left->sampleRate;
    right->lfoIncrement = rate / right->sampleRate;
}

namespace
{
    // Triangle units per second (the triangle spans 4 units per cycle); 0: the chorus is off.
    float sweepRate (int chorusMode) noexcept
    {
        return chorusMode == 1 ? 2.75f : (chorusMode == 2 ? 4.2f : 0.0f);
    }
}

bool ChorusEngine::passesSilence (int chorusMode) const noexcept
{
    return sweepRate (chorusMode) == 0.0f
        || (left->holdsOnlyZeros() && right->holdsOnlyZeros() && left->inputFiltersAreEmpty() && right->inputFiltersAreEmpty());
}

void ChorusEngine::restSilent (int n, int chorusMode) noexcept
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f || n <= 0)
        return;
    setSweepRate (rate);
    left->restSilent (n);
    right->restSilent (n);
}

void ChorusEngine::process (float& leftSample, float& rightSample, int chorusMode)
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f)
        return;

    setSweepRate (rate);
    const float wetLeft = left->readDelayed();
    const float wetRight = right->readDelayed();
    float inLeft = leftSample, inRight = rightSample;
    if (inLeft != 0.0f || inRight != 0.0f || ! left->inputFiltersAreEmpty() || ! right->inputFiltersAreEmpty())
        for (size_t i = 0; i < std::size (left->inputFilters); ++i)
            svfTickSideBySide (left->inputFilters[i], 0, right->inputFilters[i], 0, inLeft, inRight);
    left->write (inLeft);
    right->write (inRight);
    leftSample = (wetLeft * 1.4f + leftSample) * 0.9f;
    rightSample = (wetRight * 1.4f + rightSample) * 0.9f;
}

namespace
{
    /** Both channels' running state, copied out of their Chorus objects for a block: the
        sweeps and the interpolators side by side in lanes 0 (left) and 1 (right), repeated in
        lanes 2 and 3 (their results are not used). */
    struct PairState
    {
        using f4 = lanes::f4;
        using i4 = lanes::i4;

        PairState (Chorus& l, Chorus& r) noexcept
            : left (l.buffer.data()), right (r.buffer.data()), sizeLeft (static_cast<int> (l.buffer.size())),
              sizeRight (static_cast<int> (r.buffer.size())), writeLeft (l.writePosition), writeRight (r.writePosition),
              zeroRunLeft (l.zeroRun), zeroRunRight (r.zeroRun), lfo { l.lfo, r.lfo, l.lfo, r.lfo },
              direction { l.lfoDirection, r.lfoDirection, l.lfoDirection, r.lfoDirection }, increment { l.lfoIncrement, r.lfoIncrement, l.lfoIncrement, r.lfoIncrement },
              smootherG { l.lfoSmoother.g, r.lfoSmoother.g, l.lfoSmoother.g, r.lfoSmoother.g },
              smootherState { l.lfoSmoother.state, r.lfoSmoother.state, l.lfoSmoother.state, r.lfoSmoother.state },
              allpassState { l.allpassState, r.allpassState, l.allpassState, r.allpassState },
              delayScale { l.delayMs * 0.001f * l.sampleRate, r.delayMs * 0.001f * r.sampleRate, l.delayMs * 0.001f * l.sampleRate, r.delayMs * 0.001f * r.sampleRate },
              maximalDelay { static_cast<float> (sizeLeft - 2), static_cast<float> (sizeRight - 2), static_cast<float> (sizeLeft - 2), static_cast<float> (sizeRight - 2) },
              delaySamples { l.delaySamples, r.delaySamples, l.delaySamples, r.delaySamples }, fraction { l.fraction, r.fraction, l.fraction, r.fraction },
              output { l.output, r.output, l.output, r.output }
        {
        }

        void storeTo (Chorus& l, Chorus& r) const noexcept
        {
            l.writePosition = writeLeft;
            r.writePosition = writeRight;
            l.zeroRun = zeroRunLeft;
            r.zeroRun = zeroRunRight;
            l.lfo = lfo[0];
            r.lfo = lfo[1];
            l.lfoDirection = direction[0];
            r.lfoDirection = direction[1];
            l.lfoSmoother.state = smootherState[0];
            r.lfoSmoother.state = smootherState[1];
            l.allpassState = allpassState[0];
            r.allpassState = allpassState[1];
            l.delaySamples = delaySamples[0];
            r.delaySamples = delaySamples[1];
            l.fraction = fraction[0];
            r.fraction = fraction[1];
            l.output = output[0];
            r.output = output[1];
        }

        static int readPosition (int writePosition, int whole, int size) noexcept
        {
            int position = writePosition - whole;
            if (position < 0)
                position += size;
            return position;
        }

        // Chorus::readDelayed on both channels, step for step in each lane.
        f4 readDelayed() noexcept
        {
            const f4 one = lanes::splat (1.0f), zero = lanes::splat (0.0f);
            direction = lanes::select (lfo >= one, -one, lanes::select (lfo <= -one, one, direction));
            lfo += direction * increment;
            const f4 v = (lfo - smootherState) * smootherG;
            const f4 y = smootherState + v;
            smootherState = y + v;

            const f4 d = delayScale * (0.3f * y + 0.48f);
            delaySamples = lanes::select (d < zero, zero, lanes::select (maximalDelay < d, maximalDelay, d)); // std::clamp
            const i4 whole = lanes::toInt (delaySamples);
            fraction = delaySamples - lanes::toFloat (whole);

            const int newerLeft = readPosition (writeLeft, whole[0], sizeLeft);
            const int newerRight = readPosition (writeRight, whole[1], sizeRight);
            const int olderLeft = readPosition (newerLeft, 1, sizeLeft);
            const int olderRight = readPosition (newerRight, 1, sizeRight);
            const f4 newer { left[newerLeft], right[newerRight], left[newerLeft], right[newerRight] };
            const f4 older { left[olderLeft], right[olderRight], left[olderLeft], right[olderRight] };
            // An idle channel reads zeros: a plain zero, as the scalar form gives.
            const i4 idle = (newer == zero) & (older == zero) & (allpassState == zero);
            output = lanes::select (idle, zero, (newer - allpassState) * (one - fraction) / (one + fraction) + older);
            allpassState = output;
            return output;
        }

        // Chorus::write on both channels, but for the count of zeros in a row,
        // which countZeros() brings up to date after a run of writes.
        void write (float filteredLeft, float filteredRight) noexcept
        {
            left[writeLeft] = filteredLeft;
            right[writeRight] = filteredRight;
            if (++writeLeft >= sizeLeft)
                writeLeft = 0;
            if (++writeRight >= sizeRight)
                writeRight = 0;
        }

        /** The zero counts that Chorus::write would leave after the last `written`
            writes: the zeros at the end of them (where one is not), or the count
            before grown by all of them. Mostly the last write is not zero. */
        void countZeros (int written) noexcept
        {
            zeroRunLeft = zerosAfter (left, sizeLeft, writeLeft, written, zeroRunLeft);
            zeroRunRight = zerosAfter (right, sizeRight, writeRight, written, zeroRunRight);
        }

        static int zerosAfter (const float* buffer, int size, int end, int written, int before) noexcept
        {
            const int seen = std::min (written, size); // older writes are overwritten
            for (int k = 0, at = end; k < seen; ++k)
            {
                at = at == 0 ? size - 1 : at - 1;
                if (buffer[at] != 0.0f)
                    return k;
            }
            return std::min (before + written, size);
        }

        float *left, *right;
        int sizeLeft, sizeRight, writeLeft, writeRight, zeroRunLeft, zeroRunRight;
        f4 lfo, direction, increment, smootherG, smootherState, allpassState;
        f4 delayScale, maximalDelay; // the first factor of Chorus::delayFor's product, as it groups
        f4 delaySamples, fraction, output;
    };
}

namespace
{
    // Two floats to two doubles and back, in the low lanes (intrinsics rather than
    // two-float vectors, which compile to a move form that valgrind cannot run).
    inline lanes::d2 toDoubles (lanes::f4 x) noexcept
    {
#if defined(__SSE2__)
        return (lanes::d2) _mm_cvtps_pd ((__m128) x);
#else
        return lanes::d2 { x[0], x[1] };
#endif
    }

    inline lanes::f4 toFloats (lanes::d2 x) noexcept
    {
#if defined(__SSE2__)
        return (lanes::f4) _mm_cvtpd_ps ((__m128d) x);
#else
        return lanes::f4 { (float) x[0], (float) x[1], (float) x[0], (float) x[1] };
#endif
    }

    /** One input filter of both channels as pairs of doubles, as svfTickSideBySide ticks it. */
    struct FilterPair
    {
        using d2 = lanes::d2;

        explicit FilterPair (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
            : ic1 { a.ic1eq[0], b.ic1eq[0] }, ic2 { a.ic2eq[0], b.ic2eq[0] }, a1 { a.a1, b.a1 }, a2 { a.a2, b.a2 },
              a3 { a.a3, b.a3 }, m0 { a.m0, b.m0 }, m1 { a.m1, b.m1 }, m2 { a.m2, b.m2 }
        {
        }

        void storeTo (StateVariableFilter& a, StateVariableFilter& b) const noexcept
        {
            a.ic1eq[0] = ic1[0];
            b.ic1eq[0] = ic1[1];
            a.ic2eq[0] = ic2[0];
            b.ic2eq[0] = ic2[1];
        }

        bool isEmpty() const noexcept
        {
            return isBelowFloat (ic1[0]) && isBelowFloat (ic2[0]) && isBelowFloat (ic1[1]) && isBelowFloat (ic2[1]);
        }

        // One sample; the output as the float pair it is stored as (lanes 0 and 1).
        lanes::f4 tick (d2 x) noexcept
        {
            const d2 e = x - ic2;
            const d2 band = a1 * ic1 + a2 * e;
            const d2 low = ic2 + a2 * ic1 + a3 * e;
            const d2 next1 = 2.0 * band - ic1;
            const d2 next2 = 2.0 * low - ic2;
            ic1 = next1;
            ic2 = next2;
            return toFloats (m0 * x + m1 * band + m2 * low);
        }

        d2 ic1, ic2, a1, a2, a3, m0, m1, m2;
    };

    /** The three input filters in their order. */
    struct InputFilters
    {
        static_assert (std::extent_v<decltype (Chorus::inputFilters)> == 3);

        InputFilters (Chorus& a, Chorus& b) noexcept
            : first (a.inputFilters[0], b.inputFilters[0]), second (a.inputFilters[1], b.inputFilters[1]),
              third (a.inputFilters[2], b.inputFilters[2])
        {
        }

        void storeTo (Chorus& a, Chorus& b) const noexcept
        {
            first.storeTo (a.inputFilters[0], b.inputFilters[0]);
            second.storeTo (a.inputFilters[1], b.inputFilters[1]);
            third.storeTo (a.inputFilters[2], b.inputFilters[2]);
        }

        static lanes::d2 pair (float x, float y) noexcept { return toDoubles (lanes::f4 { x, y, x, y }); }

        /** Sample by sample, as Chorus::process filters: a silent pair passes untouched
            while the filters are empty. */
        void runInOrder (const float* l, const float* r, float* outLeft, float* outRight, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
            {
                float inLeft = l[i], inRight = r[i];
                if (inLeft != 0.0f || inRight != 0.0f || ! (first.isEmpty() && second.isEmpty() && third.isEmpty()))
                {
                    const lanes::f4 out = third.tick (toDoubles (second.tick (toDoubles (first.tick (pair (inLeft, inRight))))));
                    inLeft = out[0];
                    inRight = out[1];
                }
                outLeft[i] = inLeft;
                outRight[i] = inRight;
            }
        }

        /** For a run with no silent pair (every sample is filtered): each filter's steps as
            runInOrder() takes them, and `delay (i, left, right)` for each sample's filtered
            pair in order; interleaved so that the second filter works on the previous sample
            and the third and the delay on the one before while the first takes the next. */
        template <typename Delay>
        void runOverlapped (const float* l, const float* r, int n, Delay&& delay) noexcept
        {
            if (n < 2)
            {
                for (int i = 0; i < n; ++i)
                {
                    const lanes::f4 out = third.tick (toDoubles (second.tick (toDoubles (first.tick (pair (l[i], r[i]))))));
                    delay (i, out[0], out[1]);
                }
                return;
            }
            lanes::d2 afterFirst = toDoubles (first.tick (pair (l[0], r[0])));
            lanes::d2 afterSecond = toDoubles (second.tick (afterFirst));
            afterFirst = toDoubles (first.tick (pair (l[1], r[1])));
            for (int i = 2; i < n; ++i)
            {
                const lanes::f4 out = third.tick (afterSecond);
                afterSecond = toDoubles (second.tick (afterFirst));
                afterFirst = toDoubles (first.tick (pair (l[i], r[i])));
                delay (i - 2, out[0], out[1]);
            }
            lanes::f4 out = third.tick (afterSecond);
            delay (n - 2, out[0], out[1]);
            out = third.tick (toDoubles (second.tick (afterFirst)));
            delay (n - 1, out[0], out[1]);
        }

        FilterPair first, second, third;
    };
}

namespace
{
    // processBlock's work after the sweep rate, compiled for any x86-64 and for AVX
    // (the same operations in three-operand form: same bits).
    inline __attribute__ ((always_inline)) void runBlock (Chorus& left, Chorus& right, float* leftSamples,
                                                          float* rightSamples, int numSamples) noexcept
    {
        PairState pair (left, right);
        InputFilters filters (left, right);

        // In runs of samples; a run with a silent pair filters first and then reads and writes
        // the delay sample by sample (a read sees every earlier write, as before).
        constexpr int run = 64;
        float filteredLeft[run], filteredRight[run];
        for (int start = 0; start < numSamples; start += run)
        {
            const int m = std::min (run, numSamples - start);
            float* const l = leftSamples + start;
            float* const r = rightSamples + start;

            // Each sample: the delay read, then the write of its filtered input, then the mix.
            const auto delay = [&pair, l, r] (int i, float inLeft, float inRight) __attribute__ ((always_inline))
            {
                const lanes::f4 wet = pair.readDelayed();
                pair.write (inLeft, inRight);
                l[i] = (wet[0] * 1.4f + l[i]) * 0.9f;
                r[i] = (wet[1] * 1.4f + r[i]) * 0.9f;
            };

            int silentPairs = 0; // no early exit: the loop runs in vectors
            for (int i = 0; i < m; ++i)
                silentPairs |= (l[i] == 0.0f) & (r[i] == 0.0f);
            if (silentPairs == 0)
                filters.runOverlapped (l, r, m, delay);
            else
            {
                filters.runInOrder (l, r, filteredLeft, filteredRight, m);
                for (int i = 0; i < m; ++i)
                    delay (i, filteredLeft[i], filteredRight[i]);
            }
            pair.countZeros (m);
        }

        pair.storeTo (left, right);
        filters.storeTo (left, right);
    }
}

void ChorusEngine::runPlain (float* leftSamples, float* rightSamples, int numSamples) noexcept
{
    runBlock (*left, *right, leftSamples, rightSamples, numSamples);
}

#if KIV_CHORUS_AVX
__attribute__ ((target ("avx"), flatten)) void ChorusEngine::runAvx (float* leftSamples, float* rightSamples,
                                                                     int numSamples) noexcept
{
    runBlock (*left, *right, leftSamples, rightSamples, numSamples);
}
#endif

bool ChorusEngine::useAvx (bool wanted) noexcept
{
#if KIV_CHORUS_AVX
    avx = wanted && processorHasAvx();
#else
    avx = false;
#endif
    return avx;
}

void ChorusEngine::processBlock (float* leftSamples, float* rightSamples, int numSamples, int chorusMode) noexcept
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f || numSamples <= 0)
        return;

    setSweepRate (rate);

    // Silence into an empty chorus (settling voices, a released note's tail
    // gone) only moves the sweeps; a zero of either sign comes out as +0.
    bool silent = left->holdsOnlyZeros() && right->holdsOnlyZeros() && left->inputFiltersAreEmpty() && right->inputFiltersAreEmpty();
    for (int i = 0; i < numSamples && silent; ++i)
        silent = leftSamples[i] == 0.0f && rightSamples[i] == 0.0f;
    if (silent)
    {
        left->restSilent (numSamples);
        right->restSilent (numSamples);
        std::fill (leftSamples, leftSamples + numSamples, 0.0f);
        std::fill (rightSamples, rightSamples + numSamples, 0.0f);
        return;
    }

#if KIV_CHORUS_AVX
    if (avx)
    {
        runAvx (leftSamples, rightSamples, numSamples);
        return;
    }
#endif
    runPlain (leftSamples, rightSamples, numSamples);
}
