#pragma once

#include <cstdint>
#include <cstring>

/** Fast base-2 exponential and logarithm on float bits. The sound depends on
    these exact formulas, so keep them bit for bit. */

inline float fastpow2 (float p)
{
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    // NaN and huge values are pinned so that the int conversion stays defined.
    const float c = p >= -126.0f ? (p <= 128.0f ? p : 128.0f) : -126.0f;
    const float z = c - static_cast<float> (static_cast<int> (c)) + offset;
    float v = 8388608.0f * (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
    v = v < 0.0f ? 0.0f : (v > 2139095040.0f ? 2139095040.0f : v);
    const auto bits = static_cast<uint32_t> (v);
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

inline float fastlog2 (float x)
{
    uint32_t i;
    std::memcpy (&i, &x, sizeof (i));
    const uint32_t mantissaBits = (i & 0x7FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));
    return static_cast<float> (i) * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
}

/** The engine's 32-bit multiplicative noise generators: products wrap in
    unsigned arithmetic (signed overflow would be undefined), read back as signed. */
inline int32_t nextSeed (int32_t seed, uint32_t factor = 16807u) noexcept
{
    return static_cast<int32_t> (static_cast<uint32_t> (seed) * factor);
}
