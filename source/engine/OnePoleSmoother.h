#pragma once

/** One-pole smoother or linear ramp, derived for a sample rate from a time
    constant. Audio thread only (set-up happens inside sample-rate changes). */
struct OnePoleSmoother
{
    float time = 1.0f;
    float a = 0.0f;
    float step = 0.0f;
    float range = 1.0f;
    float b = 1.0f;
    float sampleRate = 44100.0f;
    float value = 0.0f;

    OnePoleSmoother() = default;
    OnePoleSmoother (float timeToUse, float rangeToUse = 1.0f) : time (timeToUse), range (rangeToUse) { setSampleRate (44100.0f); }

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        a = time * rate / 44100.0f;
        b = 1.0f / (1.0f + a);
        step = range / (time * rate);
        value = 0.0f;
    }

    void setTime (float newTime) noexcept
    {
        time = newTime;
        setSampleRate (sampleRate);
    }

    float process (float target) noexcept
    {
        value = (value * a + target) * b;
        return value;
    }

    /** Linear ramp toward 1. */
    float ramp() noexcept
    {
        if (value < 1.0f)
            value = value + step > 1.0f ? 1.0f : value + step;
        else if (value > 1.0f)
            value = value - step < 1.0f ? 1.0f : value - step;
        return value;
    }

    void jump (float target) noexcept { value = target; }
};
