#pragma once

#include "FastMath.h"

#include <cstdint>
#include <cstdlib>

/** Slow random pitch drift shared by all voices: four wandering sines whose
    speeds are redrawn each cycle. Audio thread only. */
struct VcoPitchInstability
{
    VcoPitchInstability()
    {
        const int r = std::rand();
        seed = r == 0 ? 12 : r;
    }
    virtual ~VcoPitchInstability() = default;

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        incrementScale = 4000.0f / rate;
    }

    /** One sample of drift. */
    float process() noexcept
    {
        static constexpr float multipliers[4] = { 1.0f, 0.8f, 0.893f, 0.93f };
        sum = 0.0f;

        for (int k = 0; k < 4; ++k)
        {
            phases[k] += increments[k] * multipliers[k];

            // Parabolic sine of 2π·phase, folded into −π..π.
            const float x = twoPi * phases[k];
            const float h = x >= 0.0f ? 0.5f : -0.5f;
            const float z = twoPi * (static_cast<float> (static_cast<int> (x / twoPi)) + h) - x;
            const float p = 1.2732395f * z - 0.40528473f * z * (z < 0.0f ? -z : z);
            sum += 0.25f * p * (0.7763302f + 0.2230851f * (p < 0.0f ? -p : p));

            if (phases[k] > 1.0f)
            {
                do
                {
                    phases[k] -= 1.0f;
                    seed = nextSeed (seed);
                } while (phases[k] > 1.0f);

                increments[k] = (static_cast<float> (seed) * 2.793967834868738e-10f + 0.8f) * incrementScale;
            }
        }
        return sum;
    }

    int32_t seed = 12;
    float sampleRate = 44100.0f;
    float phases[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    float increments[4] = { 0.001f, 0.001f, 0.001f, 0.001f };
    float incrementScale = 4000.0f / 44100.0f;
    float twoPi = 6.2831855f;
    float sum = 0.0f;
};
