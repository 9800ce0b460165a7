#pragma once

/** One-pole follower with a constant extra step toward its target, so that
    a glide ends in finite time. Lengths are given in samples at 44.1 kHz. */
class EqParameterSmoother
{
public:
    explicit EqParameterSmoother (float stepSize) : step (stepSize) {}

    void setSampleRate (float rate)
    {
        sampleRate = rate;
        current = 0.0f;
        scaledAmount = amount * rate / 44100.0f;
        coefficient = 1.0f / (scaledAmount + 1.0f);
        snap = true;
    }

    void jumpTo (float value)
    {
        current = value;
        snap = true;
    }

    /** Whether `process (target)` would leave everything as it is. */
    bool isAt (float target) const { return target == current && ! snap; }

    /** Steps toward the target; returns whether it stepped. */
    bool process (float target)
    {
        if (target == current && ! snap)
            return false;

        if (! (target == target))
            return false; // a NaN target keeps the last good value

        snap = false;
        const bool rising = target > current;
        float next = (current * scaledAmount + target) * coefficient + (rising ? step : -step);

        if ((rising && next > target) || (! rising && next < target) || ! (next == next))
            next = target;

        current = next;
        return true;
    }

    float amount = 1000.0f;
    float scaledAmount = 1000.0f;
    float step;
    float coefficient = 1.0f / 1001.0f;
    float sampleRate = 44100.0f;
    float current = 0.0f;
    bool snap = true;
};
