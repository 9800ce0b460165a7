/*
 * Implements one delay line as a ring buffer holding four seconds plus one sample at the current
 * rate. Each sample is a read, then a write: readDelayed glides the time through a smoother and
 * reads the tap behind the write position, then the fed-back tap plus input passes the tone filter
 * and a soft clip before store advances the ring. processSideBySide does both lines' reads before
 * their writes and filters the two together.
 */
#include "effects/DelayFx.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Zero, negative or non-finite rates fall back to 44100 Hz.
    float usableDelayRate (float rate) { return rate > 0.0f && std::isfinite (rate) ? rate : 44100.0f; }
}

DelayFx::DelayFx (float rate)
    : tone (0.5f, -1.0f)
{
    setSampleRate (rate);
}

void DelayFx::reserve (float rate)
{
    buffer.reserve ((size_t) lengthFor (usableDelayRate (rate)));
}

void DelayFx::setSampleRate (float rate)
{
    sampleRate = usableDelayRate (rate);
    length = lengthFor (sampleRate);
    buffer.assign ((size_t) length, 0.0f);
    // The first store lands in the last slot and then wraps to 0.
    writePos = length - 1;
    timeSmoother.setSampleRate (sampleRate);
    tone.setSampleRate (sampleRate);
    tone.reset();
}

void DelayFx::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePos = length - 1;
    tone.reset();
}

float DelayFx::readDelayed() noexcept
{
    const float s = timeSmoother.process (delayTime.load (std::memory_order_relaxed));
    // The time is held in 0.01 .. 1; the tap is kept inside the line all the same.
    const float tap = (float) (length - 1) * s;
    // A tap of d reads the sample stored d samples ago. At 44100 Hz the line has 176401 samples,
    // so a time of 0.5 gives d = 88200.
    const int d = tap > 0.0f ? std::min ((int) tap, length - 1) : 0;

    int readPos = writePos - d;
    if (readPos < 0)
        readPos += length;
    return buffer[(size_t) readPos];
}

void DelayFx::write (float u) noexcept
{
    // Soft clip: unity gain for small signals, saturating at +-1.
    const float x = 2.0f * u;
    const float a = std::abs (x);
    const float p = (a + 3.0f) * a + 6.0f;
    // For u = 0.5: x = 1, p = 10, and 10 / 22 gives about 0.45.
    store (x * p / (p * a + 12.0f));
}

void DelayFx::store (float value) noexcept
{
    buffer[(size_t) writePos] = value;
    if (++writePos >= length)
        writePos = 0;
}

float DelayFx::process (float input) noexcept
{
    const float delayed = readDelayed();
    float u = feedbackGain.load (std::memory_order_relaxed) * delayed + input;
    tone.process (u);
    write (u);
    return delayed;
}

void DelayFx::processSideBySide (DelayFx& a, DelayFx& b, float inputA, float inputB, float& delayedA, float& delayedB,
                                 bool tonesSettled) noexcept
{
    delayedA = a.readDelayed();
    delayedB = b.readDelayed();

    // Silence into empty taps through settled, empty tone filters: zeros are
    // stored, and the filters and the soft clip have nothing to do.
    if (inputA == 0.0f && inputB == 0.0f && delayedA == 0.0f && delayedB == 0.0f
        && a.tone.isSteadyAndSilent (0) && b.tone.isSteadyAndSilent (0))
    {
        a.store (0.0f);
        b.store (0.0f);
        return;
    }

    float ua = a.feedbackGain.load (std::memory_order_relaxed) * delayedA + inputA;
    float ub = b.feedbackGain.load (std::memory_order_relaxed) * delayedB + inputB;
    if (tonesSettled)
        FxToneEq::processSideBySideSettled (a.tone, b.tone, ua, ub);
    else
        FxToneEq::processSideBySide (a.tone, b.tone, ua, ub);
    a.write (ua);
    b.write (ub);
}
