/*
 * Steps a 16-bit envelope level once per control tick: the knob positions (0..1) pick entries of a
 * 128-entry rate table, shifted down by keyFollowSteps, and each stage scales that rate by a
 * level-dependent multiplier. Attack rises to 65535, decay falls until the high byte reaches
 * sustain, sustain holds sustainLevel, and release falls to 0.
 */
#include "engine/voice/EnvelopeControlRate.h"

#include "engine/voice/Rv3kTables.h"

#include <cmath>

namespace
{
    int tableIndex (double x) noexcept
    {
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        // A NaN passes the clamp untouched, since every comparison with it is false, so it is
        // caught here.
        if (! (x == x))
            x = 0.0;
        // Maps 100 knob steps onto 0..127: x = 0.5 rounds to 50, and 50 × 1.2929 gives 64; x = 1
        // gives 128, which is capped to 127.
        int idx = (int) std::floor (std::round (x * 99.0) * 1.292929292929293);
        return idx > 127 ? 127 : idx;
    }

    unsigned rateFor (double x, double keyFollowSteps) noexcept
    {
        int j = (int) (tableIndex (x) - keyFollowSteps);
        j = j < 0 ? 0 : (j > 127 ? 127 : j);
        return Rv3kTables::env_dec_0x1AB4[(size_t) j];
    }

    unsigned stepOf (unsigned rate, unsigned m) noexcept
    {
        // Computes rate × m / 256 in two parts, so the product cannot overflow 32 bits.
        return (rate >> 8) * m + (((rate & 255u) * m) >> 8);
    }
}

void EnvelopeControlRate::egTick (double attack, double decay, double release, double keyFollowSteps, bool gate) noexcept
{
    if (state == finishedState && gate)
        state = attackState;

    switch (state)
    {
        case attackState:
        {
            if (tableIndex (attack) == 0)
            {
                level = 65535;
                state = decayState;
                break;
            }
            // The multiplier shrinks as attack nears the top: 255 for high bytes up to 64, then
            // (63 − high) & 255, which falls to 64 at high byte 255.
            const unsigned m = level >= 0x4000 ? ((63u - (unsigned) (level >> 8)) & 255u) : 255u;
            const unsigned sum = (unsigned) level + (stepOf (rateFor (attack, keyFollowSteps), m) & 0xFFFFu);
            if (sum < 65535u)
                level = (uint16_t) sum;
            else
            {
                level = 65535;
                state = decayState;
            }
            break;
        }
        case decayState:
        {
            const int high = level >> 8;
            // The step scales with the distance above sustain, at least 1, so decay slows as it
            // closes in.
            const unsigned m = high - (int) sustain > 1 ? (unsigned) (high - (int) sustain) : 1u;
            const unsigned dec = stepOf (rateFor (decay * 0.99, keyFollowSteps), m);
            level = dec >= level ? 0 : (uint16_t) (level - dec);
            if ((level >> 8) <= sustain)
            {
                level = sustainLevel;
                state = sustainState;
            }
            break;
        }
        case sustainState:
            level = sustainLevel;
            break;
        case releaseState:
        {
            const unsigned high = (unsigned) (level >> 8);
            // The step scales with the current high byte, at least 1, so release slows as the
            // level falls.
            const unsigned dec = stepOf (rateFor (release * 0.992, keyFollowSteps), high == 0 ? 1u : high);
            if (level > dec)
                level = (uint16_t) (level - dec);
            else
            {
                level = 0;
                finishCount = 0;
                state = finishedState;
            }
            break;
        }
        default:
            level = 0;
            // Counts the ticks spent finished.
            ++finishCount;
            break;
    }
}
