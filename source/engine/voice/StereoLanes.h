#pragma once

#include "engine/voice/Lanes.h"

#include <immintrin.h>

// Wide vectors must never cross a call by value: a caller compiled for AVX
// passes them in registers, a callee compiled without it expects them in
// memory. So the helpers here are forced inline (KIV_LANES_INLINE), and an AVX
// function that uses the lane classes flattens them into itself; the note on
// that ABI difference is moot.
#pragma GCC diagnostic ignored "-Wpsabi"
#define KIV_LANES_INLINE inline __attribute__ ((always_inline))

/** Both channels of four voices in one vector: channel A of voices 0-3 in
    lanes 0-3, channel B in lanes 4-7. Where the processor has AVX it runs as
    one instruction per operation, otherwise as two SSE ones. */
namespace lanes
{
    // Aligned to 32 outright: without AVX the compiler would give them 16, while
    // code compiled for AVX assumes 32 for its aligned loads.
    typedef float f8 __attribute__ ((vector_size (32), aligned (32)));
    typedef int32_t i8 __attribute__ ((vector_size (32), aligned (32)));
    static_assert (alignof (f8) == 32 && alignof (i8) == 32);
    // f8 as a template argument, which would drop the attribute anyway:
    // templates over lane vectors align their members themselves.
    typedef float f8Plain __attribute__ ((vector_size (32)));

    // Where the compiler may use AVX a shuffle is one instruction; without AVX it
    // would go element by element through memory, while copies of halves
    // become register moves. avx: whether the calling code is compiled for AVX.
    template <bool avx = false>
    KIV_LANES_INLINE f8 join (f4 a, f4 b) noexcept
    {
        if constexpr (avx)
            return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7);
        f8 w;
        std::memcpy (&w, &a, sizeof (a));
        std::memcpy (reinterpret_cast<char*> (&w) + sizeof (a), &b, sizeof (b));
        return w;
    }

    template <bool avx = false>
    KIV_LANES_INLINE f4 half (f8 w, int which) noexcept
    {
        if constexpr (avx)
            return which == 0 ? __builtin_shufflevector (w, w, 0, 1, 2, 3) : __builtin_shufflevector (w, w, 4, 5, 6, 7);
        f4 n;
        std::memcpy (&n, reinterpret_cast<const char*> (&w) + which * (int) sizeof (n), sizeof (n));
        return n;
    }

    template <bool avx = false> KIV_LANES_INLINE f8 twice (f4 a) noexcept { return join<avx> (a, a); }
    template <bool avx = false> KIV_LANES_INLINE f4 channelA (f8 v) noexcept { return half<avx> (v, 0); }
    template <bool avx = false> KIV_LANES_INLINE f4 channelB (f8 v) noexcept { return half<avx> (v, 1); }
    template <bool avx = false> KIV_LANES_INLINE i8 join (i4 a, i4 b) noexcept { return (i8) join<avx> ((f4) a, (f4) b); }
    template <bool avx = false> KIV_LANES_INLINE i4 channelA (i8 v) noexcept { return (i4) half<avx> ((f8) v, 0); }
    template <bool avx = false> KIV_LANES_INLINE i4 channelB (i8 v) noexcept { return (i4) half<avx> ((f8) v, 1); }

    // Bitwise, not a vector ?: which the compiler splits into one branch per
    // element where the processor has no AVX.
    template <bool avx = false>
    KIV_LANES_INLINE f8 select (i8 mask, f8 a, f8 b) noexcept
    {
        if constexpr (avx)
            return mask ? a : b;
        return (f8) ((mask & (i8) a) | (~mask & (i8) b));
    }

    /** The write policy for a group with inactive voices: their lanes keep
        their old values (mask: the active lanes, avx as above). */
    template <bool avx>
    struct SomeLanes
    {
        i4 mask = splat (-1);
        i8 both = join (mask, mask);

        SomeLanes() = default;
        KIV_LANES_INLINE explicit SomeLanes (i4 active) noexcept : mask (active), both (join<avx> (active, active)) {}

        KIV_LANES_INLINE f4 operator() (f4 now, f4 before) const noexcept { return mask ? now : before; }
        KIV_LANES_INLINE i4 operator() (i4 now, i4 before) const noexcept { return mask ? now : before; }
        KIV_LANES_INLINE f8 operator() (f8 now, f8 before) const noexcept { return select<avx> (both, now, before); }
    };

    /** a < b and a == b. Without AVX a 256-bit comparison would also become one
        branch per element, so there it is done per channel. */
    template <bool avx>
    KIV_LANES_INLINE i8 less (f8 a, f8 b) noexcept
    {
        if constexpr (avx)
            return a < b;
        else
            return join (channelA (a) < channelA (b), channelB (a) < channelB (b));
    }

    template <bool avx>
    KIV_LANES_INLINE i8 equal (f8 a, f8 b) noexcept
    {
        if constexpr (avx)
            return a == b;
        else
            return join (channelA (a) == channelA (b), channelB (a) == channelB (b));
    }

    KIV_LANES_INLINE f8 splat8 (float x) noexcept { return twice (splat (x)); }
    template <bool avx = false>
    KIV_LANES_INLINE bool all (i8 mask) noexcept
    {
        if constexpr (avx)
        {
#if defined(__clang__) // clang checks a builtin's target where it is written, not where it is expanded
            return all (channelA (mask) & channelB (mask));
#else
            return __builtin_ia32_movmskps256 ((__v8sf) mask) == 0xff; // expanded only inside AVX code
#endif
        }
        else
            return all (channelA (mask) & channelB (mask));
    }
}
