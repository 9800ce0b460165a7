#include "ChorusEngine.h"

#include "SvfSideBySide.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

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
    /** One channel's running state, copied out of its Chorus for a block. */
    struct ChannelState
    {
        explicit ChannelState (Chorus& c) noexcept
            : buffer (c.buffer.data()), size (static_cast<int> (c.buffer.size())), writePosition (c.writePosition),
              zeroRun (c.zeroRun), lfo (c.lfo), lfoDirection (c.lfoDirection), lfoIncrement (c.lfoIncrement),
              smootherG (c.lfoSmoother.g), smootherState (c.lfoSmoother.state), allpassState (c.allpassState),
              delayScale (c.delayMs * 0.001f * c.sampleRate), maximalDelay (static_cast<float> (size - 2)),
              delaySamples (c.delaySamples), fraction (c.fraction), output (c.output)
        {
        }

        void storeTo (Chorus& c) const noexcept
        {
            c.writePosition = writePosition;
            c.zeroRun = zeroRun;
            c.lfo = lfo;
            c.lfoDirection = lfoDirection;
            c.lfoSmoother.state = smootherState;
            c.allpassState = allpassState;
            c.delaySamples = delaySamples;
            c.fraction = fraction;
            c.output = output;
        }

        // Chorus::readDelayed, step for step.
        float readDelayed() noexcept
        {
            if (lfo >= 1.0f)
                lfoDirection = -1.0f;
            else if (lfo <= -1.0f)
                lfoDirection = 1.0f;
            lfo += lfoDirection * lfoIncrement;
            const float v = (lfo - smootherState) * smootherG;
            const float y = smootherState + v;
            smootherState = y + v;

            const float d = delayScale * (0.3f * y + 0.48f);
            delaySamples = d < 0.0f ? 0.0f : (maximalDelay < d ? maximalDelay : d); // std::clamp
            const int whole = static_cast<int> (delaySamples);
            fraction = delaySamples - static_cast<float> (whole);

            int readPosition = writePosition - whole;
            if (readPosition < 0)
                readPosition += size;
            int previousPosition = readPosition - 1;
            if (previousPosition < 0)
                previousPosition += size;
            const float newer = buffer[readPosition];
            const float older = buffer[previousPosition];
            output = newer == 0.0f && older == 0.0f && allpassState == 0.0f
                   ? 0.0f
                   : (newer - allpassState) * (1.0f - fraction) / (1.0f + fraction) + older;
            allpassState = output;
            return output;
        }

        // Chorus::write.
        void write (float filtered) noexcept
        {
            buffer[writePosition] = filtered;
            zeroRun = filtered == 0.0f ? std::min (zeroRun + 1, size) : 0;
            if (++writePosition >= size)
                writePosition = 0;
        }

        float* buffer;
        int size, writePosition, zeroRun;
        float lfo, lfoDirection, lfoIncrement, smootherG, smootherState, allpassState;
        float delayScale, maximalDelay; // the first factor of Chorus::delayFor's product, as it groups
        float delaySamples, fraction, output;
    };
}

void ChorusEngine::processBlock (float* leftSamples, float* rightSamples, int numSamples, int chorusMode) noexcept
{
    const float rate = sweepRate (chorusMode);
    if (rate == 0.0f || numSamples <= 0)
        return;

    setSweepRate (rate);
    ChannelState a (*left), b (*right);

    // The input filters of both channels as pairs of doubles, as svfTickSideBySide ticks them.
    using lanes::d2;
    using lanes::f2;
    constexpr size_t numFilters = std::extent_v<decltype (Chorus::inputFilters)>;
    d2 ic1[numFilters], ic2[numFilters], a1[numFilters], a2[numFilters], a3[numFilters], m0[numFilters], m1[numFilters], m2[numFilters];
    for (size_t k = 0; k < numFilters; ++k)
    {
        const auto& fa = left->inputFilters[k];
        const auto& fb = right->inputFilters[k];
        ic1[k] = d2 { fa.ic1eq[0], fb.ic1eq[0] };
        ic2[k] = d2 { fa.ic2eq[0], fb.ic2eq[0] };
        a1[k] = d2 { fa.a1, fb.a1 };
        a2[k] = d2 { fa.a2, fb.a2 };
        a3[k] = d2 { fa.a3, fb.a3 };
        m0[k] = d2 { fa.m0, fb.m0 };
        m1[k] = d2 { fa.m1, fb.m1 };
        m2[k] = d2 { fa.m2, fb.m2 };
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float wetLeft = a.readDelayed();
        const float wetRight = b.readDelayed();
        const float dryLeft = leftSamples[i], dryRight = rightSamples[i];
        float inLeft = dryLeft, inRight = dryRight;

        bool filtersEmpty = true; // inputFiltersAreEmpty on both channels
        if (inLeft == 0.0f && inRight == 0.0f)
            for (size_t k = 0; k < numFilters; ++k)
                filtersEmpty = filtersEmpty && isBelowFloat (ic1[k][0]) && isBelowFloat (ic2[k][0])
                            && isBelowFloat (ic1[k][1]) && isBelowFloat (ic2[k][1]);
        if (inLeft != 0.0f || inRight != 0.0f || ! filtersEmpty)
        {
            d2 x = __builtin_convertvector ((f2 { inLeft, inRight }), d2);
            for (size_t k = 0; k < numFilters; ++k)
            {
                const d2 e = x - ic2[k];
                const d2 band = a1[k] * ic1[k] + a2[k] * e;
                const d2 low = ic2[k] + a2[k] * ic1[k] + a3[k] * e;
                const d2 next1 = 2.0 * band - ic1[k];
                const d2 next2 = 2.0 * low - ic2[k];
                ic1[k] = next1;
                ic2[k] = next2;
                const f2 out = __builtin_convertvector (m0[k] * x + m1[k] * band + m2[k] * low, f2);
                x = __builtin_convertvector (out, d2);
                if (k + 1 == numFilters)
                {
                    inLeft = out[0];
                    inRight = out[1];
                }
            }
        }
        a.write (inLeft);
        b.write (inRight);
        leftSamples[i] = (wetLeft * 1.4f + dryLeft) * 0.9f;
        rightSamples[i] = (wetRight * 1.4f + dryRight) * 0.9f;
    }

    a.storeTo (*left);
    b.storeTo (*right);
    for (size_t k = 0; k < numFilters; ++k)
    {
        auto& fa = left->inputFilters[k];
        auto& fb = right->inputFilters[k];
        fa.ic1eq[0] = ic1[k][0];
        fb.ic1eq[0] = ic1[k][1];
        fa.ic2eq[0] = ic2[k][0];
        fb.ic2eq[0] = ic2[k][1];
    }
}
