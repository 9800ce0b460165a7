#include "engine/ChorusEngine.h"

#include "engine/CpuFeatures.h"
#include "engine/SvfSideBySide.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
 #define KIV_CHORUS_AVX 1
 #include <immintrin.h>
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
        sweeps and the interpolators side by side in lanes 0 (left) and 2 (right); lanes 1 and
        3 run along with other values, their results unused. The block goes in runs that end
        where a write position wraps, so that within a run both lines are read and written at
        fixed offsets from a start. */
    struct PairState
    {
        using f4 = lanes::f4;
        using i4 = lanes::i4;

        static constexpr int run = 128; // samples a run takes at most: the engine's chunk

        PairState (Chorus& l, Chorus& r) noexcept
            : left (l.buffer.data()), right (r.buffer.data()), lengthLeft (l.length),
              lengthRight (r.length), writeLeft (l.writePosition), writeRight (r.writePosition),
              zeroRunLeft (l.zeroRun), zeroRunRight (r.zeroRun), lfo { l.lfo, l.lfo, r.lfo, r.lfo },
              falling { signOf (l.lfoDirection), signOf (l.lfoDirection), signOf (r.lfoDirection), signOf (r.lfoDirection) }, increment { l.lfoIncrement, l.lfoIncrement, r.lfoIncrement, r.lfoIncrement },
              smootherG { l.lfoSmoother.g, l.lfoSmoother.g, r.lfoSmoother.g, r.lfoSmoother.g },
              smootherState { l.lfoSmoother.state, l.lfoSmoother.state, r.lfoSmoother.state, r.lfoSmoother.state },
              allpassState { l.allpassState, l.allpassState, r.allpassState, r.allpassState },
              delayScale { l.delayMs * 0.001f * l.sampleRate, l.delayMs * 0.001f * l.sampleRate, r.delayMs * 0.001f * r.sampleRate, r.delayMs * 0.001f * r.sampleRate },
              maximalDelay { static_cast<float> (lengthLeft - 2), static_cast<float> (lengthLeft - 2), static_cast<float> (lengthRight - 2), static_cast<float> (lengthRight - 2) },
              delaySamples { l.delaySamples, l.delaySamples, r.delaySamples, r.delaySamples }, fraction { l.fraction, l.fraction, r.fraction, r.fraction },
              output { l.output, l.output, r.output, r.output }
        {
        }

        static int32_t signOf (float direction) noexcept { return direction < 0.0f ? signBit : 0; }

        void storeTo (Chorus& l, Chorus& r) const noexcept
        {
            l.writePosition = writeLeft;
            r.writePosition = writeRight;
            l.zeroRun = zeroRunLeft;
            r.zeroRun = zeroRunRight;
            l.lfo = lfo[0];
            r.lfo = lfo[2];
            l.lfoDirection = falling[0] != 0 ? -1.0f : 1.0f;
            r.lfoDirection = falling[2] != 0 ? -1.0f : 1.0f;
            l.lfoSmoother.state = smootherState[0];
            r.lfoSmoother.state = smootherState[2];
            l.allpassState = allpassState[0];
            r.allpassState = allpassState[2];
            l.delaySamples = delaySamples[0];
            r.delaySamples = delaySamples[2];
            l.fraction = fraction[0];
            r.fraction = fraction[2];
            l.output = output[0];
            r.output = output[2];
        }

        /** Up to `wanted` samples, as many as both lines take before a write position wraps. */
        int runLength (int wanted) const noexcept
        {
            return std::min ({ wanted, lengthLeft - writeLeft, lengthRight - writeRight });
        }

        /** Whether the next `n` samples keep both triangles' directions and ask delays inside
            the clamp, so that a run can skip both tests (steady below). */
        bool steadyFor (int n) const noexcept
        {
            for (const int c : { 0, 2 })
            {
                // In a run the triangle moves one way, its values between the start and the
                // start plus n steps; the float sums stray from those by far less than the margin.
                const double start = lfo[c], end = start + n * (double) ((f4) ((i4) increment ^ falling))[c];
                constexpr double margin = 1.0e-3;
                if (! (falling[c] != 0 ? std::min (start, end) > -1.0 + margin : std::max (start, end) < 1.0 - margin))
                    return false;
                // The smoother's output stays between its state and the triangle (a gain up to 1/2
                // keeps the state there too), give or take its roundings; the delays it asks then
                // lie between those of the ends, as each float step keeps the order.
                if (! (smootherG[c] >= 0.0f && smootherG[c] <= 0.5f))
                    return false;
                const float low = static_cast<float> (std::min ({ (double) smootherState[c], start, end }) - 0.01);
                const float high = static_cast<float> (std::max ({ (double) smootherState[c], start, end }) + 0.01);
                const float lowest = delayScale[c] * (0.3f * low + 0.48f), highest = delayScale[c] * (0.3f * high + 0.48f);
                if (! (lowest >= 0.0f && highest >= 0.0f && lowest <= maximalDelay[c] && highest <= maximalDelay[c]))
                    return false;
            }
            return true;
        }

        /** Sets the offsets for a run from the write positions. */
        void startRun() noexcept
        {
            step = (f4) ((i4) increment ^ falling);
            // A read of sample i takes the neighbours `whole` and `whole + 1` samples back, at
            // writePosition + i + length - whole - 1 and the next.
            readLeft = left + writeLeft + lengthLeft - 1;
            readRight = right + writeRight + lengthRight - 1;
        }

        /** x with the lanes of mask cleared: a plain zero where it is set. */
        static f4 clearWhere (i4 mask, f4 x) noexcept
        {
#if defined(__SSE2__)
            return (f4) _mm_andnot_ps ((__m128) mask, (__m128) x); // GCC makes a blend of (x & ~mask), slower on the chain
#else
            return (f4) ((i4) x & ~mask);
#endif
        }

        /** The older and newer neighbours of both lines as { older left, newer left, older right, newer right }. */
        static f4 neighbours (const float* l, const float* r) noexcept
        {
#if defined(__SSE2__)
            const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (l)));
            return (f4) _mm_loadh_pi (low, reinterpret_cast<const __m64*> (r));
#else
            return f4 { l[0], l[1], r[0], r[1] };
#endif
        }

        /** Chorus::sweep on both channels; steady: in a run for which steadyFor() holds, where
            the direction stays. */
        template <bool steady>
        f4 sweep() noexcept
        {
            if constexpr (steady)
                lfo += step;
            else
            {
                // The direction (+1 or -1) as the sign it gives the step: the same bits as the product.
                const f4 one = lanes::splat (1.0f);
                falling = ((lfo >= one) | ((lfo <= -one) ? 0 : falling)) & signBit;
                lfo += (f4) ((i4) increment ^ falling);
            }
            const f4 v = (lfo - smootherState) * smootherG;
            const f4 y = smootherState + v;
            smootherState = y + v;
            return y;
        }

        /** Chorus::restSilent on both channels: n steps of the sweeps, in runs as the block form
            takes them, and the delay of the last. */
        void rest (int n) noexcept
        {
            f4 y {};
            for (int start = 0, m = 0; start < n; start += m)
            {
                m = std::min (n - start, run);
                if (steadyFor (m))
                {
                    startRun();
                    for (int i = 0; i < m; ++i)
                        y = sweep<true>();
                }
                else
                    for (int i = 0; i < m; ++i)
                        y = sweep<false>();
            }
            const f4 zero = lanes::splat (0.0f), d = delayScale * (0.3f * y + 0.48f);
            delaySamples = lanes::select (d < zero, zero, lanes::select (maximalDelay < d, maximalDelay, d)); // std::clamp
            fraction = delaySamples - lanes::toFloat (lanes::toInt (delaySamples));
            writeLeft = (int) (((long long) writeLeft + n) % lengthLeft);
            writeRight = (int) (((long long) writeRight + n) % lengthRight);
            output = zero;
        }

        /** Chorus::readDelayed on both channels, step for step in lanes 0 and 2; sample by sample
            in a run. steady: the run is one for which steadyFor() holds, where the direction
            stays and the clamp leaves the delay as it is. */
        template <bool steady>
        f4 readDelayed (int i) noexcept
        {
            const f4 one = lanes::splat (1.0f), zero = lanes::splat (0.0f);
            const f4 y = sweep<steady>();
            const f4 d = delayScale * (0.3f * y + 0.48f);
            if constexpr (steady)
                delaySamples = d;
            else
                delaySamples = lanes::select (d < zero, zero, lanes::select (maximalDelay < d, maximalDelay, d)); // std::clamp
            const i4 whole = lanes::toInt (delaySamples);
            fraction = delaySamples - lanes::toFloat (whole);

            // Offsets in the integer registers: a vector of them would take one of the few vector ones.
            const ptrdiff_t ahead = i;
            const f4 older = neighbours (readLeft + (ahead - static_cast<uint32_t> (whole[0])),
                                         readRight + (ahead - static_cast<uint32_t> (whole[2])));
            const f4 newer = __builtin_shufflevector (older, older, 1, 1, 3, 3); // lanes 1 and 3 of older: the newer ones
            // An idle channel reads zeros: a plain zero, as the scalar form gives (the mask
            // clears the bits, off the interpolator's chain of dependent steps).
            // Three zeros of either sign have no other bit set between them.
            const i4 idle = (f4) ((i4) newer | (i4) older | (i4) allpassState) == zero;
            // The division stays on the chain from one output to the next: with the
            // coefficient's ratio taken first (other bits) the chorus ran no faster.
            output = clearWhere (idle, (newer - allpassState) * (one - fraction) / (one + fraction) + older);
            allpassState = output;
            return output;
        }

        // Chorus::write on both channels (sample i of the run), but for the count of zeros
        // in a row, which finishRun() brings up to date.
        void write (int i, float filteredLeft, float filteredRight) noexcept
        {
            left[writeLeft + i] = filteredLeft;
            left[writeLeft + lengthLeft + i] = filteredLeft;
            right[writeRight + i] = filteredRight;
            right[writeRight + lengthRight + i] = filteredRight;
        }

        /** After `written` samples of a run: the write positions move on and the zero counts
            become what Chorus::write would leave, the zeros at the end of the writes (where one
            is not), or the count before grown by all of them. Mostly the last write is not zero. */
        void finishRun (int written) noexcept
        {
            writeLeft += written;
            if (writeLeft == lengthLeft)
                writeLeft = 0;
            writeRight += written;
            if (writeRight == lengthRight)
                writeRight = 0;
            zeroRunLeft = zerosAfter (left, lengthLeft, writeLeft, written, zeroRunLeft);
            zeroRunRight = zerosAfter (right, lengthRight, writeRight, written, zeroRunRight);
        }

        static int zerosAfter (const float* buffer, int length, int end, int written, int before) noexcept
        {
            const int seen = std::min (written, length); // older writes are overwritten
            for (int k = 0, at = end; k < seen; ++k)
            {
                at = at == 0 ? length - 1 : at - 1;
                if (buffer[at] != 0.0f)
                    return k;
            }
            return std::min (before + written, length);
        }

        float *left, *right;
        int lengthLeft, lengthRight, writeLeft, writeRight, zeroRunLeft, zeroRunRight;
        static constexpr int32_t signBit = INT32_MIN;
        f4 lfo;
        i4 falling; // the sign bit where the triangle falls (its direction is -1), else 0
        f4 increment, smootherG, smootherState, allpassState;
        f4 delayScale, maximalDelay; // the first factor of Chorus::delayFor's product, as it groups
        f4 delaySamples, fraction, output;
        const float *readLeft = nullptr, *readRight = nullptr; // where a whole of 0 reads sample 0 of a run's older neighbour
        f4 step {}; // the triangles' step in a run (increment, signed by the direction)
    };
}

// A four-double vector passed by value in a call differs with and without AVX; here they
// never cross a call (runBlock inlines all that uses them), so the note on it is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    using lanes::d2;
    typedef double d4 __attribute__ ((vector_size (32)));

    // Two floats to two doubles and back, in the low lanes (intrinsics rather than
    // two-float vectors, which compile to a move form that valgrind cannot run).
    inline d2 toDoubles (lanes::f4 x) noexcept
    {
#if defined(__SSE2__)
        return (d2) _mm_cvtps_pd ((__m128) x);
#else
        return d2 { x[0], x[1] };
#endif
    }

    inline lanes::f4 toFloats (d2 x) noexcept
    {
#if defined(__SSE2__)
        return (lanes::f4) _mm_cvtpd_ps ((__m128d) x);
#else
        return lanes::f4 { (float) x[0], (float) x[1], (float) x[0], (float) x[1] };
#endif
    }

    /** Input filters of both channels side by side in doubles, as svfTickSideBySide ticks
        them: one filter in a d2 (left, right), or two in a d4 (lanes 2 and 3 the second). */
    template <typename D>
    struct FilterLanes
    {
        D ic1, ic2, a1, a2, a3, m0, m1, m2;

        // One sample; the output in doubles, before it is rounded to the float it is stored as.
        __attribute__ ((always_inline)) D tick (D x) noexcept
        {
            const D e = x - ic2;
            const D band = a1 * ic1 + a2 * e;
            const D low = ic2 + a2 * ic1 + a3 * e;
            const D next1 = 2.0 * band - ic1;
            const D next2 = 2.0 * low - ic2;
            ic1 = next1;
            ic2 = next2;
            return m0 * x + m1 * band + m2 * low;
        }
    };

    /** One input filter of both channels as pairs of doubles. */
    struct FilterPair : FilterLanes<d2>
    {
        explicit FilterPair (const StateVariableFilter& a, const StateVariableFilter& b) noexcept
            : FilterLanes<d2> { { a.ic1eq[0], b.ic1eq[0] }, { a.ic2eq[0], b.ic2eq[0] }, { a.a1, b.a1 }, { a.a2, b.a2 },
                                { a.a3, b.a3 }, { a.m0, b.m0 }, { a.m1, b.m1 }, { a.m2, b.m2 } }
        {
        }

        void storeTo (StateVariableFilter& a, StateVariableFilter& b) const noexcept
        {
            a.ic1eq[0] = ic1[0];
            b.ic1eq[0] = ic1[1];
            a.ic2eq[0] = ic2[0];
            b.ic2eq[0] = ic2[1];
        }

        /** isBelowFloat for all four states, lane by lane. */
        bool isEmpty() const noexcept
        {
            const d2 limit = lanes::splat (belowFloatLimit);
            const auto below = (ic1 < limit) & (ic1 > -limit) & (ic2 < limit) & (ic2 > -limit);
            return below[0] != 0 && below[1] != 0;
        }

        // One sample; the output as the float pair it is stored as (lanes 0 and 1).
        lanes::f4 tickToFloats (d2 x) noexcept { return toFloats (tick (x)); }
    };

    /** Two filter pairs as one, for ticking the first on one sample and the second on an earlier one. */
    struct TwinFilters : FilterLanes<d4>
    {
        __attribute__ ((always_inline)) static d4 join (d2 a, d2 b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3); }
        __attribute__ ((always_inline)) static d2 low (d4 x) noexcept { return __builtin_shufflevector (x, x, 0, 1); }
        __attribute__ ((always_inline)) static d2 high (d4 x) noexcept { return __builtin_shufflevector (x, x, 2, 3); }

        TwinFilters (const FilterPair& a, const FilterPair& b) noexcept
            : FilterLanes<d4> { join (a.ic1, b.ic1), join (a.ic2, b.ic2), join (a.a1, b.a1), join (a.a2, b.a2),
                                join (a.a3, b.a3), join (a.m0, b.m0), join (a.m1, b.m1), join (a.m2, b.m2) }
        {
        }

        void storeTo (FilterPair& a, FilterPair& b) const noexcept
        {
            a.ic1 = low (ic1);
            a.ic2 = low (ic2);
            b.ic1 = high (ic1);
            b.ic2 = high (ic2);
        }

        /** x's lanes 0 and 1 into the first, 2 and 3 into the second; the outputs as floats, likewise.
            avx: whether the calling code is compiled for AVX (GCC widens the floats in two halves
            through memory otherwise). */
        template <bool avx>
        __attribute__ ((always_inline)) lanes::f4 tickToFloats (lanes::f4 x) noexcept
        {
#if KIV_CHORUS_AVX && ! defined(__clang__) // clang checks a builtin's target where it is written
            if constexpr (avx)
                return (lanes::f4) __builtin_ia32_cvtpd2ps256 ((__v4df) tick ((d4) __builtin_ia32_cvtps2pd256 ((__v4sf) x)));
#endif
            return __builtin_convertvector (tick (__builtin_convertvector (x, d4)), lanes::f4);
        }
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

        static d2 pair (float x, float y) noexcept { return toDoubles (lanes::f4 { x, y, x, y }); }

        lanes::f4 tickInOrder (float x, float y) noexcept
        {
            return third.tickToFloats (toDoubles (second.tickToFloats (toDoubles (first.tickToFloats (pair (x, y))))));
        }

        /** Sample by sample, as Chorus::process filters: a silent pair passes untouched
            while the filters are empty; `delay (i, filtered)` for each sample, in the same
            loop, so that a sound's tail (silence in, the filters not yet empty) runs the
            filters' and the delay's chains of dependent steps side by side. */
        template <typename Delay>
        void runInOrder (const float* l, const float* r, int n, Delay&& delay) noexcept
        {
            for (int i = 0; i < n; ++i)
            {
                // The slow high-pass (third) is the one left in a tail: asked first.
                if (l[i] != 0.0f || r[i] != 0.0f || ! (third.isEmpty() && first.isEmpty() && second.isEmpty()))
                    delay (i, tickInOrder (l[i], r[i]));
                else
                    delay (i, lanes::f4 { l[i], r[i], 0.0f, 0.0f });
            }
        }

        /** For a run with no silent pair (every sample is filtered): each filter's steps as
            runInOrder() takes them, and `delay (i, filtered)` for each sample's filtered pair
            (lanes 0 and 1) in order. The first two filters go side by side in one vector, the
            second two samples behind the first (one behind, its input would wait each sample
            for the whole of the first's step); the third and the delay take the sample before. */
        template <bool avx, typename Delay>
        void runOverlapped (const float* l, const float* r, int n, Delay&& delay) noexcept
        {
            if (n < 3)
            {
                for (int i = 0; i < n; ++i)
                    delay (i, tickInOrder (l[i], r[i]));
                return;
            }
            // Lanes 0 and 1: the first filter's output of sample i, 2 and 3: the second's of i - 2;
            // `last` for the latest i, `before` for the one before.
            lanes::f4 before = first.tickToFloats (pair (l[0], r[0]));
            lanes::f4 last = first.tickToFloats (pair (l[1], r[1]));
            TwinFilters twin (first, second);
            const auto next = [&] (int i) __attribute__ ((always_inline))
            {
                const lanes::f4 in { l[i], r[i], before[0], before[1] };
                before = last;
                last = twin.tickToFloats<avx> (in);
            };
            const auto afterSecond = [&] { return toDoubles (__builtin_shufflevector (last, last, 2, 3, 2, 3)); };

            next (2);
            for (int i = 3; i < n; ++i)
            {
                const lanes::f4 out = third.tickToFloats (afterSecond());
                next (i);
                delay (i - 3, out);
            }
            twin.storeTo (first, second);
            delay (n - 3, third.tickToFloats (afterSecond()));
            delay (n - 2, third.tickToFloats (toDoubles (second.tickToFloats (toDoubles (before)))));
            delay (n - 1, third.tickToFloats (toDoubles (second.tickToFloats (toDoubles (last)))));
        }

        FilterPair first, second, third;
    };
}

namespace
{
    // processBlock's work after the sweep rate, compiled for any x86-64 and for AVX
    // (the same operations in three-operand form or on four doubles at once: same bits).
    template <bool avx>
    inline __attribute__ ((always_inline)) void runBlock (Chorus& left, Chorus& right, float* leftSamples,
                                                          float* rightSamples, int numSamples) noexcept
    {
        PairState pair (left, right);
        InputFilters filters (left, right);

        // In runs of samples; a run with a silent pair filters in order (a silent pair may
        // pass unfiltered), reading and writing the delay after each sample.
        constexpr int run = PairState::run;
        float wetLeft[run], wetRight[run];
        for (int start = 0, m = 0; start < numSamples; start += m)
        {
            m = pair.runLength (std::min (run, numSamples - start));
            float* const l = leftSamples + start;
            float* const r = rightSamples + start;
            pair.startRun();

            int silentPairs = 0; // no early exit: the loop runs in vectors
            for (int i = 0; i < m; ++i)
                silentPairs |= (l[i] == 0.0f) & (r[i] == 0.0f);

            const auto filterAndDelay = [&] (auto steady) __attribute__ ((always_inline))
            {
                // Each sample: the delay read, then the write of its filtered input; the mix
                // with the dry input after the run.
                const auto delay = [&pair, &wetLeft, &wetRight] (int i, lanes::f4 filtered) __attribute__ ((always_inline))
                {
                    const lanes::f4 wet = pair.readDelayed<decltype (steady)::value> (i);
                    pair.write (i, filtered[0], filtered[1]);
                    wetLeft[i] = wet[0];
                    wetRight[i] = wet[2];
                };
                if (silentPairs == 0)
                    filters.runOverlapped<avx> (l, r, m, delay);
                else
                    filters.runInOrder (l, r, m, delay);
            };
            // Mostly the triangles turn and the delays meet the clamp in no run.
            if (pair.steadyFor (m))
                filterAndDelay (std::true_type {});
            else
                filterAndDelay (std::false_type {});
            pair.finishRun (m);

            for (int i = 0; i < m; ++i)
                l[i] = (wetLeft[i] * 1.4f + l[i]) * 0.9f;
            for (int i = 0; i < m; ++i)
                r[i] = (wetRight[i] * 1.4f + r[i]) * 0.9f;
        }

        pair.storeTo (left, right);
        filters.storeTo (left, right);
    }
}

namespace
{
    void restPair (Chorus& left, Chorus& right, int n) noexcept
    {
        PairState pair (left, right);
        pair.rest (n);
        pair.storeTo (left, right);
    }
}

void ChorusEngine::runPlain (float* leftSamples, float* rightSamples, int numSamples) noexcept
{
    runBlock<false> (*left, *right, leftSamples, rightSamples, numSamples);
}

#if KIV_CHORUS_AVX
__attribute__ ((target ("avx"), flatten)) void ChorusEngine::runAvx (float* leftSamples, float* rightSamples,
                                                                     int numSamples) noexcept
{
    runBlock<true> (*left, *right, leftSamples, rightSamples, numSamples);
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
        restPair (*left, *right, numSamples);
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

void ChorusEngine::restSilent (int n, int chorusMode) noexcept
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f || n <= 0)
        return;
    setSweepRate (rate);
    restPair (*left, *right, n);
}
