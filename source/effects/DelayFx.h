#pragma once

#include "effects/FxToneEq.h"
#include "engine/OnePoleSmoother.h"

#include <atomic>
#include <cmath>
#include <vector>

/** One channel's delay line: up to four seconds, a gliding time, and a tone
    filter and a soft clip in the feedback path. */
class DelayFx
{
public:
    explicit DelayFx (float sampleRate);

    /** Storage for a rate off the audio thread, so that `setSampleRate` does not allocate. */
    void reserve (float sampleRate);

    /** As a new line for the rate: zeroed, time gliding up from 0, fresh tone filter. */
    void setSampleRate (float sampleRate);

    /** Silence, write position back to the last sample, tone filter reset. Audio thread. */
    void clear() noexcept;

    /** Feeds one input sample (already scaled) and returns the delayed one. Audio thread. */
    float process (float input) noexcept;

    /** `process` on two lines at once (the channels of the delay), with their
        tone filters side by side. Audio thread. */
    static void processSideBySide (DelayFx& a, DelayFx& b, float inputA, float inputB, float& delayedA, float& delayedB,
                                   bool tonesSettled = false) noexcept;

    /** Whether both lines' tone filters are settled for this block (FxToneEq::settle). */
    static bool settleTones (DelayFx& a, DelayFx& b) noexcept
    {
        const bool settledA = a.tone.settle();
        return b.tone.settle() && settledA;
    }

    // Written by the parameter listener (any thread), read per sample.
    void setDelayTime (float t) noexcept { delayTime.store (t, std::memory_order_relaxed); }
    void setFeedbackGain (float g) noexcept { feedbackGain.store (g, std::memory_order_relaxed); }
    float getDelayTime() const noexcept { return delayTime.load (std::memory_order_relaxed); }
    float getFeedbackGain() const noexcept { return feedbackGain.load (std::memory_order_relaxed); }

    FxToneEq& getTone() noexcept { return tone; }
    int getLength() const noexcept { return length; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getSmoothedTime() const noexcept { return timeSmoother.value; }

    static constexpr float maximalSeconds = 4.0f;

private:
    /** The halves of `process`: the tap, then the feedback sum after the tone filter. */
    float readDelayed() noexcept;
    void write (float u) noexcept;
    void store (float value) noexcept;

    static int lengthFor (float rate) noexcept { return (int) std::floor (maximalSeconds * rate + 1.0f); }

    std::vector<float> buffer;     // audio thread
    int writePos = 0;              // audio thread
    int length = 0;                // audio thread
    OnePoleSmoother timeSmoother { 2000.0f };
    FxToneEq tone;
    std::atomic<float> delayTime { 1.0f };     // fraction of four seconds, 0.01 .. 1
    std::atomic<float> feedbackGain { 0.5f };
    float sampleRate = 44100.0f;   // audio thread

    DelayFx (const DelayFx&) = delete;
    DelayFx& operator= (const DelayFx&) = delete;
};
