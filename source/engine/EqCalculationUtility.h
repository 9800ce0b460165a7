#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

/** Band widths for the shapes built from several cascades (steep band pass,
    wide notch, flat-top bell): Q maps to a half-width in semitones. */
struct EqCalculationUtility
{
    static constexpr float SkewFactorPrecalculated = 0.18665241f;

    /** 64 semitones at the lowest Q, 0 from a Q of about 6.69 up. */
    static float widthInSemitones (float q)
    {
        // At the lowest Q the base comes out a hair below zero; powf would give NaN.
        const float base = std::max (q * 0.15009381f - 0.0037523455f, 0.0f);
        const float w = 64.0f - 64.0f * std::pow (base, SkewFactorPrecalculated);
        return w > 0.0f ? w : 0.0f;
    }

    static float noteFromFrequency (float frequency)
    {
        return 12.0f * fastlog2 (frequency * 0.0022727272f) + 69.0f;
    }

    /** The frequency `semitones` away from `note`. */
    static float edgeFrequency (float note, float semitones)
    {
        return 440.0f * fastpow2 ((note + semitones) * 0.083333135f - 5.749986f);
    }
};
