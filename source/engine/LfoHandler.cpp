/*
 * Runs the global LFO one sample at a time or in batches. setRate and setSampleRate turn parameter
 * values into a phase increment of 255 table steps per cycle. run then steps a triangle or square
 * table with linear interpolation, or a sample-and-hold value redrawn four times per cycle. Its
 * output passes through a delay-then-fade gain and a 40 Hz one-pole smoother. run copies the step
 * state into locals and writes it back at the end; motion and setMotion snapshot and restore that
 * same state.
 */
#include "engine/LfoHandler.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace
{
    uint32_t initialSeed()
    {
        const auto r = (uint32_t) std::rand();
        // A zero seed would stay zero under the multiply-by-16807 generator, so it is replaced by
        // 12.
        return r == 0 ? 12u : r;
    }
}

LfoHandler::Oscillator::Oscillator()
    : seed (initialSeed())
{
    for (int i = 0; i < 256; ++i)
    {
        float t;
        // The triangle is built in four quarters of 64 entries: 0 up to 63/64, 1 down to 1/64, 0
        // down to -63/64, then -1 up to -1/64.
        if (i < 64)
            t = (float) i / 64.0f;
        else if (i < 128)
            t = (float) (64 - (i - 64)) / 64.0f;
        else if (i < 192)
            t = -(float) (i - 128) / 64.0f;
        else
            t = (float) ((i - 192) - 64) / 64.0f;

        triangleTable[i] = t;
        squareTable[i] = i < 128 ? 1.0f : -1.0f;
    }
    // The guard entries repeat the start of the cycle (triangle 0, square 1), so interpolation at
    // index 255 reads index 256 and heads back toward the start.
    triangleTable[256] = 0.0f;
    squareTable[256] = 1.0f;
}

LfoHandler::LfoHandler()
{
    setDelayValue (0.0f);
    setSampleRate (44100.0f);
}

void LfoHandler::setDelayValue (float value)
{
    delayValue = value;
    // This is 2^(12.8 (value - 1)): 1 at value 1 and about 1/7100 at value 0. run multiplies it by
    // 7 s of samples to get the steps before the fade, e.g. 308700 at 44.1 kHz for value 1.
    delayFactor = std::exp2 (12.8f * value - 12.8f);
}

void LfoHandler::setRate (float value)
{
    // Host automation can send anything; keep the oscillator's increment sane.
    if (! std::isfinite (value))
        value = 0.0f;

    rateValue = value;
    char text[24];

    if (! sync)
    {
        // The free rate runs from 24/2048 Hz (about 0.012) at value 0 up to 24 Hz at value 1,
        // doubling every 1/11 of the range.
        rateHz = 24.0f * std::exp2 (11.0f * value - 11.0f);
        std::snprintf (text, sizeof (text), "%.2f Hz", (double) rateHz);
    }
    else
    {
        // Rounds value onto 32 steps; the clamp keeps the index inside the division table for any
        // value.
        const int i = juce::jlimit (0, numSyncDivisions - 1, (int) std::floor (31.0f * value + 0.5f));
        // A missing or non-positive tempo falls back to 120 BPM.
        const float safeTempo = std::isfinite (tempo) && tempo > 0.0f ? tempo : 120.0f;
        rateHz = (float) ((safeTempo * (1.0 / 15.0)) * TempoDivisions::lfoFactor (i));
        std::snprintf (text, sizeof (text), "%s", TempoDivisions::lfoName (i));
    }

    rateText.set (text);
    // Phase moves 255 per cycle, e.g. 24 Hz at 44100 Hz gives about 0.139 per sample.
    oscillator.increment = rateHz * 255.0 / oscillator.sampleRate;
}

void LfoHandler::setSampleRate (float rate)
{
    sampleRate = rate;
    fadeBias = 0.21f / rate;
    // Keeps the oscillator's rate positive, so the division in setRate stays finite.
    oscillator.sampleRate = rate > 0.0f ? rate : 44100.0f;
    // Recomputes the increment for the new rate; after it the delay restarts and the smoother
    // coefficient is redrawn.
    setRate (rateValue);
    delayGain = 0.0f;
    delayCounter = 0;

    smoothSampleRate = oscillator.sampleRate;
    smoothCutoff = 40.0f;
    const float t = std::tan (juce::MathConstants<float>::pi * smoothCutoff / smoothSampleRate);
    // Trapezoidal one-pole coefficient for a 40 Hz cutoff: g = t / (1 + t) with t = tan(pi fc /
    // fs).
    smoothG = t / (1.0f + t);
}

void LfoHandler::restart()
{
    // phase4 keeps running, so the first redraw comes on its next wrap rather than at the restart.
    oscillator.phase = 0.0;
    oscillator.heldValue = (float) oscillator.nextRandom() * (1.0f / 1073741824.0f); // 2^-30: first step spans +-2
}

void LfoHandler::restartDelay()
{
    delayGain = 0.0f;
    delayCounter = 0;
}

float LfoHandler::tick()
{
    tickMany (1);
    return output;
}

LfoHandler::Motion LfoHandler::motion() const noexcept
{
    const auto& o = oscillator;
    // The settings (increment, wave, delay factor, sign) are left out, so restoring a Motion
    // repeats the same sequence only while they are unchanged.
    return { o.phase, o.phase4, o.value, o.fraction, delayGain, o.heldValue, output, smoothState, delayCounter, o.index, o.seed };
}

void LfoHandler::setMotion (const Motion& m) noexcept
{
    auto& o = oscillator;
    o.phase = m.phase;
    o.phase4 = m.phase4;
    o.value = m.value;
    o.fraction = m.fraction;
    delayGain = m.gain;
    o.heldValue = m.held;
    output = m.output;
    smoothState = m.state;
    delayCounter = m.counter;
    o.index = m.index;
    o.seed = m.seed;
}

void LfoHandler::tickMany (int n) noexcept
{
    run<false> (n, nullptr, nullptr);
}

void LfoHandler::tickInto (int n, float* outputs, float* gains) noexcept
{
    run<true> (n, outputs, gains);
}

template <bool keep>
void LfoHandler::run (int n, float* outputs, float* gains) noexcept
{
    if (n <= 0)
        return;

    // On local copies, which stay in registers over many steps. The settings too: the
    // stores into outputs and gains could otherwise be taken for writes to them.
    auto& o = oscillator;
    float gain = delayGain;
    int counter = delayCounter;
    double phase = o.phase, phase4 = o.phase4, value = o.value, fraction = o.fraction;
    int index = o.index;
    float held = o.heldValue;
    uint32_t seed = o.seed;
    float out = output, state = smoothState;
    const double increment = o.increment;
    // Chosen once per run; sample-and-hold never reads it.
    const float* const table = wave == square ? o.squareTable : o.triangleTable;
    const float factor = delayFactor, rate = sampleRate, bias = fadeBias, g = smoothG, polarity = sign;

    // One loop for each of the two choices that stand over the run, so that no step asks again.
    const auto steps = [&] (auto delayed, auto holds) __attribute__ ((always_inline))
    {
        for (int i = 0; i < n; ++i)
        {
            if constexpr (! delayed)
            {
                gain = 1.0f;
            }
            else if (gain > 1.0f)
            {
                // The fade may pass 1 by one increment; the next step sets it to exactly 1, and it
                // stays there until restartDelay.
                gain = 1.0f;
            }
            else
            {
                // counter first counts up to stepsToFade. After that, each step adds about 0.25 /
                // stepsToFade, so the fade lasts roughly four times as long as the delay.
                const int stepsToFade = (int) (factor * 7.0f * rate);
                if (counter++ >= stepsToFade)
                    gain += 0.25f / ((float) stepsToFade + 0.001f) + 0.1f * bias;
            }

            // Wraps the phase left past 255 by the previous step's increment before it is read.
            while (phase > 255.0)
                phase -= 255.0;

            bool holdStep = false;
            // A second phase at four times the rate; each wrap marks a redraw, four per LFO cycle.
            phase4 += 4.0 * increment;
            if (phase4 > 255.0)
            {
                while (phase4 > 255.0)
                    phase4 -= 255.0;
                holdStep = true;
            }

            // The clamp at 255 means index + 1 reaches at most the guard entry 256.
            index = juce::jlimit (0, 255, (int) phase);
            fraction = phase - index;
            phase += increment;

            if constexpr (holds)
            {
                if (holdStep)
                {
                    seed *= 16807u;
                    // The signed 32-bit seed times 2^-31 gives a value in [-1, 1).
                    held = (float) (int32_t) seed * (1.0f / 2147483648.0f);
                }
                value = held;
            }
            else
            {
                value = table[index] + (table[index + 1] - table[index]) * fraction;
            }

            const float x = (float) value * polarity;
            // Same trapezoidal one-pole as OnePoleFilter: out is the smoothed value and state
            // carries the integrator.
            const float v = (x - state) * g;
            out = state + v;
            state = out + v;
            if constexpr (keep)
            {
                outputs[i] = out;
                gains[i] = gain;
            }
        }
    };
    using yes = std::true_type;
    using no = std::false_type;
    // Each pair of tag types instantiates the loop with both choices fixed at compile time, so the
    // branches vanish from the loop.
    const bool delayed = delayValue != 0.0f;
    if (wave == sampleAndHold)
        delayed ? steps (yes(), yes()) : steps (no(), yes());
    else
        delayed ? steps (yes(), no()) : steps (no(), no());

    // Writes the locals back, so the next run, tick or motion sees them.
    delayGain = gain;
    delayCounter = counter;
    o.phase = phase;
    o.phase4 = phase4;
    o.value = value;
    o.fraction = fraction;
    o.index = index;
    o.heldValue = held;
    o.seed = seed;
    output = out;
    smoothState = state;
}
