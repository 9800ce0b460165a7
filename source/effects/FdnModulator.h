#pragma once

/** Triangle sweep between 0 and 1 for the reverb's read positions and matrix
    rotations. Audio thread only. */
struct FdnModulator
{
    float phase = 0.0f;
    float increment = 0.0f;   // per sample
    float direction = 1.0f;   // +1 or -1
    float rampLength = 0.0f;  // samples of one sweep at 44100 Hz

    /** A step that would reach 1 or more, or 0 or less, is taken the other way. */
    float step() noexcept
    {
        float x = phase + increment * direction;
        if (x >= 1.0f || ! (x > 0.0f))
        {
            direction = x > 0.0f ? -1.0f : 1.0f;
            x = phase + increment * direction;
        }
        phase = x;
        return x;
    }
};
