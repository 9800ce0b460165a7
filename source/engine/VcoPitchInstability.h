#pragma once

#include "engine/FastMath.h"
#include "engine/voice/Lanes.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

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
    // Copied whole to go back over samples that ran ahead.
    VcoPitchInstability (const VcoPitchInstability&) = default;
    VcoPitchInstability& operator= (const VcoPitchInstability&) = default;

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        incrementScale = 4000.0f / rate;
    }

    /** One sample of drift. The four sines run side by side; their sum and
        the redraws keep the one-by-one order. */
    float process() noexcept
    {
        lanes::f4 phase = lanes::load (phases), increment = lanes::load (increments);
        sum = step<true> (phase, increment, seed);
        lanes::store (phases, phase);
        lanes::store (increments, increment);
        return sum;
    }

    /** process() on `n` samples in turn, the state in registers over them; each sample's sum in sums[i]. */
    void processInto (int n, float* sums) noexcept { run<true> (n, sums); }
    /** process() on `n` samples in turn, the state in registers over them. */
    void processMany (int n) noexcept { run<false> (n, nullptr); }

    int32_t seed = 12;
    float sampleRate = 44100.0f;
    alignas (16) float phases[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    alignas (16) float increments[4] = { 0.001f, 0.001f, 0.001f, 0.001f };
    float incrementScale = 4000.0f / 44100.0f;
    float twoPi = 6.2831855f;
    float sum = 0.0f;

private:
    template <bool keep>
    void run (int n, float* sums) noexcept
    {
        if (n <= 0)
            return;
        lanes::f4 phase = lanes::load (phases), increment = lanes::load (increments);
        int32_t s = seed;
        float last = sum; // set below: n > 0
        if constexpr (keep)
            for (int i = 0; i < n; ++i)
                sums[i] = last = step<true> (phase, increment, s);
        else
        {
            // Only the last sum is kept: the samples before it only move the sines.
            for (int i = 1; i < n; ++i)
                step<false> (phase, increment, s);
            last = step<true> (phase, increment, s);
        }
        lanes::store (phases, phase);
        lanes::store (increments, increment);
        seed = s;
        sum = last;
    }

    template <bool summed>
    float step (lanes::f4& phase, lanes::f4& increment, int32_t& s) const noexcept
    {
        using lanes::f4;
        const f4 multipliers { 1.0f, 0.8f, 0.893f, 0.93f };
        phase += increment * multipliers;
        float total = 0.0f;
        if constexpr (summed)
            total = sumOf (phase);
        if (lanes::any (phase > 1.0f))
        {
            // Lane by lane with constant indices, so that the lanes stay in registers: written
            // to memory a float at a time, the next step's read of the whole vector would wait.
            const auto wrap = [&] (auto lane)
            {
                constexpr int k = decltype (lane)::value;
                float at = phase[k];
                if (at > 1.0f)
                {
                    do
                    {
                        at -= 1.0f;
                        s = nextSeed (s);
                    } while (at > 1.0f);
                    phase[k] = at;
                    increment[k] = (static_cast<float> (s) * 2.793967834868738e-10f + 0.8f) * incrementScale;
                }
            };
            wrap (std::integral_constant<int, 0> {});
            wrap (std::integral_constant<int, 1> {});
            wrap (std::integral_constant<int, 2> {});
            wrap (std::integral_constant<int, 3> {});
        }
        return total;
    }

    float sumOf (lanes::f4 phase) const noexcept
    {
        using lanes::f4;

        // Parabolic sine of 2π·phase, folded into −π..π.
        const f4 x = twoPi * phase;
        const f4 h = lanes::select (x >= 0.0f, lanes::splat (0.5f), lanes::splat (-0.5f));
        const f4 z = twoPi * (lanes::toFloat (lanes::toInt (x / twoPi)) + h) - x;
        const f4 p = 1.2732395f * z - 0.40528473f * z * lanes::select (z < 0.0f, -z, z);
        const f4 term = 0.25f * p * (0.7763302f + 0.2230851f * lanes::select (p < 0.0f, -p, p));

        float total = 0.0f;
        for (int k = 0; k < 4; ++k)
            total += term[k];
        return total;
    }
};
