#pragma once

#include "engine/FastMath.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

/** Four voices side by side: float and int lanes on the compiler's vector
    types. Every helper performs the scalar code's operations in the same
    order, so a lane computes bit for bit what the scalar voice computes. */
namespace lanes
{
    constexpr int width = 4;

    typedef float f4 __attribute__ ((vector_size (16)));
    typedef int32_t i4 __attribute__ ((vector_size (16))); // masks: all bits set = true
    typedef uint32_t u4 __attribute__ ((vector_size (16)));

    inline f4 splat (float x) noexcept { return f4 { x, x, x, x }; }
    inline i4 splat (int32_t x) noexcept { return i4 { x, x, x, x }; }

    inline f4 load (const float* p) noexcept
    {
        f4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline void store (float* p, f4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    inline f4 select (i4 mask, f4 a, f4 b) noexcept { return mask ? a : b; }
    inline i4 select (i4 mask, i4 a, i4 b) noexcept { return mask ? a : b; }

    inline int bits (i4 mask) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps ((__m128) mask);
#else
        return (mask[0] != 0 ? 1 : 0) | (mask[1] != 0 ? 2 : 0) | (mask[2] != 0 ? 4 : 0) | (mask[3] != 0 ? 8 : 0);
#endif
    }

    inline bool any (i4 mask) noexcept { return bits (mask) != 0; }
    inline bool all (i4 mask) noexcept { return bits (mask) == 15; }

    inline f4 sqrt (f4 x) noexcept
    {
#if defined(__SSE2__)
        return (f4) _mm_sqrt_ps ((__m128) x);
#else
        return f4 { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
#endif
    }

    /** Truncation toward zero, as static_cast<int>. */
    inline i4 toInt (f4 x) noexcept { return __builtin_convertvector (x, i4); }
    inline f4 toFloat (i4 x) noexcept { return __builtin_convertvector (x, f4); }

    /** fastpow2 lane by lane. */
    inline f4 pow2 (f4 p) noexcept
    {
        const f4 offset = select (p < 0.0f, splat (1.0f), splat (0.0f));
        const f4 c = select (p >= -126.0f, select (p <= 128.0f, p, splat (128.0f)), splat (-126.0f));
        const f4 z = c - toFloat (toInt (c)) + offset;
        f4 v = 8388608.0f * (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
        v = select (v < 0.0f, splat (0.0f), select (v > 2139095040.0f, splat (2139095040.0f), v));
        return (f4) toInt (v);
    }

    /** fastlog2 lane by lane. */
    inline f4 log2 (f4 x) noexcept
    {
        const u4 i = (u4) x;
        const f4 m = (f4) ((i & 0x7FFFFFu) | 0x3F000000u);
        return __builtin_convertvector (i, f4) * 1.1920929e-7f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
    }

    /** nextSeed lane by lane. */
    inline i4 nextSeed (i4 seed, uint32_t factor = 16807u) noexcept { return (i4) ((u4) seed * factor); }
}
