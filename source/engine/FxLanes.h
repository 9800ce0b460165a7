#pragma once

#include "engine/voice/Lanes.h"

/** Lane helpers for the effects: four lines of the reverb network side by
    side, and a pair of doubles for the two channels of a double-precision
    filter. As in Lanes.h, every helper performs the scalar code's operations
    in the same order, so each lane is bit for bit the scalar result. */
namespace lanes
{
    typedef double d2 __attribute__ ((vector_size (16)));
    typedef float f2 __attribute__ ((vector_size (8)));

    inline d2 splat (double x) noexcept { return d2 { x, x }; }

    inline f4 abs (f4 x) noexcept { return (f4) ((i4) x & splat ((int32_t) 0x7fffffff)); }

    /** (int) std::floor lane by lane, for |x| < 2^31. */
    inline i4 floorToInt (f4 x) noexcept
    {
        const i4 t = toInt (x);
        return t + (toFloat (t) > x); // a true mask is -1
    }

    /** std::floor lane by lane, for |x| < 2^31. */
    inline f4 floor (f4 x) noexcept { return toFloat (floorToInt (x)); }

    /** Lane by lane: the fastapprox sine used by the reverb's rotations. */
    inline f4 sinfull (f4 x) noexcept
    {
        // The constants that change sign with x or y get it by flipping their sign bit.
        const i4 signBit = splat ((int32_t) 0x80000000);
        const f4 k = toFloat (toInt (x * 0.15915494f));
        const f4 half = (f4) ((i4) splat (0.5f) ^ ((x < 0.0f) & signBit));
        const f4 y = (k + half) * 6.2831855f - x;
        const f4 q = 1.2732395f * y - 0.40528473f * y * abs (y);
        const f4 q2 = q * q;
        const i4 ySign = (i4) y & signBit;
        const f4 p = (f4) ((i4) splat (0.20363937f) ^ ySign);
        const f4 r = (f4) ((i4) splat (0.015124941f) ^ ySign);
        const f4 s = (f4) ((i4) splat (-0.00322259f) ^ ySign);
        return 0.78444487f * q + q2 * (p + q2 * (r + q2 * s));
    }

    inline f4 cosfull (f4 x) noexcept { return sinfull (x + 1.5707964f); }

    /** Lane j of the result is lane j of v, broadcast to all four lanes. */
    template <int j>
    inline f4 broadcast (f4 v) noexcept { return __builtin_shufflevector (v, v, j, j, j, j); }
}
